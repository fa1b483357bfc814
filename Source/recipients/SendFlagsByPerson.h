// SendFlagsByPerson: a source's send ticks taken before its people change and given back after,
// so each person keeps their own tick. The imported list's people are known by their address,
// letter case aside (a person added, a file imported again or added to it); someone new is ticked
// when they have an address. The address book's people are known by their unique ID (a group
// whose members changed, a mailing reopened after the address book changed); someone new keeps
// the tick a fresh read gives. Ticks read from a document before its list was read back from its
// import file are by row: they are given back when the file brings as many recipients.
// GUI thread.
#pragma once

#include "ImportedRecipients.h"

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
    static bool FreshTick(const Person& inPerson) { return inPerson.EmailBytes().text[0] != 0; }

    // The same for people known by keys of their own, the ticks in the keys' order.
    static SendFlagsByPerson OfKeys(const QStringList& inKeys, const std::optional<std::vector<bool>>& inFlags);
    // Each key's tick; a key not seen before keeps its tick of inFresh.
    std::vector<bool> ForKeys(const QStringList& inKeys, std::vector<bool> inFresh) const;

private:
    static QString Key(const Person& inPerson) { return inPerson.Email().trimmed().toLower(); }

    QHash<QString, bool> mByKey;
    std::optional<std::vector<bool>> mByRow;
};
