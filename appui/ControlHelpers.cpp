/*
 * Gathers small helpers for the windows' controls. They cover a slider's delay caption, key
 * filters and a validator that keep fields to digits, and truncated text drawing. They also cover
 * bounds shifts, a popup's value range, a data browser's selection and window resize limits. Most
 * return early on a null control or window and otherwise pass straight to the control and window
 * layers. The bounds helpers share ShiftBounds, which moves each edge by its own offset and
 * redraws only when asked.
 */
#include "ControlHelpers.h"

#include "CText.h"
#include "ControlLookup.h"
#include "ControlValues.h"
#include "DataBrowser.h"
#include "DatesAndTimes.h"
#include "Presenter.h"
#include "SearchField.h"
#include "WindowAttributes.h"

#include <QLineEdit>
#include <QPainter>
#include <QToolButton>
#include <QValidator>

namespace {
constexpr SInt16 kReturnChar = 13;
constexpr SInt16 kBackspaceChar = 8;

void ShiftBounds(ControlRef inControl, int inLeft, int inTop, int inRight, int inBottom, bool inRedraw)
{
    if (!inControl)
        return;
    QRect bounds;
    GetControlBounds(inControl, &bounds);
    // QRect::adjust moves each edge on its own: the same offset on left and right moves the
    // control, and an offset on right alone widens it.
    bounds.adjust(inLeft, inTop, inRight, inBottom);
    SetControlBounds(inControl, bounds);
    if (inRedraw)
        Draw1Control(inControl);
}
} // namespace

void SetDelayCaption(ControlRef inSlider, ControlRef inCaption)
{
    if (!inSlider || !inCaption)
        return;
    const SInt32 value = GetControl32BitValue(inSlider);
    QString caption = QStringLiteral("No delay");
    if (value > 0) {
        CText duration;
        // The slider value is multiplied by 10 before formatting; a value of zero or less shows
        // "No delay" instead.
        FormatDuration(UInt32(value) * 10, duration);
        caption = QString::fromUtf8(duration.buffer, duration.length).trimmed();
    }
    SetControlText(inCaption, caption);
    Draw1Control(inCaption);
}

ControlKeyFilterResult RejectReturnKey(ControlRef, SInt16*, SInt16* ioCharCode, UInt16*)
{
    // Only a return character is blocked; a null char code passes.
    return ioCharCode && *ioCharCode == kReturnChar ? kControlKeyFilterBlockKey : kControlKeyFilterPassKey;
}

namespace {
class DigitsValidator : public QValidator {
public:
    DigitsValidator(long inMaximum, QObject* inParent)
        : QValidator(inParent)
        , mMaximum(inMaximum)
    {
    }

    State validate(QString& ioText, int&) const override
    {
        constexpr int kMaximumDigits = 9;
        // At most nine digits, so toLong stays within even a 32-bit long. An empty text is
        // accepted.
        bool digits = ioText.size() <= kMaximumDigits;
        for (QChar c : ioText)
            digits = digits && c >= QLatin1Char('0') && c <= QLatin1Char('9');
        // With a maximum of 500, "499" is Acceptable, while "501" and "4a" beep and are Invalid.
        if (digits && (ioText.isEmpty() || ioText.toLong() <= mMaximum))
            return Acceptable;
        Presenter::Get().Beep();
        return Invalid;
    }

private:
    long mMaximum;
};
} // namespace

void LimitDigitsField(ControlRef inField, long inMaximum)
{
    if (auto* field = qobject_cast<QLineEdit*>(inField))
        field->setValidator(new DigitsValidator(inMaximum, field));
}

ControlKeyFilterResult DigitsOnlyKeyFilter(ControlRef inControl, SInt16*, SInt16* ioCharCode, UInt16*)
{
    const SInt16 c = ioCharCode ? *ioCharCode : 0;
    const bool digit = c >= '0' && c <= '9';
    // A '0' is refused only as the first character, so no number starts with zero; backspace
    // always passes.
    const bool leadingZero = c == '0' && GetControlText(inControl).isEmpty();
    if (c == kBackspaceChar || (digit && !leadingZero))
        return kControlKeyFilterPassKey;
    Presenter::Get().Beep();
    return kControlKeyFilterBlockKey;
}

