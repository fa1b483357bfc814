// Control helpers: the delay caption, the key filters (with the scripted presenter hearing the
// beeps), popup ranges, window size limits.
#include "ControlHelpers.h"

#include "ControlDataAccessors.h"
#include "ControlValues.h"
#include "LMainContext.h"
#include "ScriptedPresenter.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QSlider>
#include <QWidget>

namespace {
class ControlHelpersTest : public ::testing::Test {
protected:
    void SetUp() override { LMainContext::Get(); }

    // Each press carries text but no key code, so the filter sees the character itself.
    static void Type(QLineEdit& ioField, const QString& inKeys)
    {
        for (const QChar c : inKeys) {
            QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
            QApplication::sendEvent(&ioField, &press);
        }
    }
};
} // namespace

TEST_F(ControlHelpersTest, DelayCaptionForNoneAndSixSteps)
{
    QSlider slider;
    slider.setRange(0, 30);
    QLabel caption;
    // At value 0 the caption reads "No delay"; six steps give "1 min". Each call redraws the
    // caption once, hence the count of 2.
    SetDelayCaption(&slider, &caption);
    EXPECT_EQ(caption.text(), QStringLiteral("No delay"));
    slider.setValue(6);
    SetDelayCaption(&slider, &caption);
    EXPECT_EQ(caption.text(), QStringLiteral("1 min"));
    EXPECT_EQ(ControlRedrawCount(&caption), 2);
}

TEST_F(ControlHelpersTest, DigitsOnlyFilterRefusesALeadingZeroAndBeepsOnLetters)
{
    ScriptedPresenter presenter;
    QLineEdit field;
    ASSERT_EQ(SetControlKeyFilter(&field, DigitsOnlyKeyFilter), noErr);

    // A zero in an empty field would be a leading zero, so it is refused with a beep.
    Type(field, QStringLiteral("0"));
    EXPECT_EQ(field.text(), QString());
    EXPECT_EQ(presenter.Beeps(), 1);
    // Here the zero follows a 1, so both digits go in.
    Type(field, QStringLiteral("10"));
    EXPECT_EQ(field.text(), QStringLiteral("10"));
    Type(field, QStringLiteral("x"));
    EXPECT_EQ(field.text(), QStringLiteral("10"));
    EXPECT_EQ(presenter.Beeps(), 2);
    // Backspace has no text; it passes without a beep and deletes the last digit.
    QKeyEvent backspace(QEvent::KeyPress, Qt::Key_Backspace, Qt::NoModifier);
    QApplication::sendEvent(&field, &backspace);
    EXPECT_EQ(field.text(), QStringLiteral("1"));
    EXPECT_EQ(presenter.Beeps(), 2);
}

TEST_F(ControlHelpersTest, RejectReturnKeyPassesEverythingElse)
{
    struct Case {
        SInt16 charCode;
        ControlKeyFilterResult expected;
    };
    // Only character code 13 is blocked. Backspace (8) and code 3 pass like any letter.
    for (const Case c : {Case{13, kControlKeyFilterBlockKey}, Case{'a', kControlKeyFilterPassKey},
                         Case{8, kControlKeyFilterPassKey}, Case{3, kControlKeyFilterPassKey}}) {
        SInt16 key = 0;
        SInt16 charCode = c.charCode;
        UInt16 modifiers = 0;
        // The filter reads only the character code, so a null control is accepted here.
        EXPECT_EQ(RejectReturnKey(nullptr, &key, &charCode, &modifiers), c.expected) << c.charCode;
    }
    QLineEdit field;
    int accepted = 0;
    QObject::connect(&field, &QLineEdit::returnPressed, [&] { ++accepted; });
    ASSERT_EQ(SetControlKeyFilter(&field, RejectReturnKey), noErr);
    QKeyEvent returnKey(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
    QApplication::sendEvent(&field, &returnKey);
    // The filter blocks Return before the field sees it, so returnPressed is never emitted.
    EXPECT_EQ(accepted, 0);
}

TEST_F(ControlHelpersTest, PopupRangeOfAnEmptyMenuIsZero)
{
    QComboBox popup;
    // An empty popup gets the range 0 to 0. With items, the range runs 1 to the item count, here 1
    // to 2.
    SetPopupMenuRange(&popup);
    EXPECT_EQ(GetControl32BitMinimum(&popup), 0);
    EXPECT_EQ(GetControl32BitMaximum(&popup), 0);
    popup.addItems({QStringLiteral("a"), QStringLiteral("b")});
    SetPopupMenuRange(&popup);
    EXPECT_EQ(GetControl32BitMinimum(&popup), 1);
    EXPECT_EQ(GetControl32BitMaximum(&popup), 2);
}

TEST_F(ControlHelpersTest, WindowLimitsFromTheCurrentContentSize)
{
    QWidget window;
    window.resize(400, 300);
    window.show();
    // The minimum is taken from the window's current size. The maximum stays at Qt's default.
    SetWindowMinSize(&window);
    EXPECT_EQ(window.minimumSize(), QSize(400, 300));
    EXPECT_EQ(window.maximumWidth(), QWIDGETSIZE_MAX); // unchanged
    // Only the width comes from the argument; the maximum height is the current 300. The minimum
    // is left as set.
    SetWindowMaxSize(&window, 2000);
    EXPECT_EQ(window.maximumSize(), QSize(2000, 300));
    EXPECT_EQ(window.minimumSize(), QSize(400, 300));
}
