// SendAttempts: the retry loop of one message, shared by the single-message job and the batch.
// It makes one attempt at least (a negative "Message Retries" counts as 0), waits by yielding
// between attempts ("Message Retries Interval" seconds; in simulation that many ticks before
// each simulated send), and turns the last failure into a code and a text. An abort, also one
// pressed during the wait, ends the retries at once: the last failure stands. The text:
//   a failure on the secure road → code 33 and the road's text (the server's reply, or the
//     local cause); a permanent one (the server's 5xx refusal of the transaction, an address
//     that cannot be sent to, a server certificate not accepted) ends the attempts at once, as
//     sending again cannot change the answer;
//   a simulated error → 550 "Relaying Denied", with its log line and suffix;
//   should an attempt throw after all: an SMTP reply → its code and text (550 as above), a
//     framework error (LException) → its code and text, anything else → -1 (and the batch's
//     "Unknown error").
// Log texts differ between the single job and the batch; the caller passes them.
// The send thread only; nothing leaves it.
#pragma once

#include "CString256.h"
#include "SecureMessenger.h"
#include "MacTypes.h"

#include <functional>

struct SendAttemptTexts {
    const char* simulation;      // "Simultate: ..." line before each simulated send
    const char* giveUp;          // verbose line after the last failed attempt
    const char* relayingLog;     // log line for a 550
    const char* relayingSuffix;  // appended to the 550 text
    const char* unknownText;     // text for an error of no known kind (may be empty)
};

extern const SendAttemptTexts kSingleJobTexts;
extern const SendAttemptTexts kBatchTexts;

// One message's result as its delivery record gets it.
struct SendAttemptResult {
    bool sent = false;
    SInt32 errorCode = 0;
    CString256 errorText;
    // The code of the server's reply that refused the last attempt's transaction; 0 for none.
    SInt32 refusalCode = 0;
    SInt32 failedAttempts = 0;
    SInt32 retries = 0;  // attempts made after the first
};

// `sendOnce` sends for real over the secure road and tells its outcome. Simulation (the
// environment's switch with "Simulate To Self" off) never calls it.
SendAttemptResult RunSendAttempts(const SendAttemptTexts& texts, const UInt8& abort,
                                  const std::function<SecureMessageOutcome()>& sendOnce,
                                  const std::function<void(SInt32 attempt)>& beforeAttempt = {});

// A failure of a secure send that brought no text of its own.
inline constexpr SInt32 kSecureSendFailedCode = 33;
inline constexpr char kSecureSendFailedText[] = "33 Sending secure message failed; see the log for more information";
