/*
 * Keeps the program's one set of menus and shows it in every window's QMenuBar. Menus loaded from
 * a nib or added later are reparented to a hidden keeper widget, given application-wide shortcuts,
 * and wired to CommandRouter. Whenever the set changes, each attached bar is cleared and refilled
 * with the menus' actions. An application event filter refreshes item status before any shortcut
 * is matched. The item helpers use 1-based item numbers over a menu's actions, with 0 or null
 * meaning none.
 */
#include "MenuBar.h"

#include "CommandRouter.h"
#include "Mnemonics.h"
#include "NibLoader.h"
#include "WindowAttributes.h"

#include <QApplication>
#include <QLayout>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>

namespace {
// The command of the item that SetRecentItemsMenu hangs its submenu on.
constexpr CommandT kRecentItemsCommand = 'RCNT';
}

MenuBar& MenuBar::Get()
{
    static MenuBar* sBar = new MenuBar; // lives as long as the process
    return *sBar;
}

MenuBar::MenuBar()
    : mKeeper(new QWidget)
{
    // Needed for the ShortcutOverride handling in eventFilter.
    qApp->installEventFilter(this);
}

bool MenuBar::LoadFromNib(NibLoader& inNib, const QString& inWindowName, QString* outError)
{
    // The nib window is deleted on return, together with anything still parented to it, so the
    // items and menus must be moved off it first.
    std::unique_ptr<QWidget> window(inNib.CreateWindow(inWindowName));
    QMenuBar* bar = window ? window->findChild<QMenuBar*>() : nullptr;
    if (!bar) {
        if (outError)
            *outError = window ? QStringLiteral("\"%1\" holds no menu bar").arg(inWindowName) : inNib.LastError();
        return false;
    }
    // Designer declares the items on the window, which goes away here: the bar keeps them.
    for (QAction* action : window->findChildren<QAction*>(QString(), Qt::FindDirectChildrenOnly))
        action->setParent(mKeeper);
    // Only the bar's entries that carry a menu are kept; plain actions placed on the bar itself
    // are dropped.
    for (QAction* action : bar->actions()) {
        if (QMenu* menu = action->menu())
            AddMenu(menu);
    }
    return true;
}

namespace {

// The program has one menu bar: its keys work from every window of the program, also from those
// that show no view of the bar (preferences, the monitor, editors), unless a modal dialog is up.
void MakeKeysApplicationWide(QMenu* inMenu)
{
    for (QAction* action : inMenu->actions()) {
        action->setShortcutContext(Qt::ApplicationShortcut);
        if (QMenu* submenu = action->menu())
            MakeKeysApplicationWide(submenu);
    }
}

} // namespace

void MenuBar::AddMenu(QMenu* inMenu)
{
    // A null menu or one already held is ignored.
    if (!inMenu || mMenus.contains(inMenu))
        return;
    // The menu's own window flags are passed along because setParent without flags resets them,
    // which would stop the menu being a popup.
    inMenu->setParent(mKeeper, inMenu->windowFlags());
    MakeKeysApplicationWide(inMenu);
    inMenu->setToolTipsVisible(true);
    CommandRouter::Get().WireMenuBarMenu(inMenu);
    Mnemonics::AssignInMenuItemsWhenShown(inMenu);
    mMenus.append(inMenu);
    // Title mnemonics are reassigned over the whole list on each add, so they are worked out for
    // all menus together.
    Mnemonics::AssignInMenuTitles(mMenus);
    RefreshViews();
}

void MenuBar::RemoveAllMenus()
{
    // The menus stay owned by the keeper; only the list and the bar views are emptied.
    mMenus.clear();
    RefreshViews();
}

QMenu* MenuBar::GetMenu(ResIDT inMenuID) const
{
    // Menu ID 128 looks for the object name "menu:128": first among the top-level menus, then in
    // each one's descendants.
    const QString name = QStringLiteral("menu:%1").arg(inMenuID);
    for (QMenu* menu : mMenus) {
        if (menu->objectName() == name)
            return menu;
        if (auto* found = menu->findChild<QMenu*>(name))
            return found;
    }
    return nullptr;
}

QMenuBar* MenuBar::AttachTo(QWidget* inWindow)
{
    if (!inWindow)
        return nullptr;
    QMenuBar* view = nullptr;
    // A main window's own bar is reused; any other widget gets a new bar, which becomes its
    // layout's menu bar when it has a layout.
    if (auto* main = qobject_cast<QMainWindow*>(inWindow)) {
        view = main->menuBar();
    } else {
        view = new QMenuBar(inWindow);
        if (inWindow->layout())
            inWindow->layout()->setMenuBar(view);
    }
    // Views whose widgets were destroyed are dropped before the duplicate check, so a dead pointer
    // never blocks or doubles an entry.
    mViews.removeAll(QPointer<QMenuBar>());
    if (!mViews.contains(view))
        mViews.append(view);
    RefreshViews();
    return view;
}

void MenuBar::RefreshViews()
{
    mViews.removeAll(QPointer<QMenuBar>());
    for (const QPointer<QMenuBar>& view : mViews) {
        // Each view is refilled with the same menus in the same order, so all windows show
        // identical bars.
        view->clear();
        for (QMenu* menu : mMenus)
            view->addAction(menu->menuAction());
    }
}

QMenu* MenuBar::WindowMenu()
{
    if (mWindowMenu)
        return mWindowMenu;
    mWindowMenu = new QMenu(QStringLiteral("Window"), mKeeper);
    mWindowMenu->setObjectName(QStringLiteral("menu:Window"));
    // The menu is rebuilt each time it opens, so it lists the windows open at that moment.
    connect(mWindowMenu, &QMenu::aboutToShow, this, &MenuBar::RebuildWindowMenu);
    return mWindowMenu;
}

