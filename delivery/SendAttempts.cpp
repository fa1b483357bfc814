// The retry loop of one message (see SendAttempts.h).
#include "SendAttempts.h"

#include "CEnvironment.h"
#include "LException.h"
#include "LSMTPResponse.h"
#include "PreferenceGetters.h"
#include "SimulateRandomError.h"
#include "ThrottleDelay.h"

#include <algorithm>
#include <optional>
#include <string>

// The single job's unknownText is empty, so an exception of no known kind records code -1 with no
// text; the batch's says "Unknown error".
const SendAttemptTexts kSingleJobTexts = {
    "Simultate: Send One Message", "All retries failed. Giving up on this message!",
    "Brevanto received SMTP Error code 550: Relaying denied. Check authentication settings.",
    " (Check authentication settings)", ""};

const SendAttemptTexts kBatchTexts = {
    "Simultate: Internal Send Message", "Sorry, all retries failed. Giving up on this message.",
    "Brevanto received SMTP Error code 550: Relaying denied. Are you authenticating properly?",
    " (Are you authenticating properly?)", "Unknown error"};

namespace {

void Log(const char* text)
{
    if (gEnvironment)
        gEnvironment->LogLine(text);
}

bool Verbose()
{
    return gEnvironment && gEnvironment->verboseLogging;
}

// With "Simulate To Self" on, messages go out for real, so that counts as not simulating.
bool Simulating()
{
    return gEnvironment && gEnvironment->simulate && !GetSimulateToSelf();
}

// One attempt's failure, as the record will tell it.
struct AttemptFailure {
    SInt32 code = 0;
    std::string text;
    SInt32 refusalCode = 0;
    bool permanent = false;
};

// Every road failure takes code 33; an outcome with no message takes the fixed text, and its
// permanence is kept so the loop can stop early.
AttemptFailure SecureRoadFailure(const SecureMessageOutcome& inOutcome)
{
    AttemptFailure failure;
    failure.code = kSecureSendFailedCode;
    failure.text = inOutcome.message.empty() ? std::string(kSecureSendFailedText) : inOutcome.message;
    failure.refusalCode = inOutcome.refusalCode;
    failure.permanent = inOutcome.IsPermanent();
    return failure;
}

// Replies and exceptions leave the refusal code at 0 and are never permanent, so they are always
// retried.
AttemptFailure SMTPReplyFailure(SInt32 inCode, const std::string& inText)
{
    AttemptFailure failure;
    failure.code = inCode;
    failure.text = inText;
    return failure;
}

// The secure road tells its failures as values; this catches what an attempt throws all the same.
AttemptFailure ThrownFailure(const SendAttemptTexts& texts)
{
    // Rethrows the exception in flight so it can be sorted by type; it must be called only inside
    // a catch handler.
    try {
        throw;
    } catch (const LSMTPResponse& reply) {
        return SMTPReplyFailure(reply.GetResponseCode(), reply.GetResponseText());
    } catch (const LException& error) {
        return SMTPReplyFailure(error.GetErrorCode(), error.GetErrorMessage());
    } catch (...) {
        return SMTPReplyFailure(-1, texts.unknownText);
    }
}

// Nothing when the message went out.
std::optional<AttemptFailure> Attempt(const SendAttemptTexts& texts, const UInt8& abort,
                                      const std::function<SecureMessageOutcome()>& sendOnce)
{
    try {
        if (Simulating()) {
            // The simulated wait is in ticks and its abort answer is not used here; the loop sees
            // the abort after the attempt.
            WaitTicksUnlessAborted(GetMessageRetriesInterval(), abort);
            Log(texts.simulation);
            if (SimulatedErrorDrawn())
                return SMTPReplyFailure(kSimulatedErrorCode, kSimulatedErrorText);
            return std::nullopt;
        }
        const SecureMessageOutcome outcome = sendOnce();
        if (outcome.succeeded)
            return std::nullopt;
        return SecureRoadFailure(outcome);
    } catch (...) {
        return ThrownFailure(texts);
    }
}

void RecordFailure(const SendAttemptTexts& texts, const AttemptFailure& failure, SendAttemptResult& result)
{
    result.errorCode = failure.code;
    result.errorText = failure.text.c_str();
    result.refusalCode = failure.refusalCode;
    // A road failure carries code 33, so only a simulated error, an SMTP reply or a framework
    // error numbered 550 takes this branch.
    if (result.errorCode == 550) {
        Log(texts.relayingLog);
        result.errorText.Append(texts.relayingSuffix);
    }
}

} // namespace

SendAttemptResult RunSendAttempts(const SendAttemptTexts& texts, const UInt8& abort,
                                  const std::function<SecureMessageOutcome()>& sendOnce,
                                  const std::function<void(SInt32 attempt)>& beforeAttempt)
{
    SendAttemptResult result;
    // With 2 retries the loop makes attempts 0, 1 and 2, and result.retries ends at the index of
    // the last one made.
    const SInt32 retries = std::max<SInt32>(0, GetMessageRetries());
    for (SInt32 attempt = 0; attempt <= retries; ++attempt) {
        result.retries = attempt;
        if (beforeAttempt)
            beforeAttempt(attempt);
        const std::optional<AttemptFailure> failure = Attempt(texts, abort, sendOnce);
        if (!failure) {
            result.sent = true;
            result.errorCode = 0;
            result.errorText = "None";
            return result;
        }
        ++result.failedAttempts;
        // No wait follows the last attempt, an abort or a permanent failure; a wait that the abort
        // cuts short also falls through to record this failure.
        if (attempt < retries && !abort && !failure->permanent) {
            if (Verbose())
                Log("Send failed. Retrying...");
            // Here the interval is taken as seconds, turned into 60 ticks each.
            if (WaitTicksUnlessAborted(GetMessageRetriesInterval() * 60, abort))
                continue;
        }
        if (Verbose())
            Log(texts.giveUp);
        RecordFailure(texts, *failure, result);
        return result;
    }
    return result;
}
