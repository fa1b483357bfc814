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
        ticks.mByAddress.insert(Key(*inList.At(index)), (*inFlags)[size_t(index)]);
    return ticks;
}

std::vector<bool> SendFlagsByPerson::For(const ImportedRecipients& inList) const
{
    if (mByRow && SInt32(mByRow->size()) == inList.Count())
        return *mByRow;
    std::vector<bool> flags(size_t(inList.Count()), false);
    for (SInt32 index = 0; index < inList.Count(); ++index) {
        const Person& person = *inList.At(index);
        flags[size_t(index)] = mByAddress.value(Key(person), FreshTick(person));
    }
    return flags;
}
