// One message's result on the delivered list (see DeliveryRecorder.h).
#include "DeliveryRecorder.h"

#include "CDeliveryWindow.h"
#include "CEnvironment.h"
#include "DeliveryErrorText.h"
#include "SoundPlayback.h"

#include <algorithm>

namespace {

// What stands between the names and the address in each road's log line.
QString AddressLead(EDeliveryRoad inRoad, SInt32 inAddressNumber)
{
    return inRoad == EDeliveryRoad::single ? QStringLiteral(" (%1) ").arg(inAddressNumber) : QStringLiteral(", ");
}

void PlayResultSound(const CDeliveryWindow& inWindow, bool inSent)
{
    if (gEnvironment == nullptr || !(inSent ? inWindow.playSuccessSound : inWindow.playErrorSound))
        return;
    PlaySoundFile(inSent ? gEnvironment->sentSound : gEnvironment->notSentSound);
}

} // namespace

void RecordDelivery(CDeliveryWindow& ioWindow, EDeliveryRoad inRoad, const DeliveredRecipient& inRecipient,
                    SInt32 inAddressNumber, const SendAttemptResult& inResult)
{
    DeliveredRecipient& record = ioWindow.currentRecipient;
    record.Reset();
    record.sequence = inRecipient.sequence;
    record.recipientIndex = inRecipient.recipientIndex;
    record.firstName = inRecipient.firstName;
    record.lastName = inRecipient.lastName;
    record.emailAddress = inRecipient.emailAddress;
    record.succeeded = inResult.sent ? 1 : 0;
    record.errorCode = inResult.errorCode;
    record.errorText = inResult.errorText;
    if (inResult.sent)
        record.errorText = "None";
    record.retries = UInt16(std::max<SInt32>(0, inResult.retries));
    PlayResultSound(ioWindow, inResult.sent);
    if (!inResult.sent)
        CompleteDeliveryErrorText(record.errorCode, record.errorText);
    if (gEnvironment) {
        const QString line = "\t[" + QString::number(record.recipientIndex) + "] " + record.firstName + " " +
            record.lastName + AddressLead(inRoad, inAddressNumber) + record.emailAddress + " Error: " +
            QString::fromUtf8(record.errorText.CharAt(0));
        gEnvironment->LogLine(line.toUtf8().constData());
    }
    ioWindow.deliveredList.Append(record);
    ioWindow.RefreshDeliveredList(record.sequence + 1);
}
