// ThrottleDelay: the waits of a mailing run. The pause between messages or batches is measured
// on the program's clock; the caller's thread waits (other threads and the event loop run; an
// hour-long delay lets the loop sleep between whole seconds); the caption reads "Delaying " and
// the time left, once a second. The wait between a message's attempts is real time. An abort
// ends either wait at once. Cooperative threads or the main context.
#pragma once

#include "MacTypes.h"

#include <QString>

#include <functional>

// Waits inSeconds unless inAbort is set; answers the whole seconds waited. The caption is
// cleared at the end.
SInt32 WaitThrottleDelay(SInt32 inSeconds, const UInt8& inAbort, const std::function<void(const QString&)>& inCaption);

// Waits inTicks (1/60 s) of real time unless inAbort is set, or becomes set while it waits;
// false when the abort ended it.
bool WaitTicksUnlessAborted(SInt32 inTicks, const UInt8& inAbort);
