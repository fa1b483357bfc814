// MailingRecipientSource: the recipients a mailing run walks, read only: how many, whether one
// is flagged to be sent, its display name and comma-separated addresses, its first and last
// name, its address as the delivered list shows it. The
// mailing window answers for the source the run started with (the imported list or the
// address-book group), which it keeps unchanged while it sends. GUI thread and the cooperative
// threads.
#pragma once

#include "MacTypes.h"
#include "PersonValueRequest.h"

#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

class MailingRecipientSource {
public:
    virtual ~MailingRecipientSource() = default;

    virtual SInt32 RecipientCount() const = 0;
    // False when the source keeps no send flags at all: there is nothing to send.
    virtual bool HasSendFlags() const = 0;
    virtual bool IsFlagged(SInt32 recipientIndex) const = 0;
    // The send flags as they stand (one per recipient); null when the source keeps none.
    virtual const std::vector<bool>* RunSendFlags() const = 0;
    virtual void GetRecipientNameAndAddresses(SInt32 recipientIndex, QString& name, QString& addresses) const = 0;
    virtual QString GetRecipientFirstName(SInt32 recipientIndex) const = 0;
    virtual QString GetRecipientLastName(SInt32 recipientIndex) const = 0;
    virtual QString GetRecipientEmail(SInt32 recipientIndex) const = 0;

    // A value of the recipient's address card (-1: the user's own card); empty when there is
    // none. An imported recipient has no card: only its unique ID, its index.
    virtual QString PersonValue(SInt32 recipientIndex, const PersonValueRequest& request) const = 0;
    // A column of the recipient's imported record; nullopt outside the imported list, for a
    // record without columns, or without that column.
    virtual std::optional<QString> ImportColumnValue(SInt32 recipientIndex, const QString& column) const = 0;
};

// A recipient's comma-separated addresses, each trimmed, empty pieces dropped.
QStringList SplitRecipientAddresses(const QString& addressText);
