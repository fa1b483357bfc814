// MailingObserver: what a mailing run tells its window, and the one thing it asks of it: the
// message being made filled in for the current recipient (the window's texts with their merge
// tags expanded). The rest is the run's views: its start, the address count and status texts,
// the rate, and a chance for the window's events. The job road's progress, records, pause and
// auto-save points go through CDeliveryWindow. GUI thread and the cooperative threads.
#pragma once

#include "MacTypes.h"

#include <QString>

struct MailingPlan;

class MailingObserver {
public:
    virtual ~MailingObserver() = default;

    // The run has recipients to send to: its progress views are shown.
    virtual void MailingStarting() = 0;
    // Fills the message being made for the merge recipient, as the plan says.
    virtual void PrepareRecipientMessage(const MailingPlan& plan) = 0;
    // "(Message n of m messages)" when a recipient has several addresses.
    virtual void ShowAddressCount(SInt32 number, SInt32 count) = 0;
    // The status line, then a yield so that it is drawn.
    virtual void SetStatusTextAndYield(const QString& text) = 0;
    // The progress sheet's status caption: cleared when a recipient is done (only while the
    // sheet is shown) and when a delay ends.
    virtual void RecipientDone() = 0;
    virtual void ClearProgressStatus() = 0;
    // A single message's rate once its recipient is done.
    virtual void UpdateRate() = 0;
    virtual void LetOneEventThrough() = 0;
};
