// DeliveryRecorder: what a mailing run makes of one message's result, on either road (a single
// message's job, or a message of a batch): the delivery record, filled from the recipient and
// the result; the result's sound; a failure's text completed with its code; the log line. The
// roads differ only in their texts (the log line's form here, the retry loop's in
// SendAttempts), kept in one table. The send thread; nothing fails.
#pragma once

#include "DeliveredRecipient.h"
#include "MacTypes.h"
#include "SendAttempts.h"

enum class EDeliveryRoad { single, batch };

// The texts of a road's retry loop.
const SendAttemptTexts& AttemptTextsOf(EDeliveryRoad road);

// inRecipient names the delivery: sequence, recipient index, names and address (the rest of the
// record comes from the result); inAddressNumber
// is the 1-based address of the recipient the single road sent to (the batch's line has none).
// inPlaySound: the run plays this result's sound.
DeliveredRecipient RecordDelivery(EDeliveryRoad inRoad, const DeliveredRecipient& inRecipient,
                                  SInt32 inAddressNumber, const SendAttemptResult& inResult, bool inPlaySound);
