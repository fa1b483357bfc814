// The window side of the secure road (see SendSecureMessage.h).
#include "SendSecureMessage.h"

#include "CEnvironment.h"
#include "LThread.h"
#include "PopBeforeSMTP.h"
#include "SecureSend.h"

#include <cstdio>

namespace {

// The check's own time-out, used instead of the "Network Timeout" that a send reads.
constexpr int kCheckTimeoutSeconds = 30;

} // namespace

ESecureMechanism SecureMechanismForMenuValue(SInt16 value)
{
    switch (value) {
    case 2: return ESecureMechanism::plain;
    case 3: return ESecureMechanism::login;
    case 4: return ESecureMechanism::cramMD5;
    default: return ESecureMechanism::automatic;
    }
}

SecureServer ReadServerRecord(const CDeliveryWindow& window, int timeoutSeconds)
{
    SecureServer server;
    // The host is trimmed of surrounding spaces; the TLS mode follows from the port number alone.
    server.host = window.GetServerName().trimmed().toStdString();
    server.port = window.GetServerPort();
    server.tlsMode = TLSModeForPort(server.port);
    server.acceptAnyCertificate = window.GetAcceptAnyCertificate();
    server.timeoutSeconds = timeoutSeconds;
    server.username = window.GetUserName().toStdString();
    server.password = window.GetPassword().toStdString();
    server.mechanism = SecureMechanismForMenuValue(window.GetSecureMechanismValue());
    return server;
}

SecureServer ReadSendServerRecord(const CDeliveryWindow& window)
{
    // Without an environment 0 is passed, and SecureTimeoutSeconds makes the time-out from it as
    // from any setting.
    SecureServer server = ReadServerRecord(window, SecureTimeoutSeconds(gEnvironment ? gEnvironment->networkTimeout : 0));
    // After the POP log-in the relay is asked for no SMTP authentication: a server that relays
    // for POP users mostly offers none, and refuses the message that asks for it.
    if (PopLogin::IsWanted(window.GetAuthenticationTypeValue()))
        server.mechanism = ESecureMechanism::automatic;
    return server;
}

SecureCheckOutcome CheckSecureServer(CDeliveryWindow& window, const QString& address, const QString& subject,
                       const QString& body, bool asHTML, bool reallySend, const std::function<void()>& beep,
                       int limitMilliseconds)
{
    // The results are cleared first, so checkDone reads 0 while the check runs and nothing from an
    // earlier check remains.
    window.detectedMechanisms.Clear();
    window.checkDone = 0;
    window.checkSucceeded = 0;

    SecureCheckRequest request;
    request.server = ReadServerRecord(window, kCheckTimeoutSeconds);
    request.server.limitMilliseconds = limitMilliseconds;
    request.reallySend = reallySend;
    request.address = (address.isEmpty() ? window.GetMyEmail() : address).toStdString();
    request.subject = subject.toStdString();
    request.body = body.toStdString();
    request.asHTML = asHTML;

    SecureCheckHooks hooks;
    // The check's log lines go to standard error, not to the program log.
    hooks.log = [](const std::string& line) { std::fprintf(stderr, "%s\n", line.c_str()); };
    // The window is captured by reference; these hooks write into it while RunSecureServerCheck
    // runs.
    hooks.mechanismsDetected = [&window](const std::string& text) { window.detectedMechanisms.Assign(text.c_str()); };
    hooks.checkSucceeded = [&window] { window.checkSucceeded = 1; };
    // A mechanism that the check settles on is shown in the popup and in the status text.
    hooks.mechanismChosen = [&window](int item, const std::string& status) {
        window.SetSecureMechanismValue(SInt16(item));
        window.SetStatusText(QString::fromStdString(status));
    };
    hooks.beep = beep;
    hooks.yield = [] { LThread::Yield(); };
    hooks.waitReadable = SecureWaitOnThread;
    const SecureCheckOutcome outcome = RunSecureServerCheck(request, hooks);
    // Success can come from the hook or from the outcome; checkDone is set last, once every other
    // result is written.
    if (outcome.succeeded)
        window.checkSucceeded = 1;
    window.checkDone = 1;
    return outcome;
}
