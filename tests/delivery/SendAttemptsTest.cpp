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
        SendAttemptResult result = RunSendAttempts(kBatchTexts, kNoAbort, [&](CText&) -> bool {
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
             result = RunSendAttempts(kSingleJobTexts, abort, [&](CText&) -> bool {
                 ++attempts;
                 throw LSMTPResponse(std::string("451 try later"));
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
    EXPECT_EQ(result.errorCode, 451);
    EXPECT_STREQ(result.errorText.CharAt(0), "451 try later");

    // Aborted before the loop starts: one attempt is still made (the message in hand), no retry.
    attempts = 0;
    result = RunSendAttempts(kSingleJobTexts, abort, [&](CText&) -> bool {
        ++attempts;
        throw LSMTPResponse(std::string("451 try later"));
    });
    EXPECT_EQ(attempts, 1);
    EXPECT_EQ(result.errorCode, 451);
    SetPreference(nullptr, CString256(kMessageRetriesKey));
    SetPreference(nullptr, CString256(kMessageRetriesIntervalKey));
}
