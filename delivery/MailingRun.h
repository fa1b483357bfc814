// MailingRun: the state of a mailing's send engine — the counters of the run going on (or last
// finished), the current recipient, the batch being gathered, the failure tally and rates, the
// plan read when the run started, and what outlives a run: the send flags saved before a fresh
// run (a resend after errors keeps them) and the resend timer with the observer it calls.
//
// The window resets the per-run part and reads the plan as the run starts; the engine
// (CMailingEngine) fills the rest on the send thread; the progress sheet reads it. The abort
// and pause flags are the run's control: the window's buttons set them, the engine reads them
// between messages and inside its waits (a preview's job reads the abort flag too).
// GUI thread and the cooperative threads only.
#pragma once

#include "CList.h"
#include "DeliveryTally.h"
#include "LEventLoopTimer.h"
#include "MacTypes.h"
#include "MailingPlan.h"
#include "Message.h"
#include "SecureSend.h"
#include "SendRates.h"
#include "UpdatePacer.h"

#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <vector>

class CThread;
class MailingObserver;

struct MailingRun {
    // Where the recipients come from (the window's source as the run started).
    SInt16 source = 2;
    SInt32 recipientCount = 0;
    SInt32 blacklisted = 0;          // flagged recipients the blacklist held back at Send
    SInt32 recipientIndex = -1;      // -1 outside the recipient loop
    SInt32 messageNumber = 0;        // addresses processed so far
    SInt32 addressNumber = 0;        // 1-based, within the current recipient
    SInt32 delayedSeconds = 0;       // waited by the last throttle delay
    double recipientStart = 0;       // Clock::NowUTC() when the current recipient began
    SInt64 startTime = 0;            // Clock::Now() of the run's start and end
    SInt64 endTime = 0;

    // The run control.
    UInt8 abortSend = 0;
    UInt8 pauseSend = 0;

    // Progress: recipients processed and remaining, of the flagged ones as the run started.
    SInt32 processedCount = 0;
    SInt32 remainingCount = 0;
    SInt32 totalCount = 0;

    // The current recipient: display name, its comma-separated addresses and their split.
    QString recipientName;
    QString recipientAddresses;
    QStringList addresses;

    // Batch mode: the messages gathered for the next job and how many recipients they carry.
    CList<Message> batch;
    SInt32 batchCounter = 0;

    // What the run sends and how, read once when it starts.
    MailingPlan plan;
    // The conversation single messages share, opened by the first and closed at the end of the
    // run, or before a throttle delay longer than a server is likely to keep an idle one.
    std::unique_ptr<SecureMailSession> conversation;
    static constexpr SInt32 kConversationIdleSeconds = 60;

    DeliveryTally tally{0};
    SendRates rates;
    CThread* timeThread = nullptr;   // the elapsed-time caption's thread while it runs

    // How often the run redraws its views: the progress bar and dock tile, the current
    // recipient's texts, the rate, the delivered list.
    UpdatePacer progressPacer, recipientPacer, ratePacer, listPacer;

    // Kept across runs: the flags as the first run found them, while a resend is pending.
    std::optional<std::vector<bool>> savedFlags;
    bool resendPending = false;
    EventLoopTimerRef resendTimer = nullptr;
    MailingObserver* resendObserver = nullptr;
};
