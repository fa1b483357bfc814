// What a mailing run makes of each result: the delivery record, its log line and sound, the
// recipient's send flag and the failure tally; the progress, rate and recipient texts of the
// progress sheet; at the end the summary, the send flags restored or kept, and the resend
// timer after errors.
#include "CBrevantoWindow.h"

#include "CEnvironment.h"
#include "Clock.h"
#include "ControlValues.h"
#include "DatesAndTimes.h"
#include "DockTile.h"
#include "LEventLoopTimer.h"
#include "LThread.h"
#include "SoundPlayback.h"

#include <QLocale>

namespace {

QString DurationText(SInt64 inSeconds)
{
    CText text;
    FormatDuration(UInt32(std::max<SInt64>(0, inSeconds)), text);
    return QString::fromUtf8(text.buffer ? text.buffer : "", text.length);
}

QString CountText(SInt32 inCount, const char* inOne, const char* inMany)
{
    return QString::number(inCount) + QLatin1String(inCount == 1 ? inOne : inMany);
}

} // namespace

// The run's views are drawn at most ten times a second (MailingRun's pacers); the summary at
// the end replaces what they last showed.
void CBrevantoWindow::ShowCurrentRecipient(const QString& inDisplayName, const QString& inEmail)
{
    if (!mRun.recipientPacer.Due())
        return;
    const QString who = inDisplayName.isEmpty() ? inEmail : inDisplayName + " <" + inEmail + ">";
    SetStatusTextAndYield(QStringLiteral("Sending mail to ") + who);
    SetControlTitleWithCFString(Control(ControlRole::RecipientCaption), QStringLiteral("Current recipient: ") + who);
    SetControlTitleWithCFString(Control(ControlRole::RecipientCountCaption),
                                CountText(mRun.processedCount, " recipient processed, ", " recipients processed, ") +
                                    QString::number(mRun.remainingCount) + QStringLiteral(" remaining."));
}

void CBrevantoWindow::ShowAddressCount(SInt32 inNumber, SInt32 inCount)
{
    if (inNumber >= 2 && inCount >= 2)
        SetStatusTextAndYield(QStringLiteral("(Message %1 of %2 messages)").arg(inNumber).arg(inCount));
}

void CBrevantoWindow::ProgressChanged()
{
    if (!mRun.progressPacer.Due())
        return;
    const SInt32 total = mRun.totalCount;
    const double fraction = total > 0 ? double(mRun.processedCount) / double(total) : 0.0;
    SetControl32BitValue(Control(ControlRole::SendProgressBar), SInt32(32767 * fraction));
    SetControlTitleWithCFString(Control(ControlRole::ProgressStatusCaption),
                                QString::number(SInt32(100 * fraction)) + QStringLiteral("%"));
    DrawDockBadge(mRun.processedCount, total);
}

void CBrevantoWindow::RateChanged()
{
    if (mRun.ratePacer.Due())
        SetControlTitleWithCFString(Control(ControlRole::RateCaption), mRun.rates.Text());
}

// A failure flags the recipient again; with several addresses the last one's result stands.
void CBrevantoWindow::RecipientResult(SInt32 inIndex, bool inSent)
{
    std::vector<bool>* flags = RunSendFlags();
    if (flags && inIndex >= 0 && size_t(inIndex) < flags->size())
        (*flags)[size_t(inIndex)] = !inSent;
}

// The record joins the delivered list, which is redrawn at most ten times a second.
void CBrevantoWindow::DeliveryRecorded(const DeliveredRecipient& inRecord)
{
    deliveredList.Append(inRecord);
    RefreshDeliveredList(inRecord.sequence + 1);
}

// Periodic saves need a file: a mailing never saved is skipped (and told in the log). The program
// saves here, not the user: a received document stays received.
void CBrevantoWindow::AutoSaveDue()
{
    if (mDocumentPath.isEmpty()) {
        LogLine(QStringLiteral("Auto save skipped: the mailing has not been saved to a file."));
        return;
    }
    SaveToFile(SaveOrigin::program);
}

