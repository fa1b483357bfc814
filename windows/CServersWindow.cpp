/*
 * Opens the Servers window from its nib, sends its events to HandleEvent, and tears down once when
 * it closes. The handler answers the help command itself and passes every other event on as
 * unhandled, so closing still goes ahead after Cleanup runs.
 */
#include "CServersWindow.h"

#include "HelpLinks.h"
#include "LException.h"
#include "NibLoader.h"
#include "WindowEvents.h"

#include <QWidget>

CServersWindow::CServersWindow()
{
    const OSStatus error = NibLoader::CreateNibReference(QStringLiteral("Servers"), mNib);
    // A failure here throws before any handler is installed, so nothing refers to the half-built
    // object.
    if (error != noErr)
        throw LException(error, "the nib \"Servers\" could not be opened");
    mWindow = mNib->CreateWindow(QStringLiteral("ServersWindow"));
    if (!mWindow)
        throw LException(paramErr, mNib->LastError().toStdString());
    WindowEvents::InstallWindowEventHandler(mWindow, [this](WindowEvent& ioEvent) { return HandleEvent(ioEvent); });
    mWindow->show();
    mWindow->raise();
    mWindow->activateWindow();
}

CServersWindow::~CServersWindow()
{
    if (!mWindow)
        return;
    // An empty handler keeps later events from calling into this object once it is deleted.
    WindowEvents::InstallWindowEventHandler(mWindow, {});
    mWindow->deleteLater(); // it may be delivering the event that closed it
}

void CServersWindow::Cleanup()
{
    // A close may arrive more than once; the flag keeps the nib release and base cleanup to a
    // single run.
    if (mClosed)
        return;
    mClosed = true;
    mNib.reset();
    CCleanupObject::Cleanup();
}

OSStatus CServersWindow::HandleEvent(WindowEvent& ioEvent)
{
    if (mClosed)
        return eventNotHandledErr;
    if (ioEvent.kind == WindowEventKind::commandProcess && ioEvent.command == 'HELP') {
        LaunchThroughInternetConfig(HelpFolderURL(QStringLiteral("BrevantoReference.html")));
        return noErr;
    }
    if (ioEvent.kind == WindowEventKind::close)
        Cleanup();
    return eventNotHandledErr;
}

void OpenServersWindow() { new CServersWindow; } // lives until it closes
