// DeliveryTally: the failures of one run: how many (recipients without an address among them),
// whether the last address failed, and the
// run of consecutive failures that aborts the mailing when it reaches the limit ("Consecutive
// Errors"; 0 never aborts). A success ends the run of failures. One send thread.
#pragma once

#include "MacTypes.h"

class DeliveryTally {
public:
    explicit DeliveryTally(SInt32 inConsecutiveLimit) : mLimit(inConsecutiveLimit) {}

    // Counts one address's result; true when this failure reaches the limit (abort now).
    bool Record(bool inSent);
    // Counts a recipient that could not be sent to at all (no address): an error of the run, but
    // no server's failure (the consecutive ones run on past it) and nothing a resend can mend.
    void RecordUnsendable() { ++mUnsendable; }

    SInt32 ErrorCount() const { return mErrors + mUnsendable; }
    // True when a message failed on its way: a resend may yet deliver it.
    bool ErrorsOccurred() const { return mErrors > 0; }
    bool LastFailed() const { return mLastFailed; }

private:
    SInt32 mLimit;
    SInt32 mErrors = 0;
    SInt32 mUnsendable = 0;
    SInt32 mConsecutive = 0;
    bool mLastFailed = false;
};
