// Where commands go: controls to their window's handler and then the application's handlers,
// never the commander chain; menus to the Help handler, the application's handlers and then the
// chain; menu enabling and marks from FindCommandStatus.
#include "UiTestSupport.h"

#include "CommandRouter.h"
#include "ControlLookup.h"
#include "LCommander.h"
#include "MenuBar.h"
#include "SheetController.h"
#include "WindowEvents.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QMenu>
#include <QTest>
#include <QToolButton>

namespace {
// A commander that records what reaches it and handles the commands it is given.
class RecordingCommander : public LCommander {
public:
    // inSuper becomes the commander that unhandled commands pass on to, and inHandles lists the
    // commands this commander claims. Per the menu test, 'MYST' reaches both mMailingWindow and
    // its super mApplication.
    RecordingCommander(LCommander* inSuper, std::vector<CommandT> inHandles)
        : LCommander(inSuper)
        , mHandles(std::move(inHandles))
    {
    }
    // Every command is recorded before the decision, so mSeen shows arrival even for commands
    // passed on. A listed command returns true and stops here; any other command goes to
    // LCommander::ObeyCommand, which passes it to the super.
    Boolean ObeyCommand(CommandT inCommand, void* ioParam) override
    {
        mSeen.push_back(inCommand);
        if (std::find(mHandles.begin(), mHandles.end(), inCommand) != mHandles.end())
            return true;
        return LCommander::ObeyCommand(inCommand, ioParam);
    }
    // Only 'SIMS' gets a status of its own: enabled and marked with mark 1, which the menu bar
    // shows as a checked item. Every other command takes the base status, which leaves an unknown
    // item such as the third Mailing item disabled.
    void FindCommandStatus(CommandT inCommand, Boolean& outEnabled, Boolean& outUsesMark, UInt16& outMark,
                           QString& outName) override
    {
        if (inCommand == 'SIMS') {
            outEnabled = true;
            outUsesMark = true;
            outMark = 1;
            return;
        }
        LCommander::FindCommandStatus(inCommand, outEnabled, outUsesMark, outMark, outName);
    }
    // This is public so that the tests can read the order of arrival directly.
    std::vector<CommandT> mSeen;

private:
    std::vector<CommandT> mHandles;
};

class RoutingTest : public NibTest {
protected:
    void SetUp() override
    {
        NibTest::SetUp();
        mWindow = Load(QStringLiteral("Main"));
        // The handler ignores every kind but commandProcess. It records the command and its
        // control, and claims only mWindowHandles; answering eventNotHandledErr lets the command
        // go on to the application handlers.
        WindowEvents::InstallWindowEventHandler(mWindow, [this](WindowEvent& event) {
            if (event.kind != WindowEventKind::commandProcess)
                return OSStatus(eventNotHandledErr);
            mWindowSaw.push_back(event.command);
            mWindowSawControl = event.control;
            return mWindowHandles == event.command ? OSStatus(noErr) : OSStatus(eventNotHandledErr);
        });
        // The handler claims only 'pref' and records everything it is offered. The returned id is
        // kept so that TearDown can remove exactly this handler.
        mAppHandler = CommandRouter::Get().AddApplicationHandler([this](CommandT command) {
            mAppSaw.push_back(command);
            return command == 'pref';
        });
        // The chain starts at the mailing window, so an unclaimed menu command visits
        // mMailingWindow and then mApplication.
        LCommander::SetTarget(&mMailingWindow);
    }
    void TearDown() override
    {
        // The target is cleared first so that no commander outside the fixture is left pointing at
        // mMailingWindow once the fixture's members are destroyed. The application handler is
        // removed, and the Help handler is reset, because their lambdas capture this fixture or a
        // test's local vector and would otherwise outlive them.
        LCommander::SetTarget(nullptr);
        CommandRouter::Get().RemoveApplicationHandler(mAppHandler);
        CommandRouter::Get().SetHelpHandler(nullptr);
        NibTest::TearDown();
    }

    QWidget* mWindow = nullptr;
    // 'SEND' is the command of button 1 in "Main", so by default the window claims that button's
    // clicks.
    CommandT mWindowHandles = 'SEND';
    std::vector<CommandT> mWindowSaw;
    ControlRef mWindowSawControl = nullptr;
    std::vector<CommandT> mAppSaw;
    int mAppHandler = 0;
    // mApplication is declared before mMailingWindow, so it is built before and destroyed after
    // the commander that points to it.
    RecordingCommander mApplication{nullptr, {}};
    RecordingCommander mMailingWindow{&mApplication, {'CLSE'}};
};
} // namespace

TEST_F(RoutingTest, ButtonCommandReachesItsWindowHandler)
{
    auto* button = qobject_cast<QAbstractButton*>(ControlLookup::FindControl(mWindow, 'CNTL', 1));
    button->click();
    EXPECT_EQ(mWindowSaw, std::vector<CommandT>{'SEND'});
    EXPECT_EQ(mWindowSawControl, button);
    EXPECT_TRUE(mAppSaw.empty());
}

