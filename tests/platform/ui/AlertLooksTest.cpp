// What a person sees of an alert and how it answers: the program's name as its title, the kind
// of the alert behind its icon; its texts as plain text, never markup; a box that fits the screen
// however long its explanation, the buttons in sight; Return for the default button, Escape for
// Cancel, the newest of two sheets on one window answering the keys; and Quit's key, which
// answers it and then quits instead of going unheard.
#include "AlertBox.h"
#include "CommandRouter.h"
#include "DialogPresenter.h"
#include "LApplication.h"
#include "LMainContext.h"
#include "LQtApplication.h"
#include "ToolboxCommands.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QTest>
#include <QTextBlock>
#include <QTextEdit>
#include <QTimer>
#include <QWidget>

namespace {

// Where a person's key goes: the widget with the focus in the active window.
QWidget* KeyTarget()
{
    if (QWidget* focus = QApplication::focusWidget())
        return focus;
    if (QWidget* active = QApplication::activeWindow())
        return active;
    ADD_FAILURE() << "no window has the keys";
    return QApplication::activeModalWidget();
}

// An answer recorded by a sheet's handler.
struct Answers {
    std::vector<CommandT> given;
    Presenter::SheetHandler Handler()
    {
        return [this](CommandT inCommand) { given.push_back(inCommand); };
    }
};

} // namespace

TEST(AlertLooks, TitleIsTheProgramsNameAndTheKindIsKept)
{
    LQtApplication::Instance();
    QWidget window;
    window.show();
    DialogPresenter presenter;
    for (const AlertKind kind : {AlertKind::note, AlertKind::caution, AlertKind::stop}) {
        presenter.ShowAlertSheet(&window, kind, "Message Monitor: ON", "", AlertButtons::ok, {});
        AlertBox* box = window.findChild<AlertBox*>();
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->windowTitle(), "Brevanto");
        EXPECT_EQ(box->Kind(), kind);
        EXPECT_EQ(box->Button(kSheetCancelCommand), nullptr);
        box->done(QDialog::Accepted);
        LMainContext::Get().RunQueuedCalls();
    }
}

// A document's text in an alert is shown as it is: markup, a comment opener, an entity.
TEST(AlertLooks, TextsAreShownAsPlainTextNeverAsMarkup)
{
    LQtApplication::Instance();
    QWidget window;
    window.show();
    DialogPresenter presenter;
    const QString message = "<span></span><b>Send</b> \"Offer.bvto\" &amp; more?";
    const QString explanation = "<span></span>server <i>smtp.corp.example</i> on port 587<!--\nhidden -->";
    presenter.ShowAlertSheet(&window, AlertKind::caution, message, explanation, AlertButtons::okCancelDefaultCancel, {});
    AlertBox* box = window.findChild<AlertBox*>();
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->Message(), message);
    EXPECT_EQ(box->Explanation(), explanation);
    for (const QLabel* label : box->findChildren<QLabel*>()) {
        if (!label->text().isEmpty()) {
            EXPECT_EQ(label->textFormat(), Qt::PlainText) << label->text().toStdString();
        }
    }
    box->done(QDialog::Rejected);
    LMainContext::Get().RunQueuedCalls();
}

// An explanation of thousands of lines scrolls inside a box no taller than the screen, its
// buttons inside what shows; its last line can be scrolled to. A short one does not scroll.
TEST(AlertLooks, ALongExplanationScrollsInsideABoxThatFitsTheScreen)
{
    LQtApplication::Instance();
    QWidget window;
    window.show();
    DialogPresenter presenter;
    QStringList lines;
    for (int file = 1; file <= 2000; ++file)
        lines << QStringLiteral("\"/home/ann/attachments/offer-%1.pdf\", to every recipient").arg(file);
    const int screenHeight = window.screen()->availableGeometry().height();
    for (const QString& explanation : {lines.join('\n'), QStringLiteral("Cc: ") + QString(300 * 30, QLatin1Char('x')),
                                       QStringLiteral("Two lines\nonly")}) {
        presenter.ShowAlertSheet(&window, AlertKind::caution, "Send this mailing?", explanation,
                                 AlertButtons::okCancelDefaultCancel, {});
        AlertBox* box = window.findChild<AlertBox*>();
        ASSERT_NE(box, nullptr);
        EXPECT_LE(box->frameGeometry().height(), screenHeight);
        const QRect inside = box->rect();
        for (CommandT answer : {kSheetOKCommand, kSheetCancelCommand}) {
            QPushButton* button = box->Button(answer);
            ASSERT_NE(button, nullptr);
            EXPECT_TRUE(button->isVisible());
            EXPECT_TRUE(inside.contains(QRect(button->mapTo(box, QPoint(0, 0)), button->size())));
        }
        auto* text = box->findChild<QTextEdit*>();
        ASSERT_NE(text, nullptr);
        const bool scrolls = explanation.size() > 100;
        EXPECT_EQ(text->verticalScrollBar()->maximum() > 0, scrolls);
        text->verticalScrollBar()->setValue(text->verticalScrollBar()->maximum());
        const QString lastShown = text->cursorForPosition(QPoint(4, text->viewport()->height() - 4)).block().text();
        EXPECT_EQ(lastShown, explanation.section('\n', -1));
        box->done(QDialog::Rejected);
        LMainContext::Get().RunQueuedCalls();
    }
}

