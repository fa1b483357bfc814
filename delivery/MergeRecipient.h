// MergeRecipient: whom the message being made is for, as its merge tags see it. The send engine
// and the preview fill it; the merge-field values read it.
#pragma once

#include "MacTypes.h"

#include <QString>

struct MergeRecipient {
    SInt32 index = -1;   // into the current source; -1: the user's own card
    QString displayName; // as it goes into To
    QString firstName;
    QString lastName;
    QString address;     // the address being sent to
};
