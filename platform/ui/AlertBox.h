// AlertBox: the alert or asking sheet a person sees (DialogPresenter's): an icon, the message, the
// explanation, and OK or OK and Cancel.
// - Its texts are plain text, never markup: alerts often tell what a document or a file holds.
// - It fits the screen it is on: a long explanation scrolls inside it and the buttons stay in
//   sight.
// - Keys: Return presses the default button (never another button that has the focus), Escape
//   answers Cancel (OK when OK is the only button), and Quit's key answers the same, then asks
//   the application to quit once nothing else is on the stack (QuitAfterAnswer): no key is lost
//   under an alert.
// GUI thread only.
#pragma once

#include "Presenter.h"

#include <QDialog>

#include <functional>

class QLabel;
class QPushButton;
class QTextEdit;

class AlertBox : public QDialog {
    Q_OBJECT

public:
    AlertBox(QWidget* inParent, AlertKind inKind, const QString& inTitle, const QString& inMessage,
             const QString& inExplanation, AlertButtons inButtons);

    AlertKind Kind() const { return mKind; }
    QString Message() const;
    QString Explanation() const;
    // The button that gives the answer (kSheetOKCommand, kSheetCancelCommand); null when none.
    QPushButton* Button(CommandT inAnswer) const;
    QPushButton* DefaultButton() const;
    // The answer a closed box gave: its result (QDialog::Accepted is OK) read for its buttons.
    CommandT Answer() const;

    // The longest the box grows: the screen's free height less room for a window frame.
    static int TallestOn(const QWidget* inWidget);
    // Quit's key in inDialog (the menu bar's keys are blocked under it): inAnswer answers it as
    // Escape would, then the application quits once the dialog's caller has its answer.
    static void AddQuitKey(QDialog* inDialog, std::function<void()> inAnswer);

protected:
    void showEvent(QShowEvent* inEvent) override;

private:
    void FitToScreen();

    AlertKind mKind;
    AlertButtons mButtons;
    QLabel* mMessage = nullptr;
    QTextEdit* mExplanation = nullptr;
    QPushButton* mOK = nullptr;
    QPushButton* mCancel = nullptr;
};
