// What a person sees of an alert: the program's name as its title, the information sign on a
// note, the warning sign on a caution, and never the error sign on a stop alert (the program
// uses those to tell, not only to report errors).
#include "DialogPresenter.h"
#include "LMainContext.h"
#include "LQtApplication.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QWidget>

namespace {

QMessageBox* ShownAlert()
{
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (auto* box = qobject_cast<QMessageBox*>(widget); box && box->isVisible())
            return box;
    }
    return nullptr;
}

} // namespace

TEST(AlertLooks, TitleIsTheProgramsNameAndIconsFollowTheKind)
{
    LQtApplication::Instance();
    QWidget window;
    window.show();
    DialogPresenter presenter;
    const struct {
        AlertKind kind;
        QMessageBox::Icon icon;
    } cases[] = {{AlertKind::note, QMessageBox::Information}, {AlertKind::caution, QMessageBox::Warning}};
    for (const auto& c : cases) {
        presenter.ShowAlertSheet(&window, c.kind, "Message Monitor: ON", "", AlertButtons::ok, {});
        QMessageBox* box = ShownAlert();
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->windowTitle(), "Brevanto");
        EXPECT_EQ(box->icon(), c.icon);
        box->done(QMessageBox::Ok);
    }
    presenter.ShowAlertSheet(&window, AlertKind::stop, "Simulate Send: ON", "", AlertButtons::ok, {});
    QMessageBox* box = ShownAlert();
    ASSERT_NE(box, nullptr);
    EXPECT_NE(box->icon(), QMessageBox::Critical);
    box->done(QMessageBox::Ok);
}

// A question whose yes must be a click: Return (a key meant for the window, or held down since)
// answers Cancel; an ordinary question takes Return as OK.
TEST(AlertLooks, ReturnAnswersCancelWhereYesMustBeAClick)
{
    LQtApplication::Instance();
    QWidget window;
    window.show();
    DialogPresenter presenter;
    const struct {
        AlertButtons buttons;
        CommandT answer;
    } cases[] = {{AlertButtons::okCancel, kSheetOKCommand}, {AlertButtons::okCancelDefaultCancel, kSheetCancelCommand}};
    for (const auto& c : cases) {
        CommandT answered = 0;
        int answers = 0;
        QPointer<QMessageBox> box;
        presenter.ShowAlertSheet(&window, AlertKind::caution, "Send this mailing?", "", c.buttons,
                                 [&](CommandT inCommand) {
                                     answered = inCommand;
                                     ++answers;
                                     EXPECT_TRUE(box.isNull()) << "the sheet is gone before its answer's work";
                                 });
        box = ShownAlert();
        ASSERT_NE(box, nullptr);
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
        QApplication::sendEvent(box, &press);
        EXPECT_FALSE(box->isVisible());
        // A second click on the closing box is no second answer; none runs inside the click.
        box->button(c.answer == kSheetOKCommand ? QMessageBox::Ok : QMessageBox::Cancel)->click();
        EXPECT_EQ(answers, 0);
        LMainContext::Get().RunQueuedCalls(); // the application's next pass
        EXPECT_EQ(answered, c.answer);
        EXPECT_EQ(answers, 1);
    }
}
