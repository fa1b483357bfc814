// A send job (see CSendJob.h).
#include "CSendJob.h"

#include "BuildSendJobMessage.h"
#include "CMailMessage.h"
#include "CSMTPConnection.h"
#include "DeliveryRecorder.h"
#include "SecureSend.h"

#include <memory>
#include <vector>

namespace {

// Builds all of the job's messages with the plan's build settings before anything is sent. A
// single job gets one message; a batch gets one per list entry, so the vector's order is the
// batch's order.
std::vector<std::unique_ptr<CMailMessage>> BuildJobMessages(CSendJob& job)
{
    std::vector<std::unique_ptr<CMailMessage>> built;
    if (job.kind == CSendJob::kSingle) {
        built.push_back(std::make_unique<CMailMessage>());
        BuildSendJobMessage(job.build, job.message, *built.back());
        return built;
    }
    job.messages.Rewind();
    while (const Message* next = job.messages.Next()) {
        built.push_back(std::make_unique<CMailMessage>());
        BuildSendJobMessage(job.build, *next, *built.back());
    }
    return built;
}

// A message whose build failed gets its build error as the result and is not sent. Otherwise the
// single road's retry loop runs, stopped by the job's abort flag. Each attempt goes through the
// run's open session when one is set, or else through a conversation of its own.
void RunSingleJob(CSendJob& job, CMailMessage& mail)
{
    if (mail.BuildFailed()) {
        job.result.sent = false;
        job.result.errorCode = mail.buildError;
        job.result.errorText = CString256(mail.buildErrorText.buffer ? mail.buildErrorText.buffer : "");
        return;
    }
    job.result = RunSendAttempts(AttemptTextsOf(EDeliveryRoad::single), job.abort,
                                 [&] { return job.session ? job.session->Send(mail) : SendMailSecurely(mail, job.server); });
}

} // namespace

// abort is kept as a reference, so the flag passed in must outlive the job; the default
// kNeverAborted is a program-wide constant.
CSendJob::CSendJob(const Message& single, const MailingPlan& plan, const UInt8& abortFlag)
    : message(single)
    , kind(kSingle)
    , server(plan.server)
    , pop(plan.pop)
    , build(plan.build)
    , abort(abortFlag)
{
}

// The batch listener is kept by address and must outlive the job; progress may be null and is then
// never added to the connection.
CSendJob::CSendJob(const CList<Message>& list, const MailingPlan& plan, BatchMessageListener& listener,
                   LListener* progress, const UInt8& abortFlag)
    : messages(list)
    , kind(kList)
    , server(plan.server)
    , pop(plan.pop)
    , build(plan.build)
    , abort(abortFlag)
    , batchListener(&listener)
    , progressListener(progress)
{
}

void RunSendJob(CSendJob& job)
{
    // built outlives the connection below, so the raw pointers handed to SendMessages or
    // FailMessages stay valid for the whole send.
    std::vector<std::unique_ptr<CMailMessage>> built = BuildJobMessages(job);
    try {
        // A server that wants the POP log-in first refuses to relay without it.
        SendAttemptResult popFailure;
        // When the log-in fails, popFailure holds the result that every message of the job then
        // gets.
        const bool loggedIn = RunPopBeforeSMTP(job.pop, &popFailure);
        if (job.kind == CSendJob::kSingle) {
            // BuildJobMessages always makes exactly one message for a single job, so front is that
            // message.
            if (loggedIn)
                RunSingleJob(job, *built.front());
            else
                job.result = popFailure;
        } else {
            // The connection reports each message's start and result to the batch listener and
            // reads the same abort flag as a single job.
            CSMTPConnection connection(job.server, job.abort, *job.batchListener);
            if (job.progressListener)
                connection.AddListener(job.progressListener);
            std::vector<CMailMessage*> list;
            for (auto& mail : built)
                list.push_back(mail.get());
            if (loggedIn)
                connection.SendMessages(&list);
            else
                connection.FailMessages(list, popFailure);
        }
    } catch (...) {
        // Nothing on the road throws; should something all the same, the message is not lost
        // in silence.
        if (job.kind == CSendJob::kSingle && job.result.errorCode == 0) {
            // A single job whose result already carries an error code keeps it; -1 marks only a
            // throw with no recorded error.
            job.result.sent = false;
            job.result.errorCode = -1;
        }
    }
}
