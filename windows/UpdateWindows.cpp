/*
 * Builds the software-update windows from the nib and routes their window events. The result
 * windows derive from CUpdateWindow, which turns a button command or a close into a HandleCommand
 * call. Through Cleanup it also hides the window and queues the object's own deletion. The
 * checking and progress windows only set a flag for the code that owns them, and that code deletes
 * them. Each destructor removes its event handler before the window's deletion is deferred.
 */
#include "UpdateWindows.h"

#include "FileErrors.h"
#include "AlertHelpers.h"
#include "CSoftwareUpdaterThread.h"
#include "ControlValues.h"
#include "Launcher.h"
#include "ControlLookup.h"
#include "NibLoader.h"
#include "Presenter.h"
#include "WholeFileWrite.h"
#include "WindowEvents.h"

#include <QFileInfo>
#include <QTextDocumentFragment>
#include <QTextEdit>

namespace {
constexpr char kNibName[] = "SoftwareUpdate";
constexpr CommandT kOK = 'ok  ', kYes = 'yes ', kNo = 'no  ', kSave = 'SAVE';

WindowRef MakeWindow(std::unique_ptr<NibLoader>& outNib, const char* inWindowName)
{
    // A missing nib or window gives null, and each caller tests the window before using it.
    if (NibLoader::CreateNibReference(QString::fromLatin1(kNibName), outNib) != noErr)
        return nullptr;
    WindowRef window = outNib->CreateWindow(QString::fromLatin1(inWindowName));
    if (window) {
        window->show();
        window->raise();
        window->activateWindow();
    }
    return window;
}
} // namespace

CUpdateWindow::CUpdateWindow(const char* inWindowName)
    : mWindow(MakeWindow(mNib, inWindowName))
{
    if (mWindow)
        WindowEvents::InstallWindowEventHandler(mWindow, [this](WindowEvent& ioEvent) { return HandleEvent(ioEvent); });
}

CUpdateWindow::~CUpdateWindow()
{
    if (!mWindow)
        return;
    // Removing the handler first keeps a late event from reaching a destroyed object.
    WindowEvents::InstallWindowEventHandler(mWindow, {});
    mWindow->deleteLater(); // it may be delivering the event that closed it
}

void CUpdateWindow::Cleanup()
{
    // Cleanup can be reached twice, for example by a button and then a close; only the first call
    // hides the window and queues the object.
    if (mClosed)
        return;
    mClosed = true;
    if (mWindow)
        mWindow->hide();
    CCleanupObject::Cleanup();
}

OSStatus CUpdateWindow::HandleEvent(WindowEvent& ioEvent)
{
    // After Cleanup the object only awaits deletion, so further events are passed on unhandled.
    if (mClosed)
        return eventNotHandledErr;
    if (ioEvent.kind == WindowEventKind::commandProcess) {
        HandleCommand(ioEvent.command);
        return noErr;
    }
    if (ioEvent.kind == WindowEventKind::close) {
        // A close runs the window's close command, kOK unless it was changed, and is still
        // reported as not handled.
        HandleCommand(mCloseCommand);
        return eventNotHandledErr;
    }
    return eventNotHandledErr;
}

CCheckingForSoftwareWindow::CCheckingForSoftwareWindow()
    : mWindow(MakeWindow(mNib, "CheckingForSoftwareWindow"))
{
    if (!mWindow)
        return;
    // Only a close is handled, by setting the flag that FetchWithin's wait polls; every other
    // event passes on.
    WindowEvents::InstallWindowEventHandler(mWindow, [this](WindowEvent& ioEvent) {
        if (ioEvent.kind != WindowEventKind::close)
            return OSStatus(eventNotHandledErr);
        mCloseRequested = true; // the check ends and deletes the window
        return OSStatus(noErr);
    });
}

