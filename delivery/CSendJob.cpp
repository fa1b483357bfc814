// A send job (see CSendJob.h).
#include "CSendJob.h"

#include "SendSecureMessage.h"

CSendJob::CSendJob(const Message& single, CDeliveryWindow& owner)
    : CSendJob(single, owner, ReadSendServerRecord(owner), PopLogin::Read(owner))
{
}

CSendJob::CSendJob(const CList<Message>& list, CDeliveryWindow& owner)
    : CSendJob(list, owner, ReadSendServerRecord(owner), PopLogin::Read(owner))
{
}

CSendJob::CSendJob(const Message& single, CDeliveryWindow& owner, const SecureServer& runServer,
                   const PopLogin& runPop)
    : message(single)
    , kind(kSingle)
    , window(owner)
    , server(runServer)
    , pop(runPop)
{
}

CSendJob::CSendJob(const CList<Message>& list, CDeliveryWindow& owner, const SecureServer& runServer,
                   const PopLogin& runPop)
    : messages(list)
    , kind(kList)
    , window(owner)
    , server(runServer)
    , pop(runPop)
{
}
