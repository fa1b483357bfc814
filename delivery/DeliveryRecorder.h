// DeliveryRecorder: what a mailing run makes of one message's result, on either road (a single
// message's job, or a message of a batch): the window's current delivery record, filled from
// the recipient and the result; the result's sound; a failure's text completed with its code;
// the log line; the record appended to the delivered list and shown. The roads differ only in
// the log line's form, kept in one table. The send thread; nothing fails.
#pragma once

#include "DeliveredRecipient.h"
#include "MacTypes.h"
#include "SendAttempts.h"

class CDeliveryWindow;

enum class EDeliveryRoad { single, batch };

// inRecipient names the delivery: sequence, recipient index, names and address; inAddressNumber
// is the 1-based address of the recipient the single road sent to (the batch's line has none).
void RecordDelivery(CDeliveryWindow& ioWindow, EDeliveryRoad inRoad, const DeliveredRecipient& inRecipient,
                    SInt32 inAddressNumber, const SendAttemptResult& inResult);
