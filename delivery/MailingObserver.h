// MailingObserver: what a mailing run tells its window, and what it asks of it. It asks for the
// message being made filled in for the current recipient (the window's texts with their merge
// tags expanded); it hands over each delivery record and each recipient's result (the window
// keeps the records and the send flags); the rest is the run's views: its start, the current
// recipient and the address count, the progress counts and rate (MailingRun holds them), status
// texts, the pause, the auto-save checkpoint, and a chance for the window's events. At the
// run's end it puts the send flags back when asked, and a pending resend asks it to start the
// mailing again. It hears a
// batch connection's progress messages (612 before each message with its subject, a const
// QString*; 606 or 607 after it) as a listener.
//
// The views have empty defaults: an observer shows what it has. GUI thread and the cooperative
// threads.
#pragma once

#include "DeliveredRecipient.h"
#include "LListener.h"
#include "MacTypes.h"

#include <QString>

#include <vector>

struct MailingPlan;

class MailingObserver : public LListener {
public:
    ~MailingObserver() override = default;

    // Fills the message being made for the merge recipient, as the plan says.
    virtual void PrepareRecipientMessage(const MailingPlan& plan) = 0;
    // One message's delivery record, complete (its log line is written).
    virtual void DeliveryRecorded(const DeliveredRecipient& record) = 0;
    // The result of a recipient's message: a failure flags the recipient again to be sent;
    // with several addresses the last one's result stands.
    virtual void RecipientResult(SInt32 recipientIndex, bool sent) = 0;
    // Puts the source's send flags back as the first run found them; false when they no longer
    // fit (the recipients changed since).
    virtual bool RestoreSendFlags(const std::vector<bool>& flags) = 0;
    // The resend's time has come: the mailing starts again over what is still flagged.
    virtual void ResendDue() = 0;

    // The run has recipients to send to: its progress views are shown.
    virtual void MailingStarting() {}
    // The recipient whose message goes out now.
    virtual void ShowCurrentRecipient(const QString& /*displayName*/, const QString& /*email*/) {}
    // "(Message n of m messages)" when a recipient has several addresses.
    virtual void ShowAddressCount(SInt32 /*number*/, SInt32 /*count*/) {}
    // The status line, then a yield so that it is drawn.
    virtual void SetStatusTextAndYield(const QString& /*text*/) {}
    // The progress sheet's status caption: cleared when a recipient is done (only while the
    // sheet is shown) and when a delay ends.
    virtual void RecipientDone() {}
    virtual void ClearProgressStatus() {}
    // The run's counts changed (MailingRun's processed, remaining and total).
    virtual void ProgressChanged() {}
    // The run's rates took a message (MailingRun::rates).
    virtual void RateChanged() {}
    // The run waits for Resume (true), or goes on after the wait (false).
    virtual void ShowPaused(bool /*paused*/) {}
    // The plan's auto-save period has come round.
    virtual void AutoSaveDue() {}
    virtual void LetOneEventThrough() {}
    // A run without errors ended, "Reset Recipients" on and not aborted: a repeating schedule
    // may be armed again.
    virtual void CompletedWithoutErrors() {}
    // The run's end changed the send flags or the resend.
    virtual void SendFlagsChanged() {}

    // The batch connection's progress messages.
    void ListenToMessage(MessageT /*message*/, void* /*param*/) override {}
};
