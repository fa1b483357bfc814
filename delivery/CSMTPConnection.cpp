// The batch sender (see CSMTPConnection.h).
#include "CSMTPConnection.h"

#include "CDeliveryWindow.h"
#include "Clock.h"
#include "DeliveryRecorder.h"
#include "LException.h"
#include "SecureSend.h"
#include "SendAttempts.h"


namespace {

constexpr MessageT kSendingMessage = 612;
constexpr MessageT kSentMessage = 606;
constexpr MessageT kNotSentMessage = 607;

QString Bracketed(const CText& text)
{
    return text.length > 0 ? " [" + QString::fromUtf8(text.buffer, text.length) + "]" : QString();
}

} // namespace

CSMTPConnection::CSMTPConnection(CDeliveryWindow& window, const SecureServer& server)
    : mWindow(window)
    , mServer(server)
{
}

void CSMTPConnection::SendMessages(const std::vector<CMailMessage*>* list)
{
    if (list == nullptr)
        throw LException(paramErr, "no message list");
    SecureMailSession session(mServer);
    for (CMailMessage* mail : *list) {
        if (mWindow.abortSend)
            return;
        SendOne(*mail, session);
    }
}

void CSMTPConnection::SendOne(CMailMessage& mail, SecureMailSession& session)
{
    const MessageSummary& message = mail.message;
    mWindow.lastSendTime = Clock::NowUTC();
    DeliveredRecipient recipient;
    recipient.sequence = message.messageNumber;
    recipient.recipientIndex = message.recipientIndex;
    recipient.firstName = mWindow.GetRecipientFirstName(message.recipientIndex);
    recipient.lastName = mWindow.GetRecipientLastName(message.recipientIndex);
    recipient.emailAddress =
        mWindow.GetRecipientEmail(message.recipientIndex) + Bracketed(message.bcc) + Bracketed(message.cc);

    const bool bothNames = !recipient.firstName.isEmpty() && !recipient.lastName.isEmpty();
    mWindow.ShowCurrentRecipient(recipient.firstName + (bothNames ? " " : "") + recipient.lastName,
                                 recipient.emailAddress);
    QString subject = message.subjectString;
    BroadcastMessage(kSendingMessage, &subject);

    SendAttemptResult result;
    if (mail.BuildFailed()) {
        result.errorCode = mail.buildError;
        result.errorText = CString256(mail.buildErrorText.length > 0 ? mail.buildErrorText.buffer : "");
    } else {
        result = RunSendAttempts(kBatchTexts, mWindow.abortSend, [&] { return session.Send(mail); });
    }
    BroadcastMessage(result.sent ? kSentMessage : kNotSentMessage);

    // A message merged in Cc or Bcc carries its own recipient and the merged ones.
    mWindow.processedCount += 1 + SInt32(message.carriedIndexes.size());
    mWindow.remainingCount = mWindow.totalCount - mWindow.processedCount;
    mWindow.UpdateProgress();
    mWindow.RecordRecipientResult(result.sent, message.recipientIndex);
    for (SInt32 index : message.carriedIndexes)
        mWindow.RecordRecipientResult(result.sent, index);
    RecordDelivery(mWindow, EDeliveryRoad::batch, recipient, 0, result);
    mWindow.UpdateBatchRate();
    mWindow.AutoSaveIfDue();
    mWindow.WaitWhilePaused();
}
