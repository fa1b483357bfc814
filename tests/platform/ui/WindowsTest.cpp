// Window events, sheets that stack without blocking, and the drawer along the window's bottom.
#include "UiTestSupport.h"

#include "Drawer.h"
#include "SheetController.h"
#include "WindowAttributes.h"
#include "WindowEvents.h"

#include <QCloseEvent>

TEST_F(NibTest, HandledCloseKeepsTheWindowAndUnhandledClosesIt)
{
    QWidget* window = Load(QStringLiteral("Main"));
    bool keep = true;
    int closes = 0;
    // Returning noErr claims the event and eventNotHandledErr lets the default go on; for close, a
    // claimed event keeps the window open.
    WindowEvents::InstallWindowEventHandler(window, [&](WindowEvent& event) {
        if (event.kind != WindowEventKind::close)
            return OSStatus(eventNotHandledErr);
        ++closes;
        return keep ? OSStatus(noErr) : OSStatus(eventNotHandledErr);
    });
    window->show();
    // close() returns false when the handler claimed the event, and true once it lets the close
    // through.
    EXPECT_FALSE(window->close());
    EXPECT_TRUE(window->isVisible());
    keep = false;
    EXPECT_TRUE(window->close());
    EXPECT_FALSE(window->isVisible());
    EXPECT_EQ(closes, 2);
}

TEST_F(NibTest, BoundsChangingAnswerBecomesSizeLimits)
{
    QWidget* window = Load(QStringLiteral("Main"));
    constexpr int kFixedHeight = 380;
    // The handler may rewrite the proposed bounds, and the answer becomes the window's size limits
    // as well as its size.
    WindowEvents::InstallWindowEventHandler(window, [](WindowEvent& event) {
        if (event.kind != WindowEventKind::boundsChanging)
            return OSStatus(eventNotHandledErr);
        event.bounds.setHeight(kFixedHeight);
        event.bounds.setWidth(std::max(event.bounds.width(), 450));
        return OSStatus(noErr);
    });
    window->show();
    // 300 by 500 is proposed; the handler sets the height to 380 and raises the width to 450, so
    // the window ends 380 high and at least 450 wide.
    window->resize(300, 500);
    EXPECT_EQ(window->height(), kFixedHeight);
    EXPECT_EQ(window->minimumHeight(), kFixedHeight);
    EXPECT_EQ(window->maximumHeight(), kFixedHeight);
    EXPECT_GE(window->width(), 450);
    EXPECT_EQ(window->minimumWidth(), 450);
}

TEST_F(NibTest, SheetsStackWithoutBlocking)
{
    QWidget* window = Load(QStringLiteral("Main"));
    QWidget* first = Load(QStringLiteral("Sheet"));
    QWidget* second = Load(QStringLiteral("Sheet"));
    std::vector<QWidget*> opened;
    WindowEvents::InstallWindowEventHandler(window, [&](WindowEvent& event) {
        if (event.kind == WindowEventKind::sheetOpening)
            opened.push_back(event.sheet);
        // Leaving the event unhandled lets each sheet open as usual while the handler only records
        // it.
        return OSStatus(eventNotHandledErr);
    });
    window->show();

    // Each call returns at once (no modal loop), so the test goes on with both sheets up.
    ASSERT_EQ(SheetController::ShowSheetWindow(first, window), noErr);
    // A second sheet on the same window stacks on the first: its sheet parent becomes the first
    // sheet, not the window.
    ASSERT_EQ(SheetController::ShowSheetWindow(second, window), noErr);
    EXPECT_TRUE(first->isVisible());
    EXPECT_TRUE(second->isVisible());
    EXPECT_EQ(first->windowModality(), Qt::WindowModal);
    EXPECT_EQ(SheetController::GetSheetParent(first), window);
    EXPECT_EQ(SheetController::GetSheetParent(second), first);
    EXPECT_EQ(SheetController::GetTopSheet(window), second);
    EXPECT_EQ(opened, (std::vector<QWidget*>{first, second}));

    // Sheets are hidden top first, and GetTopSheet falls back to the one below.
    ASSERT_EQ(SheetController::HideSheetWindow(second), noErr);
    EXPECT_EQ(SheetController::GetTopSheet(window), first);
    ASSERT_EQ(SheetController::HideSheetWindow(first), noErr);
    EXPECT_EQ(SheetController::GetTopSheet(window), nullptr);
    EXPECT_EQ(first->parentWidget(), nullptr); // back to a window of its own
    // A null sheet is refused with paramErr.
    EXPECT_EQ(SheetController::ShowSheetWindow(nullptr, window), paramErr);
}

