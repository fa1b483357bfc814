/*
 * A line edit whose leading magnifier pops its menu up under the field; the icon and clear button
 * wait for the first show.
 */
#include "SearchField.h"

#include <QAction>
#include <QMenu>

SearchField::SearchField(QWidget* inParent)
    : QLineEdit(inParent)
    , mMenu(new QMenu(this))
    , mMagnifier(addAction(QIcon(), QLineEdit::LeadingPosition))
{
    connect(mMagnifier, &QAction::triggered, this, [this] { mMenu->popup(mapToGlobal(QPoint(0, height()))); });
}

void SearchField::showEvent(QShowEvent* inEvent)
{
    // The clear button marks that the first show has happened.
    if (!isClearButtonEnabled()) {
        setClearButtonEnabled(true);
        mMagnifier->setIcon(QIcon::fromTheme("edit-find"));
    }
    QLineEdit::showEvent(inEvent);
}
