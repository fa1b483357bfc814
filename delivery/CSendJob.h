// CSendJob: one message or one batch handed from the send engine (or the preview) to the SMTP
// side, with the slot where the result of a single message is written back. Kind 0 holds one
// Message, kind 1 a list (a batch: each message's result goes to the batch's listener instead
// of the slot).
// The job carries the server record, the POP log-in and the build's settings (charset,
// priority) of the plan it is made from, read once when the run (or the preview) started;
// nothing on the road reads them again. It reads the run's abort flag, which ends its retries
// and a batch before its next message.
// The engine fills it, RunSendJob runs it on the calling send thread, and the engine reads
// the result afterwards. One thread at a time.
#pragma once

#include "CList.h"
#include "BuildSendJobMessage.h"
#include "CSMTPConnection.h"
#include "CString256.h"
#include "MailingPlan.h"
#include "MacTypes.h"
#include "Message.h"
#include "PopBeforeSMTP.h"
#include "SecureMessenger.h"
#include "SendAttempts.h"

class LListener;
class SecureMailSession;

// The abort flag of a job nobody aborts.
inline constexpr UInt8 kNeverAborted = 0;

class CSendJob {
public:
    enum : UInt8 { kSingle = 0, kList = 1 };

    CSendJob(const Message& single, const MailingPlan& plan, const UInt8& abort = kNeverAborted);
    // `listener` gets each message's start and result; `progress` (null: none) hears the
    // connection's progress messages.
    CSendJob(const CList<Message>& list, const MailingPlan& plan, BatchMessageListener& listener,
             LListener* progress = nullptr, const UInt8& abort = kNeverAborted);

    Message message;
    CList<Message> messages;
    UInt8 kind;
    SecureServer server;
    PopLogin pop;
    MessageBuildSettings build;
    const UInt8& abort;
    BatchMessageListener* batchListener = nullptr;
    LListener* progressListener = nullptr;
    // A single job's result, as its delivery record gets it.
    SendAttemptResult result;
    // A single job's road: the run's conversation, kept open from one single job to the next
    // (it replaces a conversation that ended); null: the job opens one of its own.
    SecureMailSession* session = nullptr;
};

// Builds the job's message(s) and sends them, after the POP log-in when the job asks for one:
// the single message with retries (its result goes into the job), the batch through
// CSMTPConnection (each message's result to the listener). Runs on the calling thread, a
// cooperative thread with a stack of 1 MiB or more (the secure road runs there), and returns
// when the job is done. Failures end up in the job or the results; nothing is thrown.
void RunSendJob(CSendJob& job);
