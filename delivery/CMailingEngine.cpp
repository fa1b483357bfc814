// The send engine of a mailing run (see CMailingEngine.h).
#include "CMailingEngine.h"

#include "CEnvironment.h"
#include "CSendJob.h"
#include "Clock.h"
#include "DatesAndTimes.h"
#include "HeaderForms.h"
#include "LThread.h"
#include "MailingObserver.h"
#include "MailingRecipientSource.h"
#include "MailingRun.h"
#include "MergeRecipient.h"
#include "ThrottleDelay.h"

#include <QLocale>

#include <algorithm>

QStringList SplitRecipientAddresses(const QString& addressText)
{
    QStringList addresses;
    for (const QString& piece : addressText.split(QLatin1Char(','))) {
        const QString address = piece.trimmed();
        if (!address.isEmpty())
            addresses.append(address);
    }
    return addresses;
}

namespace {

// " [text]" for a non-empty text, an empty string otherwise, so a batch record's address gets
// brackets only for the Bcc or Cc lists that hold something.
QString Bracketed(const CText& text)
{
    return text.length > 0 ? " [" + QString::fromUtf8(text.buffer, text.length) + "]" : QString();
}

QString DurationText(SInt64 inSeconds)
{
    CText text;
    // A negative span is clamped to 0 before the UInt32 cast, so an end stamped before the start
    // shows as zero, not a huge duration.
    FormatDuration(UInt32(std::max<SInt64>(0, inSeconds)), text);
    return QString::fromUtf8(text.buffer ? text.buffer : "", text.length);
}

} // namespace

CMailingEngine::CMailingEngine(MailingRun& run, MailingObserver& observer, const MailingRecipientSource& recipients,
                               Message& message, MergeRecipient& mergeRecipient)
    : mRun(run)
    , mObserver(observer)
    , mRecipients(recipients)
    , mMessage(message)
    , mMerge(mergeRecipient)
{
}

bool CMailingEngine::BatchMode() const
{
    return mRun.plan.throttle.batchMode;
}

// The pause before an automatic resend; tests shorten it through SetResendDelayForTests.
double CMailingEngine::sResendDelaySeconds = 15.0;

void CMailingEngine::SetResendDelayForTests(double inSeconds)
{
    sResendDelaySeconds = inSeconds;
}

void CMailingEngine::StartRun(MailingPlan inPlan, SInt32 inFlaggedCount)
{
    mRun.plan = std::move(inPlan);
    mRun.recipientIndex = -1;
    // The tally starts afresh with the plan's consecutive-errors setting; its Record answers true
    // once that limit is reached, which TakeRecipientResult turns into an abort.
    mRun.tally = DeliveryTally(mRun.plan.consecutiveErrors);
    mRun.rates = SendRates();
    for (UpdatePacer* pacer : {&mRun.progressPacer, &mRun.recipientPacer, &mRun.ratePacer, &mRun.listPacer})
        pacer->Reset();
    mRun.batch.RemoveAll();
    mRun.batchCounter = 0;
    mRun.startTime = Clock::Now();
    // Remaining is always recomputed as total minus processed, so with 40 flagged both start at 40
    // and processed at 0.
    mRun.totalCount = mRun.remainingCount = inFlaggedCount;
    mRun.processedCount = 0;
    // The abort flag was cleared when the send thread was made: an abort before its first turn stands.
    mRun.pauseSend = !mRun.abortSend && mRun.plan.startPaused ? 1 : 0;
    // Only the first run of a resend chain takes the snapshot; later runs keep it, so "Reset
    // Recipients" puts back the ticks the chain began with. A source without run flags leaves
    // nothing saved, and FinishSendFlags then logs that the flags were kept.
    if (!mRun.resendPending) {
        const std::vector<bool>* flags = mRecipients.RunSendFlags();
        mRun.savedFlags = flags ? std::optional<std::vector<bool>>(*flags) : std::nullopt;
    }
}

