// Start-up of the application: the log rule, the Message Monitor setting and its menu mark, the
// restore of the last session's documents, launches by a document, one start-up only, a new
// window when start-up opened none, and the quit when the last window closes.
#include "ApplicationFixture.h"

#include "CFileItems.h"
#include "CMessageMonitorWindow.h"
#include "Clock.h"
#include "ControlValues.h"
#include "FileManager.h"
#include "MenuBar.h"
#include "MessageMonitor.h"
#include "PreferenceGetters.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QScreen>
#include <QVBoxLayout>

namespace {

// Brings the protected StartUp into public reach, so a test can run start-up directly without
// going through Initialize or an Apple event.
class StartingApp : public CBrevantoApp {
public:
    using CBrevantoApp::StartUp;
};

// Collects each window's document path in the order Windows() gives them; the tests below expect
// an empty QString for an untitled window.
QStringList DocumentPaths(const std::vector<CBrevantoWindow*>& inWindows)
{
    QStringList paths;
    for (CBrevantoWindow* window : inWindows)
        paths << window->GetDocumentPath();
    return paths;
}

// Stores the list so that item 0 is the first path.
void StoreOpenItems(const QStringList& inPaths)
{
    CFileItems items(QString::fromUtf8(kOpenItemsKey), 25);
    // Walks the paths from last to first so that, by the existing rule that item 0 is the first
    // path, the restore test gets the documents back in the order given.
    for (auto path = inPaths.rbegin(); path != inPaths.rend(); ++path) {
        FSRef file;
        // A fatal assertion here returns only from this helper, not from the calling test, so a
        // failed path leaves the stored list short and the test goes on.
        ASSERT_EQ(FSPathMakeRef(*path, &file), noErr);
        items.AddItem(file);
    }
}

bool MessageMonitorMarked()
{
    QMenu* mailing = MenuBar::Get().GetMenu(128);
    // A menu without the 'MsgM' item gives no action, which counts as unmarked rather than
    // failing.
    QAction* item = MenuBar::Item(mailing, MenuBar::FindItemWithCommand(mailing, 'MsgM'));
    return item && item->isChecked();
}

class StartupTest : public ApplicationFixture {
protected:
    // Menus are removed after the base tear-down because some tests build the menu bar, and its
    // menus would otherwise carry over into the next test.
    void TearDown() override
    {
        ApplicationFixture::TearDown();
        MenuBar::Get().RemoveAllMenus();
    }
};

} // namespace

// Only a missing log preference or the exact text "true" opens the log file; "false" and any other
// text such as "yes" leave it closed.
TEST_F(StartupTest, LogOpensWhenMissingOrTrueOnly)
{
    const struct {
        const char* value; // null: missing
        bool open;
    } cases[] = {{nullptr, true}, {"true", true}, {"false", false}, {"yes", false}};
    for (const auto& entry : cases) {
        // A null value takes the key out of the preferences, which is the "missing" case.
        SetPreference(entry.value, CString256(kLogKey));
        CBrevantoApp& application = MakeApplication();
        application.SetUpApplication();
        // Checked first so the next line never reads through a null environment.
        ASSERT_NE(gEnvironment, nullptr);
        EXPECT_EQ(gEnvironment->logFile != nullptr, entry.open) << (entry.value ? entry.value : "(missing)");
        // Windows are closed, then the application cleaned up and released, so each case starts a
        // fresh application with no state left from the one before.
        CloseAllWindows();
        application.CleanUp();
        app.reset();
    }
}

// The one setting must agree in three places: the environment flag, whether the monitor runs, and
// the check mark on its menu item.
TEST_F(StartupTest, MessageMonitorSettingStartsTheMonitorAndSetsTheMark)
{
    for (const char* value : {"true", "false"}) {
        SetSetting(kMessageMonitorKey, value);
        CBrevantoApp& application = MakeApplication();
        // The menu bar is built before set-up so the Message Monitor item exists when set-up sets
        // its mark.
        application.BuildMenuBar();
        application.SetUpApplication();
        const bool on = std::strcmp(value, "true") == 0;
        EXPECT_EQ(gEnvironment->monitorOn != 0, on) << value;
        EXPECT_EQ(IsMessageMonitorRunning(), on) << value;
        EXPECT_EQ(MessageMonitorMarked(), on) << value;
        CloseAllWindows();
        application.CleanUp();
        app.reset();
        MenuBar::Get().RemoveAllMenus();
        // Checked after the application is released and its menus removed, so a monitor left
        // running by the "true" case shows up here.
        EXPECT_FALSE(IsMessageMonitorRunning()) << "clean-up stops the monitor";
    }
}