CCheckingForSoftwareWindow::~CCheckingForSoftwareWindow()
{
    if (!mWindow)
        return;
    WindowEvents::InstallWindowEventHandler(mWindow, {});
    // Hidden at once because the deletion itself is deferred.
    mWindow->hide();
    mWindow->deleteLater();
}

CUpToDateWindow::CUpToDateWindow(std::unique_ptr<CUpdateInfo> inInfo)
    : CUpdateWindow("UpToDateWindow")
    , mInfo(std::move(inInfo))
{
}

void CUpToDateWindow::HandleCommand(CommandT inCommand)
{
    // Only kOK closes the window; kOK is also the default close command, so a close from outside
    // lands here too.
    if (inCommand == kOK)
        Cleanup();
}

CUpdateCheckFailedWindow::CUpdateCheckFailedWindow(std::unique_ptr<CUpdateInfo> inInfo)
    : CUpdateWindow("UpdateCheckFailedWindow")
    , mInfo(std::move(inInfo))
{
}

void CUpdateCheckFailedWindow::HandleCommand(CommandT inCommand)
{
    if (inCommand == kOK)
        Cleanup();
}

CUpdateAvailableWindow::CUpdateAvailableWindow(std::unique_ptr<CUpdateInfo> inInfo)
    : CUpdateWindow("UpdateAvailableWindow")
    , mInfo(std::move(inInfo))
{
    // Closing this window from outside counts as declining the update.
    SetCloseCommand(kNo);
    // The notes come as HTML: their text is shown, never their markup, and nothing in them is
    // fetched or followed (a fragment is parsed without laying out, so no image is loaded).
    if (auto* notes = qobject_cast<QTextEdit*>(ControlLookup::FindControl(Window(), 'CNTL', 2)))
        notes->setPlainText(QTextDocumentFragment::fromHtml(mInfo->releaseNotes).toPlainText());
}

void CUpdateAvailableWindow::HandleCommand(CommandT inCommand)
{
    switch (inCommand) {
    case kYes:
        // The public-site flag travels with the URL, so the download is held to the same addresses
        // as the list.
        StartUpdateDownload(mInfo->downloadLocation, mInfo->listFromPublicSite);
        Cleanup();
        break;
    case kNo:
        Cleanup();
        break;
    case kSave:
        // Saving leaves the window open for a later choice.
        SaveReleaseNotes();
        break;
    default:
        break;
    }
}

void CUpdateAvailableWindow::SaveReleaseNotes()
{
    const std::optional<QString> path = Presenter::Get().AskSaveFile(
        QStringLiteral("Save Release Notes"), QStringLiteral("Brevanto Release Notes.html"), nullptr);
    // A cancelled dialog gives no path, and nothing is written.
    if (!path)
        return;
    // The notes are saved as their HTML source in UTF-8, unlike the plain text the window shows.
    const QByteArray bytes = mInfo->releaseNotes.toUtf8();
    const OSErr error = WriteWholeFileAtomically(path->toUtf8().toStdString(), bytes.constData(), size_t(bytes.size()),
                                                 WholeFileMode::ReplaceAsNew);
    if (error != noErr)
        ShowStandardAlert(QStringLiteral("The release notes could not be saved to \"%1\".").arg(*path),
                          QStringLiteral("The file could not be written (%1).")
                              .arg(QString::fromStdString(FileErrorWords(error))));
}

CDownloadUpdateWindow::CDownloadUpdateWindow(CSoftwareUpdaterThread* inThread)
    : mWindow(MakeWindow(mNib, "DownloadUpdateWindow"))
{
    if (!mWindow)
        return;
    mBar = ControlLookup::FindControl(mWindow, 'CNTL', 128);
    // The lambda holds the thread pointer; the destructor removes the handler, so no event reaches
    // the thread after the window is gone.
    WindowEvents::InstallWindowEventHandler(mWindow, [inThread](WindowEvent& ioEvent) {
        const bool cancel = (ioEvent.kind == WindowEventKind::commandProcess && ioEvent.command == 'not!') ||
                            ioEvent.kind == WindowEventKind::close;
        if (!cancel)
            return OSStatus(eventNotHandledErr);
        // Cancel only sets the thread's flag; the transfer itself ends on the thread's side.
        inThread->Cancel();
        return OSStatus(noErr); // the thread closes the window when the transfer has ended
    });
}

