/*
 * Builds the recipient blacklist from the application's preference and the shared environment,
 * then matches recipients' comma-separated addresses against it, either by mailbox lookup or as
 * whole-address patterns. ReadEntries settles the list once, when a RecipientBlacklist is
 * constructed. AddressEntries keeps the entries and, for plain entries only, a MailboxSet built
 * from them. UnflagMatches walks the window's current send flags, clears each flagged recipient
 * that matches and returns the cleared indexes.
 */
#include "RecipientBlacklist.h"

#include "CBrevantoWindow.h"
#include "CEnvironment.h"
#include "CFPreferenceDomain.h"
#include "CFPropertyList.h"
#include "NetworkChecks.h"
#include "PreferenceGetters.h"

#include <QRegularExpression>

namespace {

// The setting, when it is an array, replaces the environment's copy.
QStringList ReadEntries()
{
    const CFPropertyList stored = CFPreferenceDomain::Application().CopyValue(QString::fromUtf8(kBlacklistKey));
    QStringList entries;
    // Only string elements are kept; any other element is skipped.
    for (const CFPropertyList& element : stored.ToArray()) {
        if (element.IsString())
            entries.append(element.ToString());
    }
    // Without an environment the preference alone counts.
    if (!gEnvironment)
        return entries;
    // A stored array, even an empty one, overwrites the environment's list. Any other stored value
    // leaves the environment's earlier list to be returned unchanged.
    if (stored.IsArray())
        gEnvironment->blacklist = entries;
    return gEnvironment->blacklist;
}

} // namespace

AddressEntries::AddressEntries(QStringList inEntries, bool inAsPatterns)
    : mEntries(std::move(inEntries))
    , mMailboxes(inAsPatterns ? QStringList() : mEntries)
    , mAsPatterns(inAsPatterns)
{
}

bool AddressEntries::MatchAny(const QString& inAddressText) const
{
    // An empty list matches nothing, so the address text is not split at all.
    if (mEntries.isEmpty())
        return false;
    for (const QString& address : SplitRecipientAddresses(inAddressText)) {
        // In pattern mode mMailboxes is empty and only the pattern test runs; in plain mode one
        // set lookup answers each address.
        if (mAsPatterns ? MatchesAnyPattern(mEntries, address, true) : mMailboxes.Contains(address))
            return true;
    }
    return false;
}

RecipientBlacklist::RecipientBlacklist()
    : mEntries(ReadEntries(), GetRegularExpression())
{
}

std::vector<SInt32> RecipientBlacklist::UnflagMatches(CBrevantoWindow& ioWindow) const
{
    std::vector<SInt32> unflagged;
    CBrevantoWindow::SendFlags& flags = ioWindow.CurrentSendFlags();
    // With no current send flags or an empty blacklist, the result is empty and no flag changes.
    if (!flags || IsEmpty())
        return unflagged;
    for (SInt32 index = 0; index < SInt32(flags->size()); ++index) {
        // Only flagged recipients are tested, and indexes are pushed in ascending order. For
        // example, flags {true, false, true} where recipient 2 matches become {true, false,
        // false}, and the result is {2}.
        if ((*flags)[size_t(index)] && Matches(ioWindow.GetRecipientEmail(index))) {
            (*flags)[size_t(index)] = false;
            unflagged.push_back(index);
        }
    }
    return unflagged;
}

void RecipientBlacklist::LogInvalidPatterns() const
{
    // Plain-address lists are never compiled as regular expressions, so nothing is logged for
    // them.
    if (!AsPatterns())
        return;
    for (const QString& entry : mEntries.Entries()) {
        if (!QRegularExpression(entry).isValid())
            LogLine(QStringLiteral("The blacklist entry \"%1\" is not a valid regular expression.").arg(entry));
    }
}