TEST_F(StartupTest, RestoreWorkspaceReopensOpenItemsInListOrder)
{
    const QStringList paths = {MakeDocument("first.bvto"), MakeDocument("second.bvto"), MakeDocument("third.bvto")};
    StoreOpenItems(paths);
    SetSetting(kRestoreWorkspaceKey, "true");
    // Restore is on and three documents are stored, so set-up reopens exactly those three and no
    // untitled window.
    MakeApplication().SetUpApplication();
    EXPECT_EQ(DocumentPaths(Windows()), paths);
}

TEST_F(StartupTest, WithoutRestoreOneUntitledWindowOpens)
{
    StoreOpenItems({MakeDocument("kept.bvto")});
    // Without the restore setting the stored items are ignored and start-up opens a single
    // untitled window.
    MakeApplication().SetUpApplication();
    EXPECT_EQ(DocumentPaths(Windows()), QStringList{QString()});
}

TEST_F(StartupTest, LaunchByDocumentRunsStartUpFirst)
{
    const QString document = MakeDocument("launched.bvto");
    CBrevantoApp& application = MakeApplication();
    // An open-documents event reaching an application not yet set up runs start-up first, then
    // opens the document in place of the untitled window.
    EXPECT_EQ(application.DispatchAppleEvent(AppleEvent::Make(kCoreEventClass, kAEOpenDocuments, {document})), noErr);
    EXPECT_TRUE(application.IsSetUp());
    EXPECT_EQ(DocumentPaths(Windows()), QStringList{document}) << "no untitled window beside the document";
}

TEST_F(StartupTest, StartUpRunsOnce)
{
    CBrevantoApp& application = MakeApplication();
    application.Initialize();
    CEnvironment* environment = gEnvironment;
    // A second Initialize and a reopen event must neither rebuild the environment nor add windows;
    // one window from the first start-up stays the only one.
    application.Initialize();
    application.DispatchAppleEvent(AppleEvent::Make(kCoreEventClass, kAEReopenApplication));
    EXPECT_EQ(gEnvironment, environment);
    EXPECT_EQ(Windows().size(), 1u);
}

TEST_F(StartupTest, StartUpThatOpensNoWindowOpensANewOne)
{
    const QString gone = MakeDocument("gone.bvto");
    StoreOpenItems({gone});
    // The stored document is deleted, so the restore finds nothing to open and start-up must fall
    // back to a new untitled window.
    QFile::remove(gone);
    SetSetting(kRestoreWorkspaceKey, "true");
    auto* application = new StartingApp;
    // The fixture's pointer takes ownership of the application before StartUp runs, so it is
    // released like one made by MakeApplication.
    app.reset(application);
    application->StartUp();
    EXPECT_EQ(DocumentPaths(Windows()), QStringList{QString()});
}

TEST_F(StartupTest, ClosingTheLastWindowQuits)
{
    CBrevantoApp& application = MakeApplication();
    application.SetUpApplication();
    application.ObeyCommand(cmd_New, nullptr);
    ASSERT_EQ(Windows().size(), 2u);
    // The quit on the last close is checked from the event-processing state; each close is only
    // acted on by the following ProcessNextEvent.
    application.SetState(LApplication::EProgramState::processingEvents);

    Windows().front()->AttemptClose();
    application.ProcessNextEvent();
    EXPECT_EQ(application.GetState(), LApplication::EProgramState::processingEvents) << "one window is left";

    Windows().front()->AttemptClose();
    application.ProcessNextEvent();
    EXPECT_EQ(application.GetState(), LApplication::EProgramState::quitting);
}

