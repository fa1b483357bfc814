// MailingPlan: what a mailing run takes from its window, read once when the run starts (Send
// has passed its checks; the window refuses edits while it sends): the server and its POP
// log-in, the pacing, the character set and priority of every message, the mailing's merge
// values (the subject among them), the per-recipient attachment path (its merge tags
// unexpanded), the attachment options, and the run's own settings (the result sounds among
// them). A preview makes one for its single message. Any thread.
#pragma once

#include "BuildSendJobMessage.h"
#include "MacTypes.h"
#include "MergeFieldContext.h"
#include "PopBeforeSMTP.h"
#include "SecureMessenger.h"
#include "ThrottleSettings.h"

#include <QString>

struct MailingPlan {
    SecureServer server;
    PopLogin pop;
    ThrottleSettings throttle;
    MessageBuildSettings build;

    MergeMailingValues merge;        // what every message's merge tags read; its subject is the message's
    QString recipientAttachment;     // empty: none
    bool useBinHex = false;
    SInt16 attachmentDisposition = 0;

    bool startPaused = false;        // "StartMailingPaused"
    SInt32 consecutiveErrors = 3;    // failures in a row that abort the run (below 1: no limit)
    bool resendOnError = false;
    bool resetRecipients = true;
    bool autoSave = false;
    SInt32 autoSavePeriod = 10;      // below 1: no periodic save
    bool autoSaveLog = true;
    // The sounds of a sent and of a failed message.
    bool playSuccessSound = false;
    bool playErrorSound = true;
};