QString DrawTruncatedText(QPainter& ioPainter, QPoint inPen, const QString& inText)
{
    // Without clipping, the whole paint device is the limit.
    const QRect clip = ioPainter.hasClipping() ? ioPainter.clipBoundingRect().toAlignedRect()
                                               : QRect(0, 0, ioPainter.device()->width(), ioPainter.device()->height());
    const QFontMetrics metrics(ioPainter.font());
    QString text = inText;
    // Chops one character at a time until the text ends at or before the clip's right edge. At
    // least one character always remains, and the text actually drawn is returned.
    while (text.size() > 1 && inPen.x() + metrics.horizontalAdvance(text) > clip.right() + 1)
        text.chop(1);
    ioPainter.drawText(inPen, text);
    return text;
}

ControlRef GetControlByIDWrapper(WindowRef inWindow, OSType inSignature, SInt32 inID)
{
    return ControlLookup::FindControl(inWindow, inSignature, inID);
}

void SetBevelIcon(ControlRef inButton, const QIcon& inIcon) { SetControlIcon(inButton, inIcon); }

void SetControlIconRef(ControlRef inControl, const QIcon& inIcon) { SetControlIcon(inControl, inIcon); }

void SetControlContentData(ControlRef inControl, const QIcon& inContent) { SetControlIcon(inControl, inContent); }

void WidenControl(ControlRef inControl, int inPixels) { ShiftBounds(inControl, 0, 0, inPixels, 0, false); }

void ResizeControlWidth(ControlRef inControl, int inPixels) { ShiftBounds(inControl, 0, 0, inPixels, 0, true); }

void MoveControlHorizontally(ControlRef inControl, int inPixels)
{
    ShiftBounds(inControl, inPixels, 0, inPixels, 0, true);
}

void MoveControlVertically(ControlRef inControl, int inPixels)
{
    ShiftBounds(inControl, 0, inPixels, 0, inPixels, true);
}

MenuRef GetPopupMenuRef(ControlRef inPopup)
{
    if (auto* button = qobject_cast<QToolButton*>(inPopup))
        return button->menu();
    if (auto* field = qobject_cast<SearchField*>(inPopup))
        return field->Menu();
    return nullptr;
}

void SetPopupMenuRange(ControlRef inPopup)
{
    if (!inPopup)
        return;
    const SInt32 count = CountPopupItems(inPopup);
    // An empty popup gets minimum 0 and maximum 0; otherwise the items run from 1 to count.
    SetControl32BitMinimum(inPopup, count > 0 ? 1 : 0);
    SetControl32BitMaximum(inPopup, count);
}

OSStatus GetDataBrowserItemList(ControlRef inBrowser, UInt32* outCount, std::vector<DataBrowserItemID>* outList)
{
    auto* browser = qobject_cast<DataBrowser*>(inBrowser);
    if (!browser || !outCount)
        return paramErr;
    const std::vector<DataBrowserItemID> selected = browser->GetSelectedItems();
    *outCount = UInt32(selected.size());
    if (outList)
        outList->insert(outList->end(), selected.begin(), selected.end());
    return noErr;
}

void SetWindowMinSize(WindowRef inWindow)
{
    if (!inWindow)
        return;
    QSize maximum;
    WindowAttributes::GetWindowResizeLimits(inWindow, nullptr, &maximum);
    // The current content size becomes the minimum, and the existing maximum is kept.
    WindowAttributes::SetWindowResizeLimits(inWindow, WindowAttributes::GetContentBounds(inWindow).size(), maximum);
}

void SetWindowMaxSize(WindowRef inWindow, int inWidth)
{
    if (!inWindow)
        return;
    QSize minimum;
    WindowAttributes::GetWindowResizeLimits(inWindow, &minimum, nullptr);
    const int height = WindowAttributes::GetContentBounds(inWindow).height();
    // The maximum takes its width from the argument and its height from the current content, and
    // the existing minimum is kept.
    WindowAttributes::SetWindowResizeLimits(inWindow, minimum, QSize(inWidth, height));
}

void GetWindowStructureBounds(WindowRef inWindow, QRect* outBounds)
{
    if (outBounds)
        *outBounds = WindowAttributes::GetStructureBounds(inWindow);
}
