#include "AlertBox.h"

#include "CommandRouter.h"
#include "FormView.h"
#include "LApplication.h"
#include "LMainContext.h"
#include "MenuBar.h"
#include "ToolboxCommands.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QTextDocument>
#include <QTextEdit>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

// The width the texts wrap at, narrower on a small screen.
constexpr int kTextWidth = 560;
// Room kept on the screen for the window manager's frame and a panel.
constexpr int kFrameRoom = 48;

QIcon IconOf(AlertKind inKind, const QStyle* inStyle)
{
    switch (inKind) {
    case AlertKind::caution: return inStyle->standardIcon(QStyle::SP_MessageBoxWarning);
    case AlertKind::note: return inStyle->standardIcon(QStyle::SP_MessageBoxInformation);
    case AlertKind::stop: break;
    }
    // A stop alert shows the program's own icon, as the alerts the program was written for did:
    // it tells something the user must take in (a mode switched on, a mailing refused), not
    // always an error, so it does not wear the error sign.
    const QIcon program = QApplication::windowIcon();
    return program.isNull() ? inStyle->standardIcon(QStyle::SP_MessageBoxInformation) : program;
}

QScreen* ScreenOf(const QWidget* inWidget)
{
    if (inWidget && inWidget->parentWidget())
        return inWidget->parentWidget()->screen();
    return inWidget ? inWidget->screen() : QGuiApplication::primaryScreen();
}

// The Quit command at the application's next pass, after the alert's caller has its answer.
void QuitAfterAnswer()
{
    const auto quit = [] { CommandRouter::Get().SendMenuCommand(cmd_Quit); };
    if (LApplication* application = LApplication::GetApplication())
        application->AtNextPass(quit);
    else
        LMainContext::Get().Enqueue(quit);
}

// Quit's key in a dialog, taken as a key of the dialog's own rather than as a shortcut: the
// menu's Quit item, whose key works in every window no modal one blocks, would match the same
// key as a shortcut of the dialog, and Qt runs neither of two shortcuts that match ("ambiguous
// shortcut overload"). Claimed before any shortcut is looked for (ShortcutOverride), the key
// reaches the dialog alone, whatever other window shows the menu.
class QuitKey : public QObject {
public:
    QuitKey(QDialog* inDialog, QList<QKeySequence> inKeys, std::function<void()> inAnswer)
        : QObject(inDialog)
        , mDialog(inDialog)
        , mKeys(std::move(inKeys))
        , mAnswer(std::move(inAnswer))
    {
        inDialog->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject*, QEvent* inEvent) override
    {
        const QEvent::Type type = inEvent->type();
        if ((type != QEvent::ShortcutOverride && type != QEvent::KeyPress) || !IsQuit(static_cast<QKeyEvent*>(inEvent)))
            return false;
        inEvent->accept();
        if (type == QEvent::KeyPress && mDialog->isVisible()) {
            mAnswer();
            QuitAfterAnswer();
        }
        return true;
    }

private:
    bool IsQuit(const QKeyEvent* inKey) const
    {
        const QKeySequence pressed(QKeyCombination(inKey->modifiers() & ~Qt::KeyboardModifiers(Qt::KeypadModifier), Qt::Key(inKey->key())));
        return mKeys.contains(pressed);
    }

    QDialog* mDialog;
    QList<QKeySequence> mKeys;
    std::function<void()> mAnswer;
};

} // namespace

AlertBox::AlertBox(QWidget* inParent, AlertKind inKind, const QString& inTitle, const QString& inMessage,
                   const QString& inExplanation, AlertButtons inButtons)
    : QDialog(inParent)
    , mKind(inKind)
    , mButtons(inButtons)
{
    // A text view rather than a label: it wraps a path longer than a line, and scrolls.
    mExplanation = new QTextEdit(this);
    mExplanation->setReadOnly(true);
    mExplanation->setAcceptRichText(false);
    mExplanation->setPlainText(inExplanation);
    mExplanation->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    mExplanation->setFrameShape(QFrame::NoFrame);
    mExplanation->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    mExplanation->viewport()->setAutoFillBackground(false);
    mExplanation->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    mExplanation->setVisible(!inExplanation.isEmpty());
    Build(inTitle, inMessage, mExplanation);
}

AlertBox::AlertBox(QWidget* inParent, const QString& inTitle, const FormSheet& inForm)
    : QDialog(inParent)
    , mKind(inForm.kind)
    , mButtons(inForm.buttons)
{
    // The form scrolls as a whole only on a screen too small for it: its lists scroll on their own.
    mFormArea = new QScrollArea(this);
    mForm = new FormView(inForm, mFormArea);
    mFormArea->setWidget(mForm);
    mFormArea->setWidgetResizable(true);
    mFormArea->setFrameShape(QFrame::NoFrame);
    mFormArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    mFormArea->viewport()->setAutoFillBackground(false);
    Build(inTitle, inForm.message, mFormArea);
}

