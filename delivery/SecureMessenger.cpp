// The secure road's C++ face over its module (see SecureMessenger.h and SecureRoadModule.h):
// each call hands the program's settings to the module, loaded at the first call. Without the
// module every send and check fails with the loader's text; nothing is sent.
#include "SecureMessenger.h"

#include "InterfaceAddresses.h"
#include "SecureRoadLoader.h"
#include "SecureRoadModule.h"

namespace {

SecureRoadSettings SettingsFor(const SecureServer& server)
{
    SecureRoadSettings settings;
    settings.caFile = SecureCAFile();
    settings.mechanismName = SecureMechanismName(server.mechanism);
    settings.hostIsAddress = InterfaceAddresses::AddressFamilyOf(server.host) != 0;
    return settings;
}

// The record as the road takes it: the time-out as this program counts it.
SecureServer ForRoad(const SecureServer& server)
{
    SecureServer road = server;
    road.timeoutSeconds = SecureTimeoutSeconds(server.timeoutSeconds);
    return road;
}

// A hook that fails tells nothing: the road never throws.
template <class Hook>
void Tell(const Hook& hook, const std::string& text)
{
    try {
        if (hook)
            hook(text);
    } catch (...) {
    }
}

} // namespace

int SecureTLSHandlesAlive()
{
    const SecureRoadEntries* road = SecureRoadLoader::Entries();
    return road ? road->tlsHandlesAlive() : 0;
}

SecureMessageOutcome SendSecureMessageData(const SecureMessageRequest& request, const SecureMessengerHooks& hooks)
{
    SecureMessageSession session(request.server, hooks);
    return session.Send(request.source, request.envelope);
}

SecureMessageSession::SecureMessageSession(const SecureServer& server, const SecureMessengerHooks& hooks)
    : mHooks(hooks)
{
    if (const SecureRoadEntries* road = SecureRoadLoader::Entries())
        mRoad.reset(road->openSession(ForRoad(server), mHooks, SettingsFor(server)));
}

SecureMessageSession::~SecureMessageSession() = default;

SecureMessageOutcome SecureMessageSession::Send(const std::string& source, const SecureEnvelope& envelope)
{
    if (mRoad)
        return mRoad->Send(source, envelope);
    SecureMessageOutcome outcome;
    outcome.message = SecureRoadLoader::UnavailableText();
    Tell(mHooks.status, outcome.message);
    return outcome;
}

int SecureMessageSession::ConversationsOpened() const { return mRoad ? mRoad->ConversationsOpened() : 0; }

SecureCheckOutcome RunSecureServerCheck(const SecureCheckRequest& request, const SecureCheckHooks& hooks)
{
    const SecureRoadEntries* road = SecureRoadLoader::Entries();
    if (!road) {
        Tell(hooks.log, SecureRoadLoader::UnavailableText());
        return {};
    }
    SecureCheckRequest forRoad = request;
    forRoad.server = ForRoad(request.server);
    return road->runServerCheck(forRoad, hooks, SettingsFor(request.server));
}
