// The application's commands, their enabling, the menus it builds (Help menu, help tags,
// "Report Logs..."), the help pages, the simulation switch, the program's alert and its log
// line, and the about window.
#include "ApplicationFixture.h"

#include "CFileItems.h"
#include "CMessageMonitorWindow.h"
#include "CommandRouter.h"
#include "FileManager.h"
#include "LException.h"
#include "MenuBar.h"
#include "MessageMonitor.h"
#include "NibLoader.h"
#include "PreferenceGetters.h"
#include "SheetController.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QMenu>

namespace {

QString CodeString(CommandT inCode)
{
    QString text;
    for (int shift = 24; shift >= 0; shift -= 8)
        text += QChar::fromLatin1(char((inCode >> shift) & 0xFF));
    return text;
}

// Looks up the Help menu by its object name among the menu bar's menus. It returns null when no
// menu has that name, so a caller can assert on the result instead of dereferencing it.
QMenu* HelpMenu()
{
    for (QMenu* menu : MenuBar::Get().Menus()) {
        if (menu->objectName() == QLatin1String("menu:Help"))
            return menu;
    }
    return nullptr;
}

CommandT CommandOf(const QAction* inItem) { return CommandRouter::CommandOf(inItem); }

// Each test starts with an application whose menu bar is built before SetUpApplication runs. That
// way the menu items, check marks and help tags already exist when a test inspects them.
class CommandsTest : public ApplicationFixture {
protected:
    void SetUp() override
    {
        ApplicationFixture::SetUp();
        MakeApplication().BuildMenuBar();
        app->SetUpApplication();
    }
    void TearDown() override
    {
        // Windows that commands opened during a test are removed before the base teardown runs.
        // The About window is deleted outright. The server, preferences and update-failure windows
        // are only closed, and only if they are visible.
        for (QWidget* window : QApplication::topLevelWidgets()) {
            if (window->objectName() == QLatin1String("About"))
                delete window;
            else if (window->isVisible() && (window->objectName() == QLatin1String("ServersWindow") ||
                                             window->objectName() == QLatin1String("PreferencesWindow") ||
                                             window->objectName() == QLatin1String("UpdateCheckFailedWindow")))
                window->close(); // 'SRVS', 'OPNP' and 'UPDT' opened them; their objects go with the cleanup list
        }
        ApplicationFixture::TearDown();
        // The menu bar and the nib folder are process-wide state. Resetting both keeps one test's
        // menus, or the empty nib folder set by MissingAboutWindowThrowsNilPointer, from carrying
        // into the next test.
        MenuBar::Get().RemoveAllMenus();
        NibLoader::SetNibFolder(QString());
    }

    // Queries a command's status through FindCommandStatus. usesMark starts as true, so the
    // expectation below fails for any command whose status handling leaves it set. Every command
    // checked through this helper is expected to report no mark.
    bool Enabled(CommandT inCommand)
    {
        Boolean enabled = true, usesMark = true;
        UInt16 mark = 0;
        QString name;
        app->FindCommandStatus(inCommand, enabled, usesMark, mark, name);
        EXPECT_FALSE(usesMark) << CodeString(inCommand).toStdString();
        return enabled;
    }

    bool SimulateMarked()
    {
        // Reads the simulate item's check state from the menu with id 128, finding the item that
        // carries 'SIMS'. A missing item counts as unmarked, not as a crash.
        QMenu* mailing = MenuBar::Get().GetMenu(128);
        QAction* item = MenuBar::Item(mailing, MenuBar::FindItemWithCommand(mailing, 'SIMS'));
        return item && item->isChecked();
    }
};

} // namespace