void AlertBox::Build(const QString& inTitle, const QString& inMessage, QWidget* inBody)
{
    setWindowTitle(inTitle);
    const int iconSize = style()->pixelMetric(QStyle::PM_MessageBoxIconSize, nullptr, this);
    auto* icon = new QLabel(this);
    icon->setPixmap(IconOf(mKind, style()).pixmap(iconSize, iconSize));
    icon->setAlignment(Qt::AlignTop);

    mMessage = new QLabel(this);
    mMessage->setTextFormat(Qt::PlainText);
    mMessage->setText(inMessage);
    mMessage->setWordWrap(true);
    mMessage->setTextInteractionFlags(Qt::TextSelectableByMouse);
    QFont bold = mMessage->font();
    bold.setBold(true);
    mMessage->setFont(bold);

    auto* buttons = new QDialogButtonBox(this);
    mOK = buttons->addButton(QDialogButtonBox::Ok);
    if (mButtons != AlertButtons::ok)
        mCancel = buttons->addButton(QDialogButtonBox::Cancel);
    // Return answers the default button alone: a button that has the focus does not take it over.
    for (QPushButton* button : {mOK, mCancel}) {
        if (button)
            button->setAutoDefault(false);
    }
    DefaultButton()->setDefault(true);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* texts = new QVBoxLayout;
    texts->addWidget(mMessage);
    texts->addWidget(inBody);
    auto* top = new QHBoxLayout;
    top->addWidget(icon, 0, Qt::AlignTop);
    top->addSpacing(8);
    top->addLayout(texts, 1);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top, 1);
    layout->addWidget(buttons);
    layout->setSizeConstraint(QLayout::SetFixedSize);
    AddQuitKey(this, [this] { reject(); });
}

QString AlertBox::Message() const { return mMessage->text(); }

QString AlertBox::Explanation() const
{
    return mForm ? mForm->Form().PlainText() : mExplanation->toPlainText();
}

QPushButton* AlertBox::Button(CommandT inAnswer) const
{
    switch (inAnswer) {
    case kSheetOKCommand: return mOK;
    case kSheetCancelCommand: return mCancel;
    default: return nullptr;
    }
}

QPushButton* AlertBox::DefaultButton() const
{
    return mButtons == AlertButtons::okCancelDefaultCancel ? mCancel : mOK;
}

CommandT AlertBox::Answer() const
{
    return result() == QDialog::Accepted || !mCancel ? kSheetOKCommand : kSheetCancelCommand;
}

int AlertBox::TallestOn(const QWidget* inWidget)
{
    const QScreen* screen = ScreenOf(inWidget);
    return screen ? screen->availableGeometry().height() - kFrameRoom : QWIDGETSIZE_MAX;
}

void AlertBox::showEvent(QShowEvent* inEvent)
{
    FitToScreen();
    QDialog::showEvent(inEvent);
}

// The texts wrap at a width the screen holds; the explanation is as tall as its text, or as tall
// as the screen leaves it beside the message and the buttons, and then scrolls.
void AlertBox::FitToScreen()
{
    const QScreen* screen = ScreenOf(this);
    const int widest = screen ? screen->availableGeometry().width() - 2 * kFrameRoom : kTextWidth;
    const int width = std::max(200, std::min(kTextWidth, widest - 120));
    if (mForm) {
        FitFormToScreen(std::max(200, widest - 120));
        return;
    }
    mMessage->setFixedWidth(width);
    if (!mExplanation->isVisibleTo(this))
        return;
    mExplanation->setFixedWidth(width);
    QTextDocument* text = mExplanation->document();
    text->setTextWidth(width - mExplanation->verticalScrollBar()->sizeHint().width());
    // A few pixels over the text's own height: a text that fits shows no scroll bar.
    const int whole = int(std::ceil(text->size().height())) + 2 * mExplanation->frameWidth() + 4;
    mExplanation->setFixedHeight(whole);
    layout()->activate();
    const int over = sizeHint().height() - TallestOn(this);
    if (over > 0)
        mExplanation->setFixedHeight(std::max(fontMetrics().height() * 3, whole - over));
    layout()->activate();
    // A text that scrolls takes the keys that scroll it; Return and Escape still answer.
    (over > 0 ? static_cast<QWidget*>(mExplanation) : DefaultButton())->setFocus();
}

// As wide as its fields ask, up to the screen's width; as tall as the form, or as the screen leaves it
// beside the message and the buttons, and then it scrolls.
void AlertBox::FitFormToScreen(int inWidest)
{
    const int scrollBar = mFormArea->verticalScrollBar()->sizeHint().width();
    const int width = std::min(inWidest, std::max(kTextWidth, mForm->sizeHint().width() + scrollBar));
    mMessage->setFixedWidth(width);
    mFormArea->setFixedWidth(width);
    mForm->FitToWidth(width - scrollBar);
    mForm->adjustSize();
    const int whole = mForm->heightForWidth(mForm->width()) > 0 ? mForm->heightForWidth(mForm->width())
                                                               : mForm->sizeHint().height();
    mFormArea->setFixedHeight(whole + 2);
    layout()->activate();
    const int over = sizeHint().height() - TallestOn(this);
    if (over > 0)
        mFormArea->setFixedHeight(std::max(fontMetrics().height() * 6, whole + 2 - over));
    layout()->activate();
    DefaultButton()->setFocus();
}

void AlertBox::AddQuitKey(QDialog* inDialog, std::function<void()> inAnswer)
{
    QList<QKeySequence> keys = MenuBar::Get().KeysOf(cmd_Quit);
    if (keys.isEmpty())
        keys = QKeySequence::keyBindings(QKeySequence::Quit);
    if (keys.isEmpty()) // a platform without the standard keys
        keys = {QKeySequence(Qt::CTRL | Qt::Key_Q)};
    new QuitKey(inDialog, std::move(keys), std::move(inAnswer));
}
