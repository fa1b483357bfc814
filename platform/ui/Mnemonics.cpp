/*
 * Gives Alt+letter marks to the texts of a window's buttons, a docked panel's buttons, menu titles
 * and menu items, each group drawing from its own set of taken letters kept in lowercase. Each
 * pass first reserves the letters that texts already mark, so a later text never takes one of
 * them, then calls Marked on each text in turn, which prefers a word's first letter and then any
 * ASCII letter or digit. Flags stored as Qt properties let Renew act only in windows that got
 * letters, and let the show-time hookup happen once per menu.
 */
#include "Mnemonics.h"

#include <QAbstractButton>
#include <QAction>
#include <QMenu>
#include <QPushButton>
#include <QSet>
#include <QWidget>

#include <algorithm>

namespace {

// Set on a window by AssignInWindow; Renew does nothing in a window without it.
constexpr char kMnemonicsProperty[] = "mnemonics";
// Set on a menu once its aboutToShow is connected, so a menu reached again, such as a submenu met
// at a later show, is not connected twice.
constexpr char kItemLettersProperty[] = "itemMnemonics";

// The index of the marked letter, or -1 ("&&" is a literal ampersand, not a mark).
qsizetype MarkedIndex(const QString& inText)
{
    // The loop stops one short of the end, so a lone '&' at the end is no mark; for "Q&&A" the
    // pair at 1 is skipped and -1 comes back, and for "&Send" it gives 1.
    for (qsizetype i = 0; i + 1 < inText.size(); ++i) {
        if (inText.at(i) != QLatin1Char('&'))
            continue;
        if (inText.at(i + 1) != QLatin1Char('&'))
            return i + 1;
        ++i;
    }
    return -1;
}

bool Fits(QChar inLetter, const QSet<QChar>& inTaken)
{
    // Only ASCII letters and digits qualify, compared in lowercase, so 'S' is refused once 's' is
    // taken.
    return inLetter.isLetterOrNumber() && inLetter.unicode() < 128 && !inTaken.contains(inLetter.toLower());
}

// The text with a letter marked, the letter added to ioTaken; the text unchanged when it has a
// mark already (its letter is taken) or no free letter.
QString Marked(const QString& inText, QSet<QChar>& ioTaken)
{
    if (const qsizetype marked = MarkedIndex(inText); marked >= 0) {
        ioTaken.insert(inText.at(marked).toLower());
        return inText;
    }
    qsizetype chosen = -1;
    // First pass: only the first character of each word. With 's' taken, "Select Recipients..."
    // skips S and marks R, giving "Select &Recipients...".
    for (qsizetype i = 0; i < inText.size() && chosen < 0; ++i) {
        const bool wordStart = i == 0 || !inText.at(i - 1).isLetterOrNumber();
        if (wordStart && Fits(inText.at(i), ioTaken))
            chosen = i;
    }
    // Second pass, reached only when no word start fits: the first free letter anywhere in the
    // text.
    for (qsizetype i = 0; i < inText.size() && chosen < 0; ++i) {
        if (Fits(inText.at(i), ioTaken))
            chosen = i;
    }
    if (chosen < 0)
        return inText;
    ioTaken.insert(inText.at(chosen).toLower());
    QString text = inText;
    text.insert(chosen, QLatin1Char('&'));
    return text;
}

bool IsDefault(const QAbstractButton* inButton)
{
    const auto* push = qobject_cast<const QPushButton*>(inButton);
    return push && push->isDefault();
}

// The window's buttons with a text, in the order they choose letters: the default button (Send,
// OK) first, then those on view, then those of hidden panes.
QList<QAbstractButton*> ButtonsOf(QWidget* inWindow)
{
    QList<QAbstractButton*> buttons;
    for (QAbstractButton* button : inWindow->findChildren<QAbstractButton*>()) {
        // Buttons inside a nested top-level window belong to that window and are left out.
        if (!button->text().isEmpty() && button->window() == inWindow)
            buttons.append(button);
    }
    // The sort is stable, so within each rank buttons keep findChildren's tree order, and the rank
    // decides who picks first when letters clash.
    std::stable_sort(buttons.begin(), buttons.end(), [inWindow](QAbstractButton* inA, QAbstractButton* inB) {
        const auto rank = [inWindow](QAbstractButton* inButton) {
            return IsDefault(inButton) ? 0 : inButton->isVisibleTo(inWindow) ? 1 : 2;
        };
        return rank(inA) < rank(inB);
    });
    return buttons;
}

} // namespace