void MenuBar::RebuildWindowMenu()
{
    mWindowMenu->clear();
    for (QWidget* window : QApplication::topLevelWidgets()) {
        // Hidden windows, popup menus and untitled windows are left out.
        if (!window->isVisible() || qobject_cast<QMenu*>(window) || window->windowTitle().isEmpty())
            continue;
        QAction* item = mWindowMenu->addAction(Mnemonics::Literal(WindowAttributes::DisplayedTitle(window)));
        item->setCheckable(true);
        item->setChecked(window->isActiveWindow());
        QPointer<QWidget> guard(window);
        // Tying the connection to the window ends it when the window is destroyed, and the guard
        // checks again at the moment the item is chosen.
        connect(item, &QAction::triggered, window, [guard] {
            if (!guard)
                return;
            guard->raise();
            guard->activateWindow();
        });
    }
}

bool MenuBar::SetRecentItemsMenu(QMenu* inSubmenu)
{
    for (QMenu* menu : mMenus) {
        // The first menu holding the command wins; 0 means this menu has no such item.
        const SInt32 item = FindItemWithCommand(menu, kRecentItemsCommand);
        if (item == 0)
            continue;
        QAction* action = Item(menu, item);
        action->setMenu(inSubmenu);
        // The submenu is wired to CommandRouter like the bar's own menus.
        CommandRouter::Get().WireMenuBarMenu(inSubmenu);
        return true;
    }
    return false;
}

void MenuBar::UpdateAllStatus()
{
    for (QMenu* menu : mMenus) {
        CommandRouter::UpdateMenuStatus(menu);
        // findChildren searches at every depth, so nested submenus that are children of the menu
        // are updated too.
        for (QMenu* submenu : menu->findChildren<QMenu*>())
            CommandRouter::UpdateMenuStatus(submenu);
    }
}

bool MenuBar::eventFilter(QObject*, QEvent* inEvent)
{
    // ShortcutOverride arrives before a key is matched to a shortcut, so each item's enabled state
    // is up to date when its key fires. The event always passes on.
    if (inEvent->type() == QEvent::ShortcutOverride && !mMenus.isEmpty())
        UpdateAllStatus();
    return false;
}

QAction* MenuBar::Item(QMenu* inMenu, SInt32 inItem)
{
    // Separators are actions too, so they count as items. Item 1 is actions()[0]; 0 or a number
    // past the end gives null.
    if (!inMenu || inItem < 1 || inItem > inMenu->actions().size())
        return nullptr;
    return inMenu->actions().at(inItem - 1);
}

SInt32 MenuBar::CountItems(QMenu* inMenu) { return inMenu ? SInt32(inMenu->actions().size()) : 0; }

SInt32 MenuBar::FindItemWithCommand(QMenu* inMenu, CommandT inCommand)
{
    const SInt32 count = CountItems(inMenu);
    // Answers the first item with that command; a null menu has no items and gives 0.
    for (SInt32 item = 1; item <= count; ++item) {
        if (CommandRouter::CommandOf(Item(inMenu, item)) == inCommand)
            return item;
    }
    return 0;
}

QAction* MenuBar::AppendItem(QMenu* inMenu, const QString& inText, CommandT inCommand)
{
    if (!inMenu)
        return nullptr;
    QAction* action = inMenu->addAction(inText);
    action->setProperty("command", inCommand);
    // Items appended later get the same application-wide shortcuts that AddMenu gives the loaded
    // items.
    action->setShortcutContext(Qt::ApplicationShortcut);
    return action;
}

void MenuBar::SetItemMark(QMenu* inMenu, SInt32 inItem, bool inMarked)
{
    if (QAction* action = Item(inMenu, inItem)) {
        // The item is made checkable first, because Qt ignores setChecked on an action that is not
        // checkable.
        action->setCheckable(true);
        action->setChecked(inMarked);
    }
}

void MenuBar::SetItemEnabled(QMenu* inMenu, SInt32 inItem, bool inEnabled)
{
    if (QAction* action = Item(inMenu, inItem))
        action->setEnabled(inEnabled);
}

void MenuBar::SetItemHelpTag(QMenu* inMenu, SInt32 inItem, const QString& inTag)
{
    if (QAction* action = Item(inMenu, inItem)) {
        action->setToolTip(inTag);
        // Qt menus show no item tooltips unless this is turned on.
        inMenu->setToolTipsVisible(true);
    }
}

void MenuBar::SetCommandMark(CommandT inCommand, bool inMarked)
{
    // Every menu is searched, and in each one the first item with the command is marked.
    for (QMenu* menu : mMenus) {
        if (const SInt32 item = FindItemWithCommand(menu, inCommand))
            SetItemMark(menu, item, inMarked);
    }
}

QAction* MenuBar::ItemWithCommand(CommandT inCommand) const
{
    for (QMenu* menu : mMenus) {
        if (const SInt32 item = FindItemWithCommand(menu, inCommand))
            return Item(menu, item);
    }
    return nullptr;
}

// Qt lets a key of the application's work in a window that shows one of its widgets and that no
// modal window blocks: the sheet itself is such a window.
void MenuBar::LendKey(CommandT inCommand, QWidget* inWindow)
{
    QAction* item = ItemWithCommand(inCommand);
    // The item is added only once to the window, and only when both the item and the window exist.
    if (item && inWindow && !inWindow->actions().contains(item))
        inWindow->addAction(item);
}

QList<QKeySequence> MenuBar::KeysOf(CommandT inCommand) const
{
    const QAction* item = ItemWithCommand(inCommand);
    // An empty list when no item has the command.
    return item ? item->shortcuts() : QList<QKeySequence>();
}