bool CMailingEngine::Run()
{
    mRun.recipientCount = mRecipients.RecipientCount();
    // Returns before MailingStarting, so an empty list or a source without send flags shows
    // nothing.
    if (mRun.recipientCount <= 0 || !mRecipients.HasSendFlags())
        return false;
    mObserver.MailingStarting();
    mRun.messageNumber = 0;
    // Waiting before the first recipient is what holds a run the plan starts paused.
    WaitWhilePaused();
    for (SInt32 index = 0; index < mRun.recipientCount && !mRun.abortSend; ++index) {
        mRun.recipientIndex = index;
        // Cleared for each recipient, so a wait recorded for one recipient is never subtracted
        // from the next one's time.
        mRun.delayedSeconds = 0;
        if (mRecipients.IsFlagged(index))
            SendToRecipient(index);
        WaitWhilePaused();
    }
    // What a batch still holds goes out now; an abort leaves those recipients flagged.
    if (BatchMode() && mRun.batch.Count() > 0 && !mRun.abortSend)
        SendBatch();
    // Emptied here too, so an aborted run's unsent batch does not carry into the next run.
    mRun.batch.RemoveAll();
    mRun.batchCounter = 0;
    mRun.recipientIndex = -1;
    // Closes the shared conversation; the next single message opens a new one.
    mRun.conversation.reset();
    return true;
}

void CMailingEngine::FinishSendFlags()
{
    if (!mRun.tally.ErrorsOccurred()) {
        if (mRun.plan.resetRecipients && !mRun.abortSend) {
            // An import while a resend waited changed the list: the saved flags no longer fit it.
            if (!mRun.savedFlags || !mObserver.RestoreSendFlags(*mRun.savedFlags))
                LogLine(QStringLiteral("Send flags kept: the recipients changed since the mailing started."));
            mObserver.CompletedWithoutErrors();
        }
        mRun.savedFlags.reset();
        mRun.resendPending = false;
    } else if (mRun.plan.resendOnError && !mRun.abortSend) {
        ArmResend();
        mRun.resendPending = true;
    }
    mObserver.SendFlagsChanged();
}

MailingRunEnd CMailingEngine::EndRun()
{
    MailingRunEnd end;
    end.aborted = mRun.abortSend != 0;
    end.errors = mRun.tally.ErrorCount();
    // 1 gives "1 error.", 0 gives "0 errors.", 3 gives "3 errors.".
    end.errorText = QString::number(end.errors) + (end.errors == 1 ? QStringLiteral(" error.") : QStringLiteral(" errors."));
    LogLine(QLocale().toString(Clock::NowDateTime(), QLocale::ShortFormat) +
            (end.aborted ? QStringLiteral(" Aborted: ") : QStringLiteral(" Done: ")) + end.errorText);
    if (mRun.blacklisted > 0)
        LogLine(QStringLiteral("\tNot sent, blacklisted: %1").arg(mRun.blacklisted));
    mRun.endTime = Clock::Now();
    LogLine(QStringLiteral("\tElapsed time: ") + DurationText(mRun.endTime - mRun.startTime));
    // Same condition under which FinishSendFlags arms the timer.
    end.resendShortly = mRun.tally.ErrorsOccurred() && !end.aborted && mRun.plan.resendOnError;
    if (end.resendShortly)
        LogLine(QStringLiteral("One or more errors occurred: will resend shortly..."));
    return end;
}

void CMailingEngine::ArmResend()
{
    // Cancelling first means at most one resend timer runs.
    CancelResend();
    // Kept on the run because the static callback only receives the MailingRun as its user data.
    mRun.resendObserver = &mObserver;
    InstallEventLoopTimer(sResendDelaySeconds, 0, &CMailingEngine::ResendTimerFired, &mRun, &mRun.resendTimer);
}

bool CMailingEngine::CancelResend()
{
    if (!mRun.resendTimer)
        return false;
    RemoveEventLoopTimer(mRun.resendTimer);
    mRun.resendTimer = nullptr;
    return true;
}

void CMailingEngine::ResendTimerFired(EventLoopTimerRef inTimer, void* inRun)
{
    auto& run = *static_cast<MailingRun*>(inRun);
    // The callback removes its own timer and clears the handle, so a later CancelResend sees
    // nothing pending.
    RemoveEventLoopTimer(inTimer);
    run.resendTimer = nullptr;
    if (run.resendObserver)
        run.resendObserver->ResendDue();
}