// A question whose yes must be a click: Return (a key meant for the window, or held down since)
// answers Cancel, even with the focus on OK; an ordinary question takes Return as OK. Escape
// answers Cancel.
TEST(AlertLooks, ReturnAnswersTheDefaultButtonAndEscapeCancels)
{
    LQtApplication::Instance();
    QWidget window;
    window.show();
    DialogPresenter presenter;
    const struct {
        AlertButtons buttons;
        Qt::Key key;
        bool focusOnOK;
        CommandT answer;
    } cases[] = {
        {AlertButtons::okCancel, Qt::Key_Return, false, kSheetOKCommand},
        {AlertButtons::okCancelDefaultCancel, Qt::Key_Return, false, kSheetCancelCommand},
        {AlertButtons::okCancelDefaultCancel, Qt::Key_Return, true, kSheetCancelCommand},
        {AlertButtons::okCancel, Qt::Key_Escape, false, kSheetCancelCommand},
        {AlertButtons::ok, Qt::Key_Escape, false, kSheetOKCommand},
    };
    for (const auto& c : cases) {
        CommandT answered = 0;
        int answers = 0;
        QPointer<AlertBox> box;
        presenter.ShowAlertSheet(&window, AlertKind::caution, "Send this mailing?", "", c.buttons,
                                 [&](CommandT inCommand) {
                                     answered = inCommand;
                                     ++answers;
                                     EXPECT_TRUE(box.isNull()) << "the sheet is gone before its answer's work";
                                 });
        box = window.findChild<AlertBox*>();
        ASSERT_NE(box, nullptr);
        if (c.focusOnOK)
            box->Button(kSheetOKCommand)->setFocus();
        QKeyEvent press(QEvent::KeyPress, c.key, Qt::NoModifier);
        QApplication::sendEvent(c.focusOnOK ? static_cast<QWidget*>(box->Button(kSheetOKCommand)) : box.data(), &press);
        EXPECT_FALSE(box->isVisible());
        // A second click on the closing box is no second answer; none runs inside the click.
        box->Button(kSheetOKCommand)->click();
        EXPECT_EQ(answers, 0);
        LMainContext::Get().RunQueuedCalls(); // the application's next pass
        EXPECT_EQ(answered, c.answer);
        EXPECT_EQ(answers, 1);
    }
}

// Two sheets up on one window (a warning and a question): the keys answer the newest, in front;
// then the one left.
TEST(AlertLooks, TheKeysAnswerTheFrontSheetOfTwo)
{
    LQtApplication::Instance();
    QWidget window;
    window.show();
    window.activateWindow();
    DialogPresenter presenter;
    Answers warning;
    Answers question;
    presenter.ShowAlertSheet(&window, AlertKind::caution, "The key is missing.", "", AlertButtons::ok, warning.Handler());
    presenter.ShowAlertSheet(&window, AlertKind::caution, "Send this mailing?", "", AlertButtons::okCancelDefaultCancel,
                             question.Handler());
    QApplication::processEvents();
    QTest::keyClick(KeyTarget(), Qt::Key_Escape);
    LMainContext::Get().RunQueuedCalls();
    EXPECT_EQ(question.given, std::vector<CommandT>{kSheetCancelCommand});
    EXPECT_TRUE(warning.given.empty());
    QApplication::processEvents();
    QTest::keyClick(KeyTarget(), Qt::Key_Return);
    LMainContext::Get().RunQueuedCalls();
    EXPECT_EQ(warning.given, std::vector<CommandT>{kSheetOKCommand});
    EXPECT_EQ(window.findChild<AlertBox*>(), nullptr);
}

// Quit's key under a sheet or a modal alert: the alert answers as Escape would, and the Quit
// command follows once the answer is given, never inside the alert.
TEST(AlertLooks, QuitsKeyAnswersTheAlertThenQuits)
{
    LQtApplication::Instance();
    LApplication application;
    QWidget window;
    window.show();
    window.activateWindow();
    std::vector<QString> heard;
    const int handler = CommandRouter::Get().AddApplicationHandler([&heard](CommandT inCommand) {
        if (inCommand != cmd_Quit)
            return false;
        heard.push_back(QStringLiteral("quit"));
        return true;
    });
    DialogPresenter presenter;
    presenter.ShowAlertSheet(&window, AlertKind::caution, "Send this mailing?", "", AlertButtons::okCancelDefaultCancel,
                             [&heard](CommandT inCommand) {
                                 heard.push_back(inCommand == kSheetCancelCommand ? "cancel" : "ok");
                             });
    AlertBox* box = window.findChild<AlertBox*>();
    ASSERT_NE(box, nullptr);
    box->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(box));
    QTest::keyClick(KeyTarget(), Qt::Key_Q, Qt::ControlModifier);
    EXPECT_FALSE(box->isVisible());
    EXPECT_TRUE(heard.empty());
    LMainContext::Get().RunQueuedCalls();
    EXPECT_EQ(heard, std::vector<QString>{"cancel"});
    application.ProcessNextEvent(); // the application's next pass
    EXPECT_EQ(heard, (std::vector<QString>{"cancel", "quit"}));

    // A modal alert: its caller has Cancel, then the quit comes.
    heard.clear();
    QTimer::singleShot(0, [] {
        QWidget* alert = QApplication::activeModalWidget();
        ASSERT_NE(alert, nullptr);
        // Never left waiting: an alert the key did not answer closes, and the expectations fail.
        QTimer::singleShot(2000, alert, [alert] { alert->close(); });
        alert->activateWindow();
        if (QTest::qWaitForWindowActive(alert))
            QTest::keyClick(KeyTarget(), Qt::Key_Q, Qt::ControlModifier);
    });
    const SInt16 button = presenter.ShowAlert(AlertKind::caution, "Replace the list?", "", AlertButtons::okCancel);
    EXPECT_EQ(button, kAlertStdAlertCancelButton);
    heard.push_back(QStringLiteral("answered"));
    application.ProcessNextEvent();
    EXPECT_EQ(heard, (std::vector<QString>{"answered", "quit"}));
    CommandRouter::Get().RemoveApplicationHandler(handler);
}
