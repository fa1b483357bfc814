// SendFlagsByPerson: the imported list's send ticks taken before the list changes (a person
// added, a file imported again or added to it) and given back after, so each person keeps
// their own tick: by address, letter case aside; someone new is ticked when they have an
// address. Ticks read from a document before its list was read back from its import file are
// by row: they are given back when the file brings as many recipients.
// GUI thread.
#pragma once

#include "ImportedRecipients.h"

#include <QHash>
#include <QString>

#include <optional>
#include <vector>

class SendFlagsByPerson {
public:
    static SendFlagsByPerson Of(const ImportedRecipients& inList, const std::optional<std::vector<bool>>& inFlags);
    std::vector<bool> For(const ImportedRecipients& inList) const;
    // The tick a person gets when the list is read afresh: on when they have an address.
    static bool FreshTick(const Person& inPerson) { return !inPerson.Email().isEmpty(); }

private:
    static QString Key(const Person& inPerson) { return inPerson.Email().trimmed().toLower(); }

    QHash<QString, bool> mByAddress;
    std::optional<std::vector<bool>> mByRow;
};
