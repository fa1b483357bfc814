/*
 * Warns, in a caution sheet on the window, that a mailing's scheduled time has passed, and turns
 * the answer into the window's Send or Schedule command.
 */
#include "MissedSchedule.h"

#include "CBrevantoWindow.h"
#include "Clock.h"
#include "DatesAndTimes.h"
#include "MacDates.h"
#include "Presenter.h"

#include <QDateTime>

namespace {

constexpr CommandT kSendCommand = 'SEND';
constexpr CommandT kScheduleCommand = 'SCHD';

// The schedule's local wall-clock time as the window's captions show it.
QString DueText(SInt64 inLongDateTime)
{
    // Reading the seconds as UTC keeps Qt from shifting the fields by a time zone; kMacEpochOffset
    // moves them to the Unix epoch.
    const QDateTime wall = QDateTime::fromSecsSinceEpoch(inLongDateTime - kMacEpochOffset, Qt::UTC);
    return AbbreviatedDateText(wall.date()) + QStringLiteral(", ") + TimeTextWithSeconds(wall.time());
}

} // namespace

void MissedSchedule::ReportIfMissed(CBrevantoWindow& inWindow)
{
    // Zero means no schedule, and a time equal to now already counts as missed.
    if (inWindow.mScheduledTime == 0 || inWindow.mScheduledTime > Clock::Now())
        return;
    CBrevantoWindow* window = &inWindow;
    Presenter::Get().ShowAlertSheet(
        inWindow.GetMainWindow(), AlertKind::caution, QStringLiteral("A scheduled mailing was not sent."),
        QStringLiteral("This mailing was scheduled for %1, while Brevanto was not running. Nothing was sent. "
                       "Click OK to send it now, or Cancel to choose a new time.")
            .arg(DueText(inWindow.mScheduledTime)),
        AlertButtons::okCancel, [window](CommandT inCommand) {
            // The answer may come after the window has closed, so the pointer is used only while
            // gWindowList still holds it. OK sends; any other answer opens Schedule.
            if (!gWindowList.Contains(window))
                return;
            window->ObeyCommand(inCommand == kSheetOKCommand ? kSendCommand : kScheduleCommand, nullptr);
        });
}
