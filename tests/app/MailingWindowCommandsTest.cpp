// The mailing window's commands and its small sheets, posted as its controls post them.
#include "ApplicationFixture.h"
#include "MailingWindowFixture.h"

#include "CFileImporterThread.h"
#include "Clock.h"
#include "CodeText.h"
#include "CommandRouter.h"
#include "ControlHandlers.h"
#include "ControlValues.h"
#include "DataBrowser.h"
#include "Drawer.h"
#include "PreferenceGetters.h"
#include "../platform/QStringPrinter.h"
#include "ReportLogScan.h"
#include "SheetController.h"
#include "WindowEvents.h"

#include <QDir>
#include <QFile>
#include <QLineEdit>

#include <QMenu>
#include <QPushButton>
#include <QToolButton>

#include <functional>

namespace {

using ENib = CBrevantoWindow::ENibWindow;

// Routes the command through the router to the named window of the mailing, the same path a
// control's click takes, so each test reaches the handlers the way the running program does rather
// than calling them directly.
void Post(CBrevantoWindow* inWindow, ENib inWhich, CommandT inCommand)
{
    CommandRouter::Get().SendWindowCommand(inWindow->Window(inWhich), inCommand);
}

// Most commands belong to the main window, so this overload fills in ENib::main.
void Post(CBrevantoWindow* inWindow, CommandT inCommand) { Post(inWindow, ENib::main, inCommand); }

// Reports only what the SheetController knows, so a window of the mailing opened as a separate
// window rather than as a sheet reads false here; the editor test below checks both cases for that
// reason.
bool Shown(CBrevantoWindow* inWindow, ENib inWhich) { return SheetController::IsSheetShown(inWindow->Window(inWhich)); }

// With the list shown, the Select Recipients sheet put away again.
CBrevantoWindow* WindowWithImportedListOnly(const std::vector<Person>& inPeople)
{
    // The returned window has its imported list in place; the Select Recipients sheet is hidden
    // next so a test starts with no sheet up and opens the sheet it needs itself.
    CBrevantoWindow* window = WindowWithImported(inPeople);
    SheetController::HideSheetWindow(window->Window(ENib::recipients));
    return window;
}

// The fixture counts send starts through a hook instead of running a mailing, and catches reveal
// and open requests in a recording launcher, so commands can be checked by their effects alone.
class MailingCommandsTest : public MailingWindowTest {
protected:
    void SetUp() override
    {
        MailingWindowTest::SetUp();
        // Send is counted at the point it would start the engine, so mStarts tells whether a Send
        // got past its checks.
        CBrevantoWindow::SetStartSendingHookForTests([this](CBrevantoWindow*) { ++mStarts; });
        // Reveal and open requests go to mLauncher, where the tests read them back from its
        // revealed and opened lists.
        Launcher::Install(&mLauncher);
    }
    void TearDown() override
    {
        // Both preferences are set back to null so that a later test sees their defaults, whatever
        // this test left set.
        SetPreference(nullptr, CString256(kAutoSaveKey));
        SetPreference(nullptr, CString256(kResetRecipientsKey));
        MailingWindowTest::TearDown();
        // mLauncher is a member of this fixture, so its install is cleared before the fixture, and
        // the launcher with it, goes away.
        Launcher::Install(nullptr);
    }
    // The alert last shown (sheet or modal).
    QString LastAlert() const { return mPresenter->Requests().empty() ? QString() : mPresenter->Requests().back().message; }

    // Number of times the start-sending hook ran; the all-commands test sets it back to zero for
    // each case.
    int mStarts = 0;
    RecordingLauncher mLauncher;
};

} // namespace

// Auto Save needs a file: Send and Schedule refuse with their own texts; without Auto Save an
// unsaved window sends, and Schedule opens its sheet only when "Reset Recipients" is on.
TEST_F(MailingCommandsTest, SendAndScheduleFollowAutoSaveAndResetRecipients)
{
    auto* window = new CBrevantoWindow();
    SetPreference("true", CString256(kAutoSaveKey));
    // Each refusal shows a sheet that needs an answer, so the answer is queued before the post;
    // without one the command would have nothing to take.
    mPresenter->QueueSheet('ok  ');
    Post(window, 'SEND');
    EXPECT_EQ(LastAlert(), "Please save this mailing first.");
    mPresenter->QueueSheet('ok  ');
    Post(window, 'SCHD');
    EXPECT_EQ(LastAlert(), "Please save this mailing.");
    // Neither refusal reached the start of sending, and Schedule refused before showing its sheet.
    EXPECT_EQ(mStarts, 0);
    EXPECT_FALSE(Shown(window, ENib::schedule));

    SetPreference("false", CString256(kAutoSaveKey));
    // With Auto Save off, an unsaved window is enough for Send, and the hook counts one start.
    Post(window, 'SEND');
    EXPECT_EQ(mStarts, 1);
    SetPreference("false", CString256(kResetRecipientsKey));
    mPresenter->QueueSheet('ok  ');
    Post(window, 'SCHD');
    // Schedule has a check of its own on Reset Recipients: with the preference off it alerts
    // instead of opening the sheet.
    EXPECT_EQ(LastAlert(), "Restoring selected recipients if no errors occur is off.");
    EXPECT_FALSE(Shown(window, ENib::schedule));
    SetPreference(nullptr, CString256(kResetRecipientsKey));
    // With the preference cleared to its default, Schedule opens its sheet, so this test shows the
    // default counts as on.
    Post(window, 'SCHD');
    EXPECT_TRUE(Shown(window, ENib::schedule));
    // From the Select Recipients sheet the schedule replaces it.
    SheetController::HideSheetWindow(window->Window(ENib::schedule));
    // Schedule posted from the Select Recipients sheet rather than from the main window hides that
    // sheet before it shows its own, so only one sheet is up afterwards.
    Post(window, 'RCPT');
    Post(window, ENib::recipients, 'SCHD');
    EXPECT_FALSE(Shown(window, ENib::recipients));
    EXPECT_TRUE(Shown(window, ENib::schedule));
}

