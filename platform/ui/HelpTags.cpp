/*
 * Puts the HelpTags settings into effect through Qt. A proxy style answers the tooltip wake-up
 * delay by reading the HelpTags singleton. An application event filter swallows tooltip events
 * while tags are off. A per-control filter asks a callback for the tag each time a tooltip is due.
 * Get creates the singleton on first use, and its constructor installs both the style and the
 * application filter, so the Qt application must already exist. Tags on controls and tabs are
 * plain Qt tooltips.
 */
#include "HelpTags.h"

#include "CFPropertyList.h"
#include "ControlValues.h"
#include "DeferredIcon.h"

#include <QApplication>
#include <QHelpEvent>
#include <QPointer>
#include <QProxyStyle>
#include <QStyleOption>
#include <QTabBar>
#include <QToolTip>

#include <optional>

namespace {
// The program's style: answers the tooltip delay of HelpTags, and gives the menu bar's overflow
// buttons icons made when first drawn (every menu bar has one, seldom shown, and the style
// underneath reads it from a file in a way that loads every image-format plugin); everything
// else goes to the style underneath.
class HelpTagStyle : public QProxyStyle {
public:
    using QProxyStyle::QProxyStyle;

    QIcon standardIcon(StandardPixmap inWhich, const QStyleOption* inOption, const QWidget* inWidget) const override
    {
        // Every other icon comes from the style underneath, unchanged.
        if (inWhich != SP_ToolBarHorizontalExtensionButton && inWhich != SP_ToolBarVerticalExtensionButton)
            return QProxyStyle::standardIcon(inWhich, inOption, inWidget);
        // The option's direction (the icon's arrow follows it) is kept; the widget may be gone.
        std::optional<QStyleOption> option;
        // The option is copied by value because the icon is made later, when first drawn, and the
        // pointer passed in may not last that long.
        if (inOption)
            option = *inOption;
        // The base style is held through a QPointer: if that style is gone by the time the icon is
        // first drawn, the result is an empty icon.
        return DeferredIcon([style = QPointer<QStyle>(baseStyle()), inWhich, option] {
            return style ? style->standardIcon(inWhich, option ? &*option : nullptr) : QIcon();
        });
    }

    int styleHint(StyleHint inHint, const QStyleOption* inOption, const QWidget* inWidget,
                  QStyleHintReturn* outReturn) const override
    {
        // The delay is read on every query, so a SetDelay takes effect at the next tooltip without
        // any restyling.
        if (inHint == SH_ToolTip_WakeUpDelay)
            return HelpTags::Get().Delay();
        return QProxyStyle::styleHint(inHint, inOption, inWidget, outReturn);
    }
};

// Shows what a content callback answers for the part under the mouse.
class TagCallbackFilter : public QObject {
public:
    TagCallbackFilter(QWidget* inControl, std::function<QString(SInt16)> inCallback)
        : QObject(inControl)
        , mCallback(std::move(inCallback))
    {
        // The filter is parented to the control, so it lives and dies with the control.
        inControl->installEventFilter(this);
    }
    void SetCallback(std::function<QString(SInt16)> inCallback) { mCallback = std::move(inCallback); }

protected:
    bool eventFilter(QObject* inWatched, QEvent* inEvent) override
    {
        // Other events pass on untouched, and so does every event when the callback is empty.
        if (inEvent->type() != QEvent::ToolTip || !mCallback)
            return false;
        auto* control = static_cast<QWidget*>(inWatched);
        auto* help = static_cast<QHelpEvent*>(inEvent);
        SInt16 part = 0;
        // When TabBarOf finds a tab bar, the point is mapped into the bar's coordinates. tabAt
        // answers -1 off any tab, so the part there is 0; over the second tab it is 2.
        if (QTabBar* tabs = TabBarOf(control))
            part = SInt16(tabs->tabAt(tabs->mapFrom(control, help->pos())) + 1);
        const QString tag = mCallback(part);
        // An empty answer also hides any tooltip that is still showing, such as one left from
        // another part.
        if (tag.isEmpty())
            QToolTip::hideText();
        else
            QToolTip::showText(help->globalPos(), tag, control);
        // The event is consumed, so Qt does not also show the control's own tooltip text.
        return true;
    }

private:
    std::function<QString(SInt16)> mCallback;
};
} // namespace