TEST_F(StartupTest, ARevertRefusedWhileScheduledKeepsTheSaveQuestion)
{
    CBrevantoApp& application = MakeApplication();
    application.SetUpApplication();
    application.SetState(LApplication::EProgramState::processingEvents);
    CBrevantoWindow* window = Windows().front();
    presenter->QueueSaveFile(folder.path() + "/Scheduled.bvto", false);
    ASSERT_TRUE(window->SaveAs());
    SetControlText(window->Control(ControlRole::SubjectField), "Edited");
    window->mScheduledTime = Clock::Now() + 3600;

    // Sheet answers are taken in queue order: the first confirms the revert, the second dismisses
    // the notice that a mailing is scheduled.
    presenter->QueueSheet(kSheetOKCommand); // yes, revert
    window->ObeyCommand(cmd_Revert, nullptr);
    presenter->QueueSheet(kSheetOKCommand); // "A mailing is scheduled."
    application.ProcessNextEvent();
    // A scheduled window refuses the close that the revert asks for, so it stays the only window.
    ASSERT_EQ(Windows(), std::vector<CBrevantoWindow*>{window}) << "the close was refused";
    EXPECT_EQ(presenter->Requests().back().message, "A mailing is scheduled.");

    // Unscheduled, the window still holds its edits: closing it asks about them.
    window->mScheduledTime = 0;
    // Cancel at the save question keeps the window open, which the last check relies on.
    presenter->QueueSaveChanges(SaveChangesAnswer::cancel);
    window->AttemptClose();
    EXPECT_EQ(presenter->Requests().back().kind, ScriptedPresenter::Kind::saveChanges);
    EXPECT_EQ(Windows(), std::vector<CBrevantoWindow*>{window});
}

TEST_F(StartupTest, EveryWindowOfItsOwnLeadsToAMailing)
{
    CBrevantoApp& application = MakeApplication();
    application.BuildMenuBar();
    application.SetUpApplication();
    application.SetState(LApplication::EProgramState::processingEvents);
    // A plain top-level widget stands in for a separate window; it is not a mailing window and
    // does not appear in Windows().
    QWidget preferences; // a window of its own, as Preferences is
    new QVBoxLayout(&preferences);
    preferences.resize(500, 300);
    preferences.show();
    // Opened over the mailing window, whole on the screen.
    const QRect screen = preferences.screen()->availableGeometry();
    // Both checks read the widget's position and size as shown, so they depend on show() having
    // placed it.
    EXPECT_TRUE(screen.contains(QRect(preferences.pos(), preferences.size()))) << "on screen";
    EXPECT_EQ(QRect(preferences.pos(), preferences.size()).center(),
              Windows().front()->GetMainWindow()->frameGeometry().center())
        << "centred over its owner";
    CloseAllWindows();
    ASSERT_TRUE(Windows().empty());
    // With no mailing window left but this widget still shown, an event pass must not move the
    // application to quitting.
    application.ProcessNextEvent();
    EXPECT_EQ(application.GetState(), LApplication::EProgramState::processingEvents) << "Preferences is open";

    // Its own view of the menu bar, whose New opens a mailing window.
    auto* bar = preferences.findChild<QMenuBar*>();
    ASSERT_NE(bar, nullptr);
    EXPECT_TRUE(bar->isVisible());
    QMenu* file = MenuBar::Get().GetMenu(129);
    ASSERT_NE(file, nullptr);
    EXPECT_TRUE(bar->actions().contains(file->menuAction()));
    QAction* newItem = MenuBar::Item(file, MenuBar::FindItemWithCommand(file, cmd_New));
    ASSERT_NE(newItem, nullptr);
    // An application-wide shortcut lets New work while the focus is in a window of its own such as
    // this one.
    EXPECT_EQ(newItem->shortcutContext(), Qt::ApplicationShortcut);
    newItem->trigger();
    application.ProcessNextEvent();
    EXPECT_EQ(Windows().size(), 1u);

    // A second launch with nothing to open brings a mailing window, never only Preferences.
    CloseAllWindows();
    // With no mailing window, a reopen event opens one; with one already open, a second reopen
    // brings it forward instead of adding another.
    EXPECT_EQ(application.DispatchAppleEvent(AppleEvent::Make(kCoreEventClass, kAEReopenApplication)), noErr);
    EXPECT_EQ(Windows().size(), 1u);
    EXPECT_EQ(application.DispatchAppleEvent(AppleEvent::Make(kCoreEventClass, kAEReopenApplication)), noErr);
    EXPECT_EQ(Windows().size(), 1u) << "an open mailing window comes forward instead";
    preferences.hide();
}
