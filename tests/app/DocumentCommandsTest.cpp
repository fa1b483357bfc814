// Save, Save As, Revert and Close of a mailing window as a user meets them: the save question
// on close and quit with its three answers, saves that cannot write (a folder in the file's
// place) keeping the old file and the window's edits, the permissions of new files, the revert
// sheets, the refusals while a mailing is scheduled, side texts the character set cannot hold,
// the web-page address made whole, and the recipients exported as tab-separated text.
#include "MailingWindowFixture.h"

#include "ApplicationDocuments.h"
#include "CFPropertyList.h"
#include "Clock.h"
#include "ControlValues.h"
#include "DataBrowser.h"
#include "SheetController.h"
#include "ToolboxCommands.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLineEdit>
#include <QWidget>

#include <sys/stat.h>
#include <sys/types.h>

namespace {

// Returns an empty array when the file cannot be opened, so a check against "" passes both for an
// empty file and for one that was never written.
QByteArray ReadFile(const QString& inPath)
{
    QFile file(inPath);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A folder with something in it: nothing can be renamed over it.
void MakeNonEmptyFolder(const QString& inPath)
{
    // mkpath creates inPath on the way to its "inside" child. That child is what the export test
    // later finds again, as proof that nothing replaced the folder.
    ASSERT_TRUE(QDir().mkpath(inPath + "/inside"));
}

} // namespace

// Adds two helpers to the mailing-window fixture: a window that has a file but differs from it,
// and a check of whether a window is still in the window list.
class DocumentCommandsTest : public MailingWindowTest {
protected:
    // A window saved at inPath, then edited (its subject changed).
    CBrevantoWindow* SavedAndEdited(const QString& inPath)
    {
        // The order matters. "First" is set before the save, so the file holds it. "Second" is set
        // after, so the window differs from its file. The save-file answer is queued before SaveAs
        // because SaveAs asks the presenter for a location. EXPECT rather than ASSERT is used
        // because gtest's ASSERT macros only compile in functions returning void.
        auto* window = new CBrevantoWindow();
        SetControlText(window->Control(ControlRole::SubjectField), "First");
        mPresenter->QueueSaveFile(inPath, false);
        EXPECT_TRUE(window->SaveAs());
        SetControlText(window->Control(ControlRole::SubjectField), "Second");
        return window;
    }

    // Walks gWindowList from Rewind until Next returns null. A window counts as open only while
    // the list still holds its pointer.
    bool IsOpen(CBrevantoWindow* inWindow)
    {
        gWindowList.Rewind();
        while (CBrevantoWindow** window = gWindowList.Next()) {
            if (*window == inWindow)
                return true;
        }
        return false;
    }
};

// Each case drives ConfirmQuit through the save-changes question. It checks whether quitting goes
// on, whether the window is still listed, and which subject, if any, reached the file.
TEST_F(DocumentCommandsTest, TheSaveQuestionOnQuitTakesEachAnswer)
{
    const QString path = FolderPath("Quit.bvto");
    // hasFile chooses between SavedAndEdited and an untitled window. saveAsChooses only matters
    // for untitled windows, which must go through the save dialog.
    struct Case {
        const char* name;
        bool hasFile;
        std::vector<SaveChangesAnswer> answers;
        bool saveAsChooses;
        bool quits;
        const char* subjectOnDisk; // null: no file expected
    } cases[] = {
        {"cancel", true, {SaveChangesAnswer::cancel}, false, false, "First"},
        {"don't save", true, {SaveChangesAnswer::dontSave}, false, true, "First"},
        {"save to its file", true, {SaveChangesAnswer::save}, false, true, "Second"},
        {"save as, chosen", false, {SaveChangesAnswer::save}, true, true, "Second"},
        {"save as, cancelled", false, {SaveChangesAnswer::save}, false, false, nullptr},
    };
    // The file is removed first so no case sees one left by another. For example, "save as,
    // cancelled" expects no file at all, yet it runs right after "save as, chosen", which writes
    // one at the same path.
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        QFile::remove(path);
        CBrevantoWindow* window = nullptr;
        if (test.hasFile) {
            window = SavedAndEdited(path);
        } else {
            window = new CBrevantoWindow();
            SetControlText(window->Control(ControlRole::SubjectField), "Second");
        }
        // Answers are queued before the call because the presenter hands them out in order as the
        // window asks.
        for (SaveChangesAnswer answer : test.answers)
            mPresenter->QueueSaveChanges(answer);
        // A nullopt path stands for the user cancelling the save dialog. Quitting then stops, and
        // nothing is written.
        if (!test.hasFile)
            mPresenter->QueueSaveFile(test.saveAsChooses ? std::optional<QString>(path) : std::nullopt, false);
        EXPECT_EQ(window->ConfirmQuit(), test.quits);
        EXPECT_EQ(IsOpen(window), !test.quits);
        if (test.subjectOnDisk)
            EXPECT_TRUE(ReadFile(path).contains(QByteArray("<string>") + test.subjectOnDisk + "</string>"));
        else
            EXPECT_FALSE(QFileInfo::exists(path));
        // Zero pending answers shows that the window asked exactly as many questions as were
        // scripted, no more and no fewer.
        EXPECT_EQ(mPresenter->PendingAnswers(), 0u);
        // A window that quit has already left the list, so Cleanup is only called on one that
        // stayed.
        if (IsOpen(window))
            window->Cleanup();
        DeleteQueued();
    }
}

