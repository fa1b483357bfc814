// The batch sender (see CSMTPConnection.h).
#include "CSMTPConnection.h"

#include "CDeliveryWindow.h"
#include "CEnvironment.h"
#include "Clock.h"
#include "DeliveryErrorText.h"
#include "LException.h"
#include "SecureSend.h"
#include "SendAttempts.h"
#include "SoundPlayback.h"


namespace {

// Listeners get the sending message with the subject before each attempt, then either the sent or
// the not-sent message once the outcome is known.
constexpr MessageT kSendingMessage = 612;
constexpr MessageT kSentMessage = 606;
constexpr MessageT kNotSentMessage = 607;

// Adds a bracketed suffix only for non-empty text: a Bcc of "b@c" (length 3) gives " [b@c]", and
// length 0 gives an empty string, so nothing is added.
QString Bracketed(const CText& text)
{
    return text.length > 0 ? " [" + QString::fromUtf8(text.buffer, text.length) + "]" : QString();
}

void PlayIf(UInt8 flag, bool sent)
{
    // A zero flag or a missing environment skips the sound quietly.
    if (!flag || gEnvironment == nullptr)
        return;
    PlaySoundFile(sent ? gEnvironment->sentSound : gEnvironment->notSentSound);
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
    // One secure session serves the whole batch. The abort flag is checked before each message, so
    // once it is set, the messages that remain are never touched.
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
    // The window's current-recipient record is reset and refilled for every message. It is then
    // copied onto deliveredList, so it never carries values over from the previous message.
    DeliveredRecipient& record = mWindow.currentRecipient;
    record.Reset();
    record.sequence = message.messageNumber;
    record.recipientIndex = message.recipientIndex;
    record.firstName = mWindow.GetRecipientFirstName(message.recipientIndex);
    record.lastName = mWindow.GetRecipientLastName(message.recipientIndex);
    // For example, an address "x@y" with Bcc "b@c" and an empty Cc gives "x@y [b@c]".
    const QString emailText = mWindow.GetRecipientEmail(message.recipientIndex) + Bracketed(message.bcc) + Bracketed(message.cc);
    record.emailAddress = emailText;

    // The joining blank appears only when both names are non-empty, so a lone name shows without a
    // stray space.
    const bool bothNames = !record.firstName.isEmpty() && !record.lastName.isEmpty();
    mWindow.ShowCurrentRecipient(record.firstName + (bothNames ? " " : "") + record.lastName, emailText);
    QString subject = message.subjectString;
    BroadcastMessage(kSendingMessage, &subject);

    SendAttemptResult result;
    // A message whose build failed gets no send attempt, and its build error is recorded as the
    // result.
    if (mail.BuildFailed()) {
        result.errorCode = mail.buildError;
        result.errorText = CString256(mail.buildErrorText.length > 0 ? mail.buildErrorText.buffer : "");
    } else {
        // The abort flag is passed by reference so the attempts can see an abort raised while they
        // run.
        result = RunSendAttempts(kBatchTexts, mWindow.abortSend, [&](CText& error) { return session.Send(mail, error); });
    }
    record.retries = UInt16(result.failedAttempts);
    record.succeeded = result.sent ? 1 : 0;
    record.errorCode = result.errorCode;
    record.errorText = result.errorText;

    if (result.sent) {
        PlayIf(mWindow.playSuccessSound, true);
        BroadcastMessage(kSentMessage);
    } else {
        PlayIf(mWindow.playErrorSound, false);
        BroadcastMessage(kNotSentMessage);
        // The error text is completed only for failures, after the not-sent broadcast.
        CompleteDeliveryErrorText(record.errorCode, record.errorText);
    }

    // A message merged in Cc or Bcc carries its own recipient and the merged ones.
    mWindow.processedCount += 1 + SInt32(message.carriedIndexes.size());
    // With two carried indexes, processedCount grows by 3. If totalCount is 10 and processedCount
    // reaches 3, remainingCount becomes 7.
    mWindow.remainingCount = mWindow.totalCount - mWindow.processedCount;
    mWindow.UpdateProgress();
    mWindow.RecordRecipientResult(record.succeeded, message.recipientIndex);
    // Every recipient merged into this message gets the same success value as the message's own
    // recipient.
    for (SInt32 index : message.carriedIndexes)
        mWindow.RecordRecipientResult(record.succeeded, index);
    mWindow.deliveredList.Append(record);
    mWindow.RefreshDeliveredList(record.sequence + 1);
    mWindow.UpdateBatchRate();
    mWindow.AutoSaveIfDue();
    // The pause wait comes after all bookkeeping, so a pause takes effect between messages and
    // never in the middle of one.
    mWindow.WaitWhilePaused();

    // This line is written for successes too, so it always ends with "Error: " followed by
    // whatever errorText holds.
    const QString line = "\t[" + QString::number(message.recipientIndex) + "] " + record.firstName + " " + record.lastName
        + ", " + emailText + " Error: " + QString::fromUtf8(record.errorText.CharAt(0));
    if (gEnvironment)
        gEnvironment->LogLine(line.toUtf8().constData());
}
