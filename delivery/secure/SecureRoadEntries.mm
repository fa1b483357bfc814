// The module's one exported symbol: the table of the secure road's entries (SecureRoadModule.h).
#import "SMTP.h"
#import "SSMTP.h"
#import "SecureTLSHandle.h"

#include "SecureRoadModule.h"

namespace {

SecureRoadSession *OpenSession(const SecureServer &server, const SecureMessengerHooks &hooks,
                               const SecureRoadSettings &settings)
{
  return new SMTPSession(server, hooks, settings);
}

const SecureRoadEntries kEntries = { kSecureRoadVersion, OpenSession, RunServerCheck, CountLiveTLSHandles };

} // namespace

extern "C" __attribute__((visibility("default"))) const SecureRoadEntries *BrevantoSecureRoadEntries()
{
  return &kEntries;
}