TEST_F(CommandsTest, ObeyCommandAnswers)
{
    // What each command asks of the user comes first.
    presenter->QueueChooseOneFile(std::nullopt); // 3 Open
    // Each queued answer is labelled with the command that consumes it. The PendingAnswers check
    // after the loop proves that every answer was used.
    presenter->QueueChooseOneFile(std::nullopt); // 'IPRT'
    presenter->QueueAlert(1);                    // 'MsgM'
    presenter->QueueAlert(1);                    // 'SIMS'
    presenter->QueueOpenFile(std::nullopt);      // 'OPNL'
    presenter->QueueAlert(2);                    // 'ROLL'
    // The expected return value of ObeyCommand for each command. 'OPNL', 'OPNP', 'RLGS' and 'ROLL'
    // are expected to return false even though they still act: for example, 'RLGS' opens the
    // reports folder checked below.
    const struct {
        CommandT command;
        bool answer;
    } cases[] = {{cmd_Open, true}, {'IPRT', true}, {'MsgM', true}, {'SIMS', true}, {'CONS', true},
                 {'ERLM', true},   {'SRVS', true}, {'UPDT', true},  {cmd_Preferences, true},
                 {'OPNL', false},  {'OPNP', false}, {'RLGS', false}, {'ROLL', false}};
    for (const auto& entry : cases)
        EXPECT_EQ(app->ObeyCommand(entry.command, nullptr), entry.answer) << CodeString(entry.command).toStdString();
    EXPECT_EQ(presenter->PendingAnswers(), 0u);

    FSRef reports;
    ASSERT_TRUE(GetReportsFolder(&reports));
    // Only the last opened path is compared. This relies on 'RLGS' being the last command in the
    // table that launches anything.
    EXPECT_EQ(launcher.opened.back(), QString::fromStdString(reports.path)) << "'RLGS' opens the Reports folder";
    EXPECT_TRUE(gMessageMonitorWindow->mWindow->isVisible()) << "'ERLM' shows the monitor window";

    // cmd_New is verified by the window count: exactly one more window after the command than
    // before it.
    const size_t before = Windows().size();
    EXPECT_TRUE(app->ObeyCommand(cmd_New, nullptr));
    EXPECT_EQ(Windows().size(), before + 1);
}

// Every listed command must report enabled and unmarked. The unknown code 'Zzzz' must report
// disabled, so a status handler that enables everything fails here.
TEST_F(CommandsTest, CommandStatus)
{
    for (CommandT command : {CommandT(cmd_New), CommandT(cmd_Open), CommandT(cmd_Close), CommandT(cmd_Save),
                             CommandT(cmd_SaveAs), CommandT(cmd_Revert), CommandT(cmd_Preferences), CommandT('CONS'),
                             CommandT('ERLM'), CommandT('IPRT'), CommandT('MsgM'), CommandT('OPNL'), CommandT('OPNP'),
                             CommandT('RLGS'), CommandT('ROLL'), CommandT('SAVE'), CommandT('SIMS'), CommandT('SRVS'),
                             CommandT('UPDT'), CommandT(cmd_About), CommandT('pref'), CommandT('Mhlp'),
                             CommandT('Ndig'), CommandT(cmd_Quit)})
        EXPECT_TRUE(Enabled(command)) << CodeString(command).toStdString();
    EXPECT_FALSE(Enabled('Zzzz'));

    // 'RCNT' depends on the recent-items list. It is disabled while the list is empty and becomes
    // enabled once a newly written document is added to the list.
    EXPECT_FALSE(Enabled('RCNT')) << "no recent item yet";
    FSRef document;
    ASSERT_EQ(FSPathMakeRef(MakeDocument("recent.bvto"), &document), noErr);
    gEnvironment->recentItems->AddItem(document);
    EXPECT_TRUE(Enabled('RCNT'));
}

