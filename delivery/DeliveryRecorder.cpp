// One message's delivery record (see DeliveryRecorder.h).
#include "DeliveryRecorder.h"

#include "CEnvironment.h"
#include "DeliveryErrorText.h"
#include "SoundPlayback.h"

#include <algorithm>

namespace {

// Each road's texts: its retry loop's, and what stands between the names and the address in
// its log line.
struct DeliveryRoadTexts {
    const SendAttemptTexts& attempts;
    bool numberedAddress;  // " (n) " with the recipient's address number; else ", "
};

// TextsOf indexes this table, with entry 0 for the single road and entry 1 for the batch, so the
// order must match that mapping.
const DeliveryRoadTexts kRoadTexts[] = {
    {kSingleJobTexts, true},  // EDeliveryRoad::single
    {kBatchTexts, false},     // EDeliveryRoad::batch
};

const DeliveryRoadTexts& TextsOf(EDeliveryRoad inRoad)
{
    // Any road other than single takes the batch's texts.
    return kRoadTexts[inRoad == EDeliveryRoad::single ? 0 : 1];
}

QString AddressLead(EDeliveryRoad inRoad, SInt32 inAddressNumber)
{
    // On the single road, address number 3 gives " (3) "; the batch road always gives ", ".
    return TextsOf(inRoad).numberedAddress ? QStringLiteral(" (%1) ").arg(inAddressNumber) : QStringLiteral(", ");
}

} // namespace

const SendAttemptTexts& AttemptTextsOf(EDeliveryRoad inRoad)
{
    return TextsOf(inRoad).attempts;
}

DeliveredRecipient RecordDelivery(EDeliveryRoad inRoad, const DeliveredRecipient& inRecipient,
                                  SInt32 inAddressNumber, const SendAttemptResult& inResult, bool inPlaySound)
{
    // The recipient's naming fields are copied as given; success, code, text and retries come from
    // the result.
    DeliveredRecipient record = inRecipient;
    record.succeeded = inResult.sent ? 1 : 0;
    record.errorCode = inResult.errorCode;
    record.errorText = inResult.errorText;
    if (inResult.sent)
        record.errorText = "None";
    // A negative retry count is clamped to 0 before narrowing to UInt16, so -1 is recorded as 0.
    record.retries = UInt16(std::max<SInt32>(0, inResult.retries));
    if (gEnvironment != nullptr && inPlaySound)
        PlaySoundFile(inResult.sent ? gEnvironment->sentSound : gEnvironment->notSentSound);
    // Only a failure's text is completed, with its code appended as in " (Error code = -1)"; a
    // success keeps "None".
    if (!inResult.sent)
        CompleteDeliveryErrorText(record.errorCode, record.errorText);
    if (gEnvironment) {
        // Without an environment nothing is logged. The line is a tab, the bracketed index, the
        // first and last names, the road's lead, the address, " Error: " and the record's text.
        const QString line = "\t[" + QString::number(record.recipientIndex) + "] " + record.firstName + " " +
            record.lastName + AddressLead(inRoad, inAddressNumber) + record.emailAddress + " Error: " +
            QString::fromUtf8(record.errorText.CharAt(0));
        gEnvironment->LogLine(line.toUtf8().constData());
    }
    return record;
}
