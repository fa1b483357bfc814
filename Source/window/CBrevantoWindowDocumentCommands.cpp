// The document commands of a mailing window (Save, Save As, Revert, Close) and the questions
// around them: the save question on close and quit, the refusals while a mailing is being sent
// or is scheduled. A document is written whole into a temporary file renamed over the old one:
// a save that fails leaves the old file as it was, tells the user why and keeps the window's
// modified mark. GUI thread only.
#include "CBrevantoWindow.h"

#include "FileErrors.h"
#include "CBrevantoApp.h"
#include "CEnvironment.h"
#include "CFPropertyList.h"
#include "CFileItems.h"
#include "ControlValues.h"
#include "DocumentTrustMark.h"
#include "FileManager.h"
#include "FileMetadata.h"
#include "Presenter.h"
#include "SheetController.h"
#include "ToolboxCommands.h"
#include "WholeFileWrite.h"
#include "WindowAttributes.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QWidget>

#include <cstring>

namespace {

constexpr OSType kDocumentType = 'Bvto';
constexpr OSType kDocumentCreator = 'KWRD';
constexpr const char* kDocumentExtension = "bvto";

QString ReasonOf(OSErr inError)
{
    switch (inError) {
    case fnfErr:
    case dirNFErr: return QStringLiteral("The folder could not be found.");
    case permErr:
    case wPrErr: return QStringLiteral("You do not have permission to write there.");
    case dskFulErr: return QStringLiteral("The disk is full.");
    case notAFileErr: return QStringLiteral("A folder is in the file's place.");
    default: return QStringLiteral("The file could not be written (%1).")
        .arg(QString::fromStdString(FileErrorWords(inError)));
    }
}

// Only a name ending in ".bvto" opens again as a mailing (any other is taken for a list of
// recipients), so the extension is added when the chosen name lacks it. The dialog asked about
// replacing the name it was given, not this one: a file already there is replaced only when the
// user says so. Null when the user keeps the other file.
std::optional<QString> WithDocumentExtension(const QString& inPath)
{
    if (QFileInfo(inPath).suffix().compare(QLatin1String(kDocumentExtension), Qt::CaseInsensitive) == 0)
        return inPath;
    const QString path = inPath + QLatin1Char('.') + QLatin1String(kDocumentExtension);
    if (!QFileInfo::exists(path))
        return path;
    const SInt16 answer = Presenter::Get().ShowAlert(
        AlertKind::caution, QStringLiteral("\"%1\" already exists. Do you want to replace it?").arg(QFileInfo(path).fileName()),
        QStringLiteral("A file with the same name already exists in \"%1\". Replacing it will overwrite its contents.")
            .arg(QFileInfo(path).dir().dirName()),
        AlertButtons::okCancel);
    if (answer != kAlertStdAlertOKButton)
        return std::nullopt;
    return path;
}

// Where a window without a file proposes to put what it writes.
QString DocumentsFolder()
{
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    return QFileInfo(folder).isDir() ? folder : QDir::homePath();
}

// A document is offered under its own name, or "Untitled" before it has one: never the subject,
// whose merge tags ("{ToNameFirst}") would become part of the file's name.
QString ProposedDocumentPath(const QString& inDocumentPath)
{
    if (inDocumentPath.isEmpty())
        return QDir(DocumentsFolder()).filePath(QStringLiteral("Untitled.") + QLatin1String(kDocumentExtension));
    return QFileInfo(inDocumentPath).absoluteFilePath();
}

} // namespace

// A subject may hold characters a file name cannot: "/" would make it a folder. The dialog starts
// where the mailing lives, never in whatever folder the program was started from.
QString CBrevantoWindow::ProposedFilePath(const QString& inFallback, const QString& inExtension) const
{
    QString name = GetControlText(Control(ControlRole::SubjectField));
    if (name.isEmpty())
        name = inFallback;
    name.replace(QLatin1Char('/'), QLatin1Char('-')).replace(QChar(0), QLatin1Char('-'));
    return QDir(mDocumentPath.isEmpty() ? DocumentsFolder() : QFileInfo(mDocumentPath).absolutePath())
        .filePath(name + QLatin1Char('.') + inExtension);
}

Boolean CBrevantoWindow::ObeyDocumentCommand(CommandT inCommand, void*)
{
    switch (inCommand) {
    case cmd_Save:
        if (mDocumentPath.isEmpty() ? SaveAs() : SaveToFile())
            OfferToAdopt();
        WindowAttributes::SetWindowModified(GetMainWindow(), IsModified());
        return true;
    case cmd_SaveAs:
        if (SaveAs())
            OfferToAdopt();
        WindowAttributes::SetWindowModified(GetMainWindow(), IsModified());
        return true;
    case cmd_Revert:
        Revert();
        return true;
    case cmd_Close:
    case 'CLSE':
        AttemptClose();
        return true;
    default:
        return false;
    }
}

