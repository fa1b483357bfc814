/*
 * Implements the 'RSiz' attachment: both constructors subscribe it to message 817, DoExecute only
 * records a non-null host window, and Register gives the nib registrar a factory that builds one
 * with no window, so the host stays null until 817 brings one.
 */
#include "CLiveResizeAttachment.h"

#include "NibRegistrar.h"

#include <QWidget>

CLiveResizeAttachment::CLiveResizeAttachment()
    : LAttachment(msg_FinishCreate, true)
{
}

CLiveResizeAttachment::CLiveResizeAttachment(WindowRef inHostWindow)
    : LAttachment(msg_FinishCreate, true)
    , mHostWindow(inHostWindow)
{
}

CLiveResizeAttachment::~CLiveResizeAttachment() = default;

void CLiveResizeAttachment::DoExecute(MessageT, void* ioParam)
{
    if (ioParam)
        mHostWindow = static_cast<WindowRef>(ioParam);
}

void CLiveResizeAttachment::Register()
{
    NibRegistrar::Get().RegisterAttachment(class_ID, [] { return std::make_unique<CLiveResizeAttachment>(); });
}