void CMailingEngine::SendToRecipient(SInt32 inIndex)
{
    mRun.recipientStart = Clock::NowUTC();
    mRecipients.GetRecipientNameAndAddresses(inIndex, mRun.recipientName, mRun.recipientAddresses);
    // The merge recipient is filled before any message is prepared, because the message's merge
    // tags read these fields.
    mMerge.index = inIndex;
    mMerge.firstName = mRecipients.GetRecipientFirstName(inIndex);
    mMerge.lastName = mRecipients.GetRecipientLastName(inIndex);
    mRun.addresses = SplitRecipientAddresses(mRun.recipientAddresses);
    mRun.addressNumber = 0;
    // No address: a failure is recorded once and the loop below does nothing.
    if (mRun.addresses.isEmpty())
        RecordMissingAddress();
    for (const QString& address : std::as_const(mRun.addresses)) {
        if (mRun.abortSend)
            break;
        ++mRun.addressNumber;
        SendToAddress(address);
        // Counts messages, not recipients: a recipient with three addresses advances it by three.
        ++mRun.messageNumber;
    }
    mObserver.RecipientDone();
    // In batch mode progress, rates and results come from BatchMessageDone as the batch's messages
    // go out.
    if (BatchMode())
        return;
    ++mRun.processedCount;
    mRun.remainingCount = mRun.totalCount - mRun.processedCount;
    // One message per job: the recipient's time without the delay it waited.
    const double elapsed = Clock::NowUTC() - mRun.recipientStart - mRun.delayedSeconds;
    mRun.rates.AddMessage(std::max(0.0, elapsed), mRun.processedCount, mRun.totalCount,
                          mRun.plan.throttle.delaySeconds);
    mObserver.RateChanged();
    mObserver.ProgressChanged();
    AutoSaveIfDue();
    // No throttle wait after the last flagged recipient.
    if (mRun.remainingCount > 0)
        ThrottleDelay();
}

void CMailingEngine::SendToAddress(const QString& inAddress)
{
    mMerge.displayName = mRun.recipientName;
    mMerge.address = inAddress;
    if (!BatchMode()) {
        mObserver.ShowAddressCount(mRun.addressNumber, SInt32(mRun.addresses.size()));
        ShowCurrentRecipient(mMerge.firstName, mMerge.lastName, inAddress);
    }
    mObserver.PrepareRecipientMessage(mRun.plan);
    // The run's own fields of the message: whom it is for, and no recipient merged into it yet.
    mMessage.messageNumber = mRun.messageNumber;
    mMessage.recipientIndex = mRun.recipientIndex;
    mMessage.carriedIndexes.clear();
    const ESendResult result = SendCurrentMessage();
    // A skipped (aborted) message records nothing; in batch mode the result arrives later through
    // BatchMessageDone.
    if (!BatchMode() && result != ESendResult::skipped)
        TakeRecipientResult(mRun.recipientIndex, result == ESendResult::sent);
}

CMailingEngine::ESendResult CMailingEngine::SendCurrentMessage()
{
    if (mRun.abortSend)
        return ESendResult::skipped;
    std::unique_ptr<CSendJob> job = SendOrBatch();
    // A null job means the message joined a batch; the caller is in batch mode and does not take
    // this result.
    if (!job)
        return ESendResult::sent;
    RecordResult(EDeliveryRoad::single, CurrentRecipient(mMerge.address), mRun.addressNumber, job->result);
    if (job->result.sent && !mMessage.sentNote.isEmpty())
        LogLine(mMessage.sentNote);
    return job->result.sent ? ESendResult::sent : ESendResult::failed;
}