Boolean CBrevantoWindow::FindDocumentCommandStatus(CommandT inCommand, Boolean& outEnabled)
{
    switch (inCommand) {
    case cmd_Save:
    case cmd_SaveAs:
    case cmd_Revert:
    case cmd_Close:
    case 'CLSE':
        outEnabled = true;
        return true;
    default:
        return false;
    }
}

// The document as property-list bytes over the file, the recipients' records made as they are
// written; an alert names what went wrong.
Boolean CBrevantoWindow::WriteDocument(const QString& inPath, bool inMark)
{
    QString error;
    CFPropertyListStreamedData records;
    const CFPropertyList document = BuildDocumentDictionary(&records);
    const OSErr result =
        DocumentTrustMark::WriteFile(document, inPath, WholeFileMode::CreateIfMissing, inMark, &error, records);
    if (result != noErr) {
        ShowAlertSheet(QStringLiteral("The document \"%1\" could not be saved.").arg(QFileInfo(inPath).fileName()),
                       error.isEmpty() ? ReasonOf(result) : error);
        return false;
    }
    if (inMark)
        ReceivedMailingGuard::TellKeyTrouble(GetMainWindow(), false); // then saved without the mark
    // The kind of file is a courtesy to other programs: a file system without metadata is fine.
    FSRef ref;
    if (FSPathMakeRef(inPath, &ref) == noErr)
        FSSetTypeCreator(ref, &kDocumentType, &kDocumentCreator);
    return true;
}

// Whether a save from inOrigin writes the owner's mark (ReceivedMailingGuard::MarksSave).
bool CBrevantoWindow::SaveMarks(SaveOrigin inOrigin)
{
    return mReceivedGuard.MarksSave(inOrigin, [this] { return DiscloseMailing(); });
}

// An auto-save of a received document keeps the run's progress in the file but writes no mark:
// opened again, it asks before it sends, as before. So does the user's save of one whose
// confirmed sheet does not show all it does (OfferToAdopt then asks).
Boolean CBrevantoWindow::SaveToFile(SaveOrigin inOrigin)
{
    if (mDocumentPath.isEmpty())
        return false;
    const bool mark = SaveMarks(inOrigin);
    if (!WriteDocument(mDocumentPath, mark))
        return false;
    if (mark)
        AdoptSavedDocument();
    else
        UpdateSavedState();
    return true;
}

// After the user's Save or Save As wrote a received document as received: the adopting sheet
// shows what it does, and its OK writes the mark (the file is the one just saved: the sheet is
// modal to the window, so nothing changed it since).
void CBrevantoWindow::OfferToAdopt()
{
    if (mReceivedGuard.IsOwn() || mDocumentPath.isEmpty())
        return;
    std::weak_ptr<bool> alive = mAlive;
    mReceivedGuard.AskToAdopt(GetMainWindow(), DiscloseMailing(), [this, alive] {
        if (alive.expired() || mCleanedUp || mDocumentPath.isEmpty())
            return;
        if (WriteDocument(mDocumentPath, true))
            AdoptSavedDocument();
        WindowAttributes::SetWindowModified(GetMainWindow(), IsModified());
    });
}

// What the user saved is theirs: a received document now sends, with the stored password, and
// gives its server and password to the user's defaults, as their own does.
void CBrevantoWindow::AdoptSavedDocument()
{
    const bool wasOwn = mReceivedGuard.IsOwn();
    const bool wasTrusted = mReceivedGuard.IsTrusted();
    mReceivedGuard.Adopt();
    if (!wasOwn)
        SaveServerDefaults(true); // the save itself kept them while the document was someone else's
    UpdateSavedState();
    if (!wasTrusted)
        FillStoredPassword();
}

Boolean CBrevantoWindow::SaveAs()
{
    const QString proposed = ProposedDocumentPath(mDocumentPath);
    bool replacing = false;
    const std::optional<QString> chosen = Presenter::Get().AskSaveFile(QStringLiteral("Save As"), proposed, &replacing);
    if (!chosen || chosen->isEmpty())
        return false;
    const std::optional<QString> path = WithDocumentExtension(QFileInfo(*chosen).absoluteFilePath());
    if (!path)
        return false;
    const bool mark = SaveMarks(SaveOrigin::userCommand);
    if (!WriteDocument(*path, mark))
        return false;
    mDocumentPath = *path;
    WindowAttributes::SetWindowFilePath(GetMainWindow(), mDocumentPath);
    SetEditorTitles();
    if (mark)
        AdoptSavedDocument();
    else
        UpdateSavedState();
    FSRef ref;
    if (gEnvironment && gEnvironment->recentItems && FSPathMakeRef(mDocumentPath, &ref) == noErr)
        gEnvironment->recentItems->AddItem(ref);
    return true;
}