TEST_F(MailingCommandsTest, PreviewDuringAMailingAbortsIt)
{
    auto* window = new CBrevantoWindow();
    // Setting mSending fakes a running mailing without starting the engine; it is set back to 0 at
    // the end so that later steps and cleanup are not refused as mid-mailing.
    window->mSending = 1;
    Post(window, 'PRVW');
    // Preview does not show anything while sending; it marks the current run to abort.
    EXPECT_EQ(window->mRun.abortSend, 1);
    window->mSending = 0;
}

// A close is refused while sending or scheduled (the window stays); otherwise it goes.
TEST_F(MailingCommandsTest, CloseIsRefusedWhileSendingOrScheduled)
{
    auto* window = new CBrevantoWindow();
    WindowRef main = window->GetMainWindow();
    window->mSending = 1;
    mPresenter->QueueSheet('ok  ');
    // Closing through the window itself runs the same close handling as the close box, which
    // alerts and keeps the window while sending.
    main->close();
    EXPECT_EQ(LastAlert(), "A mailing is in progress.");
    window->mSending = 0;
    // Any time after now makes the window count as scheduled; 3600 seconds puts it one hour ahead.
    window->mScheduledTime = Clock::Now() + 3600;
    mPresenter->QueueSheet('ok  ');
    main->close();
    EXPECT_EQ(LastAlert(), "A mailing is scheduled.");
    EXPECT_EQ(mPresenter->Requests().back().explanation,
              "This window can not be closed because it has a scheduled mailing.  Unschedule the mailing and then "
              "close the window.");
    // After both refusals the window has not been cleaned up; only the third close, with nothing
    // running or scheduled, goes through.
    EXPECT_FALSE(window->IsCleanedUp());
    window->mScheduledTime = 0;
    main->close();
    EXPECT_TRUE(window->IsCleanedUp());
}

TEST_F(MailingCommandsTest, RevealNeedsAnImportFile)
{
    auto* window = new CBrevantoWindow();
    mPresenter->QueueSheet('ok  ');
    // With no import path Reveal alerts; its explanation is checked to be empty, so the message
    // stands alone.
    Post(window, 'SHOW');
    EXPECT_EQ(LastAlert(), "There is no import file to reveal.");
    EXPECT_TRUE(mPresenter->Requests().back().explanation.isEmpty());
    window->mImportPath = FolderPath("list.txt");
    Post(window, 'SHOW');
    // Once a path is set, Reveal hands exactly that path to the launcher once, with no alert.
    EXPECT_EQ(mLauncher.revealed, std::vector<QString>{window->mImportPath});
}

// The address column is titled after the address type chosen for the group.
TEST_F(MailingCommandsTest, SelectRecipientsTitlesTheAddressColumnByAddressType)
{
    auto* window = new CBrevantoWindow();
    ControlRef addressType = window->Control(ControlRole::AddressTypePopup);
    QAbstractItemModel* header = RecipientsList(window)->model();
    // The email column's index in the header model, counted from zero as the model counts its
    // columns.
    const int emailColumn = 4;
    for (const char* title : {"Distribution Email", "All Email", "Home Email", "Work Email", "Other Email",
                              "Primary Email"}) {
        // Popup items are counted from 1, so the loop runs from 1 through the count; if no item
        // had the title, the value would stay as it was and the header check below would fail.
        for (SInt32 item = 1; item <= CountPopupItems(addressType); ++item) {
            if (GetPopupItemText(addressType, item) == title)
                SetControl32BitValue(addressType, item);
        }
        // The column title is taken when the sheet is opened, so the sheet is opened again for
        // each address type.
        Post(window, 'RCPT');
        EXPECT_EQ(header->headerData(emailColumn, Qt::Horizontal).toString(), title);
        EXPECT_TRUE(Shown(window, ENib::recipients));
        // On a window with no import, the Delete Imported button is kept hidden in the sheet.
        EXPECT_FALSE(IsControlVisible(window->Control(ControlRole::DeleteImportedButton)));
        // OK closes the sheet, so the next round opens it fresh and the title is worked out again.
        Post(window, ENib::recipients, 'ok  ');
        EXPECT_FALSE(Shown(window, ENib::recipients));
    }
}

// The three pull-down commands open the pull-downs they name; the File menu's Import stays the
// application's.
TEST_F(MailingCommandsTest, MenuItemsOpenTheirPullDowns)
{
    auto* window = new CBrevantoWindow();
    const struct {
        CommandT command;
        ControlRole pullDown;
    } cases[] = {{'LoaF', ControlRole::MessageSourcePullDown},
                 {'Imfl', ControlRole::ImportActionsPullDown},
                 {'SMET', ControlRole::SenderPullDown}};
    for (const auto& c : cases) {
        // Both tab views are put on tab 2 before each command, as the all-commands test does too.
        window->SelectRecipientsTab(2);
        window->SelectSenderTab(2);
        QMenu* menu = qobject_cast<QToolButton*>(window->Control(c.pullDown))->menu();
        // ObeyCommand returns true for a command it handled; the menu is hidden afterwards so the
        // next case starts with every pull-down closed.
        EXPECT_TRUE(window->ObeyCommand(c.command, nullptr));
        EXPECT_TRUE(menu->isVisible());
        menu->hide();
    }
    // Import from the menu bar is not taken by the window; the false return leaves it for the
    // application.
    EXPECT_FALSE(window->ObeyMenuCommand('IPRT'));
    Boolean enabled = false;
    // Send is both known to the window's status lookup and enabled on a new, unsaved window.
    EXPECT_TRUE(window->FindMailingCommandStatus('SEND', enabled));
    EXPECT_TRUE(enabled);
}

TEST_F(MailingCommandsTest, AnUnknownCommandIsLeftToOthers)
{
    auto* window = new CBrevantoWindow();
    WindowAttributes::SetWindowModified(window->GetMainWindow(), false);
    WindowEvent event;
    event.command = 'zzzz';
    // A command no handler knows comes back as eventNotHandledErr, so it can pass on to the next
    // handler in line.
    EXPECT_EQ(WindowEvents::Send(window->GetMainWindow(), event), eventNotHandledErr);
    // The refused command must not mark the mailing as edited; the flag was cleared first so a
    // change would show.
    EXPECT_FALSE(WindowAttributes::IsWindowModified(window->GetMainWindow()));
}

