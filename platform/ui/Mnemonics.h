// Mnemonics: the underlined letter that Alt+letter presses, marked by '&' in a Qt text. The nibs
// and the program write their texts without one ("Send", "Select Recipients..."), so each window
// gets its letters when it is made: every button, check box and radio button of the window, and
// every menu title of the menu bar, gets a letter not yet taken in that window (the first letter
// of a word when it can, else any letter), and a text that already has one keeps it. The items
// of the menu bar's menus get letters of their own menu each time it opens, as the program adds
// and renames items (Open Recent, the Window menu, "Undo Typing") while it runs. The
// program reads and writes titles without the mark (Plain); a title the program changes gets a
// letter again (Renew). GUI thread only.
#pragma once

#include <QList>
#include <QString>

class QAbstractButton;
class QMenu;
class QWidget;

namespace Mnemonics {

// The letters of a window made from a nib, and of the titles of the menu bar's menus.
void AssignInWindow(QWidget* inWindow);
// A panel made from a nib of its own and docked in a window (a drawer): its buttons take letters
// again, none that the window's own buttons have, so that no Alt+letter is shared.
void AssignInDockedPanel(QWidget* inPanel);
void AssignInMenuTitles(const QList<QMenu*>& inMenus);
// The items of one menu (a submenu's items are its own menu's).
void AssignInMenuItems(QMenu* inMenu);
// From now on, each time the menu (or one of its submenus) is about to show, after what was
// connected before (the items' names and states).
void AssignInMenuItemsWhenShown(QMenu* inMenu);
// A button whose text was just set: a letter again, when its window has them.
void Renew(QAbstractButton* inButton);
// The text without its mark ("&Send" → "Send"; "&&" stays one "&").
QString Plain(const QString& inText);
// A name shown as it is, never read for a mark ("Q&A.bvto" → "Q&&A.bvto"): window titles, file
// names and words in menus.
QString Literal(const QString& inName);

} // namespace Mnemonics