namespace Mnemonics {

void AssignInWindow(QWidget* inWindow)
{
    if (!inWindow)
        return;
    inWindow->setProperty(kMnemonicsProperty, true);
    QSet<QChar> taken;
    const QList<QAbstractButton*> buttons = ButtonsOf(inWindow);
    // Letters already marked are kept first, so that no button takes another's.
    for (QAbstractButton* button : buttons) {
        if (const qsizetype marked = MarkedIndex(button->text()); marked >= 0)
            taken.insert(button->text().at(marked).toLower());
    }
    for (QAbstractButton* button : buttons)
        button->setText(Marked(button->text(), taken));
}

void AssignInDockedPanel(QWidget* inPanel)
{
    QWidget* window = inPanel ? inPanel->window() : nullptr;
    // Nothing to do for a panel that is itself the top-level window.
    if (!window || window == inPanel)
        return;
    QSet<QChar> taken;
    QList<QAbstractButton*> own;
    for (QAbstractButton* button : ButtonsOf(window)) {
        if (inPanel->isAncestorOf(button))
            own.append(button);
        else if (const qsizetype marked = MarkedIndex(button->text()); marked >= 0)
            taken.insert(button->text().at(marked).toLower());
    }
    // Plain drops the panel's old letters first, so each of its buttons chooses again around the
    // marks of the window's other buttons.
    for (QAbstractButton* button : own)
        button->setText(Marked(Plain(button->text()), taken));
}

void AssignInMenuTitles(const QList<QMenu*>& inMenus)
{
    QSet<QChar> taken;
    // Titles lose their marks and choose afresh in list order, sharing one set, so an earlier menu
    // gets first pick.
    for (QMenu* menu : inMenus)
        menu->setTitle(Marked(Plain(menu->title()), taken));
}

void AssignInMenuItems(QMenu* inMenu)
{
    if (!inMenu)
        return;
    QSet<QChar> taken;
    const QList<QAction*> items = inMenu->actions();
    for (QAction* item : items) {
        // Existing marks are reserved first; an item keeps a letter it already has, and an item
        // renamed without a mark gets a new one.
        if (const qsizetype marked = MarkedIndex(item->text()); marked >= 0)
            taken.insert(item->text().at(marked).toLower());
    }
    for (QAction* item : items) {
        if (!item->isSeparator() && !item->text().isEmpty())
            item->setText(Marked(item->text(), taken));
    }
}

void AssignInMenuItemsWhenShown(QMenu* inMenu)
{
    if (!inMenu || inMenu->property(kItemLettersProperty).toBool())
        return;
    inMenu->setProperty(kItemLettersProperty, true);
    // Qt calls slots in connection order, so this runs after the handlers connected earlier to
    // aboutToShow.
    QObject::connect(inMenu, &QMenu::aboutToShow, inMenu, [inMenu] {
        AssignInMenuItems(inMenu);
        // A submenu the program set after the menu was made shows only from here.
        for (QAction* item : inMenu->actions())
            AssignInMenuItemsWhenShown(item->menu());
    });
    // Plain items have no menu; the null check at the top ends those calls.
    for (QAction* item : inMenu->actions())
        AssignInMenuItemsWhenShown(item->menu());
}

void Renew(QAbstractButton* inButton)
{
    QWidget* window = inButton ? inButton->window() : nullptr;
    // A text that already marks a letter keeps it as set.
    if (!window || !window->property(kMnemonicsProperty).toBool() || MarkedIndex(inButton->text()) >= 0)
        return;
    QSet<QChar> taken;
    for (QAbstractButton* other : ButtonsOf(window)) {
        // Only the other buttons' marks are reserved, not this button's own.
        if (const qsizetype marked = MarkedIndex(other->text()); other != inButton && marked >= 0)
            taken.insert(other->text().at(marked).toLower());
    }
    inButton->setText(Marked(inButton->text(), taken));
}

QString Literal(const QString& inName)
{
    // Doubles each '&': "Q&A" becomes "Q&&A", which MarkedIndex reads as having no mark.
    return QString(inName).replace(QLatin1Char('&'), QLatin1String("&&"));
}

QString Plain(const QString& inText)
{
    if (!inText.contains(QLatin1Char('&')))
        return inText;
    QString plain;
    plain.reserve(inText.size());
    for (qsizetype i = 0; i < inText.size(); ++i) {
        // Skips each '&' and keeps the character after it, so "&&" yields one '&'; a '&' at the
        // very end is kept.
        if (inText.at(i) == QLatin1Char('&') && i + 1 < inText.size())
            ++i;
        plain.append(inText.at(i));
    }
    return plain;
}

} // namespace Mnemonics
