// CSMTPConnection: the send thread's batch sender. SendMessages walks the built messages in
// order, each through the secure road to the job's server with retries (the batch road's
// texts), all over one conversation while it lives (a failure that ends it opens a new one for
// what follows). Before each message it tells its listener and broadcasts 612 (ioParam: the
// subject, a const QString*); after it, 606 or 607, then the listener gets the message's result.
// An abort ends the walk before the next message. The framework's own conversation
// (LSMTPConnection) is not run here.
// The send thread only; failures end up in the results, never thrown.
#pragma once

#include "CMailMessage.h"
#include "LSMTPConnection.h"
#include "SecureMessenger.h"
#include "SendAttempts.h"

#include <functional>
#include <vector>

class SecureMailSession;

// What the batch tells its run of each message.
class BatchMessageListener {
public:
    virtual ~BatchMessageListener() = default;
    virtual void BatchMessageStarting(const MessageSummary& message) = 0;
    virtual void BatchMessageDone(const MessageSummary& message, const SendAttemptResult& result) = 0;
};

class CSMTPConnection : public LSMTPConnection {
public:
    CSMTPConnection(const SecureServer& server, const UInt8& abort, BatchMessageListener& listener);

    // A null list raises LException(paramErr).
    void SendMessages(const std::vector<CMailMessage*>* list);
    // Each message fails with this result, told as a sent one would be, and none goes out (what
    // the server wants before it relays failed).
    void FailMessages(const std::vector<CMailMessage*>& list, const SendAttemptResult& failure);

private:
    // Tells the message's start, its result from inSend (a failed build's, without calling it)
    // and its end.
    void Deliver(CMailMessage& mail, const std::function<SendAttemptResult()>& inSend);

    const SecureServer& mServer;
    const UInt8& mAbort;
    BatchMessageListener& mListener;
};