TEST_F(NibTest, DrawerStateAndWindowHeightFollowEachToggle)
{
    QWidget* window = Load(QStringLiteral("Main"));
    QWidget* drawer = Load(QStringLiteral("Drawer"));
    // A drawer without a parent window cannot open and gives paramErr.
    EXPECT_EQ(Drawer::OpenDrawer(drawer), paramErr); // no parent yet
    ASSERT_EQ(Drawer::SetDrawerParent(drawer, window), noErr);
    ASSERT_EQ(Drawer::SetDrawerOffsets(drawer, 16, 16), noErr);
    window->show();
    // Fixing the height first means the drawer must change that fixed height itself, since a plain
    // resize could not grow the window.
    window->setFixedHeight(window->height());
    const QRect closedBounds = WindowAttributes::GetContentBounds(window);
    EXPECT_EQ(Drawer::GetDrawerState(drawer), kWindowDrawerClosed);

    struct Step {
        UInt32 state;
        bool grown;
    };
    // Three toggles from closed: open, closed, open; each step gives the expected state and
    // whether the window is taller than when closed.
    for (const Step step : {Step{kWindowDrawerOpen, true}, Step{kWindowDrawerClosed, false},
                            Step{kWindowDrawerOpen, true}}) {
        ASSERT_EQ(Drawer::ToggleDrawer(drawer), noErr);
        EXPECT_EQ(Drawer::GetDrawerState(drawer), step.state);
        EXPECT_EQ(window->height() > closedBounds.height(), step.grown);
        // The minimum and maximum height stay equal after each toggle.
        EXPECT_EQ(window->minimumHeight(), window->maximumHeight()); // still a fixed height
        // The window's own bounds never include the drawer.
        EXPECT_EQ(WindowAttributes::GetContentBounds(window).height(), closedBounds.height());
    }
    // After the last toggle the open drawer adds at least 90 pixels below the content.
    EXPECT_GE(window->height() - closedBounds.height(), 90);
    int leading = 0;
    int trailing = 0;
    Drawer::GetDrawerOffsets(drawer, &leading, &trailing);
    EXPECT_EQ(leading, 16);
    EXPECT_EQ(trailing, 16);
}

TEST_F(NibTest, WindowKeepsReferenceModifiedMarkAndPath)
{
    QWidget* window = Load(QStringLiteral("Main"));
    int owner = 0;
    // The window keeps the pointer as given, and GetWRefCon returns the same address.
    WindowAttributes::SetWRefCon(window, &owner);
    WindowAttributes::SetWindowModified(window, true);
    WindowAttributes::SetWindowFilePath(window, QStringLiteral("/tmp/a.bvto"));
    EXPECT_EQ(WindowAttributes::GetWRefCon(window), &owner);
    EXPECT_TRUE(WindowAttributes::IsWindowModified(window));
    EXPECT_EQ(WindowAttributes::GetWindowFilePath(window), QStringLiteral("/tmp/a.bvto"));

    WindowAttributes::SetMainDisplaySize(QSize(800, 600));
    EXPECT_EQ(WindowAttributes::MainDisplaySize().height(), 600);
    // Afterwards the size is set to an empty QSize, so the 800 by 600 set here is not left in
    // place for other tests.
    WindowAttributes::SetMainDisplaySize(QSize());
}