CDownloadUpdateWindow::~CDownloadUpdateWindow()
{
    if (!mWindow)
        return;
    WindowEvents::InstallWindowEventHandler(mWindow, {});
    mWindow->hide();
    mWindow->deleteLater();
}

void CDownloadUpdateWindow::SetRange(SInt32 inMinimum, SInt32 inMaximum)
{
    SetControl32BitMinimum(mBar, inMinimum);
    SetControl32BitMaximum(mBar, inMaximum);
}

void CDownloadUpdateWindow::SetValue(SInt32 inValue) { SetControl32BitValue(mBar, inValue); }

// The bar's call takes "indeterminate", so the flag is inverted.
void CDownloadUpdateWindow::SetDeterminate(bool inDeterminate) { SetProgressIndeterminate(mBar, !inDeterminate); }

CUpdateResultWindow::CUpdateResultWindow(bool inSucceeded, bool inCancelled, const QString& inPath,
                                         const QString& inFailure)
    : CUpdateWindow("DownloadUpdateResultWindow")
    , mSucceeded(inSucceeded)
    , mPath(inPath)
{
    SetControlTitleWithCFString(ControlLookup::FindControl(Window(), 'CNTL', 1),
                                MessageFor(inSucceeded, inCancelled, inPath, inFailure));
}

QString CUpdateResultWindow::MessageFor(bool inSucceeded, bool inCancelled, const QString& inPath,
                                        const QString& inFailure)
{
    // A failure text is used only when the download neither succeeded nor was cancelled. Example:
    // a failure with "timeout" gives "The update was not downloaded: timeout", while a failure
    // with no text gives the plain sentence.
    if (!inSucceeded && !inCancelled && !inFailure.isEmpty())
        return QStringLiteral("The update was not downloaded: ") + inFailure;
    if (inSucceeded)
        return QStringLiteral("The archive was successfully downloaded to \"") + inPath +
               QStringLiteral("\" and will now be opened so that you can replace this application by the update.");
    return inCancelled ? QStringLiteral("The download has been cancelled.")
                       : QStringLiteral("The update was not downloaded.");
}

void CUpdateResultWindow::HandleCommand(CommandT inCommand)
{
    if (inCommand != kOK)
        return;
    // A failed download may have left an older file of that name: only a success opens it.
    if (mSucceeded && QFileInfo::exists(mPath)) {
        // The name comes from the update list. Opening a desktop entry or a script may run it,
        // so only an archive or a package goes to its application; anything else is shown in
        // the file manager.
        if (IsArchiveName(mPath))
            Launcher::Current().Open(mPath);
        else
            Launcher::Current().Reveal(mPath);
    }
    // Other commands return early; OK always closes the window, whether or not a file was opened.
    Cleanup();
}

bool CUpdateResultWindow::IsArchiveName(const QString& inPath)
{
    static const char* const kSuffixes[] = {".zip", ".tar",  ".tar.gz", ".tgz",     ".tar.bz2", ".tbz2",
                                            ".tar.xz", ".txz", ".tar.zst", ".deb", ".rpm"};
    // The file name is lower-cased before matching, so "Update.TAR.GZ" counts.
    const QString name = QFileInfo(inPath).fileName().toLower();
    for (const char* suffix : kSuffixes) {
        const QLatin1String text(suffix);
        // The name must be longer than the suffix, so a file named just ".zip" is not an archive.
        if (name.size() > text.size() && name.endsWith(text))
            return true;
    }
    return false;
}