// With nothing edited, closing asks the presenter nothing at all, and the window list ends empty.
TEST_F(DocumentCommandsTest, AnUnchangedWindowClosesWithoutAQuestion)
{
    auto* window = new CBrevantoWindow();
    window->AttemptClose();
    DeleteQueued();
    EXPECT_EQ(gWindowList.Count(), 0);
    EXPECT_TRUE(mPresenter->Requests().empty());
}

// Cancel on the close question keeps the window listed. The question's message is the document's
// file name.
TEST_F(DocumentCommandsTest, ClosingAnEditedWindowAsksAndCancelKeepsIt)
{
    CBrevantoWindow* window = SavedAndEdited(FolderPath("Close.bvto"));
    mPresenter->QueueSaveChanges(SaveChangesAnswer::cancel);
    window->ObeyCommand('CLSE', nullptr);
    EXPECT_TRUE(IsOpen(window));
    EXPECT_EQ(mPresenter->Requests().back().message, "Close.bvto") << "the question names the document";

    // The window's own close button takes the same road.
    mPresenter->QueueSaveChanges(SaveChangesAnswer::dontSave);
    // Closing the Qt window directly must also pass through the save question. Here "don't save"
    // lets it go.
    window->GetMainWindow()->close();
    EXPECT_FALSE(IsOpen(window));
}

// A scheduled time still ahead makes close show a sheet and quit show an alert; both refuse.
TEST_F(DocumentCommandsTest, ScheduledMailingsBlockClosingOnlyWhileAhead)
{
    auto* window = new CBrevantoWindow();
    window->mScheduledTime = Clock::Now() + 60;
    mPresenter->QueueSheet(kSheetOKCommand);
    window->AttemptClose();
    EXPECT_TRUE(IsOpen(window));
    EXPECT_EQ(mPresenter->Requests().back().message, "A mailing is scheduled.");
    mPresenter->QueueAlert(kAlertStdAlertOKButton);
    EXPECT_FALSE(window->ConfirmQuit());

    // One unit before now already counts as passed, so only the ordinary save question remains,
    // and "don't save" closes the window.
    window->mScheduledTime = Clock::Now() - 1; // already past
    mPresenter->QueueSaveChanges(SaveChangesAnswer::dontSave);
    window->AttemptClose();
    EXPECT_FALSE(IsOpen(window));
}

