// The one menu bar seen from several windows, and the Window menu.
#include "UiTestSupport.h"

#include "MenuBar.h"
#include "Mnemonics.h"

#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>

TEST_F(NibTest, EveryWindowShowsTheSameMenusAndTheWindowMenuListsVisibleWindows)
{
    MenuBar& bar = MenuBar::Get();
    // MenuBar::Get hands out one bar for the whole process, so menus left by an earlier test would
    // change the count of three asserted below.
    bar.RemoveAllMenus();
    ASSERT_TRUE(bar.LoadFromNib(*mNib, QStringLiteral("MenuBar")));
    QMainWindow first;
    first.setWindowTitle(QStringLiteral("First mailing"));
    QWidget* second = Load(QStringLiteral("Main"));
    QMenuBar* firstView = bar.AttachTo(&first);
    QMenuBar* secondView = bar.AttachTo(second);
    bar.AddMenu(bar.WindowMenu());

    ASSERT_EQ(firstView->actions().size(), 3);
    // The two views hold the very same QAction objects, compared by pointer, so a mark set through
    // the bar shows in every window's view.
    EXPECT_EQ(firstView->actions(), secondView->actions()); // the same menus, not copies
    // Items count from 1 here: item 1 of menu 128 is read back below as actions()[0] of the first
    // menu in the other view.
    MenuBar::SetItemMark(bar.GetMenu(128), 1, true);
    EXPECT_TRUE(secondView->actions()[0]->menu()->actions()[0]->isChecked());

    first.show();
    second->show();
    // The Window menu's list is rebuilt on aboutToShow, so emitting it refreshes the titles
    // without opening the menu.
    emit bar.WindowMenu()->aboutToShow();
    QStringList titles;
    for (QAction* item : bar.WindowMenu()->actions())
        titles << Mnemonics::Plain(item->text());
    EXPECT_TRUE(titles.contains(QStringLiteral("First mailing")));
    EXPECT_TRUE(titles.contains(QStringLiteral("Main")));
    first.hide();
    emit bar.WindowMenu()->aboutToShow();
    // Hiding one of the windows leaves exactly one entry fewer at the next refresh.
    EXPECT_EQ(bar.WindowMenu()->actions().size(), titles.size() - 1);
    bar.RemoveAllMenus();
}