// The cases run in order on one application, so each toggle builds on the one before. The first
// case turns simulation on. The second turns it off. The third turns it on again with the
// simulate-to-self setting false, which changes only the explanation text of the alert.
TEST_F(CommandsTest, SimulateSwitchesFlagMarkAndAlert)
{
    const struct {
        const char* simulateToSelf;
        bool on;
        const char* message;
        const char* explanation;
    } cases[] = {
        {"true", true, "Simulate Send: ON",
         "Brevanto is now running in simulation mode: all messages will be sent to you."},
        {"true", false, "Simulate Send: OFF", "Brevanto is not running in simulation mode."},
        {"false", true, "Simulate Send: ON",
         "Brevanto is now running in simulation mode: Message sending and errors are simulated."},
    };
    for (const auto& entry : cases) {
        SetSetting(kSimulateToSelfKey, entry.simulateToSelf);
        presenter->QueueAlert(1);
        EXPECT_TRUE(app->ObeyCommand('SIMS', nullptr));
        EXPECT_EQ(gEnvironment->simulate != 0, entry.on);
        EXPECT_EQ(SimulateMarked(), entry.on);
        // The last recorded request is the alert the toggle just raised. Every case expects a
        // stop-kind alert, whether simulation went on or off.
        const ScriptedPresenter::Request& alert = presenter->Requests().back();
        EXPECT_EQ(alert.message, QString::fromUtf8(entry.message));
        EXPECT_EQ(alert.explanation, QString::fromUtf8(entry.explanation));
        EXPECT_EQ(alert.alertKind, AlertKind::stop);
    }
}

// ShowAlert always beeps once. It writes to the log only when verbose logging is on. The logged
// form is the message followed by the explanation in parentheses, or the message followed by a
// newline when there is no explanation.
TEST_F(CommandsTest, ShowAlertLogsOnlyWhenVerbose)
{
    const struct {
        bool verbose;
        const char* explanation;
        const char* logged; // null: nothing logged
    } cases[] = {
        {true, "Why it failed", "Alert: Quiet one(Why it failed)"},
        {true, nullptr, "Alert: Quiet one\n"},
        {false, "Not logged", nullptr},
    };
    for (const auto& entry : cases) {
        gEnvironment->verboseLogging = entry.verbose;
        presenter->QueueAlert(1);
        const int beeps = presenter->Beeps();
        const QString before = LogText();
        ShowAlert(QStringLiteral("Quiet one"), entry.explanation ? QString::fromUtf8(entry.explanation) : QString());
        EXPECT_EQ(presenter->Beeps(), beeps + 1);
        // Only the text appended after the earlier snapshot is examined. Log lines written earlier
        // in the same run therefore cannot satisfy or break the expectation. This relies on the
        // log file only growing during the call.
        const QString added = LogText().mid(before.size());
        if (entry.logged)
            EXPECT_TRUE(added.contains(QString::fromUtf8(entry.logged))) << added.toStdString();
        else
            EXPECT_TRUE(added.isEmpty()) << added.toStdString();
    }
}

// The Help menu is compared item by item against this table, where "-" stands for a separator. The
// size assertion comes first, so an added or missing item fails at once instead of shifting every
// later comparison.
TEST_F(CommandsTest, HelpMenuHoldsItsItemsInOrder)
{
    const struct {
        const char* text;
        CommandT command;
    } expected[] = {
        {"Brevanto Help", 'Mhlp'},
        {"-", 0},
        {"View in Tessaroc Website...", 'WEB1'},
        {"-", 0},
        {"Welcome to Brevanto", 'pMoR'},
        {"Brevanto Quick Start", 'qsRT'},
        {"Brevanto Tour", 'mTer'},
        {"-", 0},
        {"Troubleshooting", 'Trbl'},
        {"-", 0},
        {"Creating Brevanto", 'cMAI'},
        {"Creating Templates", 'cTMP'},
        {"Importing Recipients", 'IRts'},
        {"Using Message Monitor", 'UssR'},
        {"Using Custom Address Book Labels", 'UsRB'},
        {"Using Custom Import Template Tags", 'ucmA'},
        {"Creating HTML Messages with Embedded Images", 'Cnhw'},
        {"-", 0},
        {"Mailer Window", 'RTeF'},
        {"Attachments Window", 'KLXd'},
        {"Plain Text Alternative Window", 'lKjh'},
        {"Preamble and Epilogue Windows", 'POdO'},
        {"Select Recipients Window", 'uhTG'},
        {"Progress Window", 'dpwH'},
        {"Scheduling Window", 'SplH'},
        {"-", 0},
        {"Server Settings Window", 'SsHP'},
        {"Preferences Window", 'PrfH'},
        {"-", 0},
        {"Network Diagnostics...", 'Ndig'},
    };
    QMenu* help = HelpMenu();
    ASSERT_NE(help, nullptr);
    const QList<QAction*> items = help->actions();
    ASSERT_EQ(items.size(), qsizetype(std::size(expected)));
    for (size_t index = 0; index < std::size(expected); ++index) {
        const QAction* item = items.at(qsizetype(index));
        if (std::strcmp(expected[index].text, "-") == 0) {
            EXPECT_TRUE(item->isSeparator()) << "item " << index + 1;
            continue;
        }
        EXPECT_EQ(item->text(), QString::fromUtf8(expected[index].text)) << "item " << index + 1;
        EXPECT_EQ(CommandOf(item), expected[index].command) << "item " << index + 1;
    }
}