// Three saves that cannot write: Save As onto a folder, Save onto a folder that replaced the file,
// and "Save" answered to the quit question. Each reports the file name and leaves the window
// modified.
TEST_F(DocumentCommandsTest, SavesThatCannotWriteKeepTheOldFileAndTheEdits)
{
    const QString path = FolderPath("Kept.bvto");
    CBrevantoWindow* window = SavedAndEdited(path);
    const QByteArray before = ReadFile(path);

    // Save As onto a folder: the old document stays as it was, and so does the window.
    const QString blocked = FolderPath("Blocked.bvto");
    MakeNonEmptyFolder(blocked);
    // The second argument is true where something already sits at the path, as the export tests
    // show by passing QFileInfo::exists.
    mPresenter->QueueSaveFile(blocked, true);
    mPresenter->QueueSheet(kSheetOKCommand);
    // A refused Save As returns false and keeps the old document path, the old bytes on disk and
    // the modified state.
    EXPECT_FALSE(window->SaveAs());
    EXPECT_EQ(mPresenter->Requests().back().message, "The document \"Blocked.bvto\" could not be saved.");
    EXPECT_EQ(window->GetDocumentPath(), path);
    EXPECT_EQ(ReadFile(path), before);
    EXPECT_TRUE(window->IsModified());

    // Save when a folder took the document's place: told, still modified.
    ASSERT_TRUE(QFile::remove(path));
    // The file is deleted and a non-empty folder put in its place, so a plain Save to the known
    // path now fails.
    MakeNonEmptyFolder(path);
    mPresenter->QueueSheet(kSheetOKCommand);
    window->ObeyCommand(cmd_Save, nullptr);
    EXPECT_EQ(mPresenter->Requests().back().message, "The document \"Kept.bvto\" could not be saved.");
    EXPECT_TRUE(WindowAttributes::IsWindowModified(window->GetMainWindow()));

    // Answering "Save" to the close question with a save that fails keeps the window open.
    mPresenter->QueueSaveChanges(SaveChangesAnswer::save);
    mPresenter->QueueSheet(kSheetOKCommand);
    // A failed save under "Save" stops the quit, so ConfirmQuit returns false and the window stays
    // listed.
    EXPECT_FALSE(window->ConfirmQuit());
    EXPECT_TRUE(IsOpen(window));
}

// New files get 0666 minus the process umask. A mask of 022 gives 0644, and 077 gives 0600.
TEST_F(DocumentCommandsTest, NewDocumentsTakeTheUmaskAndSaveClearsTheModifiedMark)
{
    for (mode_t mask : {mode_t(022), mode_t(077)}) {
        // The mask is set before the save, because only file creation reads it. It is restored
        // right after, so later tests run under the original mask.
        const mode_t old = ::umask(mask);
        // Formatting the mask in base 8 gives the names Mode22.bvto and Mode77.bvto, one file per
        // case.
        const QString path = FolderPath(QStringLiteral("Mode%1.bvto").arg(mask, 0, 8));
        auto* window = new CBrevantoWindow();
        SetControlText(window->Control(ControlRole::SubjectField), "Edited");
        mPresenter->QueueSaveFile(path, false);
        // The window has no file yet, so Save falls through to Save As and consumes the queued
        // save-file answer.
        window->ObeyCommand(cmd_Save, nullptr); // no file yet: Save As
        ::umask(old);
        struct stat info {};
        ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &info), 0);
        EXPECT_EQ(info.st_mode & 0777, 0666 & ~mask);
        EXPECT_FALSE(WindowAttributes::IsWindowModified(window->GetMainWindow()));
        // "[*]" is Qt's placeholder, which it replaces with the modified mark. After a successful
        // save the mark is off.
        EXPECT_EQ(window->GetMainWindow()->windowTitle(), QFileInfo(path).fileName() + "[*]");
        window->Cleanup();
        DeleteQueued();
    }
}

