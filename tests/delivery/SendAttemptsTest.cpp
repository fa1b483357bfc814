// The retry loop's last failure as a delivery record gets it: a framework error with no text of
// its own is named by its code once the record's text is completed; the code always follows.
// An abort ends the retries at once, also while the loop waits between attempts.
#include <gtest/gtest.h>

#include "SecureTestSupport.h"

#include "DeliveryErrorText.h"
#include "LException.h"
#include "LSMTPResponse.h"
#include "PreferenceGetters.h"
#include "Preferences.h"
#include "SendAttempts.h"

namespace {

constexpr UInt8 kNoAbort = 0;

SecureMessageOutcome Refused(int code, const char* text)
{
    SecureMessageOutcome outcome;
    outcome.refusalCode = code;
    outcome.message = text;
    return outcome;
}

} // namespace

TEST(SendAttempts, FrameworkErrorWithoutTextIsNamedByItsCodeInTheRecord)
{
    const struct {
        SInt32 code;
        const char* text;
        const char* recorded;
    } cases[] = {
        {0x10000065, "", "Connection was aborted. (Error code = 268435557)"},
        {0x10000064, "", "Connection timed out. (Error code = 268435556)"},
        {0x10000066, "refused\r\nby peer", "refused  by peer (Error code = 268435558)"},
    };
    SetPreference("0", CString256(kMessageRetriesKey));
    for (const auto& c : cases) {
        int attempts = 0;
        SendAttemptResult result = RunSendAttempts(kBatchTexts, kNoAbort, [&]() -> SecureMessageOutcome {
            ++attempts;
            throw LException(c.code, c.text);
        });
        EXPECT_FALSE(result.sent);
        EXPECT_EQ(attempts, 1);
        EXPECT_EQ(result.errorCode, c.code);
        CompleteDeliveryErrorText(result.errorCode, result.errorText);
        EXPECT_STREQ(result.errorText.CharAt(0), c.recorded) << c.code;
    }
    SetPreference(nullptr, CString256(kMessageRetriesKey));
}

// Ten minutes between attempts: only the abort can end the loop within the test's wait.
TEST(SendAttempts, AnAbortDuringTheWaitBetweenAttemptsEndsTheRetriesWithTheLastFailure)
{
    SetPreference("5", CString256(kMessageRetriesKey));
    SetPreference("600", CString256(kMessageRetriesIntervalKey));
    UInt8 abort = 0;
    int attempts = 0;
    bool done = false;
    SendAttemptResult result;
    (new BodyThread(
         [&] {
             result = RunSendAttempts(kSingleJobTexts, abort, [&] {
                 ++attempts;
                 return Refused(451, "Message not sent: 451 try later");
             });
         },
         done))
        ->Resume();
    ASSERT_TRUE(LThread::WaitUntil([&] { return attempts == 1; }, DeadlineAfter(std::chrono::seconds(30))));
    abort = 1;
    EXPECT_TRUE(LThread::WaitUntil([&] { return done; }, DeadlineAfter(std::chrono::seconds(60))));
    EXPECT_EQ(attempts, 1);
    EXPECT_FALSE(result.sent);
    EXPECT_EQ(result.failedAttempts, 1);
    EXPECT_EQ(result.errorCode, kSecureSendFailedCode);
    EXPECT_EQ(result.refusalCode, 451);
    EXPECT_STREQ(result.errorText.CharAt(0), "Message not sent: 451 try later");

    // Aborted before the loop starts: one attempt is still made (the message in hand), no retry.
    attempts = 0;
    result = RunSendAttempts(kSingleJobTexts, abort, [&] {
        ++attempts;
        return Refused(451, "Message not sent: 451 try later");
    });
    EXPECT_EQ(attempts, 1);
    EXPECT_EQ(result.refusalCode, 451);
    SetPreference(nullptr, CString256(kMessageRetriesKey));
    SetPreference(nullptr, CString256(kMessageRetriesIntervalKey));
}

// Whether to send again is read from the server's reply code, never from the wording of the
// text: only a 5xx refusal of the transaction, an address that cannot be sent to or a refused
// certificate stops the retries; the road's text reaches the result as it stands.
TEST(SendAttempts, OnlyAPermanentRefusalOrAnUnfitAddressEndsTheRetries)
{
    SetPreference("2", CString256(kMessageRetriesKey));
    SetPreference("0", CString256(kMessageRetriesIntervalKey));
    SecureMessageOutcome unfit;
    unfit.unfitAddress = true;
    unfit.message = "Invalid address: b\xc3\xa9@example.org";
    SecureMessageOutcome untrusted;
    untrusted.certificateProblem = ESecureCertificateProblem::notTrusted;
    untrusted.message = "The server's certificate is not trusted: it has expired.";
    const struct {
        const char* what;
        SecureMessageOutcome outcome;
        int attempts;
    } cases[] = {
        {"5xx to RCPT", Refused(550, "Message not sent: 550 5.1.1 no such user"), 1},
        {"5xx to the data's end", Refused(554, "Message not sent: 554 rejected as spam"), 1},
        {"4xx to RCPT", Refused(452, "Message not sent: 452 mailbox full"), 3},
        {"no reply code, a text that only looks like a refusal", Refused(0, "Message not sent: 5 no reply"), 3},
        {"refused log-in", Refused(0, "Authentication failed: 535 5.7.8 bad password"), 3},
        {"unfit address", unfit, 1},
        {"certificate not accepted", untrusted, 1},
        {"no text at all", Refused(0, ""), 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        int attempts = 0;
        const SendAttemptResult result = RunSendAttempts(kSingleJobTexts, kNoAbort, [&] {
            ++attempts;
            return c.outcome;
        });
        EXPECT_FALSE(result.sent);
        EXPECT_EQ(attempts, c.attempts);
        EXPECT_EQ(result.retries, c.attempts - 1);
        EXPECT_EQ(result.errorCode, kSecureSendFailedCode);
        EXPECT_EQ(result.refusalCode, c.outcome.refusalCode);
        EXPECT_STREQ(result.errorText.CharAt(0), c.outcome.message.empty() ? kSecureSendFailedText
                                                                           : c.outcome.message.c_str());
    }
    SetPreference(nullptr, CString256(kMessageRetriesKey));
    SetPreference(nullptr, CString256(kMessageRetriesIntervalKey));
}
