// CMailingEngine: one mailing run on the send thread. Every address of every flagged recipient
// gets its own message (or joins a batch), paced by the plan's throttle; pause and abort are
// honoured between recipients, addresses and messages and inside delays and retries; what a
// batch still holds goes out at the end. Single messages share one conversation
// (MailingRun::conversation); each message gets its own result, retries, record and log line.
//
// The engine holds no state of its own: the run's state (counts, tally, rates, the run control)
// is the MailingRun it is given; the message being made and its merge recipient are the
// window's (its merge tags read them); the recipients come from a read-only source; the window
// is told through its observer, which keeps the records and the send flags. Both roads (a
// single message's job, a batch's messages) record their results through one recorder. The
// loop addresses recipients by index in the source the run started with; the window refuses
// commands that would change that list while a mailing runs.
// The start and the end of a run are the engine's too: the run's state afresh, the send flags
// put back or kept, the automatic resend after errors, the end's log lines.
// The send thread (a cooperative thread with a stack of 1 MiB or more); the start, the end and
// the resend's timer also run on the main context.
#pragma once

#include "CSMTPConnection.h"
#include "DeliveredRecipient.h"
#include "DeliveryRecorder.h"
#include "LEventLoopTimer.h"
#include "MacTypes.h"

#include <QString>

#include <memory>

class CSendJob;
struct MailingPlan;
class MailingObserver;
class MailingRecipientSource;
struct MailingRun;
struct MergeRecipient;
struct Message;

// What the end of a run tells its window.
struct MailingRunEnd {
    bool aborted = false;
    SInt32 errors = 0;
    QString errorText;           // "1 error." or "n errors."
    bool resendShortly = false;  // the resend's timer runs
};

class CMailingEngine : private BatchMessageListener {
public:
    CMailingEngine(MailingRun& run, MailingObserver& observer, const MailingRecipientSource& recipients,
                   Message& message, MergeRecipient& mergeRecipient);

    // A new run of that plan (the window read it once Send passed its checks) over the
    // `flaggedCount` recipients flagged in the source: the run's state afresh; paused when the
    // plan says so (an abort pressed before the run's first turn stands); the send flags as
    // this run finds them kept, unless a resend is pending (its runs keep the first run's).
    void StartRun(MailingPlan plan, SInt32 flaggedCount);
    // The recipient loop and the last batch, then the conversation closed; false (and nothing
    // shown) when there is nothing to send: no recipient, or a source without send flags.
    bool Run();
    // After a run that went through its recipients. Without errors the resend is over, and
    // with "Reset Recipients" a run not aborted puts back the flags the first run found (or
    // logs that they no longer fit). With errors, "Resend on Error" arms the resend's timer
    // (not after an abort): when it fires, the observer starts the mailing again.
    void FinishSendFlags();
    // The run's end: its summary and elapsed time in the log (and that a resend follows).
    MailingRunEnd EndRun();
    // Removes a pending resend's timer; true when there was one.
    bool CancelResend();
    // Tests: the resend's delay (15 s).
    static void SetResendDelayForTests(double seconds);
    void SendToRecipient(SInt32 recipientIndex);
    void SendToAddress(const QString& address);
    // One message: its own job, run now. Batch mode: the message joins the batch (types 2 and 3
    // merge the recipient into the first message's Cc or Bcc, remembering its index), and a
    // full batch goes out as one job; null then.
    std::unique_ptr<CSendJob> SendOrBatch();
    void SendBatch();
    // The plan's delay before the next recipient or batch; none after a failure.
    void ThrottleDelay();

private:
    enum class ESendResult { sent, failed, skipped };
    ESendResult SendCurrentMessage();
    bool BatchMode() const;
    // The one recorder of both roads: the record (its sound and log line) to the observer.
    void RecordResult(EDeliveryRoad road, const DeliveredRecipient& who, SInt32 addressNumber,
                      const SendAttemptResult& result);
    // A recipient's result into the tally (too many failures in a row abort the run) and to
    // the observer.
    void TakeRecipientResult(SInt32 recipientIndex, bool sent);
    DeliveredRecipient CurrentRecipient(const QString& address) const;
    void RecordMissingAddress();
    void ShowCurrentRecipient(const QString& firstName, const QString& lastName, const QString& address);
    void WaitWhilePaused();
    void AutoSaveIfDue();
    void ArmResend();
    static void ResendTimerFired(EventLoopTimerRef timer, void* run);
    // The batch road, per message.
    void BatchMessageStarting(const MessageSummary& message) override;
    void BatchMessageDone(const MessageSummary& message, const SendAttemptResult& result) override;

    MailingRun& mRun;
    MailingObserver& mObserver;
    const MailingRecipientSource& mRecipients;
    Message& mMessage;
    MergeRecipient& mMerge;
    DeliveredRecipient mBatchRecipient;  // whom the batch's message in hand is for
    static double sResendDelaySeconds;
};