// Text set by code leaves the title unmarked, as the first check shows. Emitting textEdited stands
// in for real typing, which is what turns the mark on.
TEST_F(DocumentCommandsTest, TheSaveButtonSavesAndTheTitleCarriesTheModifiedMark)
{
    const QString path = FolderPath("Button.bvto");
    CBrevantoWindow* window = SavedAndEdited(path);
    QWidget* main = window->GetMainWindow();
    EXPECT_FALSE(main->isWindowModified());
    auto* subject = qobject_cast<QLineEdit*>(window->Control(ControlRole::SubjectField));
    ASSERT_NE(subject, nullptr);
    emit subject->textEdited(subject->text()); // as typing does
    EXPECT_TRUE(main->isWindowModified()) << "the mark follows typing";
    EXPECT_TRUE(main->windowTitle().contains("[*]")) << "Qt shows the mark only at its placeholder";

    // The window's 'SAVE' command writes its current subject, "Second", to the existing file and
    // clears the mark.
    window->ObeyCommand('SAVE', nullptr);
    EXPECT_TRUE(ReadFile(path).contains("<string>Second</string>")) << "the button writes the file";
    EXPECT_FALSE(main->isWindowModified());

    // A window without a file: the button runs Save As.
    auto* untitled = new CBrevantoWindow();
    SetControlText(untitled->Control(ControlRole::SubjectField), "Fresh");
    mPresenter->QueueSaveFile(FolderPath("Fresh.bvto"), false);
    untitled->ObeyCommand('SAVE', nullptr);
    EXPECT_EQ(untitled->GetDocumentPath(), FolderPath("Fresh.bvto"));
    EXPECT_TRUE(untitled->GetMainWindow()->windowTitle().startsWith("Fresh.bvto"));
}

// Save As appends the .bvto extension unless the typed name already ends in it, in any letter
// case. The dialog proposes the document's current name, never text from the subject.
TEST_F(DocumentCommandsTest, SaveAsProposesTheDocumentsNameAndKeepsTheMailingExtension)
{
    auto* window = new CBrevantoWindow();
    SetControlText(window->Control(ControlRole::SubjectField), "Spring news for {ToNameFirst}");
    const struct {
        const char* typed;
        const char* written;
    } cases[] = {
        {"Plain", "Plain.bvto"},
        {"Letter.txt", "Letter.txt.bvto"}, // would open again as a list of recipients
        {"Shout.BVTO", "Shout.BVTO"},
        {"Kept.bvto", "Kept.bvto"},
    };
    // The first proposal is "Untitled.bvto". After that, each case expects the name the previous
    // case wrote; for example, after "Plain" is saved, the next proposal is "Plain.bvto".
    QString proposed = "Untitled.bvto";
    for (const auto& test : cases) {
        SCOPED_TRACE(test.typed);
        mPresenter->QueueSaveFile(FolderPath(test.typed), false);
        EXPECT_TRUE(window->SaveAs());
        EXPECT_EQ(QFileInfo(mPresenter->Requests().back().explanation).fileName(), proposed)
            << "the document's own name, never the subject's tags";
        EXPECT_EQ(window->GetDocumentPath(), FolderPath(test.written));
        EXPECT_TRUE(QFileInfo(FolderPath(test.written)).isFile());
        proposed = test.written;
    }

    // The extension makes the name of a file already there: it is replaced only when the user says so.
    QFile other(FolderPath("Other.bvto"));
    ASSERT_TRUE(other.open(QIODevice::WriteOnly));
    other.write("someone else's");
    other.close();
    mPresenter->QueueSaveFile(FolderPath("Other"), false);
    mPresenter->QueueAlert(kAlertStdAlertCancelButton);
    EXPECT_FALSE(window->SaveAs());
    EXPECT_EQ(ReadFile(FolderPath("Other.bvto")), "someone else's");
    EXPECT_EQ(window->GetDocumentPath(), FolderPath("Kept.bvto"));
    mPresenter->QueueSaveFile(FolderPath("Other"), false);
    mPresenter->QueueAlert(kAlertStdAlertOKButton);
    EXPECT_TRUE(window->SaveAs());
    EXPECT_EQ(window->GetDocumentPath(), FolderPath("Other.bvto"));
}

