#include "SendFlagsByPerson.h"

SendFlagsByPerson SendFlagsByPerson::Of(const ImportedRecipients& inList,
                                        const std::optional<std::vector<bool>>& inFlags)
{
    SendFlagsByPerson ticks;
    if (!inFlags)
        return ticks;
    if (inList.Count() == 0) {
        ticks.mByRow = inFlags;
        return ticks;
    }
    const SInt32 count = std::min(inList.Count(), SInt32(inFlags->size()));
    for (SInt32 index = 0; index < count; ++index)
        ticks.mByKey.insert(Key(*inList.At(index)), (*inFlags)[size_t(index)]);
    return ticks;
}

std::vector<bool> SendFlagsByPerson::For(const ImportedRecipients& inList) const
{
    if (mByRow && SInt32(mByRow->size()) == inList.Count())
        return *mByRow;
    std::vector<bool> flags(size_t(inList.Count()), false);
    for (SInt32 index = 0; index < inList.Count(); ++index) {
        const Person& person = *inList.At(index);
        // A first import knows nobody: no key is made for each of its people.
        flags[size_t(index)] = mByKey.isEmpty() ? FreshTick(person) : mByKey.value(Key(person), FreshTick(person));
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