// Resizing keeps the height the window was built with and never narrows it below its width.
TEST_F(MailingCommandsTest, ResizingKeepsTheHeightAndTheMinimumWidth)
{
    auto* window = new CBrevantoWindow();
    WindowRef main = window->GetMainWindow();
    const QSize built = WindowAttributes::GetContentBounds(main).size();
    // One size larger and one smaller than the built size, in both directions, so both the cap on
    // height and the floor on width are exercised.
    for (QSize asked : {QSize(built.width() + 200, built.height() + 150), QSize(built.width() - 100, built.height() - 50)}) {
        WindowEvent event;
        event.kind = WindowEventKind::boundsChanging;
        event.bounds = QRect(QPoint(10, 20), asked);
        // The handler rewrites event.bounds in place and reports noErr; the checks read the
        // changed rectangle back.
        EXPECT_EQ(WindowEvents::Send(main, event), noErr);
        EXPECT_EQ(event.bounds.height(), built.height());
        // Width is the larger of the asked and built widths: with a built width of 600, asking 800
        // gives 800 and asking 500 gives 600.
        EXPECT_EQ(event.bounds.width(), std::max(asked.width(), built.width()));
        // Only the size is changed; the window keeps the origin it was asked for.
        EXPECT_EQ(event.bounds.topLeft(), QPoint(10, 20));
    }
}

// While a mailing runs, every command that would change the list the engine walks is refused.
TEST_F(MailingCommandsTest, RecipientChangesAreRefusedWhileSending)
{
    CBrevantoWindow* window =
        WindowWithImportedListOnly({Person("Ann", "Lee", "ann@x.org"), Person("Bo", "Ng", "bo@x.org")});
    window->mImportPath = FolderPath("list.txt");
    // Two rows, a path and a faked running mailing, so any command that got through would change a
    // count or the path checked below.
    window->mSending = 1;
    // Everything selected and an address typed, so Delete and Add would have work to do if they
    // were let through.
    RecipientsList(window)->SelectAll();
    SetControlText(window->Control(ControlRole::AddEmailField), "cy@x.org");
    const struct {
        ENib window;
        CommandT command;
    } cases[] = {{ENib::main, 'IFIL'}, {ENib::main, 'uPFt'}, {ENib::main, 'RTYP'}, {ENib::main, 'GRUP'},
                 {ENib::main, 'MaRe'}, {ENib::main, 'MaSe'}, {ENib::entourageGroup, 'ok  '},
                 {ENib::recipients, 'DELE'}, {ENib::addRecipient, 'ok  '},
                 {ENib::appendOrReplace, 'APND'}, {ENib::appendOrReplace, 'RPLC'}, {ENib::removeImport, 'OKAY'}};
    for (const auto& c : cases) {
        // Prints the failing case's command as a hex number, since the loop would otherwise not
        // say which command failed.
        SCOPED_TRACE(QString::number(c.command, 16).toStdString());
        // Each case takes one answer for its one alert; the check after the loop shows every
        // queued answer was used, so each refusal did alert.
        mPresenter->QueueSheet('ok  ');
        Post(window, c.window, c.command);
        EXPECT_EQ(LastAlert(), "A mailing is in progress.");
        // Neither the list nor the import path moved, whichever window the command was posted to.
        EXPECT_EQ(window->mImported.Count(), 2);
        EXPECT_EQ(window->mImportPath, FolderPath("list.txt"));
    }
    // A queued answer left over would mean some case never alerted.
    EXPECT_EQ(mPresenter->PendingAnswers(), 0u);
    window->mSending = 0;
}

// A name without an address keeps the sheet open with its error; the same person added twice
// is listed once; an empty sheet adds nothing.
TEST_F(MailingCommandsTest, AddRecipientNeedsAnAddressAndAddsAPersonOnce)
{
    CBrevantoWindow* window = WindowWithImportedListOnly({Person("Ann", "Lee", "ann@x.org")});
    // Add is posted from the Select Recipients sheet, which opens the Add Recipient sheet over it.
    Post(window, ENib::recipients, 'ADDr');
    ASSERT_TRUE(Shown(window, ENib::addRecipient));
    SetControlText(window->Control(ControlRole::AddFirstNameField), "Bo");
    // Beeps are counted from here so the check below sees only the one from this OK.
    const int beeps = mPresenter->Beeps();
    // A first name with no address is refused: it beeps, the sheet stays up with its error caption
    // shown, and nobody is added.
    Post(window, ENib::addRecipient, 'ok  ');
    EXPECT_EQ(mPresenter->Beeps(), beeps + 1);
    EXPECT_TRUE(Shown(window, ENib::addRecipient));
    EXPECT_TRUE(IsControlVisible(window->Control(ControlRole::AddErrorCaption)));
    EXPECT_EQ(window->mImported.Count(), 1);

    SetControlText(window->Control(ControlRole::AddEmailField), "bo@x.org");
    // The same details are posted twice; each OK closes the sheet back to Select Recipients, and
    // Add reopens it for the next round.
    for (int time = 0; time < 2; ++time) {
        Post(window, ENib::addRecipient, 'ok  ');
        EXPECT_FALSE(Shown(window, ENib::addRecipient));
        EXPECT_TRUE(Shown(window, ENib::recipients));
        Post(window, ENib::recipients, 'ADDr');
    }
    // Two rows and not three: the second pass, with the same person, added nobody.
    EXPECT_EQ(window->mImported.Count(), 2);
    // The first name is still Bo from the refused try and no last name was typed, so the new row
    // at index 1 holds an empty last name.
    EXPECT_EQ(*window->mImported.At(1), Person("Bo", "", "bo@x.org"));
    EXPECT_EQ(RecipientsList(window)->CountItems(), 2u);
    // The sheet is open from the last Add of the loop; clearing it and pressing OK adds nobody.
    Post(window, ENib::addRecipient, 'clea');
    Post(window, ENib::addRecipient, 'ok  ');
    EXPECT_EQ(window->mImported.Count(), 2);
    // The caption matches the two rows now in the list.
    EXPECT_EQ(CopyControlTitleAsCFString(window->Control(ControlRole::SelectionCountCaption)), "2/2");
}