// Opening a FIFO for reading blocks until a writer appears, and a folder has no contents to parse.
// Both must be turned away as "not a regular file" before any read, and without an "error"
// wording.
TEST_F(DocumentCommandsTest, OnlyRegularFilesOpenAsDocumentsAndAPipeNeverBlocks)
{
    const QString pipe = FolderPath("Pipe.bvto");
    ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    const QString folder = FolderPath("Folder.bvto");
    ASSERT_TRUE(QDir().mkpath(folder));
    for (const QString& path : {pipe, folder}) {
        SCOPED_TRACE(path.toStdString());
        mPresenter->QueueAlert(kAlertStdAlertOKButton);
        EXPECT_EQ(CBrevantoWindow::OpenDocumentFile(path, CBrevantoWindow::EOpenedBy::user), nullptr);
        EXPECT_TRUE(mPresenter->Requests().back().explanation.contains("not a regular file"))
            << mPresenter->Requests().back().explanation.toStdString();
        EXPECT_FALSE(mPresenter->Requests().back().explanation.contains("error"));
        EXPECT_EQ(gWindowList.Count(), 0);
    }
}

// Revert gives three different texts. An unchanged window only reports that nothing needs
// reverting. An edited untitled window warns it will be closed and replaced. A saved, edited
// window names its file.
TEST_F(DocumentCommandsTest, RevertAsksOnlyWhenThereIsSomethingToRevert)
{
    auto* window = new CBrevantoWindow();
    mPresenter->QueueSheet(kSheetOKCommand);
    window->ObeyCommand(cmd_Revert, nullptr);
    EXPECT_EQ(mPresenter->Requests().back().message, "The window does not need to be reverted.");
    EXPECT_EQ(mPresenter->Requests().back().explanation,
              "No changes have been made since you opened or last saved this window.");

    SetControlText(window->Control(ControlRole::SubjectField), "Edited");
    mPresenter->QueueSheet(kSheetCancelCommand);
    window->ObeyCommand(cmd_Revert, nullptr);
    EXPECT_EQ(mPresenter->Requests().back().message, "Are you sure you want to revert?");
    EXPECT_EQ(mPresenter->Requests().back().explanation,
              "Since the window has not yet been saved, reverting will close this window and open a new Mailer "
              "window.");
    // The untitled window is cleaned up by hand, because its revert sheet was cancelled.
    window->Cleanup();

    CBrevantoWindow* saved = SavedAndEdited(FolderPath("Back.bvto"));
    mPresenter->QueueSheet(kSheetCancelCommand);
    saved->ObeyCommand(cmd_Revert, nullptr);
    EXPECT_EQ(mPresenter->Requests().back().message, "Revert changes to file \"Back.bvto\".");
    EXPECT_EQ(mPresenter->Requests().back().explanation,
              "Reverting file \"Back.bvto\" will discard all changes made to this file since you last saved it. "
              "Do you want to discard all changes to this file?");
    EXPECT_TRUE(IsOpen(saved)) << "cancelled: nothing happens";
}

// The popup is searched by item text for a Greek charset. The ASSERT on the encoded bytes catches
// the case where no such item was found and the selection stayed as it was.
TEST_F(DocumentCommandsTest, ASideTextTheCharsetCannotHoldAlertsAndKeepsTheOldBytes)
{
    auto* window = new CBrevantoWindow();
    ControlRef charset = window->Control(ControlRole::CharsetPopup);
    for (SInt32 item = 1; item <= CountPopupItems(charset); ++item) {
        if (GetPopupItemText(charset, item).startsWith("Greek"))
            SetControl32BitValue(charset, item);
    }
    window->SetSideText(CBrevantoWindow::ESideText::preamble, "Καλή");
    window->GetPreamble(window->mPreamble);
    const QByteArray greek("\xca\xe1\xeb\xde");
    ASSERT_EQ(QByteArray(window->mPreamble.buffer, window->mPreamble.length), greek);

    // The window's record keeps its bytes, and a save writes those.
    window->SetSideText(CBrevantoWindow::ESideText::preamble, "日本");
    mPresenter->QueueAlert(kAlertStdAlertOKButton);
    window->GetPreamble(window->mPreamble);
    EXPECT_EQ(QByteArray(window->mPreamble.buffer, window->mPreamble.length), greek);
    EXPECT_EQ(mPresenter->Requests().back().kind, ScriptedPresenter::Kind::alert) << "an alert, not a sheet";
    EXPECT_EQ(mPresenter->Requests().back().message,
              "The preamble could not be extracted using the specified encoding.");
    EXPECT_EQ(mPresenter->Requests().back().explanation, "Please try another encoding, such as Unicode.");
    // Another alert answer is queued before the dictionary is built. Its "Preamble" data must
    // still be the earlier Greek bytes, not an empty or lossy encoding.
    mPresenter->QueueAlert(kAlertStdAlertOKButton);
    EXPECT_EQ(window->BuildDocumentDictionary().Value("Preamble").ToData(), greek);
}

