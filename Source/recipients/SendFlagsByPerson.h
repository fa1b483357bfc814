// SendFlagsByPerson: a source's send ticks taken before its people change and given back after,
// so each row keeps the tick the user gave it. The imported list's rows are known by their
// mailbox (MailboxIdentity: letter case and the forms of its domain aside), and by their place
// among the rows of that mailbox: the n-th row of a mailbox takes the tick of the n-th row it
// had before (a person added, a file imported again or added to), so two rows of one address
// keep their two ticks. A row that is new, one past those a mailbox had, takes the tick of that
// mailbox's last row; one of a mailbox not seen before is ticked when it has an address. The
// address book's people are known by their unique ID (a group whose members changed, a mailing
// reopened after the address book changed); someone new keeps the tick a fresh read gives.
// Ticks read from a document before its list was read back from its import file are by row:
// they are given back when the file brings as many recipients.
// GUI thread.
#pragma once

#include "ImportedRecipients.h"
#include "MailboxIdentity.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

class SendFlagsByPerson {
public:
    static SendFlagsByPerson Of(const ImportedRecipients& inList, const std::optional<std::vector<bool>>& inFlags);
    std::vector<bool> For(const ImportedRecipients& inList) const;
    // The tick a person gets when the list is read afresh: on when they have an address.
    static bool FreshTick(const Person& inPerson) { return !inPerson.EmailBytes().empty(); }

    // The same for people known by keys of their own, the ticks in the keys' order.
    static SendFlagsByPerson OfKeys(const QStringList& inKeys, const std::optional<std::vector<bool>>& inFlags);
    // Each key's tick; a key not seen before keeps its tick of inFresh.
    std::vector<bool> ForKeys(const QStringList& inKeys, std::vector<bool> inFresh) const;

private:
    static QString Key(const Person& inPerson) { return MailboxIdentity(inPerson.Email()); }

    // An address's rows in the list as it was: the first and the last, the others chained
    // between them through mNextRow.
    struct Rows {
        SInt32 first = -1;
        SInt32 last = -1;
    };

    QHash<QString, Rows> mRowsByAddress;
    std::vector<SInt32> mNextRow; // row -> the next row of its address, -1 after the last
    std::vector<bool> mTicks;     // by row of the list as it was
    QHash<QString, bool> mByKey;  // the address book's people
    std::optional<std::vector<bool>> mByRow;
};
