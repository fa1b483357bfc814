/*
 * Of keeps the old list's ticks by row and links each mailbox's rows into a chain of first, last
 * and next. For walks a copy of those chains down the new list, so the n-th row of a mailbox takes
 * the n-th old tick. OfKeys and ForKeys do the same through a plain map from key to tick.
 */
#include "SendFlagsByPerson.h"

SendFlagsByPerson SendFlagsByPerson::Of(const ImportedRecipients& inList,
                                        const std::optional<std::vector<bool>>& inFlags)
{
    SendFlagsByPerson ticks;
    if (!inFlags)
        return ticks;
    // An empty list here means the ticks came before the list was read back, so they are kept by
    // row.
    if (inList.Count() == 0) {
        ticks.mByRow = inFlags;
        return ticks;
    }
    // Ticks past the list's rows, and rows past the ticks, are left out.
    const SInt32 count = std::min(inList.Count(), SInt32(inFlags->size()));
    ticks.mTicks.assign(inFlags->begin(), inFlags->begin() + count);
    ticks.mNextRow.assign(size_t(count), -1);
    for (SInt32 index = 0; index < count; ++index) {
        // For rows 0 a@x, 1 b@y, 2 a@x: a@x gets first 0 and last 2, and mNextRow[0] becomes 2.
        Rows& rows = ticks.mRowsByAddress[Key(*inList.At(index))];
        if (rows.last >= 0)
            ticks.mNextRow[size_t(rows.last)] = index;
        else
            rows.first = index;
        rows.last = index;
    }
    return ticks;
}

std::vector<bool> SendFlagsByPerson::For(const ImportedRecipients& inList) const
{
    // Ticks kept by row apply only to a list of exactly their length; otherwise mRowsByAddress is
    // empty and every row gets its fresh tick.
    if (mByRow && SInt32(mByRow->size()) == inList.Count())
        return *mByRow;
    std::vector<bool> flags(size_t(inList.Count()), false);
    // Each address's next row not yet given back, walked down its chain.
    QHash<QString, Rows> unmatched = mRowsByAddress;
    for (SInt32 index = 0; index < inList.Count(); ++index) {
        const Person& person = *inList.At(index);
        // A first import knows nobody: no key is made for each of its people.
        const auto rows = unmatched.isEmpty() ? unmatched.end() : unmatched.find(Key(person));
        if (rows == unmatched.end()) {
            flags[size_t(index)] = FreshTick(person);
        } else if (rows->first >= 0) {
            flags[size_t(index)] = mTicks[size_t(rows->first)];
            // Moves down the chain; after the last old row first is -1, so later rows of that
            // address take its last old tick in the branch below.
            rows->first = mNextRow[size_t(rows->first)];
        } else {
            flags[size_t(index)] = mTicks[size_t(rows->last)];
        }
    }
    return flags;
}

SendFlagsByPerson SendFlagsByPerson::OfKeys(const QStringList& inKeys, const std::optional<std::vector<bool>>& inFlags)
{
    SendFlagsByPerson ticks;
    if (!inFlags)
        return ticks;
    const qsizetype count = std::min(inKeys.size(), qsizetype(inFlags->size()));
    for (qsizetype index = 0; index < count; ++index)
        ticks.mByKey.insert(inKeys[index], (*inFlags)[size_t(index)]);
    return ticks;
}

std::vector<bool> SendFlagsByPerson::ForKeys(const QStringList& inKeys, std::vector<bool> inFresh) const
{
    const qsizetype count = std::min(inKeys.size(), qsizetype(inFresh.size()));
    for (qsizetype index = 0; index < count; ++index)
        inFresh[size_t(index)] = mByKey.value(inKeys[index], inFresh[size_t(index)]);
    return inFresh;
}