TEST_F(DocumentCommandsTest, WebPageAddressesWithoutASchemeGetOne)
{
    auto* window = new CBrevantoWindow();
    const struct {
        const char* typed;
        const char* normalised;
        bool answer;
    } cases[] = {
        {"example.org/page", "http://example.org/page", true},
        {"HTTP://Example.org", "HTTP://Example.org", true},
        {"https://example.org", "https://example.org", true},
        {"file:///tmp/page.html", "file:///tmp/page.html", true},
        {"/Users/ann/page.html", "/Users/ann/page.html", true},
        {"ftp://example.org", "ftp://example.org", true}, // left for the View button to refuse
        {"", "", false},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.typed);
        SetControlText(window->Control(ControlRole::SourceField), test.typed);
        EXPECT_EQ(window->NormalizeURL(), test.answer);
        EXPECT_EQ(window->mWebPageURL, test.normalised);
        EXPECT_EQ(GetControlText(window->Control(ControlRole::SourceField)), test.normalised);
    }
}

// An address typed key by key stays as typed (the field completed the first letter into
// "http://h", and the user's own "http://" came after it); leaving the field completes one
// without a scheme.
TEST_F(DocumentCommandsTest, ATypedAddressStaysAsTypedUntilTheFieldIsLeft)
{
    auto* window = new CBrevantoWindow();
    window->GetMainWindow()->show();
    auto* field = qobject_cast<QLineEdit*>(window->Control(ControlRole::SourceField));
    ASSERT_NE(field, nullptr);
    const struct {
        QString typed;
        QString left;
    } cases[] = {{"http://127.0.0.1:8932/page.html", "http://127.0.0.1:8932/page.html"},
                 {"example.org/page", "http://example.org/page"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed.toStdString());
        field->clear();
        field->setFocus();
        for (const QChar character : c.typed) {
            QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(character));
            QCoreApplication::sendEvent(field, &press);
        }
        EXPECT_EQ(field->text(), c.typed);
        emit field->editingFinished(); // the user leaves the field
        EXPECT_EQ(field->text(), c.left);
    }
}

// Names and addresses come from other people: a spreadsheet opening the export runs no formula,
// and a line break or tab in a name keeps one recipient one row of three fields.
TEST_F(DocumentCommandsTest, ExportedFieldsRunNoFormulaAndKeepOneRowPerRecipient)
{
    // A field beginning with =, +, - or @ gets a leading apostrophe. A field holding a tab, CR, LF
    // or double quote is wrapped in quotes, with inner quotes doubled. For example, Say "hi"
    // becomes "Say ""hi""". Each row ends in CR.
    const struct {
        Person person;
        QByteArray line;
    } cases[] = {
        {Person("=HYPERLINK(\"http://x.test\")", "Lee", "a@x.org"), "\"'=HYPERLINK(\"\"http://x.test\"\")\"\tLee\ta@x.org\r"},
        {Person("+1", "-2", "@c"), "'+1\t'-2\t'@c\r"},
        {Person("Ann\rBo", "Lee\nX", "t\tab@x.org"), "\"Ann\rBo\"\t\"Lee\nX\"\t\"t\tab@x.org\"\r"},
        {Person("Say \"hi\"", "O'Neil", "x@y.org"), "\"Say \"\"hi\"\"\"\tO'Neil\tx@y.org\r"},
        {Person("=\t", "", "b@x.org"), "\"'=\t\"\t\tb@x.org\r"},
    };
    const QString path = FolderPath("Hostile.txt");
    for (const auto& test : cases) {
        auto* window = WindowWithImported({test.person});
        // One flag per imported person; this gives the single recipient a flag.
        window->mImportSendFlags = std::vector<bool>{true};
        // Every case writes the same path, so from the second case on the dialog reports an
        // existing file.
        mPresenter->QueueSaveFile(path, QFileInfo::exists(path));
        // A completed export returns false. The cancel case later in this file shows that true
        // means cancelled.
        EXPECT_FALSE(window->ExportRecipients(2));
        EXPECT_EQ(ReadFile(path), test.line);
        window->Cleanup();
    }
}

