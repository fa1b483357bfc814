// The send thread body (see CSMTPSendMsgThread.h).
#include "CSMTPSendMsgThread.h"

#include "BuildSendJobMessage.h"
#include "CDeliveryWindow.h"
#include "CSMTPConnection.h"
#include "PopBeforeSMTP.h"
#include "SecureSend.h"
#include "SendAttempts.h"

// The constructor builds every outgoing message before anything is sent. A single job gets one
// message; a list job gets one per entry, in list order. Run then only sends.
CSMTPSendMsgThread::CSMTPSendMsgThread(CSendJob& job)
    : mJob(job)
{
    if (job.kind == CSendJob::kSingle) {
        mSingleMessage = std::make_unique<CMailMessage>();
        BuildSendJobMessage(job.window, job.message, *mSingleMessage);
        return;
    }
    // Rewind puts the list's cursor at its start, so Next walks every entry whatever an earlier
    // walk left.
    job.messages.Rewind();
    while (const Message* next = job.messages.Next()) {
        const Message& message = *next;
        auto mail = std::make_unique<CMailMessage>();
        BuildSendJobMessage(job.window, message, *mail);
        mMessageList.push_back(std::move(mail));
    }
}

CSMTPSendMsgThread::~CSMTPSendMsgThread() = default;

void* CSMTPSendMsgThread::Run()
{
    try {
        // The connection and its listener last until the try block ends. A single job sends
        // through RunSingle, a batch through this connection.
        CSMTPConnection connection(mJob.window, mJob.server);
        connection.AddListener(&mJob.window);
        RunPopBeforeSMTP(mJob.pop);
        if (mJob.kind == CSendJob::kSingle) {
            RunSingle();
        } else {
            std::vector<CMailMessage*> list;
            for (auto& mail : mMessageList)
                list.push_back(mail.get());
            connection.SendMessages(&list);
        }
    } catch (...) {
        // Only a single job that had not already recorded a failure is marked failed here, with
        // code -1. A batch's results go to its listener instead.
        if (mJob.kind == CSendJob::kSingle && mJob.success) {
            mJob.success = 0;
            mJob.errorCode = -1;
        }
    }
    // The built messages are freed and sendJobDone is set whether or not sending threw.
    mMessageList.clear();
    mSingleMessage.reset();
    mJob.window.sendJobDone = 1;
    return nullptr;
}

void CSMTPSendMsgThread::RunSingle()
{
    CMailMessage& mail = *mSingleMessage;
    // A message that failed to build is reported with its build error and is never sent.
    if (mail.BuildFailed()) {
        mJob.success = 0;
        mJob.errorCode = mail.buildError;
        mJob.errorText = CString256(mail.buildErrorText.buffer ? mail.buildErrorText.buffer : "");
        return;
    }
    // Each attempt goes through the job's session when one is set, or else opens a secure send of
    // its own. The last callback records the attempt number as retryCount.
    const SendAttemptResult result = RunSendAttempts(
        kSingleJobTexts, mJob.window.abortSend,
        [&](CText& error) {
            if (mJob.session ? mJob.session->Send(mail, error) : SendMailSecurely(mail, mJob.server, error))
                return true;
            mJob.success = 0;
            mJob.errorCode = kSecureSendFailedCode;
            mJob.errorText = CString256(error.buffer ? error.buffer : "");
            return false;
        },
        [&](SInt32 attempt) { mJob.retryCount = SInt16(attempt); });
    // The loop's result overrides whatever the attempt callback wrote, and a sent message clears
    // the error text.
    mJob.success = result.sent ? 1 : 0;
    mJob.errorCode = result.errorCode;
    mJob.errorText = result.sent ? CString256() : result.errorText;
}

void StartSendJob(CSendJob& job)
{
    // Runs the job on the calling thread and returns when it is done; the thread object and its
    // built messages are destroyed here.
    CSMTPSendMsgThread thread(job);
    thread.Run();
}
