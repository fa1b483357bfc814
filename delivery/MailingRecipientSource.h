// MailingRecipientSource: the recipients a mailing run walks, read only: how many, whether one
// is flagged to be sent, its display name and comma-separated addresses, its person values. The
// mailing window answers for the source the run started with (the imported list or the
// address-book group), which it keeps unchanged while it sends. GUI thread and the cooperative
// threads.
#pragma once

#include "MacTypes.h"

#include <QString>
#include <QStringList>

class MailingRecipientSource {
public:
    virtual ~MailingRecipientSource() = default;

    virtual SInt32 RecipientCount() const = 0;
    // False when the source keeps no send flags at all: there is nothing to send.
    virtual bool HasSendFlags() const = 0;
    virtual bool IsFlagged(SInt32 recipientIndex) const = 0;
    virtual void GetRecipientNameAndAddresses(SInt32 recipientIndex, QString& name, QString& addresses) const = 0;
    virtual QString GetRecipientFirstName(SInt32 recipientIndex) const = 0;
    virtual QString GetRecipientLastName(SInt32 recipientIndex) const = 0;
};

// A recipient's comma-separated addresses, each trimmed, empty pieces dropped.
QStringList SplitRecipientAddresses(const QString& addressText);
