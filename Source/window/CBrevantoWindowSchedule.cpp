// Scheduled sending: the schedule timer with its animated icon, the check that starts a due
// mailing, and the repeat measured from the end of a mailing. Times are the program's 64-bit
// local seconds since 1904 (Clock::Now); repeats are computed in 64 bits, so no count or date
// overflows.
#include "CBrevantoWindow.h"

#include "CBrevantoApp.h"
#include "CEnvironment.h"
#include "Clock.h"
#include "ControlDataAccessors.h"
#include "ControlValues.h"
#include "DatesAndTimes.h"
#include "LEventLoopTimer.h"
#include "MacDates.h"
#include "SheetController.h"

#include <QLabel>

namespace {

// There are kScheduleFrames animation frames; any frame number at or above it, such as the 255
// passed to DrawScheduleIcon, hides the icon. kMaximumScheduleField caps the repeat count and the
// wake seconds.
constexpr SInt32 kScheduleFrames = 8;
constexpr SInt64 kMaximumScheduleField = 32767;
constexpr const char* kScheduleIconName = "ScheduleIcon";

// One namespace-level counter, so every window's ticks advance the same frame sequence.
int gNextScheduleFrame = 0;

QDateTime LocalDateTimeOf(SInt64 inLongDateTime)
{
    // The stored seconds are already local wall time. They are read as UTC fields and then rebuilt
    // without a zone, so no time-zone shift is applied.
    const QDateTime wall = QDateTime::fromSecsSinceEpoch(inLongDateTime - kMacEpochOffset, Qt::UTC);
    return QDateTime(wall.date(), wall.time());
}

// Seconds per repeat unit: 1 seconds, 2 minutes, 3 hours, 4 days, 5 weeks; 0 for no unit.
SInt64 SecondsPerUnit(SInt32 inUnit)
{
    constexpr SInt64 kSeconds[] = {1, 60, 3600, 86400, 604800};
    // Unit 0, or any value above 5, gives 0, which makes RearmRepeatSchedule stop repeating.
    return inUnit >= 1 && inUnit <= 5 ? kSeconds[inUnit - 1] : 0;
}

// The icon of the schedule's animation, laid over a caption's left end.
void ShowIconFrame(QWidget* inCaption, const QRect& inBounds, SInt32 inFrame)
{
    if (!inCaption || !inCaption->parentWidget())
        return;
    QWidget* parent = inCaption->parentWidget();
    // The label is found again by its object name, so repeated ticks reuse it instead of creating
    // a new one each time.
    auto* icon = parent->findChild<QLabel*>(QLatin1String(kScheduleIconName), Qt::FindDirectChildrenOnly);
    if (!icon) {
        icon = new QLabel(parent);
        icon->setObjectName(QLatin1String(kScheduleIconName));
    }
    // The icon is a square as tall as the bounds, placed 2 pixels left of them; a zero height
    // still gives a 1-pixel side.
    const int side = std::max(1, inBounds.height());
    icon->setGeometry(inBounds.left() - side - 2, inBounds.top(), side, side);
    icon->setProperty("frame", inFrame < kScheduleFrames ? inFrame : -1);
    if (inFrame >= kScheduleFrames) {
        icon->clear();
        icon->hide();
        return;
    }
    icon->setPixmap(ScheduleFrameIcon(inFrame).pixmap(side, side));
    icon->show();
}

} // namespace

// Ticks every 0.2 s, five times a second; tests can change this with SetSendTimersForTests.
double CBrevantoWindow::sScheduleIntervalSeconds = 0.2;

Boolean CBrevantoWindow::ShowSchedule()
{
    // Any running timer is removed first, so calling this again never leaves two timers installed.
    if (mScheduleTimer) {
        RemoveEventLoopTimer(mScheduleTimer);
        mScheduleTimer = nullptr;
    }
    if (mScheduledTime == 0)
        return false;
    const QDateTime when = LocalDateTimeOf(mScheduledTime);
    SetScheduleDateControls(mScheduledTime);
    const QString label = AbbreviatedDateText(when.date()) + "," + TimeTextWithSeconds(when.time());
    const ControlRole captions[] = {ControlRole::ScheduleTimeCaption, ControlRole::ProgressScheduleCaption};
    // A time at or before now is not shown, and false is returned with no timer running.
    if (mScheduledTime <= Clock::Now()) {
        DisableControl(Control(ControlRole::UnscheduleButton));
        for (ControlRole role : captions)
            HideControl(Control(role));
        ShowControl(Control(ControlRole::StatusCaption));
        return false;
    }
    EnableControl(Control(ControlRole::UnscheduleButton));
    // The timer fires at once, then every interval, with its reference stored in mScheduleTimer.
    InstallEventLoopTimer(0, sScheduleIntervalSeconds, &CBrevantoWindow::ScheduleTimerTick, this, &mScheduleTimer);
    // A wake request that fails is only logged; the schedule still stands.
    if (ControlValue(ControlRole::WakeCheckBox) == 1 &&
        !ScheduleWake(mScheduledTime, UInt32(std::clamp<SInt64>(mWakeBeforeSeconds, 0, kMaximumScheduleField))))
        LogLine("Waking the computer before the scheduled mailing is not available.");
    for (ControlRole role : captions) {
        SetControlTitleWithCFString(Control(role), label);
        ShowControl(Control(role));
    }
    HideControl(Control(ControlRole::StatusCaption));
    return true;
}

