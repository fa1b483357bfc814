// The mailing window's side of a running mailing: the throttle settings. (The pause wait is the
// engine's: tests/delivery/MailingEngineTest; what the window shows of it: MailingRunTest.)
#include "MailingWindowFixture.h"

#include "PreferenceGetters.h"

TEST_F(MailingWindowTest, ThrottleSettingsAreReadAgainOnRequest)
{
    auto* window = new CBrevantoWindow();
    SetPreference("3", CString256(kThrottleTypeKey));
    SetPreference("3", CString256(kThrottleBatchTypeKey));
    window->ReadThrottleSettings();
    EXPECT_TRUE(window->mThrottle.batchMode);
    EXPECT_EQ(window->mThrottle.batchType, 3);
    SetPreference(nullptr, CString256(kThrottleTypeKey));
    SetPreference(nullptr, CString256(kThrottleBatchTypeKey));
}