// With mWindowHandles at 0 the window claims nothing, so each control command is seen by the
// window and then the application, and none reaches a commander.
TEST_F(RoutingTest, ControlsSendTheirCommandsAndPullDownsTheItems)
{
    mWindowHandles = 0;
    qobject_cast<QAbstractButton*>(ControlLookup::FindControl(mWindow, 'CNTL', 2))->click();
    auto* popup = qobject_cast<QComboBox*>(ControlLookup::FindControl(mWindow, 'CNTL', 3));
    popup->setCurrentIndex(1);
    // setCurrentIndex alone does not emit activated, which Qt emits only for a choice made by the
    // user, so the signal is raised here by hand.
    emit popup->activated(1); // as the user's choice does
    auto* pullDown = qobject_cast<QToolButton*>(ControlLookup::FindControl(mWindow, 'CNTL', 4));
    pullDown->menu()->actions()[2]->trigger();

    const std::vector<CommandT> expected{'CHCK', 'POPC', 'ITM2'};
    EXPECT_EQ(mWindowSaw, expected);
    EXPECT_EQ(mAppSaw, expected); // unhandled by the window, offered to the application
    EXPECT_TRUE(mMailingWindow.mSeen.empty());
    EXPECT_TRUE(mApplication.mSeen.empty());
}

// The mailing window claims 'CLSE', so the chain staying empty shows that the sheet's button
// command went only to the application handler. That handler declines it, and the sheet therefore
// stays shown.
TEST_F(RoutingTest, SheetCloseCommandNeverReachesTheCommanderChain)
{
    QWidget* sheet = Load(QStringLiteral("Sheet"));
    ASSERT_EQ(SheetController::ShowSheetWindow(sheet, mWindow), noErr);
    qobject_cast<QAbstractButton*>(ControlLookup::FindControl(sheet, 'CNTL', 1))->click();

    EXPECT_EQ(mAppSaw, std::vector<CommandT>{'CLSE'});
    EXPECT_TRUE(mMailingWindow.mSeen.empty()); // it would have closed the mailing window
    EXPECT_TRUE(mWindowSaw.empty());           // the sheet's own handler, not the main window's
    EXPECT_TRUE(SheetController::IsSheetShown(sheet));
}

// 'Mrnt' is claimed by Help and stops there. 'pref' is declined by Help and claimed by the
// application. 'MYST' is declined by both, passes through mMailingWindow and mApplication, and
// none claims it, so the call returns false.
TEST_F(RoutingTest, MenuCommandsGoToHelpThenApplicationThenTheChain)
{
    std::vector<CommandT> helpSaw;
    CommandRouter::Get().SetHelpHandler([&](CommandT command) {
        helpSaw.push_back(command);
        return command == 'Mrnt';
    });
    CommandRouter& router = CommandRouter::Get();
    EXPECT_TRUE(router.SendMenuCommand('Mrnt'));
    EXPECT_TRUE(router.SendMenuCommand('pref'));
    EXPECT_FALSE(router.SendMenuCommand('MYST'));

    EXPECT_EQ(helpSaw, (std::vector<CommandT>{'Mrnt', 'pref', 'MYST'}));
    EXPECT_EQ(mAppSaw, (std::vector<CommandT>{'pref', 'MYST'}));
    EXPECT_EQ(mMailingWindow.mSeen, std::vector<CommandT>{'MYST'});
    EXPECT_EQ(mApplication.mSeen, std::vector<CommandT>{'MYST'});
}

TEST_F(RoutingTest, MenuBarItemsTakeEnablingAndMarksFromTheChainAndRouteAsMenuCommands)
{
    MenuBar& bar = MenuBar::Get();
    // MenuBar::Get returns one bar shared by the tests, so it is emptied before loading and again
    // at the end.
    bar.RemoveAllMenus();
    QString error;
    ASSERT_TRUE(bar.LoadFromNib(*mNib, QStringLiteral("MenuBar"), &error)) << error.toStdString();
    QMenu* mailing = bar.GetMenu(128);
    ASSERT_NE(mailing, nullptr);
    ASSERT_NE(bar.GetMenu(129), nullptr);

    // Status comes from the commander chain: 'SIMS' on item 1 is enabled and checked, while item 3
    // falls to the base status and is disabled.
    bar.UpdateAllStatus();
    QAction* simulate = MenuBar::Item(mailing, 1);
    QAction* unknown = MenuBar::Item(mailing, 3);
    EXPECT_TRUE(simulate->isEnabled());
    EXPECT_TRUE(simulate->isChecked());
    EXPECT_FALSE(unknown->isEnabled());

    simulate->trigger();
    EXPECT_EQ(mMailingWindow.mSeen, std::vector<CommandT>{'SIMS'});

    auto* recent = new QMenu;
    // The recent-items menu becomes the submenu of item 1 of menu 129.
    EXPECT_TRUE(bar.SetRecentItemsMenu(recent));
    EXPECT_EQ(MenuBar::Item(bar.GetMenu(129), 1)->menu(), recent);
    bar.RemoveAllMenus();
}

TEST_F(RoutingTest, MenuKeysWorkFromAWindowThatShowsNoMenuBar)
{
    MenuBar& bar = MenuBar::Get();
    bar.RemoveAllMenus();
    ASSERT_TRUE(bar.LoadFromNib(*mNib, QStringLiteral("MenuBar")));
    bar.AttachTo(mWindow);
    mWindow->show();
    // Ctrl+K is put on Mailing item 1, which carries 'SIMS', so the key can be traced to the
    // chain.
    MenuBar::Item(bar.GetMenu(128), 1)->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_K)); // 'SIMS'

    QWidget preferences; // a window of the program without a view of the bar
    preferences.show();
    preferences.activateWindow();
    // The test waits until preferences is the active window, so the key press arrives while the
    // window carrying the bar is not active.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&preferences));
    QTest::keyClick(&preferences, Qt::Key_K, Qt::ControlModifier);
    EXPECT_EQ(mMailingWindow.mSeen, std::vector<CommandT>{'SIMS'});
    bar.RemoveAllMenus();
}
