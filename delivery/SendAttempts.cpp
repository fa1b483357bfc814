// The retry loop of one message (see SendAttempts.h).
#include "SendAttempts.h"

#include "CEnvironment.h"
#include "LException.h"
#include "LSMTPResponse.h"
#include "PreferenceGetters.h"
#include "SimulateRandomError.h"
#include "ThrottleDelay.h"

#include <algorithm>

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

bool Simulating()
{
    return gEnvironment && gEnvironment->simulate && !GetSimulateToSelf();
}

// A failed send on the secure road, with the road's text: the server's reply, or the road's
// own words for a cause on this side.
class SecureSendFailure {
public:
    explicit SecureSendFailure(const CText& inText)
        : mText(inText.length > 0 ? std::string(inText.buffer, size_t(inText.length)) : std::string())
    {
    }
    const std::string& Text() const { return mText; }
    // Sending again cannot change the answer: the server refused the message for good (a 5xx
    // reply to the transaction), or an address cannot be written to the envelope at all.
    bool IsPermanent() const
    {
        static const std::string kRefused = "Message not sent: 5";
        static const std::string kInvalid = "Invalid address";
        return mText.compare(0, kRefused.size(), kRefused) == 0 || mText.compare(0, kInvalid.size(), kInvalid) == 0;
    }

private:
    std::string mText;
};

void Attempt(const SendAttemptTexts& texts, const UInt8& abort, const std::function<bool(CText&)>& sendOnce)
{
    if (Simulating()) {
        WaitTicksUnlessAborted(GetMessageRetriesInterval(), abort);
        Log(texts.simulation);
        SimulateRandomError();
        return;
    }
    CText error;
    if (!sendOnce(error))
        throw SecureSendFailure(error);
}

bool IsPermanentFailure()
{
    try {
        throw;
    } catch (const SecureSendFailure& failure) {
        return failure.IsPermanent();
    } catch (...) {
        return false;
    }
}

void RecordFailure(const SendAttemptTexts& texts, SendAttemptResult& result)
{
    try {
        throw;
    } catch (const SecureSendFailure& failure) {
        result.errorCode = kSecureSendFailedCode;
        result.errorText = failure.Text().empty() ? kSecureSendFailedText : failure.Text().c_str();
    } catch (const LSMTPResponse& reply) {
        result.errorCode = reply.GetResponseCode();
        result.errorText = reply.GetResponseText().c_str();
        if (result.errorCode == 550) {
            Log(texts.relayingLog);
            result.errorText.Append(texts.relayingSuffix);
        }
    } catch (const LException& error) {
        result.errorCode = error.GetErrorCode();
        result.errorText = error.GetErrorMessage().c_str();
    } catch (...) {
        result.errorCode = -1;
        result.errorText = texts.unknownText;
    }
}

} // namespace

SendAttemptResult RunSendAttempts(const SendAttemptTexts& texts, const UInt8& abort,
                                  const std::function<bool(CText&)>& sendOnce,
                                  const std::function<void(SInt32 attempt)>& beforeAttempt)
{
    SendAttemptResult result;
    const SInt32 retries = std::max<SInt32>(0, GetMessageRetries());
    for (SInt32 attempt = 0; attempt <= retries; ++attempt) {
        result.retries = attempt;
        if (beforeAttempt)
            beforeAttempt(attempt);
        try {
            Attempt(texts, abort, sendOnce);
            result.sent = true;
            result.errorCode = 0;
            result.errorText = "None";
            return result;
        } catch (...) {
            ++result.failedAttempts;
            if (attempt < retries && !abort && !IsPermanentFailure()) {
                if (Verbose())
                    Log("Send failed. Retrying...");
                if (WaitTicksUnlessAborted(GetMessageRetriesInterval() * 60, abort))
                    continue;
            }
            if (Verbose())
                Log(texts.giveUp);
            RecordFailure(texts, result);
            return result;
        }
    }
    return result;
}