TEST_F(DocumentCommandsTest, RecipientsExportAsTabSeparatedLines)
{
    auto* window = new CBrevantoWindow();
    // The tab is selected and mRecipientsTab set directly, because no tab hit runs here to store
    // it.
    window->SelectRecipientsTab(2);
    window->mRecipientsTab = 2;
    for (const Person& person : {Person("Ann", "Lee", "ann@x.org"), Person("", "Smith", ""), Person("Bo", "", "bo@x.org")})
        window->mImported.Append(person);
    window->ShowImportedRecipients();
    window->mImportSendFlags = std::vector<bool>{true, false, true};
    auto* list = qobject_cast<DataBrowser*>(window->Control(ControlRole::RecipientsList));
    ASSERT_NE(list, nullptr);
    // The selection is cleared first, so the first case exports from an empty selection.
    list->SetSelectedItems({}, DataBrowserSetOption::assign);

    // Empty fields keep their tabs, so each row always has three fields. Smith, with no first name
    // or address, becomes "\tSmith\t\r".
    const QByteArray ann = "Ann\tLee\tann@x.org\r", smith = "\tSmith\t\r", bo = "Bo\t\tbo@x.org\r";
    const struct {
        SInt16 mode;
        std::vector<DataBrowserItemID> selected;
        QByteArray bytes;
    } cases[] = {
        {0, {}, ""},  // nothing selected: an empty file
        {0, {3, 1}, ann + bo},
        {1, {}, ann + bo},
        {2, {}, ann + smith + bo},
    };
    const QString path = FolderPath("Recipients.txt");
    for (const auto& test : cases) {
        SCOPED_TRACE(test.mode);
        list->SetSelectedItems(test.selected, DataBrowserSetOption::assign);
        mPresenter->QueueSaveFile(path, QFileInfo::exists(path));
        EXPECT_FALSE(window->ExportRecipients(test.mode));
        EXPECT_EQ(QFileInfo(mPresenter->Requests().back().explanation).fileName(), "Recipients.txt");
        EXPECT_EQ(ReadFile(path), test.bytes);
    }

    // The subject names the file; cancelling writes nothing.
    SetControlText(window->Control(ControlRole::SubjectField), "May/June");
    mPresenter->QueueSaveFile(std::nullopt, false);
    EXPECT_TRUE(window->ExportRecipients(2));
    EXPECT_EQ(QFileInfo(mPresenter->Requests().back().explanation).fileName(), "May-June.txt");

    // A file that cannot be written is told, and what was in its place stays.
    MakeNonEmptyFolder(FolderPath("Taken.txt"));
    mPresenter->QueueSaveFile(FolderPath("Taken.txt"), true);
    mPresenter->QueueSheet(kSheetOKCommand);
    EXPECT_FALSE(window->ExportRecipients(2));
    EXPECT_EQ(mPresenter->Requests().back().message, "The recipients could not be saved to \"Taken.txt\".");
    EXPECT_TRUE(QFileInfo(FolderPath("Taken.txt/inside")).isDir());

    // New files take the user's umask.
    const mode_t old = ::umask(027);
    mPresenter->QueueSaveFile(FolderPath("Masked.txt"), false);
    window->ExportRecipients(2);
    ::umask(old);
    struct stat info {};
    ASSERT_EQ(::stat(QFile::encodeName(FolderPath("Masked.txt")).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0640u);
}

// Activation brings back nothing while any window is still up. Once all are minimised, only the
// last one created is restored.
TEST_F(DocumentCommandsTest, ActivationShowsTheLastWindowWhenEveryOneIsMinimised)
{
    auto* first = new CBrevantoWindow();
    auto* last = new CBrevantoWindow();
    first->GetMainWindow()->showMinimized();
    RefreshWindowsOnActivate();
    EXPECT_TRUE(first->GetMainWindow()->isMinimized()) << "one window is still up: nothing to bring back";

    last->GetMainWindow()->showMinimized();
    RefreshWindowsOnActivate();
    EXPECT_FALSE(last->GetMainWindow()->isMinimized());
    EXPECT_TRUE(first->GetMainWindow()->isMinimized());
}

// A document saved with a time an hour past reports the missed mailing on opening, with OK and
// Cancel. Cancel opens the Schedule sheet so a new time can be chosen.
TEST_F(DocumentCommandsTest, AScheduleThatPassedWhileClosedIsReportedWhenTheMailingOpens)
{
    const QString path = FolderPath("Missed.bvto");
    auto* window = new CBrevantoWindow();
    window->mScheduledTime = Clock::Now() - 3600;
    mPresenter->QueueSaveFile(path, false);
    ASSERT_TRUE(window->SaveAs());
    window->Cleanup();
    DeleteQueued();

    // Cancel: a new time is chosen on the Schedule sheet.
    mPresenter->QueueSheet(kSheetCancelCommand);
    CBrevantoWindow* reopened = CBrevantoWindow::OpenDocumentFile(path);
    ASSERT_NE(reopened, nullptr);
    ASSERT_FALSE(mPresenter->Requests().empty());
    const ScriptedPresenter::Request asked = mPresenter->Requests().back();
    EXPECT_EQ(asked.message, "A scheduled mailing was not sent.");
    EXPECT_TRUE(asked.explanation.contains("Nothing was sent")) << asked.explanation.toStdString();
    EXPECT_EQ(asked.buttons, AlertButtons::okCancel);
    EXPECT_TRUE(SheetController::IsSheetShown(reopened->Window(CBrevantoWindow::ENibWindow::schedule)));
    reopened->Cleanup();
    DeleteQueued();

    // A schedule still ahead opens without a question.
    const QString ahead = FolderPath("Ahead.bvto");
    window = new CBrevantoWindow();
    window->mScheduledTime = Clock::Now() + 3600;
    mPresenter->QueueSaveFile(ahead, false);
    ASSERT_TRUE(window->SaveAs());
    window->Cleanup();
    DeleteQueued();
    // The request count is taken before opening. A schedule still ahead must open without adding a
    // request.
    const size_t before = mPresenter->Requests().size();
    ASSERT_NE(CBrevantoWindow::OpenDocumentFile(ahead), nullptr);
    EXPECT_EQ(mPresenter->Requests().size(), before);
}

TEST_F(DocumentCommandsTest, TheCloseQuestionNamesAnUntitledWindowWithoutItsMarkPlaceholder)
{
    auto* window = new CBrevantoWindow();
    SetControlText(window->Control(ControlRole::SubjectField), "Edited");
    // The mark is refreshed explicitly, because text set by code does not update it on its own, as
    // the Save button test shows. The question must name the window plainly, without the displayed
    // asterisk.
    window->UpdateModifiedMark();
    EXPECT_EQ(WindowAttributes::DisplayedTitle(window->GetMainWindow()), "Untitled*");
    mPresenter->QueueSaveChanges(SaveChangesAnswer::cancel);
    window->AttemptClose();
    EXPECT_EQ(mPresenter->Requests().back().message, "Untitled");
}
