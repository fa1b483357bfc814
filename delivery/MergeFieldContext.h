// MergeFieldContext: everything a message's merge tags read, apart from any window: whom the
// message is for, the mailing's own values, where the recipient's person values come from, the
// Message Monitor's address for the tracking image and the time the message is made.
//
// The mailing's values are read once, when a run's plan is made (the window refuses edits while
// it sends); the recipient, the monitor's address and the time are set for each message. A
// preview or the raw source makes one the same way for its single message. The part's
// encoding is set for each text a message expands. Any thread.
#pragma once

#include "MergeRecipient.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

class MailingRecipientSource;

// The merge values that are the same for every message of a mailing.
struct MergeMailingValues {
    bool importedSource = true; // false: the address-book group
    QString group;              // ToGroup: the group's name ("All"), or the import file's path
    QString senderName;         // "My Name"
    QString senderAddress;      // "My Email"
    QString subject;            // the subject field, its merge tags unexpanded
    QString documentPath;       // the message source's location as typed
    QString firstAttachment;    // the first file of the attachments drawer; empty: none
    QString content;            // the whole message source text
    QString mailerID;           // the mailing's unique name (the tracking image's mailerID)
};

struct MergeFieldContext {
    MergeMailingValues mailing;
    MergeRecipient recipient;
    const MailingRecipientSource* people = nullptr; // null: no person values
    QString trackingHost;                           // the monitor's "host:port"; empty: no image
    QDateTime now;                                  // the date and time tags' instant
    // The encoding of the text part the tags stand in (its label's charset): every value is
    // written in it (EncodeMergedValue). Empty: UTF-8.
    QString partCharset;
    // Where the characters of values that encoding cannot hold are told (null: nowhere); such a
    // value stays in UTF-8, and its message must go in UTF-8 as a whole.
    QStringList* unheld = nullptr;
};