// Each help command must open exactly one address: the shared base followed by that command's
// page. The opened list is cleared on every pass, so a command that opens two addresses fails the
// vector comparison.
TEST_F(CommandsTest, HelpCommandsOpenTheirPages)
{
    const QString base = QStringLiteral("http://www.tessaroc.com/products/brevanto/BrevantoHelp/");
    const struct {
        CommandT command;
        const char* page;
    } pages[] = {
        {'Mhlp', "BrevantoHelp.html"},           {'pMoR', "WelcomeToBrevanto.html"},
        {'qsRT', "BrevantoQuickStart.html"},     {'mTer', "BrevantoTour.html"},
        {'Trbl', "Troubleshooting.html"},        {'cMAI', "CreateAMailing.html"},
        {'cTMP', "Templates.html"},              {'IRts', "ImportingRecipients.html"},
        {'UssR', "UsingMessageMonitor.html"},
        {'UsRB', "UsingCustomAddressBookLabels.html"}, {'ucmA', "UsingCustomImportTags.html"},
        {'RTeF', "Mailer.html"},                 {'KLXd', "Attachments.html"},
        {'lKjh', "PlainTextAlternative.html"},   {'POdO', "Preamble.html"},
        {'uhTG', "SelectRecipients.html"},       {'dpwH', "Progress.html"},
        {'SplH', "SchedulingBrevanto.html"},     {'SsHP', "ServerSettings.html"},
        {'PrfH', "Preferences.html"},            {'Cnhw', "CreatingHTMLMessagesWithEmbeddedImages.html"},
        {'Mrnt', "BrevantoReleaseNotes.html"},
    };
    for (const auto& entry : pages) {
        launcher.opened.clear();
        EXPECT_TRUE(app->HandleHelpMenuCommand(entry.command));
        EXPECT_EQ(launcher.opened, std::vector<QString>{base + QString::fromUtf8(entry.page)})
            << CodeString(entry.command).toStdString();
    }
    // Each of these two commands must open exactly one address. After the loop, only the address
    // from 'WEB1' remains in the list, and it must start with the same site as the help base.
    for (CommandT command : {CommandT('MAIL'), CommandT('WEB1')}) {
        launcher.opened.clear();
        EXPECT_TRUE(app->HandleHelpMenuCommand(command));
        ASSERT_EQ(launcher.opened.size(), 1u) << CodeString(command).toStdString();
    }
    EXPECT_TRUE(launcher.opened.front().startsWith("http://www.tessaroc.com/"));

    // Codes that are not help commands must return false and open nothing. This includes 'SIMS',
    // which the application handles elsewhere, and the two codes the messages below mark as
    // unsupported here.
    launcher.opened.clear();
    EXPECT_FALSE(app->HandleHelpMenuCommand('Zzzz'));
    EXPECT_FALSE(app->HandleHelpMenuCommand('SIMS'));
    EXPECT_FALSE(app->HandleHelpMenuCommand('MAS1')) << "no app store here";
    EXPECT_FALSE(app->HandleHelpMenuCommand('AppM')) << "no mail stationery here";
    EXPECT_TRUE(launcher.opened.empty());

    // The menu route reaches the Help handler first.
    EXPECT_TRUE(CommandRouter::Get().SendMenuCommand('Trbl'));
    // Sending 'Trbl' through the command router gives the same single address that
    // HandleHelpMenuCommand produced, which shows the router reached the Help handler.
    EXPECT_EQ(launcher.opened, std::vector<QString>{base + "Troubleshooting.html"});
}