void CBrevantoWindow::Revert()
{
    Presenter& presenter = Presenter::Get();
    WindowRef main = GetMainWindow();
    if (!IsModified()) {
        presenter.ShowAlertSheet(main, AlertKind::note, QStringLiteral("The window does not need to be reverted."),
                                 QStringLiteral("No changes have been made since you opened or last saved this window."),
                                 AlertButtons::ok, {});
        return;
    }
    QString title;
    QString text;
    if (!mDocumentPath.isEmpty()) {
        const QString name = QFileInfo(mDocumentPath).fileName();
        title = QStringLiteral("Revert changes to file \"%1\".").arg(name);
        text = QStringLiteral("Reverting file \"%1\" will discard all changes made to this file since you last saved "
                              "it. Do you want to discard all changes to this file?")
                   .arg(name);
    } else {
        title = QStringLiteral("Are you sure you want to revert?");
        text = QStringLiteral("Since the window has not yet been saved, reverting will close this window and open a "
                              "new Mailer window.");
    }
    std::weak_ptr<bool> alive = mAlive;
    presenter.ShowAlertSheet(main, AlertKind::caution, title, text, AlertButtons::okCancel,
                             [this, alive](CommandT inCommand) {
                                 if (alive.expired() || mCleanedUp || inCommand != kSheetOKCommand)
                                     return;
                                 // The application closes the window and opens its file afresh.
                                 if (auto* application = dynamic_cast<CBrevantoApp*>(LApplication::GetApplication())) {
                                     mReverting = true;
                                     application->SetWindowToReopen(this);
                                 }
                             });
}

Boolean CBrevantoWindow::AskSaveChanges()
{
    // A window already closed (its controls gone) has nothing left to save.
    if (mCleanedUp || mReverting || !IsModified())
        return false;
    const QString name = !mDocumentPath.isEmpty() && QFileInfo::exists(mDocumentPath)
                             ? QFileInfo(mDocumentPath).fileName()
                             : (GetMainWindow() ? GetMainWindow()->windowTitle().remove(QLatin1String("[*]")) : QString());
    switch (Presenter::Get().AskSaveChanges(GetMainWindow(), name)) {
    case SaveChangesAnswer::dontSave:
        return false;
    case SaveChangesAnswer::save:
        // A save that failed keeps the window open: its edits are not lost.
        if (!mDocumentPath.isEmpty() && QFileInfo::exists(mDocumentPath))
            return !SaveToFile();
        return !SaveAs();
    case SaveChangesAnswer::cancel:
        break;
    }
    return true;
}

void CBrevantoWindow::AttemptClose()
{
    // A revert confirmed while closing is refused must not spare the edits from the save question
    // at the next close: the window stays open with them.
    if (IsSending() || IsScheduledLater())
        mReverting = false;
    if (IsSending()) {
        ShowAlertSheet("A mailing is in progress.", "This window can not be closed because mail is being sent.");
        return;
    }
    if (IsScheduledLater()) {
        ShowAlertSheet("A mailing is scheduled.", "This window can not be closed because it has a scheduled "
                                                  "mailing.  Unschedule the mailing and then close the window.");
        return;
    }
    // The window's close handling asks about unsaved changes.
    if (WindowRef main = GetMainWindow())
        main->close();
    else
        Cleanup();
}

Boolean CBrevantoWindow::ConfirmQuit()
{
    if (mCleanedUp)
        return true;
    Presenter& presenter = Presenter::Get();
    if (IsSending()) {
        presenter.ShowAlert(AlertKind::stop, "A mailing is in progress.",
                            "Brevanto can not quit because mail is being sent.", AlertButtons::ok);
        return false;
    }
    if (IsScheduledLater()) {
        presenter.ShowAlert(AlertKind::stop, "A mailing is scheduled.",
                            "Brevanto can not quit because a window has a scheduled mailing.  Unschedule the "
                            "mailing and then quit.",
                            AlertButtons::ok);
        return false;
    }
    // A finished run's report is done with: the save question and the closing go to the window.
    if (SheetController::IsSheetShown(BuiltWindow(ENibWindow::progress)))
        CloseProgressSheet();
    if (AskSaveChanges())
        return false;
    Cleanup();
    return true;
}

// Nobody can be asked now, so nothing here waits for an answer. The changes of a document of the
// user's own go to its file, as the save question's Save would: after a mailing they hold who has
// been mailed, and losing that would mail those people again. A received document is never
// written, as saving it would vouch for it without the user; a window never saved has no file.
// Those changes are lost, and the log says so.
void CBrevantoWindow::EndWithSession()
{
    if (mCleanedUp)
        return;
    mRun.abortSend = 1;
    RemoveSendTimers();
    StopThreads();
    if (IsModified()) {
        // A received document is not written here, even when its run was confirmed: nobody
        // chose to keep its changes.
        const bool own = !mDocumentPath.isEmpty() && QFileInfo::exists(mDocumentPath) && mReceivedGuard.IsOwn();
        if (!own || !SaveToFile(SaveOrigin::program)) {
            const QString name = GetMainWindow() ? GetMainWindow()->windowTitle().remove(QLatin1String("[*]"))
                                                 : mDocumentPath;
            LogLine(QStringLiteral("The changes to \u201C%1\u201D were not saved: the session ended.").arg(name));
        }
    }
    Cleanup();
}
