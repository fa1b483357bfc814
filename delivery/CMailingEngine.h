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
// The send thread (a cooperative thread with a stack of 1 MiB or more).
#pragma once

#include "CSMTPConnection.h"
#include "DeliveredRecipient.h"
#include "DeliveryRecorder.h"
#include "MacTypes.h"

#include <QString>

#include <memory>

class CSendJob;
class MailingObserver;
class MailingRecipientSource;
struct MailingRun;
struct MergeRecipient;
struct Message;

class CMailingEngine : private BatchMessageListener {
public:
    CMailingEngine(MailingRun& run, MailingObserver& observer, const MailingRecipientSource& recipients,
                   Message& message, MergeRecipient& mergeRecipient);

    // The recipient loop and the last batch; false (and nothing shown) when there is nothing to
    // send: no recipient, or a source without send flags.
    bool Run();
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
    void ShowCurrentRecipient(const QString& firstName, const QString& lastName, const QString& address);
    void WaitWhilePaused();
    void AutoSaveIfDue();
    // The batch road, per message.
    void BatchMessageStarting(const MessageSummary& message) override;
    void BatchMessageDone(const MessageSummary& message, const SendAttemptResult& result) override;

    MailingRun& mRun;
    MailingObserver& mObserver;
    const MailingRecipientSource& mRecipients;
    Message& mMessage;
    MergeRecipient& mMerge;
    DeliveredRecipient mBatchRecipient;  // whom the batch's message in hand is for
};
