// The built message on the secure road (see SecureSend.h).
#include "SecureSend.h"

#include "CEnvironment.h"
#include "HeaderWordDecoder.h"
#include "LThread.h"
#include "MessageSourceBuffer.h"

namespace {

constexpr char kSecureLogPrefix[] = "Secure messenger: ";

// Lines are dropped when there is no environment yet; otherwise each one goes to the program log
// with the prefix.
void LogSecureStatus(const std::string& text)
{
    if (gEnvironment == nullptr)
        return;
    gEnvironment->LogLine((kSecureLogPrefix + text).c_str());
}

// Status goes to the log, yield hands over the cooperative thread, and waits for the server's
// bytes go through LThread so other threads keep running.
SecureMessengerHooks ThreadHooks()
{
    SecureMessengerHooks hooks;
    hooks.status = LogSecureStatus;
    hooks.yield = [] { LThread::Yield(); };
    hooks.waitReadable = SecureWaitOnThread;
    return hooks;
}

} // namespace

void SecureWaitOnThread(int descriptor, int milliseconds)
{
    LThread::WaitForDescriptor(descriptor, LThread::EDescriptorEvent::readable,
                               DeadlineAfter(std::chrono::milliseconds(milliseconds)));
}

// mHooks is declared before mSession, so it is built first and destroyed last, outliving the
// session that is given it.
SecureMailSession::SecureMailSession(const SecureServer& server)
    : mHooks(ThreadHooks())
    , mSession(server, mHooks)
{
}

SecureMessageOutcome SecureMailSession::Send(CMailMessage& mail)
{
    SecureEnvelope envelope;
    std::string unfit;
    // An address that cannot go in the envelope ends the send before the session is used; the
    // failing address is decoded from its header words for the text.
    if (!MakeSecureEnvelope(mail.GetFrom(), mail.GetTo(), mail.GetCc(), mail.GetBcc(), envelope, unfit)) {
        SecureMessageOutcome outcome;
        outcome.unfitAddress = true;
        outcome.message = "Invalid address: " + DecodeHeaderWords(unfit);
        LogSecureStatus(outcome.message);
        return outcome;
    }
    MessageSourceBuffer source;
    mail.WriteSource(source.Text());
    return mSession.Send(source.Text(), envelope);
}

SecureMessageOutcome SendMailSecurely(CMailMessage& mail, const SecureServer& server)
{
    SecureMailSession session(server);
    return session.Send(mail);
}