void CBrevantoWindow::FinishSendFlags()
{
    if (!mRun.tally.ErrorsOccurred()) {
        if (mRun.plan.resetRecipients && !mRun.abortSend) {
            std::vector<bool>* flags = RunSendFlags();
            // An import while a resend waited changed the list: the saved flags no longer fit it.
            if (flags && mRun.savedFlags && mRun.savedFlags->size() == flags->size())
                *flags = *mRun.savedFlags;
            else
                LogLine(QStringLiteral("Send flags kept: the recipients changed since the mailing started."));
            RearmRepeatSchedule();
        }
        mRun.savedFlags.reset();
        mRun.resendPending = false;
    } else if (mRun.plan.resendOnError && !mRun.abortSend) {
        InstallResendTimer();
        mRun.resendPending = true;
    }
    RefreshSendColumn();
    UpdateRecipientCountText();
}

void CBrevantoWindow::InstallResendTimer()
{
    if (mRun.resendTimer)
        RemoveEventLoopTimer(mRun.resendTimer);
    mRun.resendTimer = nullptr;
    InstallEventLoopTimer(sResendDelaySeconds, 0, &CBrevantoWindow::ResendTimerFired, this, &mRun.resendTimer);
}

void CBrevantoWindow::ResendTimerFired(EventLoopTimerRef inTimer, void* inWindow)
{
    auto* window = static_cast<CBrevantoWindow*>(inWindow);
    RemoveEventLoopTimer(inTimer);
    window->mRun.resendTimer = nullptr;
    window->HideProgressSheets(false);
    window->StartSending();
}

// Closing the window ends its timers: none fires on a window that is gone.
void CBrevantoWindow::RemoveSendTimers()
{
    if (mRun.resendTimer) {
        RemoveEventLoopTimer(mRun.resendTimer);
        mRun.resendTimer = nullptr;
        LogLine(QStringLiteral("The pending resend was cancelled: the window closed."));
    }
    if (mScheduleTimer) {
        RemoveEventLoopTimer(mScheduleTimer);
        mScheduleTimer = nullptr;
    }
}

double CBrevantoWindow::sResendDelaySeconds = 15.0;

void CBrevantoWindow::SetSendTimersForTests(double inResendDelay, double inScheduleInterval)
{
    sResendDelaySeconds = inResendDelay;
    sScheduleIntervalSeconds = inScheduleInterval;
}

void CBrevantoWindow::ShowRunSummary()
{
    ControlRef bar = Control(ControlRole::SendProgressBar);
    SetProgressIndeterminate(bar, false);
    SetControlTitleWithCFString(Control(ControlRole::RecipientCaption),
                                CountText(deliveredList.Count(), " message processed.", " messages processed."));
    SetControlTitleWithCFString(Control(ControlRole::RecipientCountCaption), QString());
    const SInt32 errors = mRun.tally.ErrorCount();
    const QString errorText = CountText(errors, " error.", " errors.");
    const QString summary = (mRun.abortSend ? QStringLiteral("Aborted with ") : QStringLiteral("Completed with ")) + errorText;
    LogLine(QLocale().toString(Clock::NowDateTime(), QLocale::ShortFormat) +
            (mRun.abortSend ? QStringLiteral(" Aborted: ") : QStringLiteral(" Done: ")) + errorText);
    if (mRun.blacklisted > 0)
        LogLine(QStringLiteral("\tNot sent, blacklisted: %1").arg(mRun.blacklisted));
    if (mRun.rates.RecentSeconds() > 0)
        SetControlTitleWithCFString(Control(ControlRole::RateCaption),
                                    QLocale().toString(mRun.rates.RecentSeconds()) + QStringLiteral(" secs/msg"));
    HideProgress();
    SetControlTitleWithCFString(Control(ControlRole::ProgressStatusCaption), summary);
    mRun.endTime = Clock::Now();
    LogLine(QStringLiteral("\tElapsed time: ") + DurationText(mRun.endTime - mRun.startTime));
    HideControl(bar);
}
