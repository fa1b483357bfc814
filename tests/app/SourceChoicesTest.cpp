// Choosing the message source: View through the launcher, a chosen file's title as subject,
// Mail's message through stand-in scripts, the front browser page through a substituted process
// lookup and script engine, and the side-text editors with the window titles.
#include "ApplicationFixture.h"
#include "MailingWindowFixture.h"

#include "AppleEventHelpers.h"
#include "AppleScriptRunner.h"
#include "CommandRouter.h"
#include "ControlValues.h"
#include "NetworkChecks.h"
#include "ScriptEngine.h"
#include "ScriptRunner.h"
#include "SheetController.h"
#include "WindowUtilities.h"

#include <QFile>
#include <QWidget>

namespace {

// An ASSERT inside a void helper only returns from the helper, so the calling test keeps running
// after a failed open.
void WriteFile(const QString& inPath, const QByteArray& inBytes, bool inExecutable = false)
{
    QFile file(inPath);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(inBytes);
    file.close();
    if (inExecutable)
        file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

// Answers each script by a word its source holds; "fails" in a source fails the run.
class BrowserEngine : public ScriptEngine {
public:
    // The source is kept so the later Execute and Display calls can tell which script ran; the
    // script id is always 1.
    OSErr Compile(const QByteArray& inSource, ScriptID* outScript) override
    {
        mSource = inSource;
        *outScript = 1;
        return noErr;
    }
    // Execute picks urlResult when the compiled source contains "URL", otherwise titleResult, and
    // returns -2753 only when the picked string is null.
    OSErr Execute(ScriptID, ScriptID* outResult, QString*) override
    {
        *outResult = 2;
        return (mSource.contains("URL") ? urlResult : titleResult).isNull() ? OSErr(-2753) : OSErr(noErr);
    }
    // Display returns the same picked string, even when it is null.
    OSErr Display(ScriptID, QString* outText) override
    {
        *outText = mSource.contains("URL") ? urlResult : titleResult;
        return noErr;
    }
    // Both results start null, so every run fails until the test assigns one.
    QString urlResult;
    QString titleResult;

private:
    QByteArray mSource;
};

// The fixture records launches instead of performing them, silences the ping sound, and clears
// both subject preferences before it creates the window.
class SourceChoicesTest : public MailingWindowTest {
protected:
    void SetUp() override
    {
        MailingWindowTest::SetUp();
        Launcher::Install(&mLauncher);
        SetPingSound([] {});
        // Setting a null value clears each key, so the window sees the defaults for both subject
        // settings.
        for (const char* key : {kSetSubjectToFilenameKey, kSetSubjectToTitleKey})
            SetPreference(nullptr, CString256(key));
        mWindow = new CBrevantoWindow();
    }

    void TearDown() override
    {
        // The hooks installed by the tests are removed only after the base TearDown, and each one
        // is reset to empty.
        MailingWindowTest::TearDown();
        Launcher::Install(nullptr);
        SetPingSound({});
        ScriptRunner::SetScriptsFolder(QString());
        ScriptEngine::Install(nullptr);
        SetProcessLookup({});
    }

    QString Field(ControlRole inRole) const { return GetControlText(mWindow->Control(inRole)); }
    QString LastAlert() const { return mPresenter->Requests().empty() ? QString() : mPresenter->Requests().back().message; }

    RecordingLauncher mLauncher;
    CBrevantoWindow* mWindow = nullptr;
};

} // namespace

TEST_F(SourceChoicesTest, ViewOpensWebAddressesAndFilesOrSaysWhatIsWrong)
{
    struct Case {
        QString field;
        bool opens;
        QString opened;   // empty: nothing reaches the launcher
        const char* alert; // null: none
    } cases[] = {
        {"", true, "", "The web page url or file path is empty."},
        {"HTTPS://example.test/a b", true, "HTTPS://example.test/a b", nullptr},
        {"/tmp/my page.html", true, "file:///tmp/my%20page.html", nullptr},
        {"ftp://x", true, "", "The web page url or file path is not correctly specified."},
        {"http://example.test/", false, "http://example.test/", "An error occurred when trying to view the web page or file."},
    };
    ControlRef field = mWindow->Control(ControlRole::SourceField);
    for (const Case& c : cases) {
        // The launcher record and its success flag are reset for each case, so each case checks
        // only its own launch.
        mLauncher.opened.clear();
        mLauncher.opens = c.opens;
        mWindow->SetWebPageURLText(c.field);
        SetKeyboardFocus(mWindow->GetMainWindow(), mWindow->Control(ControlRole::SubjectField));
        if (c.alert)
            mPresenter->QueueSheet(kSheetOKCommand);
        mWindow->ViewMessageSource();
        // The web address passes through unchanged, even with its upper-case scheme and the space
        // in its path. A file path becomes a file URL with the space escaped as %20, an ftp
        // address never reaches the launcher, and a failed launch is still recorded.
        EXPECT_EQ(mLauncher.opened, c.opened.isEmpty() ? std::vector<QString>() : std::vector<QString> {c.opened})
            << c.field.toStdString();
        if (!c.alert)
            continue;
        EXPECT_EQ(LastAlert(), c.alert);
        EXPECT_EQ(mWindow->GetMainWindow()->focusWidget(), field) << c.field.toStdString();
    }
    EXPECT_EQ(mPresenter->PendingAnswers(), 0u);
}

TEST_F(SourceChoicesTest, ChosenFileBecomesTheSourceAndItsTitleTheSubject)
{
    struct Case {
        const char* name;
        QByteArray bytes;
        const char* subject;
    } cases[] = {
        {"utf8.html", "<html><TITLE>Zo\xC3\xAB's page</TITLE>", "Zo\xC3\xAB's page"},
        {"utf16.html", QByteArray("\xFF\xFE", 2) + QByteArray(reinterpret_cast<const char*>(u"<title>Wide \u00e9</title>"), sizeof(u"<title>Wide \u00e9</title>") - 2),
         "Wide \xC3\xA9"},
        {"latin1.html", "<title>Caf\xE9</title>", "Caf\xC3\xA9"},
        {"untitled.txt", "no title here", "untitled.txt"},
    };
    for (const Case& c : cases) {
        // Each case writes its file and queues that path as the chooser's answer before the choice
        // is made.
        WriteFile(FolderPath(c.name), c.bytes);
        mPresenter->QueueChooseOneFile(FolderPath(c.name));
        mWindow->ChooseMessageFile();
        EXPECT_EQ(Field(ControlRole::SourceField), FolderPath(c.name));
        // The title tag matches in any case and is decoded from UTF-8, UTF-16 or Latin-1 bytes; a
        // file with no title gives its own file name.
        EXPECT_EQ(Field(ControlRole::SubjectField), QString::fromUtf8(c.subject)) << c.name;
    }
    EXPECT_TRUE(IsControlEnabled(mWindow->Control(ControlRole::ViewButton)));

    // With this preference false, choosing a file leaves the subject alone, so it keeps
    // "untitled.txt" from the last case.
    SetPreference("false", CString256(kSetSubjectToFilenameKey));
    mPresenter->QueueChooseOneFile(FolderPath("utf8.html"));
    mWindow->ChooseMessageFile();
    EXPECT_EQ(Field(ControlRole::SubjectField), "untitled.txt");

    // A cancelled chooser leaves the source field as it was.
    mPresenter->QueueChooseOneFile(std::nullopt);
    mWindow->ChooseMessageFile();
    EXPECT_EQ(Field(ControlRole::SourceField), FolderPath("utf8.html"));
}

TEST_F(SourceChoicesTest, MailMessageIsSavedUnderItsSubjectMadeSafe)
{
    // No scripts at all: the first question fails.
    ScriptRunner::SetScriptsFolder(FolderPath("none"));
    // With no scripts folder, the subject question fails first and the source field stays empty.
    mPresenter->QueueSheet(kSheetOKCommand);
    mWindow->LoadMailMessageSource();
    EXPECT_EQ(LastAlert(), "The subject of the message could not be retrieved. Make sure a message is selected in Mail.");
    EXPECT_TRUE(Field(ControlRole::SourceField).isEmpty());

    ScriptRunner::SetScriptsFolder(mFolder.path());
    WriteFile(FolderPath("MailSubject"), "#!/bin/sh\nprintf 'Q3/Q4: plan\\n'\n", true);
    mPresenter->QueueSheet(kSheetOKCommand);
    mWindow->LoadMailMessageSource();
    // The subject is already filled in even though the source script is missing.
    EXPECT_EQ(LastAlert(), "The source of the message could not be retrieved. Make sure a message is selected in Mail.");
    EXPECT_EQ(Field(ControlRole::SubjectField), "Q3/Q4: plan");

    // No answer is queued because a successful load raises no alert.
    WriteFile(FolderPath("MailSource"), "#!/bin/sh\nprintf 'Subject: Q3/Q4: plan\\r\\n\\r\\nBody'\n", true);
    mWindow->LoadMailMessageSource();
    const QString path = Field(ControlRole::SourceField);
    // Slashes and colons in the subject become hyphens in the file name, so "Q3/Q4: plan" is saved
    // as "Q3-Q4- plan.eml".
    EXPECT_TRUE(path.endsWith("/Q3-Q4- plan.eml")) << path.toStdString();
    QFile written(path);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    // The message source is written byte for byte, CR LF line ends included.
    EXPECT_EQ(written.readAll(), "Subject: Q3/Q4: plan\r\n\r\nBody");
}

TEST_F(SourceChoicesTest, FrontBrowserPageGivesTheAddressAndTheTitle)
{
    // No process lookup is installed yet, so no browser is found.
    mPresenter->QueueSheet(kSheetOKCommand);
    mWindow->LoadFrontBrowserURL();
    EXPECT_EQ(LastAlert(), "A supported browser may not be running.");

    // The lookup finds only the 'sfri' signature and reports procNotFound for every other one.
    SetProcessLookup([](OSType inSignature) { return inSignature == 'sfri' ? OSErr(noErr) : OSErr(procNotFound); });
    BrowserEngine engine;
    ScriptEngine::Install(&engine);
    mPresenter->QueueSheet(kSheetOKCommand);
    mWindow->LoadFrontBrowserURL();
    // The engine's results are still null, so the URL script fails.
    EXPECT_EQ(LastAlert(), "The URL could not be copied.");

    // Only the first quoted string is taken from the result, and its quotes are removed; the
    // trailing text is ignored.
    engine.urlResult = "\"http://127.0.0.1:1/reports/q3.html\" and \"more\"";
    engine.titleResult = "\"Quarter \xE2\x80\x94 three\"";
    mWindow->LoadFrontBrowserURL();
    EXPECT_EQ(Field(ControlRole::SourceField), "http://127.0.0.1:1/reports/q3.html");
    EXPECT_EQ(Field(ControlRole::SubjectField), QString::fromUtf8("Quarter \xE2\x80\x94 three"));

    // Without a title the page's own title is asked for; an unreachable page gives its file name.
    engine.titleResult = QString();
    mWindow->LoadFrontBrowserURL();
    // Port 1 on the loopback address is expected to be unreachable, so the title asked for falls
    // back to a name taken from the URL, and it is not empty.
    EXPECT_EQ(Field(ControlRole::SubjectField), GetURLTitle("http://127.0.0.1:1/reports/q3.html"));
    EXPECT_FALSE(Field(ControlRole::SubjectField).isEmpty());
    EXPECT_EQ(mPresenter->PendingAnswers(), 0u);
}

TEST_F(SourceChoicesTest, EditorsShowByTheSettingAndLoadTheirTextOnce)
{
    WindowRef preamble = mWindow->Window(CBrevantoWindow::ENibWindow::preamble);
    ControlRef pane = mWindow->Control(ControlRole::PreambleTextPane);
    ControlRef addressBookTags = mWindow->Control(ControlRole::PreambleAddressBookTagPullDown);
    // This is the text the preamble editor loads when it is first shown.
    mWindow->mEditorStoredText[1] = "Dear reader,";

    // On recipients tab 2 the preamble's address book tag pull-down is hidden; on tab 1 it shows.
    mWindow->SelectRecipientsTab(2);
    // By default the editor is shown as its own window, not as a sheet.
    mWindow->ShowPreambleEditor();
    EXPECT_TRUE(preamble->isVisible());
    EXPECT_FALSE(SheetController::IsSheetShown(preamble));
    EXPECT_FALSE(IsControlVisible(addressBookTags));
    EXPECT_EQ(GetControlText(pane), "Dear reader,");
    EXPECT_EQ(preamble->focusWidget(), pane);

    // Later shows keep what the user typed.
    SetControlText(pane, "Typed");
    preamble->hide();
    mWindow->SelectRecipientsTab(1);
    mWindow->ShowPreambleEditor();
    EXPECT_EQ(GetControlText(pane), "Typed");
    EXPECT_TRUE(IsControlVisible(addressBookTags));

    // A window made after this preference is set shows its editors as sheets.
    SetPreference("true", CString256(kDisplayMessageEditorsWithSheetsKey));
    auto* sheets = new CBrevantoWindow();
    sheets->ShowEpilogueEditor();
    EXPECT_TRUE(SheetController::IsSheetShown(sheets->Window(CBrevantoWindow::ENibWindow::epilogue)));
}

TEST_F(SourceChoicesTest, TitlesFollowTheDocumentFileName)
{
    // An untitled window keeps its title when SetEditorTitles runs.
    const QString untitled = mWindow->GetMainWindow()->windowTitle();
    mWindow->SetEditorTitles();
    EXPECT_EQ(mWindow->GetMainWindow()->windowTitle(), untitled);

    // The document is an empty property list, which is enough to open a window titled after its
    // file.
    WriteFile(FolderPath("Spring.bvto"), "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict/></plist>\n");
    auto* document = new CBrevantoWindow(FolderPath("Spring.bvto"));
    // "[*]" is where Qt draws the modified mark when the window is marked modified.
    EXPECT_EQ(document->GetMainWindow()->windowTitle(), "Spring.bvto[*]") << "with the modified mark's place";
    EXPECT_EQ(document->Window(CBrevantoWindow::ENibWindow::plainTextAlternative)->windowTitle(),
              "Plain Text Alternative: Spring.bvto");
    EXPECT_EQ(document->Window(CBrevantoWindow::ENibWindow::preamble)->windowTitle(), "Preamble: Spring.bvto");
    EXPECT_EQ(document->Window(CBrevantoWindow::ENibWindow::epilogue)->windowTitle(), "Epilogue: Spring.bvto");
}

TEST_F(SourceChoicesTest, MainWindowCommandsReachTheSourceChoices)
{
    // Without browsers, Mail or its scripts every choice takes its failure path, visibly.
    ScriptRunner::SetScriptsFolder(FolderPath("none"));
    const struct {
        CommandT command;
        ScriptedPresenter::Kind asked;
        const char* message; // null: only the request's kind is checked
    } cases[] = {
        {'VIEW', ScriptedPresenter::Kind::sheet, "The web page url or file path is empty."},
        {'FILE', ScriptedPresenter::Kind::chooseOneFile, nullptr},
        {'MaiL', ScriptedPresenter::Kind::sheet,
         "The subject of the message could not be retrieved. Make sure a message is selected in Mail."},
        {'WEB ', ScriptedPresenter::Kind::sheet, "A supported browser may not be running."},
    };
    mWindow->GetMainWindow()->show();
    for (const auto& c : cases) {
        // Each case queues the kind of answer it asks for, either an OK for a sheet or a cancelled
        // file choice.
        if (c.asked == ScriptedPresenter::Kind::sheet)
            mPresenter->QueueSheet(kSheetOKCommand);
        else
            mPresenter->QueueChooseOneFile(std::nullopt);
        // SendWindowCommand returns true when some handler takes the command.
        EXPECT_TRUE(CommandRouter::Get().SendWindowCommand(mWindow->GetMainWindow(), c.command));
        // The ASSERT stops the test before back() is called on an empty list.
        ASSERT_FALSE(mPresenter->Requests().empty());
        EXPECT_EQ(mPresenter->Requests().back().kind, c.asked);
        if (c.message) {
            EXPECT_EQ(LastAlert(), c.message);
        }
    }
    EXPECT_EQ(mPresenter->PendingAnswers(), 0u);

    const struct {
        CommandT command;
        CBrevantoWindow::ENibWindow editor;
    } editors[] = {
        {'PTA ', CBrevantoWindow::ENibWindow::plainTextAlternative},
        {'QUIK', CBrevantoWindow::ENibWindow::preamble},
        {'EPIL', CBrevantoWindow::ENibWindow::epilogue},
    };
    // Spelling goes only to a focused editor: the one shown last has the focus.
    Boolean enabled = true;
    // The status is still found before any editor is shown, but it is reported as disabled and the
    // command is not obeyed.
    EXPECT_TRUE(mWindow->FindSourceCommandStatus('SPEL', enabled));
    EXPECT_FALSE(enabled);
    EXPECT_FALSE(mWindow->ObeySourceCommand('SPEL', nullptr));
    // The epilogue editor is shown last, so it should end up with the focus.
    for (const auto& e : editors) {
        EXPECT_TRUE(CommandRouter::Get().SendWindowCommand(mWindow->GetMainWindow(), e.command));
        EXPECT_TRUE(mWindow->Window(e.editor)->isVisible());
    }
    // Processing events lets the last editor window's activation take effect before its focus is
    // checked.
    QCoreApplication::processEvents(); // the activation
    EXPECT_TRUE(mWindow->FindSourceCommandStatus('SPEL', enabled));
    EXPECT_TRUE(enabled);
    EXPECT_EQ(mWindow->FocusedEditorPane(), mWindow->Control(ControlRole::EpilogueTextPane));

    // Mail's recipients without a script: the import line is not left saying "Loading".
    mWindow->mEntourageGroup = "Friends";
    EXPECT_TRUE(CommandRouter::Get().SendWindowCommand(mWindow->GetMainWindow(), 'MaRe'));
    EXPECT_EQ(CopyControlTitleAsCFString(mWindow->Control(ControlRole::ImportSourceCaption)), "Entourage Group: Friends");

}