// The menu with id 129 must end with the "Report Logs..." item. Each tagged item's command is
// checked before its tooltip, so a reordered menu reports the wrong command instead of a confusing
// tag mismatch.
TEST_F(CommandsTest, MenusCarryHelpTagsAndReportLogsLast)
{
    QMenu* file = MenuBar::Get().GetMenu(129);
    QMenu* mailing = MenuBar::Get().GetMenu(128);
    ASSERT_TRUE(file && mailing);
    QAction* last = file->actions().back();
    EXPECT_EQ(last->text(), "Report Logs...");
    EXPECT_EQ(CommandOf(last), CommandT('RLGS'));

    const struct {
        QMenu* menu;
        SInt32 item;
        CommandT command;
        const char* tagStart;
    } tags[] = {
        {file, 3, 'IPRT', "Create a new document containing recipients imported"},
        {file, 11, 'CONS', "Open the general log file"},
        {file, 12, 'RLGS', "Open the location of automatically generated report logs"},
        {mailing, 3, 'SIMS', "Turn simulation on or off."},
        {mailing, 5, 'MsgM', "Turn the Message Monitor on or off."},
        {mailing, 6, 'ERLM', "Open the Message Monitor window"},
        {mailing, 8, 'ROLL', "When a log is rolled"},
        {mailing, 9, 'OPNL', "Switch between log files"},
        {mailing, 11, 'OPNP', "Open the Preferences window to the Message Monitor pane."},
    };
    for (const auto& entry : tags) {
        QAction* item = MenuBar::Item(entry.menu, entry.item);
        ASSERT_NE(item, nullptr) << entry.item;
        EXPECT_EQ(CommandOf(item), entry.command) << entry.item;
        EXPECT_TRUE(item->toolTip().startsWith(QString::fromUtf8(entry.tagStart))) << item->toolTip().toStdString();
    }
}

TEST_F(CommandsTest, AboutBoxFillsCopyrightCaptions)
{
    EXPECT_TRUE(app->ObeyCommand(cmd_About, nullptr));
    QWidget* about = nullptr;
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (window->objectName() == QLatin1String("About") && window->isVisible())
            about = window;
    }
    ASSERT_NE(about, nullptr);
    int copyrights = 0;
    for (QLabel* caption : about->findChildren<QLabel*>()) {
        if (!caption->text().startsWith("Copyright"))
            continue;
        ++copyrights;
        EXPECT_TRUE(caption->text().contains("Tessaroc Software")) << caption->text().toStdString();
    }
    EXPECT_GE(copyrights, 1);
}

// The nib folder is pointed at a directory containing only an empty Brevanto subfolder, so the
// About window cannot be loaded. ShowAboutBox must then throw an LException with code 'nilP'.
// Returning normally is recorded as a failure.
TEST_F(CommandsTest, MissingAboutWindowThrowsNilPointer)
{
    QTemporaryDir nibs;
    ASSERT_TRUE(QDir(nibs.path()).mkpath("Brevanto"));
    NibLoader::SetNibFolder(nibs.path());
    try {
        app->ShowAboutBox();
        ADD_FAILURE() << "no exception";
    } catch (const LException& error) {
        EXPECT_EQ(error.GetErrorCode(), SInt32('nilP'));
    }
}

