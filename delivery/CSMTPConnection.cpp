// The batch sender (see CSMTPConnection.h).
#include "CSMTPConnection.h"

#include "DeliveryRecorder.h"
#include "LException.h"
#include "SecureSend.h"

CSMTPConnection::CSMTPConnection(const SecureServer& server, const UInt8& abort, BatchMessageListener& listener)
    : mServer(server)
    , mAbort(abort)
    , mListener(listener)
{
}

// One session serves the whole walk. The abort flag is checked only before each message, so a
// message already being sent finishes its attempts.
void CSMTPConnection::SendMessages(const std::vector<CMailMessage*>* list)
{
    if (list == nullptr)
        throw LException(paramErr, "no message list");
    SecureMailSession session(mServer);
    for (CMailMessage* mail : *list) {
        if (mAbort)
            return;
        Deliver(*mail, [&] {
            // The secure send is retried under the batch road's attempt texts, each attempt also
            // honouring the abort flag.
            return RunSendAttempts(AttemptTextsOf(EDeliveryRoad::batch), mAbort, [&] { return session.Send(*mail); });
        });
    }
}

// Each message is reported exactly as a real send would be, but every one gets the same failure
// and no session is opened.
void CSMTPConnection::FailMessages(const std::vector<CMailMessage*>& list, const SendAttemptResult& failure)
{
    for (CMailMessage* mail : list) {
        if (mAbort)
            return;
        Deliver(*mail, [&] { return failure; });
    }
}

void CSMTPConnection::Deliver(CMailMessage& mail, const std::function<SendAttemptResult()>& inSend)
{
    const MessageSummary& message = mail.message;
    mListener.BatchMessageStarting(message);
    QString subject = message.subjectString;
    BroadcastMessage(msg_SendingMessage, &subject);

    SendAttemptResult result;
    // A failed build's error becomes the result and inSend is never called; an empty error text
    // gives an empty result text.
    if (mail.BuildFailed()) {
        result.errorCode = mail.buildError;
        result.errorText = CString256(mail.buildErrorText.length > 0 ? mail.buildErrorText.buffer : "");
    } else {
        result = inSend();
    }
    // The broadcast comes after the result is known, and the listener hears last, so it records
    // the final result.
    BroadcastMessage(result.sent ? msg_ItemSent : msg_ItemSendFailed);
    mListener.BatchMessageDone(message, result);
}