HelpTags& HelpTags::Get()
{
    static HelpTags* sTags = new HelpTags; // lives as long as the process
    return *sTags;
}

HelpTags::HelpTags()
{
    InstallStyle();
    qApp->installEventFilter(this);
}

void HelpTags::InstallStyle()
{
    // When the current style is already this proxy, nothing is replaced, so repeated calls never
    // stack proxies.
    if (dynamic_cast<HelpTagStyle*>(QApplication::style()))
        return;
    QApplication::setStyle(new HelpTagStyle);
}

void HelpTags::SetDelay(int inMilliseconds)
{
    // A negative delay is clamped: SetDelay(-5) stores 0. InstallStyle runs again so that, if the
    // application style was replaced since, the delay is still answered.
    mDelay = std::max(0, inMilliseconds);
    InstallStyle();
}

void HelpTags::SetEnabled(bool inEnabled)
{
    mEnabled = inEnabled;
    // Turning tags off also hides a tag that is already showing.
    if (!inEnabled)
        QToolTip::hideText();
}

void HelpTags::ApplySettings(const CFPropertyList& inTagDelay, const CFPropertyList& inDisplayHelpTags)
{
    int delay = kDefaultDelay;
    // Numbers are seconds and may be fractional: 1.5 gives 1500 ms.
    if (inTagDelay.IsInteger() || inTagDelay.IsReal()) {
        delay = int(inTagDelay.ToReal() * 1000);
    } else if (inTagDelay.IsString()) {
        bool ok = false;
        // Text must be whole seconds: "3" gives 3000 ms, while "1.5" fails toInt and the delay
        // stays at 2000.
        const int seconds = inTagDelay.ToString().trimmed().toInt(&ok);
        if (ok)
            delay = seconds * 1000;
    }
    SetDelay(delay);
    // Only the exact string "false" turns tags off; "False", a missing value or any other type
    // leaves them on.
    SetEnabled(!(inDisplayHelpTags.IsString() && inDisplayHelpTags.ToString() == QLatin1String("false")));
}

bool HelpTags::eventFilter(QObject*, QEvent* inEvent)
{
    // As an application-wide filter it runs before the per-control filters, so while tags are off,
    // no tooltip event reaches any callback either.
    return !mEnabled && inEvent->type() == QEvent::ToolTip;
}

void HelpTags::SetControlHelpTag(ControlRef inControl, const QString& inTag)
{
    if (inControl)
        inControl->setToolTip(inTag);
}

void HelpTags::SetTabHelpTag(QTabBar* inTabs, SInt32 inTab, const QString& inTag)
{
    // Tab numbers are 1-based: tab 1 sets index 0. A null bar or a number out of range changes
    // nothing.
    if (inTabs && inTab >= 1 && inTab <= inTabs->count())
        inTabs->setTabToolTip(inTab - 1, inTag);
}

void HelpTags::SetHelpTagCallback(ControlRef inControl, std::function<QString(SInt16)> inCallback)
{
    if (!inControl)
        return;
    constexpr const char* kFilterProperty = "helpTagCallback";
    // The filter is stored as a dynamic property of the control, so a second call replaces only
    // the callback instead of installing a second filter.
    if (auto* existing = static_cast<TagCallbackFilter*>(inControl->property(kFilterProperty).value<QObject*>())) {
        existing->SetCallback(std::move(inCallback));
        return;
    }
    inControl->setProperty(kFilterProperty,
                           QVariant::fromValue<QObject*>(new TagCallbackFilter(inControl, std::move(inCallback))));
}