// A finished run's Progress sheet blocks its window and the window's menu bar: the Quit key still
// works under it, and the quit goes as usual (the sheet closed first, the save question asked,
// the window closed). The other keys of the bar stay blocked: they would act behind the sheet.
TEST_F(CommandsTest, TheQuitKeyWorksUnderAFinishedRunsProgressSheet)
{
    // The first window comes from SetUpApplication. Its main window is shown so that the sheet has
    // a visible parent and can take focus.
    CBrevantoWindow* window = Windows().front();
    QWidget* main = window->GetMainWindow();
    main->show();
    auto* subject = qobject_cast<QLineEdit*>(window->Control(ControlRole::SubjectField));
    ASSERT_TRUE(subject);
    // Editing the subject marks the window as modified. That is what makes the later quit ask the
    // save question.
    subject->setText("News for {ToName}");
    ASSERT_TRUE(window->IsModified());
    QWidget* sheet = window->Window(CBrevantoWindow::ENibWindow::progress);
    ASSERT_EQ(SheetController::ShowSheetWindow(sheet, main), noErr);
    sheet->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(sheet));

    // Ctrl+N pressed under the sheet must not act: the window count stays at one.
    QTest::keyClick(sheet, Qt::Key_N, Qt::ControlModifier);
    EXPECT_EQ(Windows().size(), 1u) << "New acted behind the sheet";

    // Cancelled at the save question: the report is closed, the window and its changes stay.
    presenter->QueueSaveChanges(SaveChangesAnswer::cancel);
    QTest::keyClick(sheet, Qt::Key_Q, Qt::ControlModifier);
    ASSERT_FALSE(presenter->Requests().empty());
    EXPECT_EQ(presenter->Requests().back().kind, ScriptedPresenter::Kind::saveChanges);
    // After the cancel, the program is not quitting, the sheet has been closed, and the window
    // still exists with its changes.
    EXPECT_NE(app->GetState(), LApplication::EProgramState::quitting);
    EXPECT_FALSE(SheetController::IsSheetShown(sheet));
    ASSERT_EQ(Windows().size(), 1u);
    EXPECT_TRUE(window->IsModified());

    // The sheet is shown and focused again because the cancelled quit closed it. This time "don't
    // save" lets the quit finish: the state becomes quitting and no windows remain.
    ASSERT_EQ(SheetController::ShowSheetWindow(sheet, main), noErr);
    sheet->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(sheet));
    presenter->QueueSaveChanges(SaveChangesAnswer::dontSave);
    QTest::keyClick(sheet, Qt::Key_Q, Qt::ControlModifier);
    EXPECT_EQ(app->GetState(), LApplication::EProgramState::quitting);
    EXPECT_EQ(presenter->Requests().back().kind, ScriptedPresenter::Kind::saveChanges);
    EXPECT_TRUE(Windows().empty());
    EXPECT_EQ(presenter->PendingAnswers(), 0u);
}

// Every sheet lends Quit's key, the first start's "No My Card" sheet too: the quit goes on and
// the sheet goes with its window.
TEST_F(CommandsTest, TheQuitKeyWorksUnderTheNoMyCardSheet)
{
    // Nothing is queued for the presenter here. The window was never edited, so the quit is
    // expected to close the sheet and the window without asking anything.
    CBrevantoWindow* window = Windows().front();
    QWidget* main = window->GetMainWindow();
    main->show();
    QWidget* sheet = window->Window(CBrevantoWindow::ENibWindow::noMeCard);
    ASSERT_EQ(SheetController::ShowSheetWindow(sheet, main), noErr);
    sheet->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(sheet));
    QTest::keyClick(sheet, Qt::Key_Q, Qt::ControlModifier);
    EXPECT_EQ(app->GetState(), LApplication::EProgramState::quitting);
    EXPECT_TRUE(Windows().empty());
    EXPECT_EQ(presenter->PendingAnswers(), 0u);
}