void CBrevantoWindow::ScheduleTimerTick(EventLoopTimerRef, void* inWindow)
{
    auto* window = static_cast<CBrevantoWindow*>(inWindow);
    // A due schedule has started sending and parked the timer, so no frame is drawn. Otherwise
    // frames cycle 0 to 7; for example, a counter of 13 draws frame 5.
    if (window->CheckSchedule())
        return;
    window->DrawScheduleIcon(gNextScheduleFrame % kScheduleFrames);
    ++gNextScheduleFrame;
}

// A time equal to this second is not yet due; a window already sending or previewing waits.
Boolean CBrevantoWindow::CheckSchedule()
{
    // A window that is busy sending or previewing keeps its schedule and is tried again on the
    // next tick.
    if (mScheduledTime == 0 || mScheduledTime >= Clock::Now() || IsSending() || mPreviewing)
        return false;
    HideProgressSheets(false);
    DisableControl(Control(ControlRole::UnscheduleButton));
    // A non-repeating schedule is cleared. A repeating one keeps its time so RearmRepeatSchedule
    // can compute the next run.
    if (ControlValue(ControlRole::RepeatCheckBox) != 1)
        mScheduledTime = 0;
    DrawScheduleIcon(255);
    if (mScheduleTimer)
        SetEventLoopTimerNextFireTime(mScheduleTimer, kEventDurationForever);
    mStartedBySchedule = 1;
    StartSending();
    // The flag is reset when StartSending did not actually start a run.
    if (!IsSending())
        mStartedBySchedule = 0;
    HideControl(Control(ControlRole::ScheduleTimeCaption));
    HideControl(Control(ControlRole::ProgressScheduleCaption));
    ShowControl(Control(ControlRole::StatusCaption));
    return true;
}

// The next run is measured from now (the end of this mailing), not from the last due time.
Boolean CBrevantoWindow::RearmRepeatSchedule()
{
    if (mScheduledTime == 0 || ControlValue(ControlRole::RepeatCheckBox) != 1)
        return false;
    ReadScheduleControls();
    // For example, a count of 3 with unit 3 (hours) gives 3 × 3600 = 10800 s after now. A zero
    // count or an unknown unit returns false and leaves mScheduledTime as it was.
    const SInt64 count = std::clamp<SInt64>(mRepeatCount, 0, kMaximumScheduleField);
    const SInt64 interval = count * SecondsPerUnit(mRepeatUnit);
    if (interval <= 0)
        return false;
    mScheduledTime = Clock::Now() + interval;
    return ShowSchedule();
}

void CBrevantoWindow::ShowScheduleSheet()
{
    // The timer stays stopped while the sheet is open; closing the sheet restarts it through
    // ShowSchedule. A shown recipients sheet is hidden before this sheet opens.
    if (mScheduleTimer) {
        RemoveEventLoopTimer(mScheduleTimer);
        mScheduleTimer = nullptr;
    }
    if (WindowRef recipients = BuiltWindow(ENibWindow::recipients); recipients && SheetController::IsSheetShown(recipients))
        SheetController::HideSheetWindow(recipients);
    if (WindowRef sheet = Window(ENibWindow::schedule))
        SheetController::ShowSheetWindow(sheet, GetMainWindow());
}

void CBrevantoWindow::DrawScheduleIcon(SInt32 inFrame)
{
    // Both captions get the same frame, so the two icons animate in step and hide together.
    ShowIconFrame(Control(ControlRole::ScheduleTimeCaption), mMainScheduleIconBounds, inFrame);
    ShowIconFrame(Control(ControlRole::ProgressScheduleCaption), mProgressScheduleIconBounds, inFrame);
}
