// RecipientBlacklist: the addresses the user never sends to (the "Blacklist" setting, kept in
// the environment too), as plain addresses or, with "Regular Expression" on, whole-address
// patterns. A recipient matches when any one of its addresses does: a recipient may carry
// several, comma-separated. An address matches an entry naming the same mailbox, whichever way
// either writes its domain (MailboxIdentity); a pattern is tried on each form of the address's
// domain. Send holds it for every run (flagged recipients that match are unflagged and told in
// the log), whether or not Apply Blacklist was pressed.
// GUI thread.
#pragma once

#include "MacTypes.h"
#include "MailboxIdentity.h"

#include <QString>
#include <QStringList>

#include <vector>

class CBrevantoWindow;

// Entries a recipient's addresses are matched against (the blacklist's, the addresses of a
// mailing's log): each plain entry's mailbox is made once, so a list of any length answers each
// address with one lookup.
class AddressEntries {
public:
    AddressEntries(QStringList inEntries, bool inAsPatterns);

    bool IsEmpty() const { return mEntries.isEmpty(); }
    bool AsPatterns() const { return mAsPatterns; }
    const QStringList& Entries() const { return mEntries; }
    // True when an address of inAddressText (comma-separated) names the mailbox of an entry, or
    // with patterns matches one as a whole-address pattern.
    bool MatchAny(const QString& inAddressText) const;

private:
    QStringList mEntries;
    MailboxSet mMailboxes; // plain entries only
    bool mAsPatterns = false;
};

class RecipientBlacklist {
public:
    RecipientBlacklist();

    bool IsEmpty() const { return mEntries.IsEmpty(); }
    bool AsPatterns() const { return mEntries.AsPatterns(); }
    bool Matches(const QString& inAddressText) const { return mEntries.MatchAny(inAddressText); }
    // Unflags the flagged recipients of the window's current source that match; their indexes.
    std::vector<SInt32> UnflagMatches(CBrevantoWindow& ioWindow) const;
    // Logs each entry that is no regular expression (it matches nothing).
    void LogInvalidPatterns() const;

private:
    AddressEntries mEntries;
};
