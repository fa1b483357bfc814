// FlaggedRecipients: the one walk over whom a run will mail, for the checks made before it:
// each flagged recipient of the window's current source, once for each address its line gives,
// with its merge record filled (index, names, display name and that address).
// GUI thread (or the window's cooperative threads); the window's list must not change meanwhile.
#pragma once

#include "CBrevantoWindow.h"
#include "LThread.h"
#include "MailingRecipientSource.h"

#include <utility>

// Calls inEach(recipient) for every address of every flagged recipient. With inPumpEvery > 0
// the event loop runs every so many recipients, so that a long list leaves the window drawn.
template <typename Each>
void ForEachFlaggedAddress(CBrevantoWindow& inWindow, Each&& inEach, SInt32 inPumpEvery = 0)
{
    const CBrevantoWindow::SendFlags& flags = inWindow.CurrentSendFlags();
    const SInt32 count = inWindow.CountRecipients();
    for (SInt32 index = 0; flags && index < count && size_t(index) < flags->size(); ++index) {
        if (!(*flags)[size_t(index)])
            continue;
        if (inPumpEvery > 0 && index % inPumpEvery == 0)
            LThread::PumpEvents();
        MergeRecipient recipient{index, QString(), inWindow.GetRecipientFirstName(index),
                                 inWindow.GetRecipientLastName(index), QString()};
        QString addresses;
        inWindow.GetRecipientNameAndAddress(inWindow.CurrentSource(), index, recipient.displayName, addresses);
        for (const QString& address : SplitRecipientAddresses(addresses)) {
            recipient.address = address;
            inEach(std::as_const(recipient));
        }
    }
}
