/*
 * Carries out Open and Import Recipients by letting the presenter pick one file and handing its
 * absolute path to the document application's open-document event, and brings every mailing window
 * up to date on activation.
 */
#include "ApplicationDocuments.h"

#include "CBrevantoWindow.h"
#include "LDocApplication.h"
#include "Presenter.h"

#include <QFileInfo>
#include <QWidget>

namespace {

OSStatus ChooseAndSendOpen(OSType inFileType)
{
    QString path;
    if (Presenter::Get().ChooseOneFile(inFileType, &path))
        return noErr;
    if (LDocApplication* application = LDocApplication::GetDocApplication())
        application->SendAEOpenDoc(QFileInfo(path).absoluteFilePath());
    return noErr;
}

} // namespace

void RefreshWindowsOnActivate()
{
    CBrevantoWindow::RefreshFromChangedAddressBook();
    bool allMinimized = true;
    WindowRef last = nullptr;
    gWindowList.Rewind();
    // Progress is hidden in every window. The last window in list order is the one restored when
    // all of them are minimised.
    while (CBrevantoWindow** window = gWindowList.Next()) {
        (*window)->HideProgress();
        last = (*window)->GetMainWindow();
        if (last && !last->isMinimized())
            allMinimized = false;
    }
    if (allMinimized && last)
        last->showNormal();
}

OSStatus ChooseAndOpenDocument() { return ChooseAndSendOpen('Bvto'); }

OSStatus ImportRecipientsFile() { return ChooseAndSendOpen(0); }
