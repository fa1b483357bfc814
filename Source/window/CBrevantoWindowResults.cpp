// What the window makes of a mailing run's results (the engine's observer): each delivery record
// on the list, the recipient's send flag; the progress, rate and recipient texts of the progress
// sheet; at the end the summary, the send flags put back, and the resend when it is due.
#include "CBrevantoWindow.h"

#include "CEnvironment.h"
#include "ControlValues.h"
#include "DockTile.h"
#include "LEventLoopTimer.h"

#include <QLocale>

namespace {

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
    SaveToFile(DocumentWrite::autoSave);
}

bool CBrevantoWindow::RestoreSendFlags(const std::vector<bool>& inFlags)
{
    std::vector<bool>* flags = RunSendFlags();
    if (!flags || flags->size() != inFlags.size())
        return false;
    *flags = inFlags;
    return true;
}

void CBrevantoWindow::CompletedWithoutErrors()
{
    RearmRepeatSchedule();
}

void CBrevantoWindow::SendFlagsChanged()
{
    RefreshSendColumn();
    UpdateRecipientCountText();
}

void CBrevantoWindow::ResendDue()
{
    HideProgressSheets(false);
    // The run before this one asked what to do with messages their encoding can not hold.
    mResending = true;
    StartSending();
    mResending = false;
}

// Closing the window ends its timers: none fires on a window that is gone.
void CBrevantoWindow::RemoveSendTimers()
{
    if (Engine().CancelResend())
        LogLine(QStringLiteral("The pending resend was cancelled: the window closed."));
    if (mScheduleTimer) {
        RemoveEventLoopTimer(mScheduleTimer);
        mScheduleTimer = nullptr;
    }
}

void CBrevantoWindow::SetSendTimersForTests(double inResendDelay, double inScheduleInterval)
{
    CMailingEngine::SetResendDelayForTests(inResendDelay);
    sScheduleIntervalSeconds = inScheduleInterval;
}

void CBrevantoWindow::ShowRunSummary(const MailingRunEnd& inEnd)
{
    ControlRef bar = Control(ControlRole::SendProgressBar);
    SetProgressIndeterminate(bar, false);
    SetControlTitleWithCFString(Control(ControlRole::RecipientCaption),
                                CountText(deliveredList.Count(), " message processed.", " messages processed."));
    SetControlTitleWithCFString(Control(ControlRole::RecipientCountCaption), QString());
    const QString summary =
        (inEnd.aborted ? QStringLiteral("Aborted with ") : QStringLiteral("Completed with ")) + inEnd.errorText;
    if (mRun.rates.RecentSeconds() > 0)
        SetControlTitleWithCFString(Control(ControlRole::RateCaption),
                                    QLocale().toString(mRun.rates.RecentSeconds()) + QStringLiteral(" secs/msg"));
    HideProgress();
    SetControlTitleWithCFString(Control(ControlRole::ProgressStatusCaption), summary);
    HideControl(bar);
}
