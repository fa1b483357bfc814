// SearchField: a text field with a menu behind its magnifier (which field to search). Every
// change of the text is a "text accepted" for the control's handlers, as a search field sends
// it. The menu is built from the dynamic property `menuItems` ("Text|CODE" entries, "-" for a
// separator) when the nib is loaded, or by code. The magnifier's icon and the clear button
// come when the field is first shown: looking them up in the icon theme cost several
// milliseconds of the program's start-up, for a field that lives in a sheet. GUI thread only.
#pragma once

#include <QLineEdit>

class QAction;
class QMenu;

class SearchField : public QLineEdit {
    Q_OBJECT

public:
    explicit SearchField(QWidget* inParent = nullptr);

    QMenu* Menu() const { return mMenu; }

protected:
    void showEvent(QShowEvent* inEvent) override;

private:
    QMenu* mMenu;
    QAction* mMagnifier;
};