std::unique_ptr<CSendJob> CMailingEngine::SendOrBatch()
{
    if (!BatchMode()) {
        auto job = std::make_unique<CSendJob>(mMessage, mRun.plan, mRun.abortSend);
        // Made on first use and shared by every single message until Run's end or a long throttle
        // delay resets it.
        if (!mRun.conversation)
            mRun.conversation = std::make_unique<SecureMailSession>(mRun.plan.server);
        job->session = mRun.conversation.get();
        RunSendJob(*job);
        return job;
    }
    const SInt32 batchType = mRun.plan.throttle.batchType;
    // The message is appended whole when the batch is empty, for type 1, and for any type other
    // than 2 or 3; types 2 and 3 merge every later recipient into the first message.
    if (mRun.batch.Count() == 0 || batchType == 1 || (batchType != 2 && batchType != 3)) {
        mRun.batch.Append(mMessage);
    } else {
        mRun.batch.Rewind();
        Message* first = mRun.batch.Next();
        // Type 2 merges into Cc, type 3 into Bcc; each new member is comma-separated from those
        // before.
        CText& list = batchType == 2 ? first->cc : first->bcc;
        if (list.length > 0)
            list.Append(",");
        // The member goes in as the user would type it: the list's reader encodes its name once.
        list.Append(MakeTypedAddressPiece(mMerge.displayName, mMerge.address).c_str());
        const SInt32 index = mRun.recipientIndex;
        // The index is added once, even for a recipient with several addresses, and never when it
        // is the first message's own recipient, so BatchMessageDone counts each recipient once.
        if (index != first->recipientIndex && std::find(first->carriedIndexes.begin(), first->carriedIndexes.end(),
                                                         index) == first->carriedIndexes.end())
            first->carriedIndexes.push_back(index);
    }
    ++mRun.batchCounter;
    const SInt32 size = mRun.plan.throttle.batchSize;
    // Example with batch size 25: at 10 and 20 the status shows the count and one event is let
    // through; at 25 an event passes and the batch is sent. At a size of 20 the 20th message skips
    // the status text, since SendBatch sets its own.
    const bool tenth = mRun.batchCounter % 10 == 0;
    if (tenth && mRun.batchCounter != size)
        mObserver.SetStatusTextAndYield(QStringLiteral("Batching %1 messages.").arg(mRun.batchCounter));
    if (tenth || mRun.batchCounter == size)
        mObserver.LetOneEventThrough();
    if (mRun.batchCounter >= size) {
        SendBatch();
        // The remaining count is current here because BatchMessageDone updated it while the batch
        // went out.
        if (mRun.remainingCount >= 1)
            ThrottleDelay();
    }
    return nullptr;
}

void CMailingEngine::SendBatch()
{
    mObserver.SetStatusTextAndYield(QStringLiteral("Sending batch of %1 messages.").arg(mRun.batchCounter));
    mObserver.LetOneEventThrough();
    {
        // The engine itself is the batch's listener, so each message comes back through
        // BatchMessageStarting and BatchMessageDone.
        CSendJob job(mRun.batch, mRun.plan, *this, &mObserver, mRun.abortSend);
        RunSendJob(job);
    }
    mRun.batch.RemoveAll();
    mRun.batchCounter = 0;
}

void CMailingEngine::ThrottleDelay()
{
    const SInt32 delay = mRun.plan.throttle.delaySeconds;
    // No wait after a failed send or when the plan's delay is zero or negative.
    if (mRun.tally.LastFailed() || delay <= 0)
        return;
    // A delay longer than the idle limit closes the conversation first; the next single message
    // opens a new one.
    if (delay > MailingRun::kConversationIdleSeconds)
        mRun.conversation.reset();
    // The seconds actually waited are kept for the rate; an empty status text from the wait clears
    // the progress status.
    mRun.delayedSeconds = WaitThrottleDelay(delay, mRun.abortSend, [this](const QString& inText) {
        if (inText.isEmpty())
            mObserver.ClearProgressStatus();
        else
            mObserver.SetStatusTextAndYield(inText);
    });
}

void CMailingEngine::RecordResult(EDeliveryRoad inRoad, const DeliveredRecipient& inWho, SInt32 inAddressNumber,
                                  const SendAttemptResult& inResult)
{
    // The sound follows the outcome, using the plan's success or error choice.
    const bool sound = inResult.sent ? mRun.plan.playSuccessSound : mRun.plan.playErrorSound;
    mObserver.DeliveryRecorded(RecordDelivery(inRoad, inWho, inAddressNumber, inResult, sound));
}

// The current message's recipient as its record names it, at inAddress.
DeliveredRecipient CMailingEngine::CurrentRecipient(const QString& inAddress) const
{
    DeliveredRecipient who;
    who.sequence = mRun.messageNumber;
    who.recipientIndex = mRun.recipientIndex;
    who.firstName = mMerge.firstName;
    who.lastName = mMerge.lastName;
    who.emailAddress = inAddress;
    return who;
}

