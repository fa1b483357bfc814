// Help tags: the delay from the settings through the style, tags off, tags per tab.
#include "UiTestSupport.h"

#include "CFPropertyList.h"
#include "ControlLookup.h"
#include "HelpTags.h"

#include <QFile>
#include <QHelpEvent>
#include <QMenuBar>
#include <QProxyStyle>
#include <QStyle>
#include <QStyleOption>
#include <QTabBar>
#include <QToolTip>

namespace {
// Asks the application's current style for its tooltip wake-up delay in milliseconds, so the
// checks see what the style actually reports.
int StyleDelay() { return QApplication::style()->styleHint(QStyle::SH_ToolTip_WakeUpDelay); }
} // namespace

TEST_F(NibTest, TagDelayAndDisplaySettings)
{
    struct Case {
        CFPropertyList delay;
        CFPropertyList display;
        int expectedDelay;
        bool expectedOn;
    };
    // The cases expect a delay of "3" or 5 to become 3000 or 5000 ms, an empty or unreadable delay
    // such as "soon" to give 2000, and display "false" to turn tags off while empty or "true"
    // leaves them on.
    const Case cases[] = {
        {CFPropertyList(QStringLiteral("3")), CFPropertyList(), 3000, true},
        {CFPropertyList(), CFPropertyList(), 2000, true},
        {CFPropertyList(5), CFPropertyList(QStringLiteral("true")), 5000, true},
        {CFPropertyList(QStringLiteral("soon")), CFPropertyList(QStringLiteral("false")), 2000, false},
    };
    for (const Case& c : cases) {
        HelpTags::Get().ApplySettings(c.delay, c.display);
        EXPECT_EQ(StyleDelay(), c.expectedDelay);
        EXPECT_EQ(HelpTags::Get().Enabled(), c.expectedOn);
    }
    // Empty settings restore the default (2000 ms, tags on, as in the second case), so the shared
    // HelpTags instance does not carry this test's last case into others.
    HelpTags::Get().ApplySettings(CFPropertyList(), CFPropertyList());
}

TEST_F(NibTest, TagsOffDropsTooltipsAndTabsAskTheirCallbackPerPart)
{
    QWidget* window = Load(QStringLiteral("Main"));
    auto* tabs = qobject_cast<QTabBar*>(ControlLookup::FindControl(window, 'RTAB', 0));
    ASSERT_NE(tabs, nullptr);
    tabs->addTab(QStringLiteral("Group"));
    tabs->addTab(QStringLiteral("Import"));
    window->show();
    std::vector<SInt16> asked;
    // The callback records each part it is asked for. Asking at tab 1 then tab 0 expects parts 2
    // and 1, so the part is the tab index plus one; the tooltip shown is the text for the last
    // ask.
    HelpTags::SetHelpTagCallback(tabs, [&](SInt16 part) {
        asked.push_back(part);
        return QStringLiteral("Recipients from tab %1").arg(part);
    });
    // Sends the tooltip help event straight to the bar at a tab's centre, as a hover would,
    // without waiting for the delay.
    auto askAt = [&](int tab) {
        const QPoint where = tabs->tabRect(tab).center();
        QHelpEvent help(QEvent::ToolTip, where, tabs->mapToGlobal(where));
        QApplication::sendEvent(tabs, &help);
    };

    askAt(1);
    askAt(0);
    EXPECT_EQ(asked, (std::vector<SInt16>{2, 1}));
    EXPECT_EQ(QToolTip::text(), QStringLiteral("Recipients from tab 1"));

    // With tags off, the event must not reach the callback, so the list of asked parts stays at
    // two.
    HelpTags::Get().SetEnabled(false);
    askAt(1);
    EXPECT_EQ(asked.size(), 2u); // dropped before it reached the tab
    HelpTags::Get().SetEnabled(true);
    QToolTip::hideText();
}

// The program's style gives a menu bar's overflow button its icon only when it is first drawn:
// a menu bar made under it loads no image-format plugin, and the icon drawn is the one the
// style underneath gives, mirrored for right-to-left text as that style mirrors it.
TEST_F(NibTest, TheMenuBarsOverflowIconIsMadeWhenFirstDrawn)
{
    HelpTags::Get();
    // Searches this process's memory map for a mapped path containing "imageformats/". If the file
    // cannot be opened, this reports no plugin loaded.
    const auto pluginsLoaded = [] {
        QFile maps(QStringLiteral("/proc/self/maps"));
        return maps.open(QIODevice::ReadOnly) && maps.readAll().contains("imageformats/");
    };
    ASSERT_FALSE(pluginsLoaded()) << "an image-format plugin was loaded before the test";
    QMenuBar bar;
    EXPECT_FALSE(pluginsLoaded()) << "making a menu bar loaded the image-format plugins";

    auto* proxy = qobject_cast<QProxyStyle*>(QApplication::style());
    ASSERT_NE(proxy, nullptr);
    // For both overflow pixmaps in both directions, the icon's 16x16 image must equal the base
    // style's, so making the icon later changes when it is made, not how it looks.
    for (QStyle::StandardPixmap which :
         {QStyle::SP_ToolBarHorizontalExtensionButton, QStyle::SP_ToolBarVerticalExtensionButton}) {
        for (Qt::LayoutDirection direction : {Qt::LeftToRight, Qt::RightToLeft}) {
            QStyleOption option;
            option.direction = direction;
            const QIcon deferred = proxy->standardIcon(which, &option);
            EXPECT_FALSE(deferred.isNull());
            const QImage drawn = deferred.pixmap(16, 16).toImage();
            const QImage underneath = proxy->baseStyle()->standardIcon(which, &option).pixmap(16, 16).toImage();
            EXPECT_FALSE(drawn.isNull());
            EXPECT_EQ(drawn, underneath) << which << " " << direction;
        }
    }
}