// Add Recipient holds the address to the import's rule: a domain in its own letters is kept in
// its xn-- form, as an imported list keeps it; an address the send would refuse keeps the sheet
// open with the reason in its error caption, and nobody is added.
TEST_F(MailingCommandsTest, AddRecipientTakesWhatTheImportTakesAndSaysWhyNot)
{
    CBrevantoWindow* window = WindowWithImportedListOnly({Person("Ann", "Lee", "ann@x.org")});
    const struct {
        const char* typed;
        // A null kept value marks a refused case; why then holds a piece of the text expected in
        // the error caption.
        const char* kept; // null: refused
        const char* why;
    } cases[] = {
        {"joerg@müller.example", "joerg@xn--mller-kva.example", nullptr},
        {" Jörg Müller <joerg@bücher.example> ", "joerg@xn--bcher-kva.example", nullptr},
        {"用户@example.org", nullptr, "outside ASCII"},
        {"ann@example", nullptr, "top-level name"},
        {"ann at example.org", nullptr, "not written as an address"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        // Each case opens the sheet afresh and records the row count, so an addition shows as
        // exactly one more row.
        Post(window, ENib::recipients, 'ADDr');
        ASSERT_TRUE(Shown(window, ENib::addRecipient));
        const int count = window->mImported.Count();
        SetControlText(window->Control(ControlRole::AddFirstNameField), "Jörg");
        // Typed as UTF-8, so the cases with letters outside ASCII reach the field as the user
        // would type them.
        SetControlText(window->Control(ControlRole::AddEmailField), QString::fromUtf8(c.typed));
        const int beeps = mPresenter->Beeps();
        Post(window, ENib::addRecipient, 'ok  ');
        if (c.kept) {
            EXPECT_FALSE(Shown(window, ENib::addRecipient));
            ASSERT_EQ(window->mImported.Count(), count + 1);
            // The stored address is compared with the kept form in the table; in the second case
            // the display name and the spaces around it are not part of what is stored.
            EXPECT_EQ(window->mImported.At(count)->Email(), QString::fromUtf8(c.kept));
            continue;
        }
        // A refused address beeps once, keeps the sheet up and adds nobody, as a missing address
        // does.
        EXPECT_EQ(mPresenter->Beeps(), beeps + 1);
        EXPECT_TRUE(Shown(window, ENib::addRecipient));
        EXPECT_EQ(window->mImported.Count(), count);
        ControlRef caption = window->Control(ControlRole::AddErrorCaption);
        EXPECT_TRUE(IsControlVisible(caption));
        EXPECT_TRUE(CopyControlTitleAsCFString(caption).contains(QString::fromUtf8(c.why)))
            << CopyControlTitleAsCFString(caption).toStdString();
        // Cancel puts the refused sheet away so the next case's Add opens it again.
        Post(window, ENib::addRecipient, 'not!');
    }
}

// Adding someone leaves every row's tick as it was: an unticked person stays unticked, also when
// another row holds the same address (Eliminate Duplicates off); deleting a row leaves the others'.
TEST_F(MailingCommandsTest, AddRecipientKeepsEveryRowsTick)
{
    const struct {
        std::vector<bool> ticks;
    } cases[] = {{{true, false, true}}, {{false, true, true}}, {{false, false, true}}};
    for (const auto& c : cases) {
        CBrevantoWindow* window = WindowWithImportedListOnly(
            {Person("Ann", "Lee", "ann@x.org"), Person("Ann", "Lee", "ann@x.org"), Person("Eve", "Ng", "eve@x.org")});
        *window->mImportSendFlags = c.ticks;
        // The ticks were written directly before the sheet is opened, so only the add could change
        // them.
        Post(window, ENib::recipients, 'ADDr');
        SetControlText(window->Control(ControlRole::AddEmailField), "bo@x.org");
        Post(window, ENib::addRecipient, 'ok  ');
        ASSERT_EQ(window->mImported.Count(), 4);
        std::vector<bool> expected = c.ticks;
        // The new person is appended ticked, and every earlier tick stays as it was.
        expected.push_back(true);
        EXPECT_EQ(*window->mImportSendFlags, expected);

        // Answers the delete confirmation with OK.
        mPresenter->QueueAlert(kAlertStdAlertOKButton);
        // Item IDs are counted from 1, so item 1 is the first row, and its tick is the first one
        // erased from the expected list.
        RecipientsList(window)->SetSelectedItems({1}, DataBrowserSetOption::assign);
        window->DeleteSelectedRecipients();
        expected.erase(expected.begin());
        EXPECT_EQ(*window->mImportSendFlags, expected);
        // Each case builds its own window, so each is cleaned up before the next one is built.
        window->Cleanup();
    }
}

// The find field searches from the row after the selected one, wraps round, and reports the
// row it started after only when that is the only match.
TEST_F(MailingCommandsTest, FindFieldWrapsRoundFromTheSelectedRow)
{
    CBrevantoWindow* window = WindowWithImportedListOnly({Person("Ann", "Lee", "a@x.org"), Person("Bo", "Leeds", "b@x.org"),
                                                  Person("Cy", "Ng", "c@x.org")});
    DataBrowser* list = RecipientsList(window);
    ControlRef search = window->Control(ControlRole::RecipientsSearchField);
    // Adds 1 to the result so that rows read from 1 like the item IDs and no match reads 0, as the
    // zz case below shows.
    const auto find = [&](const QString& inText, std::vector<DataBrowserItemID> inSelected) {
        list->SetSelectedItems(inSelected, DataBrowserSetOption::assign);
        return window->FindNextRecipient(inText) + 1;
    };
    // No selection starts the search at the top; Leeds also contains lee, but Lee comes first.
    EXPECT_EQ(find("lee", {}), 1);     // last name, by default
    EXPECT_EQ(find("lee", {1}), 2);
    // From row 2 the search runs past the end and wraps round to row 1.
    EXPECT_EQ(find("lee", {2}), 1);    // wraps round
    // Ng is found only at row 3, so the search ends back on the row it started after.
    EXPECT_EQ(find("ng", {3}), 3);     // the only match
    // With rows 1 and 2 selected, the search starts after row 1 only, so it wraps round to row 1
    // instead of going on to row 2.
    EXPECT_EQ(find("lee", {1, 2}), 1); // several selected: from the first
    // This command switches the field to search addresses and changes its placeholder to match.
    Post(window, ENib::recipients, 'mail');
    EXPECT_EQ(qobject_cast<QLineEdit*>(search)->placeholderText(), "Email Address");
    EXPECT_EQ(find("C@X", {}), 3);
    EXPECT_EQ(find("zz", {}), 0);
    const int beeps = mPresenter->Beeps();
    // Setting the text runs the search the way typing does, and a search with no match beeps.
    SetControlText(search, "zz"); // as typed: the field searches at once
    EXPECT_EQ(mPresenter->Beeps(), beeps + 1);
}

TEST(ReportLogScan, TakesTheAddressesOfTheRowsSentWithoutError)
{
    const QString report = "<h2>Brevanto Log</h2><TABLE border=1><tr><th>Email</th><th>Error</th></tr>"
                           "<tr><td>1</td><td>ann@x.org</td><td>None</td></tr>"
                           "<tr><td>2</td><td>bo@x.org</td><td>550 no such user (Error code = 550)</td></tr>"
                           "<tr><td>3</td><td>cy@x.org</td><td>None</td></tr>"
                           // As the report escapes them; a recipient's two addresses; a batch's carried ones.
                           "<tr><td>4</td><td>tom&amp;jerry@x.org</td><td>None</td></tr>"
                           "<tr><td>5</td><td>di@x.org, di@home.org</td><td>None</td></tr>"
                           "<tr><td>6</td><td>fay@x.org [gus@x.org, hal@x.org]</td><td>None</td></tr></table>"
                           "<p>ed@x.org</td><td>None</p>";
    // Rows whose error cell says other than None are left out; an escaped ampersand comes back as
    // a plain one, and comma lists and bracketed carried addresses each give one entry, in row
    // order.
    EXPECT_EQ(FindSentAddressesInReport(report), (QStringList{"ann@x.org", "cy@x.org", "tom&jerry@x.org", "di@x.org",
                                                              "di@home.org", "fay@x.org", "gus@x.org", "hal@x.org"}));
    // A table with no rows of sent addresses gives an empty list, which is not the same result as
    // no table at all.
    EXPECT_EQ(FindSentAddressesInReport("<table><tr><td>x</td></tr></table>"), QStringList());
    // No table, or a table that never closes, gives no value, which the unflag command reports as
    // a table it could not find.
    EXPECT_EQ(FindSentAddressesInReport("<p>no table</p>"), std::nullopt);
    EXPECT_EQ(FindSentAddressesInReport("<table><tr>"), std::nullopt);
}

// Only the recipients a report shows as sent lose their flags; a report without a table says
// so, then that it found nothing.
TEST_F(MailingCommandsTest, UnflagFromReportLogKeepsTheFailedFlagged)
{
    CBrevantoWindow* window = WindowWithImportedListOnly({Person("Ann", "Lee", "ann@x.org"), Person("Bo", "Ng", "bo@x.org")});
    QFile report(FolderPath("report.html"));
    ASSERT_TRUE(report.open(QIODevice::WriteOnly));
    // Ann's row has None and Bo's has an error, so only Ann should lose her flag.
    report.write("<table><tr><td>ann@x.org</td><td>None</td></tr><tr><td>bo@x.org</td><td>Error</td></tr></table>");
    report.close();
    // Answers the open-file dialog with the report, then the summary alert that follows.
    mPresenter->QueueOpenFile(report.fileName());
    mPresenter->QueueAlert(1); // "1 of 2 recipients were unflagged."
    Post(window, ENib::recipients, 'UFRL');
    EXPECT_EQ(*window->mImportSendFlags, (std::vector<bool>{false, true}));

    // Truncate replaces the whole report, leaving a file with no table in it.
    ASSERT_TRUE(report.open(QIODevice::WriteOnly | QIODevice::Truncate));
    report.write("<p>nothing</p>");
    report.close();
    mPresenter->QueueOpenFile(report.fileName());
    // Two alerts follow this time: one saying the table could not be found, then the summary.
    mPresenter->QueueAlert(1);
    mPresenter->QueueAlert(1);
    Post(window, ENib::recipients, 'UFRL');
    const auto& requests = mPresenter->Requests();
    ASSERT_GE(requests.size(), 2u);
    // The second-to-last request is the missing-table alert; the last one is the summary.
    EXPECT_EQ(requests[requests.size() - 2].message, "The recipient table could not be found.");
    EXPECT_EQ(requests.back().message, "No email addresses with sending errors found.");
}

// Deleting asks first; Cancel keeps everyone, OK removes the selected rows by position.
TEST_F(MailingCommandsTest, DeleteAsksAndRemovesTheSelectedImportedRecipients)
{
    CBrevantoWindow* window = WindowWithImportedListOnly({Person("Ann", "Lee", "a@x.org"), Person("Bo", "Ng", "b@x.org"),
                                                  Person("Cy", "Oh", "c@x.org")});
    RecipientsList(window)->SetSelectedItems({1, 3}, DataBrowserSetOption::assign);
    // Answer 2 cancels the delete confirmation, so all three rows stay.
    mPresenter->QueueAlert(2);
    Post(window, ENib::recipients, 'DELE');
    EXPECT_EQ(window->mImported.Count(), 3);
    mPresenter->QueueAlert(1);
    Post(window, ENib::recipients, 'DELE');
    ASSERT_EQ(window->mImported.Count(), 1);
    // Rows 1 and 3 went, by position, and Bo's row is left.
    EXPECT_EQ(window->mImported.At(0)->Email(), "b@x.org");
    // The send flags shrink with the rows, one flag for each remaining person.
    EXPECT_EQ(window->mImportSendFlags->size(), 1u);

    // On tab 1 deleting is refused with an alert instead of removing rows.
    window->SelectRecipientsTab(1);
    window->mRecipientsTab = 1;
    mPresenter->QueueAlert(1);
    Post(window, ENib::recipients, 'DELE');
    EXPECT_EQ(LastAlert(), "Sorry, this task is not available for Address Book recipeints.");
}

// Other Options: OK takes the four fields over, Cancel puts back what they held when shown.
TEST_F(MailingCommandsTest, OtherOptionsTakesOverOrRestoresItsFields)
{
    auto* window = new CBrevantoWindow();
    ControlRef cc = window->Control(ControlRole::CcField);
    ControlRef replyTo = window->Control(ControlRole::ReplyToField);
    // The sheet shows the current fields; OK copies them into mCC and mReplyTo, and Cancel sets
    // the fields back.
    Post(window, 'OPTS');
    ASSERT_TRUE(Shown(window, ENib::otherOptions));
    SetControlText(cc, "cc@x.org");
    SetControlText(replyTo, "reply@x.org");
    Post(window, ENib::otherOptions, 'ok  ');
    EXPECT_FALSE(Shown(window, ENib::otherOptions));
    EXPECT_STREQ(window->mCC.text, "cc@x.org");
    EXPECT_STREQ(window->mReplyTo.text, "reply@x.org");

    Post(window, 'OPTS');
    SetControlText(cc, "other@x.org");
    Post(window, ENib::otherOptions, 'not!');
    // Cancel puts back what the field held when the sheet was shown, and the stored value keeps
    // the earlier OK.
    EXPECT_EQ(GetControlText(cc), "cc@x.org");
    EXPECT_STREQ(window->mCC.text, "cc@x.org");
}

TEST_F(MailingCommandsTest, RemoveImportForgetsTheListAndItsFile)
{
    CBrevantoWindow* window = WindowWithImportedListOnly({Person("Ann", "Lee", "a@x.org")});
    window->mImportPath = FolderPath("list.txt");
    Post(window, 'RMVe');
    ASSERT_TRUE(Shown(window, ENib::removeImport));
    // CNCL dismisses the remove sheet and keeps the import as it was.
    Post(window, ENib::removeImport, 'CNCL');
    EXPECT_EQ(window->mImported.Count(), 1);
    // Address Book ticks set to values unlike any default, so a reset of them would show in the
    // check below.
    window->mABSendFlags = std::vector<bool>{true, false};
    Post(window, 'RMVe');
    Post(window, ENib::removeImport, 'OKAY');
    EXPECT_FALSE(Shown(window, ENib::removeImport));
    // The Address Book tab's ticks are not the import's.
    EXPECT_EQ(window->mABSendFlags, (std::vector<bool>{true, false}));
    EXPECT_EQ(window->mImported.Count(), 0);
    // OK clears the list, its path and its ticks, hides the source caption and zeroes the count
    // caption.
    EXPECT_TRUE(window->mImportPath.isEmpty());
    EXPECT_FALSE(window->mImportSendFlags.has_value());
    EXPECT_FALSE(IsControlVisible(window->Control(ControlRole::ImportSourceCaption)));
    EXPECT_EQ(CopyControlTitleAsCFString(window->Control(ControlRole::ImportCountCaption)), "0/0");
}

// OK takes the sheet over: a time ahead schedules, one not later than now unschedules; the
// number fields read their leading digits, capped at 32767 (shown back). Cancel puts back the
// time and boxes of the opening; Unschedule ends the schedule.
TEST_F(MailingCommandsTest, ScheduleSheetTakesOverRestoresOrUnschedules)
{
    // The clock is fixed so now and the offsets below are the same on every run; the system clock
    // comes back at the end of the test.
    Clock::SetForTests(QDateTime(QDate(2030, 5, 6), QTime(10, 0, 0), Qt::UTC));
    auto* window = new CBrevantoWindow();
    const auto setTime = [window](SInt64 inSeconds) { window->SetScheduleDateControls(inSeconds); };
    const SInt64 now = Clock::Now();
    Post(window, 'SCHD');
    ASSERT_TRUE(Shown(window, ENib::schedule));
    setTime(now + 90);
    SetControl32BitValue(window->Control(ControlRole::RepeatCheckBox), 1);
    // The checkbox's own command is posted after the value is set, as the box posts it; it enables
    // the repeat count and disables the wake seconds field.
    Post(window, ENib::schedule, 'Rpte');
    EXPECT_TRUE(IsControlEnabled(window->Control(ControlRole::RepeatCountField)));
    EXPECT_FALSE(IsControlEnabled(window->Control(ControlRole::WakeSecondsField)));
    // 40000 is above the cap and 12 s has letters after its digits, so the checks after OK see
    // both rules at work.
    SetControlText(window->Control(ControlRole::RepeatCountField), "40000");
    SetControlText(window->Control(ControlRole::WakeSecondsField), "12 s");
    Post(window, ENib::schedule, 'ok  ');
    EXPECT_FALSE(Shown(window, ENib::schedule));
    // A time 90 seconds after now lies ahead, so OK schedules it, and the two fields show back
    // 32767 and 12.
    EXPECT_EQ(window->mScheduledTime, now + 90);
    EXPECT_EQ(GetControlText(window->Control(ControlRole::RepeatCountField)), "32767");
    EXPECT_EQ(GetControlText(window->Control(ControlRole::WakeSecondsField)), "12");

    // Cancel: the time and the boxes as the sheet opened.
    Post(window, 'SCHD');
    // A later time and a cleared box are entered, then cancelled; both go back to what they were
    // when the sheet opened, and the schedule is unchanged.
    setTime(now + 5000);
    SetControl32BitValue(window->Control(ControlRole::RepeatCheckBox), 0);
    Post(window, ENib::schedule, 'not!');
    EXPECT_EQ(window->ReadScheduleDateControls(), now + 90);
    EXPECT_EQ(GetControl32BitValue(window->Control(ControlRole::RepeatCheckBox)), 1);
    EXPECT_EQ(window->mScheduledTime, now + 90);

    // A time equal to now and one a minute before are both not later than now, so OK unschedules;
    // the schedule is set again after each pass so both passes start scheduled.
    for (SInt64 past : {now, now - 60}) {
        Post(window, 'SCHD');
        setTime(past);
        Post(window, ENib::schedule, 'ok  ');
        EXPECT_EQ(window->mScheduledTime, 0);
        EXPECT_FALSE(IsControlVisible(window->Control(ControlRole::ScheduleTimeCaption)));
        window->mScheduledTime = now + 90;
    }
    Post(window, 'SCHD');
    // Unschedule clears the schedule, puts the sheet away and sets the date controls back to now.
    Post(window, ENib::schedule, 'Usch');
    EXPECT_EQ(window->mScheduledTime, 0);
    EXPECT_FALSE(Shown(window, ENib::schedule));
    EXPECT_EQ(window->ReadScheduleDateControls(), now);
    Clock::UseSystemClock();
}

// Adding attachments: a chosen folder gives its visible files, a path already there is kept
// once; the selected rows go, then all; BinHex says what it means.
TEST_F(MailingCommandsTest, DrawerAddsFolderFilesOnceAndRemovesTheSelected)
{
    auto* window = new CBrevantoWindow();
    ASSERT_TRUE(QDir().mkpath(FolderPath("docs/inner")));
    // Each file holds its own name, so none is empty; the dot file and the subfolder's file must
    // not be picked up from the folder.
    for (const char* name : {"docs/a.pdf", "docs/b.txt", "docs/.hidden", "docs/inner/c.pdf", "d.pdf"}) {
        QFile file(FolderPath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(name);
    }
    // The folder comes first, so its visible top-level files lead the list; d.pdf follows, and
    // a.pdf, already there from the folder, is not added again.
    mPresenter->QueueChooseFiles(QStringList{FolderPath("docs"), FolderPath("d.pdf"), FolderPath("docs/a.pdf")});
    Post(window, ENib::drawer, 'ADD ');
    EXPECT_EQ(window->mAttachmentPaths, (QStringList{FolderPath("docs/a.pdf"), FolderPath("docs/b.txt"), FolderPath("d.pdf")}));

    auto* list = qobject_cast<DataBrowser*>(window->Control(ControlRole::AttachmentsList));
    ASSERT_EQ(list->CountItems(), 3u);
    // Items 1 and 3 are a.pdf and d.pdf, so b.txt is left.
    list->SetSelectedItems({1, 3}, DataBrowserSetOption::assign);
    Post(window, ENib::drawer, 'DELE');
    EXPECT_EQ(window->mAttachmentPaths, QStringList{FolderPath("docs/b.txt")});
    // Clear removes every attachment regardless of the selection.
    Post(window, ENib::drawer, 'CLAR');
    EXPECT_TRUE(window->mAttachmentPaths.isEmpty());

    SetControl32BitValue(window->Control(ControlRole::BinHexCheckBox), 1);
    mPresenter->QueueAlert(1);
    // The checkbox's command is posted after its value is set, and it alerts to say what the
    // setting means.
    Post(window, ENib::drawer, 'BHEX');
    EXPECT_EQ(LastAlert(), "Binhex encoding will be used.");
}

TEST_F(MailingCommandsTest, EditorButtonsKeepDropAndClearTheText)
{
    auto* window = new CBrevantoWindow();
    // A sheet or a window, as the preference says.
    const auto open = [window] {
        // The editor is shown as a sheet or as a separate window according to a preference, so the
        // check accepts either.
        WindowRef editor = window->Window(ENib::preamble);
        return Shown(window, ENib::preamble) || (editor && editor->isVisible());
    };
    window->SetSideText(CBrevantoWindow::ESideText::preamble, QStringLiteral("Dear reader,"));
    // The editor opens on the stored preamble text.
    window->ShowPreambleEditor();
    ASSERT_TRUE(open());
    ControlRef pane = window->Control(ControlRole::PreambleTextPane);
    EXPECT_EQ(GetControlText(pane), "Dear reader,");

    SetControlText(pane, QStringLiteral("Dear friend,"));
    // OK keeps the edited text and closes the editor; slot 1 of mEditorStoredText holds it.
    Post(window, ENib::preamble, 'ok  ');
    EXPECT_FALSE(open());
    EXPECT_EQ(window->mEditorStoredText[1], "Dear friend,");

    window->ShowPreambleEditor();
    SetControlText(pane, QStringLiteral("typed and dropped"));
    // Cancel drops the typing and closes, and reopening shows the text kept by the earlier OK.
    Post(window, ENib::preamble, 'not!');
    EXPECT_FALSE(open());
    EXPECT_EQ(GetControlText(pane), "Dear friend,");

    window->ShowPreambleEditor();
    // Clear empties both the pane and the side text but leaves the editor open.
    Post(window, ENib::preamble, 'clea');
    EXPECT_TRUE(open());
    EXPECT_EQ(GetControlText(pane), "");
    EXPECT_EQ(window->GetSideText(CBrevantoWindow::ESideText::preamble), "");
    window->Cleanup();
    DeleteQueued();
}

// Every command of the main window's table, posted as its control posts it, with one effect each:
// a command that reaches nobody (as the Save button's once did) fails here.
TEST_F(MailingCommandsTest, EveryCommandOfTheMainWindowHasItsEffect)
{
    // Schedule only opens its sheet with Reset Recipients on, and its case below needs the sheet.
    SetPreference("true", CString256(kResetRecipientsKey));
    using Check = std::function<bool(CBrevantoWindow*)>;
    // Each builder returns a check run on the window after its command; the builders capture what
    // to look for rather than the window.
    const auto sheet = [](ENib inWhich) { return Check([inWhich](CBrevantoWindow* w) { return Shown(w, inWhich); }); };
    const auto editor = [](ENib inWhich) {
        return Check([inWhich](CBrevantoWindow* w) { return w->Window(inWhich)->isVisible(); });
    };
    const auto asked = [this](ScriptedPresenter::Kind inKind) {
        return Check([this, inKind](CBrevantoWindow*) {
            return !mPresenter->Requests().empty() && mPresenter->Requests().back().kind == inKind;
        });
    };
    const auto alerted = [this](const char* inMessage) {
        return Check([this, inMessage](CBrevantoWindow*) { return LastAlert() == QString::fromUtf8(inMessage); });
    };
    const auto pullDown = [](ControlRole inRole) {
        return Check([inRole](CBrevantoWindow* w) {
            QMenu* menu = qobject_cast<QToolButton*>(w->Control(inRole))->menu();
            // The menu is hidden once read, so a pull-down left open cannot make a later case
            // pass.
            const bool open = menu->isVisible();
            menu->hide();
            return open;
        });
    };
    const auto opened = [this](const char* inEnding) {
        return Check([this, inEnding](CBrevantoWindow*) {
            return !mLauncher.opened.empty() && mLauncher.opened.back().endsWith(QString::fromUtf8(inEnding));
        });
    };
    // Taken once before the loop; the mm case checks that at least one beep was added since.
    const int beeps = mPresenter->Beeps();
    const struct {
        CommandT command;
        // Answers and state a command needs go here, so that a command that asks finds its answer
        // queued.
        std::function<void(CBrevantoWindow*)> before; // answers and state the command needs
        Check effect;
    } cases[] = {
        {'SEND', {}, [this](CBrevantoWindow*) { return mStarts == 1; }},
        {'SCHD', {}, sheet(ENib::schedule)},
        {'SAVE', [this](CBrevantoWindow*) { mPresenter->QueueSaveFile(std::nullopt, false); },
         asked(ScriptedPresenter::Kind::saveFile)},
        {'HELP', {}, opened("Mailer.html")},
        {'RCPT', {}, sheet(ENib::recipients)},
        {'SIRT', {}, sheet(ENib::recipients)},
        {'UORG', [](CBrevantoWindow* w) { SetControl32BitValue(w->Control(ControlRole::UseOrganizationCheckBox), 1); },
         [](CBrevantoWindow* w) { return w->mUseOrganization == 1; }},
        {'IMaG', [](CBrevantoWindow* w) { SetControl32BitValue(w->Control(ControlRole::ImageHTMLCheckBox), 1); },
         [](CBrevantoWindow* w) { return w->mImageHTML == 1; }},
        {'FILE', [this](CBrevantoWindow*) { mPresenter->QueueChooseOneFile(std::nullopt); },
         asked(ScriptedPresenter::Kind::chooseOneFile)},
        {'QUIK', {}, editor(ENib::preamble)},
        {'EPIL', {}, editor(ENib::epilogue)},
        {'PTA ', {}, editor(ENib::plainTextAlternative)},
        {'OPTS', {}, sheet(ENib::otherOptions)},
        {'SSeT', {}, sheet(ENib::serverSettings)},
        {'ENTO', {}, sheet(ENib::entourageGroup)},
        {'RMVe', {}, sheet(ENib::removeImport)},
        {'IFIL', [this](CBrevantoWindow*) { mPresenter->QueueChooseOneFile(std::nullopt); },
         asked(ScriptedPresenter::Kind::chooseOneFile)},
        {'SHOW', [this](CBrevantoWindow*) { mPresenter->QueueSheet('ok  '); },
         alerted("There is no import file to reveal.")},
        {'SipT', [](CBrevantoWindow*) { CFileImporterThread::ClearCancelRequest(); },
         [](CBrevantoWindow*) { return CFileImporterThread::IsCancelRequested(); }},
        {'IPRT', {}, pullDown(ControlRole::ImportPullDown)},
        {'LoaF', {}, pullDown(ControlRole::MessageSourcePullDown)},
        {'Imfl', {}, pullDown(ControlRole::ImportActionsPullDown)},
        {'SMET', {}, pullDown(ControlRole::SenderPullDown)},
        {'BOOK', {}, opened("Contacts")},
        {'TGGL', {}, [](CBrevantoWindow* w) { return Drawer::GetDrawerState(w->Window(ENib::drawer)) != 0; }},
        {'mm  ', {}, [this, beeps](CBrevantoWindow*) { return mPresenter->Beeps() > beeps; }},
        {'CNCL', [this](CBrevantoWindow*) { mPresenter->QueueSaveChanges(SaveChangesAnswer::dontSave); },
         [](CBrevantoWindow* w) { return !gWindowList.Contains(w); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(CodeText::ToText(c.command).toStdString());
        // Each case runs on a fresh window with the start count reset, so no case's effect comes
        // from an earlier one.
        mStarts = 0;
        auto* window = new CBrevantoWindow();
        window->SelectRecipientsTab(2);
        window->SelectSenderTab(2);
        if (c.before)
            c.before(window);
        Post(window, c.command);
        EXPECT_TRUE(c.effect(window));
        // Every queued answer must be used, which shows the command asked the question it was
        // expected to.
        EXPECT_EQ(mPresenter->PendingAnswers(), 0u);
        // CNCL closes its window itself, which its check confirms by the window leaving
        // gWindowList, so only windows still listed are cleaned up here.
        if (gWindowList.Contains(window))
            window->Cleanup();
        DeleteQueued();
    }
    // SipT leaves a cancel request set on the importer thread's class, so it is cleared here to
    // keep it out of later tests.
    CFileImporterThread::ClearCancelRequest();
}

// Return in a sheet presses its default button, never the button that last had the focus.
TEST_F(MailingCommandsTest, OnlyTheDefaultButtonOfASheetTakesReturn)
{
    auto* window = new CBrevantoWindow();
    for (ENib which : {ENib::recipients, ENib::addRecipient, ENib::serverSettings, ENib::progress}) {
        // In Qt an auto-default button takes Return while it has the focus, so only the default
        // button may have autoDefault set; every other button must have it off.
        for (QPushButton* button : window->Window(which)->findChildren<QPushButton*>())
            EXPECT_EQ(button->autoDefault(), button->isDefault()) << button->text().toStdString();
    }
}