// A flagged recipient without an address cannot be mailed: told as not sent, with the reason,
// as any failure is (the delivered list, the log, the run's errors); the tick stays.
void CMailingEngine::RecordMissingAddress()
{
    SendAttemptResult result;
    result.errorCode = paramErr; // as an address the message cannot carry
    result.errorText = CString256("No e-mail address: not sent");
    RecordResult(EDeliveryRoad::single, CurrentRecipient(QString()), 1, result);
    mRun.tally.RecordUnsendable();
    mObserver.RecipientResult(mRun.recipientIndex, false);
}

void CMailingEngine::TakeRecipientResult(SInt32 inIndex, bool inSent)
{
    // Record returns true once too many failures came in a row; setting the abort flag stops the
    // recipient loop and any batch walk.
    if (mRun.tally.Record(inSent))
        mRun.abortSend = 1;
    mObserver.RecipientResult(inIndex, inSent);
}

void CMailingEngine::ShowCurrentRecipient(const QString& inFirst, const QString& inLast, const QString& inAddress)
{
    // The space goes in only when both names are present: "Ann" and "" give "Ann".
    const QString between = !inFirst.isEmpty() && !inLast.isEmpty() ? QStringLiteral(" ") : QString();
    mObserver.ShowCurrentRecipient(inFirst + between + inLast, inAddress);
}

// The wait lets the loop sleep between polls: a long pause costs no processor time. Closing the
// window aborts the run, which ends the wait.
void CMailingEngine::WaitWhilePaused()
{
    // Returns at once when not paused or already aborted; the wait below has no deadline and ends
    // on resume or abort.
    if (!mRun.pauseSend || mRun.abortSend)
        return;
    mObserver.ShowPaused(true);
    LThread::WaitUntil([this] { return !mRun.pauseSend || mRun.abortSend; }, kNoDeadline);
    mObserver.ShowPaused(false);
}

void CMailingEngine::AutoSaveIfDue()
{
    const MailingPlan& plan = mRun.plan;
    // A period below 1 turns it off. With a period of 50 it is due at message numbers 50, 100 and
    // so on; SendToRecipient calls it after messageNumber has advanced.
    if (plan.autoSave && plan.autoSavePeriod >= 1 && mRun.messageNumber % plan.autoSavePeriod == 0)
        mObserver.AutoSaveDue();
}

// The batch's message carries its recipient's index; its record names that recipient as the
// source has it, with the merged Bcc and Cc lists after the address.
void CMailingEngine::BatchMessageStarting(const MessageSummary& inMessage)
{
    const SInt32 index = inMessage.recipientIndex;
    mBatchRecipient = DeliveredRecipient();
    mBatchRecipient.sequence = inMessage.messageNumber;
    mBatchRecipient.recipientIndex = index;
    mBatchRecipient.firstName = mRecipients.GetRecipientFirstName(index);
    mBatchRecipient.lastName = mRecipients.GetRecipientLastName(index);
    mBatchRecipient.emailAddress =
        mRecipients.GetRecipientEmail(index) + Bracketed(inMessage.bcc) + Bracketed(inMessage.cc);
    ShowCurrentRecipient(mBatchRecipient.firstName, mBatchRecipient.lastName, mBatchRecipient.emailAddress);
}

void CMailingEngine::BatchMessageDone(const MessageSummary& inMessage, const SendAttemptResult& inResult)
{
    // A message merged in Cc or Bcc carries its own recipient and the merged ones.
    mRun.processedCount += 1 + SInt32(inMessage.carriedIndexes.size());
    mRun.remainingCount = mRun.totalCount - mRun.processedCount;
    mObserver.ProgressChanged();
    TakeRecipientResult(inMessage.recipientIndex, inResult.sent);
    // Every merged recipient gets the message's own result in the tally, so a failed merged
    // message counts one failure per recipient.
    for (SInt32 index : inMessage.carriedIndexes)
        TakeRecipientResult(index, inResult.sent);
    // Batch records carry address number 0.
    RecordResult(EDeliveryRoad::batch, mBatchRecipient, 0, inResult);
    if (inResult.sent && !inMessage.sentNote.isEmpty())
        LogLine(inMessage.sentNote);
    const double elapsed = Clock::NowUTC() - mRun.recipientStart;
    mRun.rates.AddBatchMessage(std::max(0.0, elapsed), mRun.processedCount, mRun.totalCount,
                               mRun.plan.throttle.delaySeconds, mRun.plan.throttle.batchSize);
    mObserver.RateChanged();
    AutoSaveIfDue();
    WaitWhilePaused();
}
