// Starting a recipients import into a mailing window: the file chosen or known, the thread that
// reads a text file, a vCard file read at once, the import panel's stop button, and what the
// user is told at an import's end (the alert sheet the importers show, a refusal, a note).
#include "CBrevantoWindow.h"

#include "CEnvironment.h"
#include "CFileImporterThread.h"
#include "ControlHandlers.h"
#include "ControlValues.h"
#include "ImportMessage.h"
#include "Presenter.h"
#include "RunOnMainContext.h"
#include "SendFlagsByPerson.h"
#include "SheetController.h"
#include "TextFiles.h"
#include "VCardRecipients.h"
#include "WindowAttributes.h"

#include <QFileInfo>
#include <QWidget>

void CBrevantoWindow::StartFileImport(const QString& inPath, Boolean inAddToGroup, Boolean inReplace)
{
    if (inPath.isEmpty() || RefuseWhileImporting())
        return;
    mImportPathBefore = mImportPath;
    if (mImportPath.isEmpty() || inReplace)
        mImportPath = inPath;
    if (const std::optional<ImportMessage> missing = ImportMessage::ForMissingFile(inPath)) {
        RefuseImport(*missing);
        return;
    }
    // Cards are read as cards, whichever way the file came.
    if (ImportVCardFile(inPath, inReplace))
        return;
    auto* thread = new CFileImporterThread(this, inPath, inAddToGroup, inReplace);
    AdoptThread(thread);
    thread->Resume();
}

Boolean CBrevantoWindow::RefuseWhileImporting()
{
    if (!mImporting)
        return false;
    ShowAlertSheet(QStringLiteral("An import is in progress."),
                   QStringLiteral("The recipients are being imported: wait until the import has ended, or stop it."));
    return true;
}

void CBrevantoWindow::ChooseImportFile(Boolean inReplace)
{
    QString path;
    if (Presenter::Get().ChooseOneFile(0, &path) || path.isEmpty())
        return;
    StartFileImport(QFileInfo(path).absoluteFilePath(), GetControl32BitValue(Control(ControlRole::AddToGroupCheckBox)) != 0, inReplace);
}

// The import panel (progress bar, status caption, arrows, stop button) stands where the
// import-source caption is while an import runs; put away, its bar is indeterminate again.
void CBrevantoWindow::ShowImportPanel(Boolean inShow)
{
    const ControlRole panel[] = {ControlRole::ImportProgressBar, ControlRole::ImportStatusCaption,
                                 ControlRole::ImportArrows, ControlRole::ImportStopButton};
    if (!inShow)
        SetProgressIndeterminate(Control(ControlRole::ImportProgressBar), true);
    SetControlVisibility(Control(ControlRole::ImportSourceCaption), !inShow, true);
    for (ControlRole role : panel)
        SetControlVisibility(Control(role), inShow, true);
}

void CBrevantoWindow::SetImportStatusText(const QString& inText)
{
    QString text = inText.left(255);
    if (!text.isEmpty() && text.back().isHighSurrogate())
        text.chop(1);
    ControlRef caption = Control(ControlRole::ImportStatusCaption);
    SetControlTitleWithCFString(caption, text);
    Draw1Control(caption);
}

void CBrevantoWindow::InstallImportPanelHandlers()
{
    ControlRef stop = Control(ControlRole::ImportStopButton);
    if (!stop)
        return;
    ControlHandlers::InstallControlEventHandler(stop, {ControlEventKind::command}, [](ControlEvent& ioEvent) {
        if (ioEvent.command != 'SipT')
            return OSStatus(eventNotHandledErr);
        CFileImporterThread::RequestCancel();
        return OSStatus(noErr);
    });
}

