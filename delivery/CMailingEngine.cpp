// The send engine of a mailing run (see CMailingEngine.h).
#include "CMailingEngine.h"

#include "CDeliveryWindow.h"
#include "CSendJob.h"
#include "Clock.h"
#include "DeliveryRecorder.h"
#include "HeaderForms.h"
#include "MailingObserver.h"
#include "MailingRecipientSource.h"
#include "MailingRun.h"
#include "MergeRecipient.h"
#include "ThrottleDelay.h"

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

CMailingEngine::CMailingEngine(MailingRun& run, CDeliveryWindow& delivery, MailingObserver& observer,
                               const MailingRecipientSource& recipients, Message& message,
                               MergeRecipient& mergeRecipient)
    : mRun(run)
    , mDelivery(delivery)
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

bool CMailingEngine::Run()
{
    mRun.recipientCount = mRecipients.RecipientCount();
    if (mRun.recipientCount <= 0 || !mRecipients.HasSendFlags())
        return false;
    mObserver.MailingStarting();
    mRun.messageNumber = 0;
    mDelivery.WaitWhilePaused();
    for (SInt32 index = 0; index < mRun.recipientCount && !mDelivery.abortSend; ++index) {
        mRun.recipientIndex = index;
        mRun.delayedSeconds = 0;
        if (mRecipients.IsFlagged(index))
            SendToRecipient(index);
        mDelivery.WaitWhilePaused();
    }
    // What a batch still holds goes out now; an abort leaves those recipients flagged.
    if (BatchMode() && mRun.batch.Count() > 0 && !mDelivery.abortSend)
        SendBatch();
    mRun.batch.RemoveAll();
    mRun.batchCounter = 0;
    mRun.recipientIndex = -1;
    return true;
}

void CMailingEngine::SendToRecipient(SInt32 inIndex)
{
    mRun.recipientStart = Clock::NowUTC();
    mRecipients.GetRecipientNameAndAddresses(inIndex, mRun.recipientName, mRun.recipientAddresses);
    mMerge.index = inIndex;
    mMerge.firstName = mRecipients.GetRecipientFirstName(inIndex);
    mMerge.lastName = mRecipients.GetRecipientLastName(inIndex);
    mRun.addresses = SplitRecipientAddresses(mRun.recipientAddresses);
    mRun.addressNumber = 0;
    for (const QString& address : std::as_const(mRun.addresses)) {
        if (mDelivery.abortSend)
            break;
        ++mRun.addressNumber;
        SendToAddress(address);
        ++mRun.messageNumber;
    }
    mObserver.RecipientDone();
    if (BatchMode())
        return;
    ++mDelivery.processedCount;
    mDelivery.remainingCount = mDelivery.totalCount - mDelivery.processedCount;
    mObserver.UpdateRate();
    mDelivery.UpdateProgress();
    mDelivery.AutoSaveIfDue();
    if (mDelivery.remainingCount > 0)
        ThrottleDelay();
}

void CMailingEngine::SendToAddress(const QString& inAddress)
{
    mMerge.displayName = mRun.recipientName;
    mMerge.address = inAddress;
    if (!BatchMode()) {
        mObserver.ShowAddressCount(mRun.addressNumber, SInt32(mRun.addresses.size()));
        const QString& first = mMerge.firstName;
        const QString& last = mMerge.lastName;
        mDelivery.ShowCurrentRecipient(first + (!first.isEmpty() && !last.isEmpty() ? " " : "") + last, inAddress);
    }
    mObserver.PrepareRecipientMessage(mRun.plan);
    const ESendResult result = SendCurrentMessage();
    if (!BatchMode() && result != ESendResult::skipped)
        mDelivery.RecordRecipientResult(result == ESendResult::sent, mRun.recipientIndex);
}

CMailingEngine::ESendResult CMailingEngine::SendCurrentMessage()
{
    if (mDelivery.abortSend)
        return ESendResult::skipped;
    std::unique_ptr<CSendJob> job = SendOrBatch();
    if (!job)
        return ESendResult::sent;
    RecordJobResult(*job);
    return job->result.sent ? ESendResult::sent : ESendResult::failed;
}

std::unique_ptr<CSendJob> CMailingEngine::SendOrBatch()
{
    if (!BatchMode()) {
        auto job = std::make_unique<CSendJob>(mMessage, mDelivery, mRun.plan);
        if (!mRun.conversation)
            mRun.conversation = std::make_unique<SecureMailSession>(mRun.plan.server);
        job->session = mRun.conversation.get();
        RunSendJob(*job);
        return job;
    }
    const SInt32 batchType = mRun.plan.throttle.batchType;
    if (mRun.batch.Count() == 0 || batchType == 1 || (batchType != 2 && batchType != 3)) {
        mRun.batch.Append(mMessage);
    } else {
        mRun.batch.Rewind();
        Message* first = mRun.batch.Next();
        CText& list = batchType == 2 ? first->cc : first->bcc;
        if (list.length > 0)
            list.Append(",");
        // The member goes in as the user would type it: the list's reader encodes its name once.
        list.Append(MakeTypedAddressPiece(mMerge.displayName, mMerge.address).c_str());
        const SInt32 index = mRun.recipientIndex;
        if (index != first->recipientIndex && std::find(first->carriedIndexes.begin(), first->carriedIndexes.end(),
                                                         index) == first->carriedIndexes.end())
            first->carriedIndexes.push_back(index);
    }
    ++mRun.batchCounter;
    const SInt32 size = mRun.plan.throttle.batchSize;
    const bool tenth = mRun.batchCounter % 10 == 0;
    if (tenth && mRun.batchCounter != size)
        mObserver.SetStatusTextAndYield(QStringLiteral("Batching %1 messages.").arg(mRun.batchCounter));
    if (tenth || mRun.batchCounter == size)
        mObserver.LetOneEventThrough();
    if (mRun.batchCounter >= size) {
        SendBatch();
        if (mDelivery.remainingCount >= 1)
            ThrottleDelay();
    }
    return nullptr;
}

void CMailingEngine::SendBatch()
{
    mObserver.SetStatusTextAndYield(QStringLiteral("Sending batch of %1 messages.").arg(mRun.batchCounter));
    mObserver.LetOneEventThrough();
    {
        CSendJob job(mRun.batch, mDelivery, mRun.plan);
        RunSendJob(job);
    }
    mRun.batch.RemoveAll();
    mRun.batchCounter = 0;
}

void CMailingEngine::ThrottleDelay()
{
    const SInt32 delay = mRun.plan.throttle.delaySeconds;
    if (mRun.tally.LastFailed() || delay <= 0)
        return;
    if (delay > MailingRun::kConversationIdleSeconds)
        mRun.conversation.reset();
    mRun.delayedSeconds = WaitThrottleDelay(delay, mDelivery.abortSend, [this](const QString& inText) {
        if (inText.isEmpty())
            mObserver.ClearProgressStatus();
        else
            mObserver.SetStatusTextAndYield(inText);
    });
}

// The delivery record of a single message's job, its sound and log line.
void CMailingEngine::RecordJobResult(const CSendJob& inJob)
{
    DeliveredRecipient recipient;
    recipient.sequence = mRun.messageNumber;
    recipient.recipientIndex = mRun.recipientIndex;
    recipient.firstName = mMerge.firstName;
    recipient.lastName = mMerge.lastName;
    recipient.emailAddress = mMerge.address;
    RecordDelivery(mDelivery, EDeliveryRoad::single, recipient, mRun.addressNumber, inJob.result);
}
