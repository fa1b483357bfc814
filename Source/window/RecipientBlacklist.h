// RecipientBlacklist: the addresses the user never sends to (the "Blacklist" setting, kept in
// the environment too), as plain addresses or, with "Regular Expression" on, whole-address
// patterns. A recipient matches when any one of its addresses does: a recipient may carry
// several, comma-separated. Send holds it for every run (flagged recipients that match are
// unflagged and told in the log), whether or not Apply Blacklist was pressed.
// GUI thread.
#pragma once

#include "MacTypes.h"

#include <QString>
#include <QStringList>

#include <vector>

class CBrevantoWindow;

class RecipientBlacklist {
public:
    RecipientBlacklist();

    bool IsEmpty() const { return mEntries.isEmpty(); }
    bool AsPatterns() const { return mAsPatterns; }
    bool Matches(const QString& inAddressText) const;
    // Unflags the flagged recipients of the window's current source that match; their indexes.
    std::vector<SInt32> UnflagMatches(CBrevantoWindow& ioWindow) const;
    // Logs each entry that is no regular expression (it matches nothing).
    void LogInvalidPatterns() const;

private:
    QStringList mEntries;
    bool mAsPatterns = false;
};

// True when an address of inAddressText (comma-separated) equals an entry, letter case aside,
// or with inAsPatterns matches one as a whole-address pattern.
bool AnyAddressMatches(const QStringList& inEntries, const QString& inAddressText, bool inAsPatterns);