void CBrevantoWindow::ShowAlertSheet(const QString& inMessage, const QString& inExplanation, Boolean inAsSheet)
{
    Presenter& presenter = Presenter::Get();
    presenter.Beep();
    WindowRef main = GetMainWindow();
    if (inAsSheet && main && main->isVisible())
        presenter.ShowAlertSheet(main, AlertKind::stop, inMessage, inExplanation, AlertButtons::ok, {});
    else
        presenter.ShowAlert(AlertKind::stop, inMessage, inExplanation, AlertButtons::ok);
    LogLine(inExplanation.isEmpty() ? inMessage : inMessage + "(" + inExplanation + ")");
}

// A file that gives nobody with an address: only the alert stands over the window (a Select
// Recipients sheet open for a drop is put away), and the list and the import file stay as they
// were.
void CBrevantoWindow::RefuseImport(const ImportMessage& inRefusal)
{
    if (mImportPathBefore) {
        mImportPath = *std::exchange(mImportPathBefore, std::nullopt);
        UpdateImportSourceText();
    }
    HideRecipientsSheet();
    ShowAlertSheet(inRefusal.message, inRefusal.explanation);
}

// A note stands alone too: what comes after it (the Select Recipients sheet) waits for its OK.
// A note from a document being opened waits until its window shows; a mailing that sends on open
// asks nothing (it runs unattended): the log keeps the note.
void CBrevantoWindow::TellImportNote(const ImportMessage& inNote, std::function<void()> inThen, Boolean inWaited)
{
    HideRecipientsSheet();
    WindowRef main = GetMainWindow();
    if (!inWaited && (!main || !main->isVisible())) {
        RunOnMainContext([this, alive = std::weak_ptr<bool>(mAlive), inNote, then = std::move(inThen)]() mutable {
            if (!alive.expired() && !mCleanedUp)
                TellImportNote(inNote, std::move(then), true);
        });
        return;
    }
    LogLine(inNote.Text());
    Presenter& presenter = Presenter::Get();
    if (mSendOnOpen) {
        if (inThen)
            inThen();
    } else if (!main || !main->isVisible()) {
        presenter.ShowAlert(AlertKind::note, inNote.message, inNote.explanation, AlertButtons::ok);
        if (inThen)
            inThen();
    } else {
        presenter.ShowAlertSheet(main, AlertKind::note, inNote.message, inNote.explanation, AlertButtons::ok,
                                 [then = std::move(inThen)](CommandT) {
                                     if (then)
                                         then();
                                 });
    }
}

void CBrevantoWindow::HideRecipientsSheet()
{
    if (WindowRef sheet = BuiltWindow(ENibWindow::recipients); SheetController::IsSheetShown(sheet))
        SheetController::HideSheetWindow(sheet);
}

Boolean CBrevantoWindow::ImportVCardFile(const QString& inPath, Boolean inReplace)
{
    if (!IsVCardFile(inPath))
        return false;
    const VCardRecipients cards = VCardRecipients::FromFile(inPath);
    // The log names every line skipped; the note only the first few.
    for (const VCardSkippedLine& skipped : cards.Skipped())
        LogLine(QStringLiteral("Import: %1 of %2 was skipped.").arg(VCardRecipients::SkippedText(skipped), inPath));
    if (const std::optional<ImportMessage> refusal = cards.Refusal()) {
        RefuseImport(*refusal);
        return true;
    }
    // Every row already there keeps its own tick.
    const SendFlagsByPerson ticks = SendFlagsByPerson::Of(mImported, mImportSendFlags);
    ImportGaveItsList();
    if (inReplace)
        mImported.RemoveAll();
    for (const Person& person : cards.People()) {
        if (!mImported.Contains(person))
            mImported.Append(person);
    }
    mImportSendFlags = ticks.For(mImported);
    // The cards join the imported recipients, which the list then shows.
    SelectRecipientsTab(2);
    mRecipientsTab = 2;
    ResetSendFlags(ERecipientSource::imported, mImported.Count(), mImportSendFlags, false);
    RefreshRecipientsList();
    UpdateImportSourceText();
    WindowAttributes::SetWindowModified(GetMainWindow(), true);
    if (const ImportMessage note = cards.Note(); !note.IsEmpty())
        TellImportNote(note, {});
    return true;
}
