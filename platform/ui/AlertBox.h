// AlertBox: the alert or asking sheet a person sees (DialogPresenter's): an icon, the message, the
// explanation or a form (FormView), and OK or OK and Cancel.
// - Its texts are plain text, never markup: alerts often tell what a document or a file holds.
// - It fits the screen it is on: a long explanation or form scrolls inside it and the buttons
//   stay in sight. A form is as wide as its fields ask, up to the screen's width.
// - Keys: Return presses the default button (never another button that has the focus), Escape
//   answers Cancel (OK when OK is the only button), and Quit's key answers the same, then asks
//   the application to quit once nothing else is on the stack (QuitAfterAnswer): no key is lost
//   under an alert. The box claims Quit's key before Qt looks for a shortcut, so the menu's Quit
//   item (whose key works wherever no modal window blocks it) never competes with it.
// GUI thread only.
#pragma once

#include "FormSheet.h"
#include "Presenter.h"

#include <QDialog>

#include <functional>

class FormView;
class QLabel;
class QPushButton;
class QScrollArea;
class QTextEdit;

class AlertBox : public QDialog {
    Q_OBJECT

public:
    AlertBox(QWidget* inParent, AlertKind inKind, const QString& inTitle, const QString& inMessage,
             const QString& inExplanation, AlertButtons inButtons);
    AlertBox(QWidget* inParent, const QString& inTitle, const FormSheet& inForm);

    AlertKind Kind() const { return mKind; }
    QString Message() const;
    // The explanation, or a form's plain text.
    QString Explanation() const;
    // The form it shows; null for an alert with an explanation.
    FormView* Form() const { return mForm; }
    // The button that gives the answer (kSheetOKCommand, kSheetCancelCommand); null when none.
    QPushButton* Button(CommandT inAnswer) const;
    QPushButton* DefaultButton() const;
    // The answer a closed box gave: its result (QDialog::Accepted is OK) read for its buttons.
    CommandT Answer() const;

    // The longest the box grows: the screen's free height less room for a window frame.
    static int TallestOn(const QWidget* inWidget);
    // Quit's key in inDialog, taken as its own key, never as a shortcut: inAnswer answers it as
    // Escape would, then the application quits once the dialog's caller has its answer.
    static void AddQuitKey(QDialog* inDialog, std::function<void()> inAnswer);

protected:
    void showEvent(QShowEvent* inEvent) override;

private:
    // The icon, the message, inBody below it, the buttons and the keys.
    void Build(const QString& inTitle, const QString& inMessage, QWidget* inBody);
    void FitToScreen();
    void FitFormToScreen(int inWidest);

    AlertKind mKind;
    AlertButtons mButtons;
    QLabel* mMessage = nullptr;
    QTextEdit* mExplanation = nullptr;
    FormView* mForm = nullptr;
    QScrollArea* mFormArea = nullptr;
    QPushButton* mOK = nullptr;
    QPushButton* mCancel = nullptr;
};
