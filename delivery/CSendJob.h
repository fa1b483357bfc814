// CSendJob: one message or one batch handed from the send engine to the SMTP side, with the
// slot where the result of a single message is written back. Kind 0 holds one Message, kind
// 1 a list (a batch; each message gets its own delivery record instead of the slot).
// The job carries the server record, the POP log-in and the build's settings (charset,
// priority), read from the window when the job is made, or the run's own plan read once at its
// start; nothing on the road reads those settings from the window again.
// The engine fills it, RunSendJob runs it on the calling send thread, and the engine reads
// the result afterwards. One thread at a time.
#pragma once

#include "CList.h"
#include "BuildSendJobMessage.h"
#include "CString256.h"
#include "MailingPlan.h"
#include "MacTypes.h"
#include "Message.h"
#include "PopBeforeSMTP.h"
#include "SecureMessenger.h"
#include "SendAttempts.h"

class SecureMailSession;

class CDeliveryWindow;

class CSendJob {
public:
    enum : UInt8 { kSingle = 0, kList = 1 };

    CSendJob(const Message& single, CDeliveryWindow& owner);
    CSendJob(const CList<Message>& list, CDeliveryWindow& owner);
    // A run's jobs take what the run's plan read once when it started.
    CSendJob(const Message& single, CDeliveryWindow& owner, const MailingPlan& plan);
    CSendJob(const CList<Message>& list, CDeliveryWindow& owner, const MailingPlan& plan);

    Message message;
    CList<Message> messages;
    UInt8 kind;
    CDeliveryWindow& window;
    SecureServer server;
    PopLogin pop;
    MessageBuildSettings build;
    // A single job's result, as its delivery record gets it.
    SendAttemptResult result;
    // A single job's road: the run's conversation, kept open from one single job to the next
    // (it replaces a conversation that ended); null: the job opens one of its own.
    SecureMailSession* session = nullptr;
};

// Builds the job's message(s) and sends them, after the POP log-in when the job asks for one:
// the single message with retries (its result goes into the job), the batch through
// CSMTPConnection (one delivery record per message). Runs on the calling thread, a cooperative
// thread with a stack of 1 MiB or more (the secure road runs there), and returns when the job
// is done. Failures end up in the job or the records; nothing is thrown.
void RunSendJob(CSendJob& job);
