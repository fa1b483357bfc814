/*
 * Stamps a file by its size and last change, and records that stamp together with the list's
 * generation and duplicates setting once a whole read has finished. Holds checks each recorded
 * part again, then compares every tick with a fresh one. Holds is false until Record has stored a
 * match.
 */
#include "ImportFileMatch.h"

#include "SendFlagsByPerson.h"

#include <QFileInfo>

std::optional<ImportFileMatch::Stamp> ImportFileMatch::StampOf(const QString& inPath)
{
    const QFileInfo file(inPath);
    // An empty path is refused before the file system is asked. A folder or an unreadable file
    // gives no stamp either.
    if (inPath.isEmpty() || !file.isFile() || !file.isReadable())
        return std::nullopt;
    return Stamp {file.size(), file.lastModified()};
}

void ImportFileMatch::Record(const QString& inPath, const std::optional<Stamp>& inBefore,
                             const ImportedRecipients& inList, bool inEliminateDuplicates)
{
    const std::optional<Stamp> after = StampOf(inPath);
    // A file that vanished or changed between the two stamps clears the record, so an earlier
    // match ends here too.
    mRecorded = inBefore && after && *inBefore == *after;
    if (!mRecorded)
        return;
    mPath = inPath;
    mStamp = *after;
    mGeneration = inList.Generation();
    mEliminateDuplicates = inEliminateDuplicates;
}

bool ImportFileMatch::Holds(const QString& inPath, const ImportedRecipients& inList,
                            const std::optional<std::vector<bool>>& inTicks, bool inEliminateDuplicates) const
{
    if (!mRecorded || inPath != mPath || inList.Generation() != mGeneration ||
        inEliminateDuplicates != mEliminateDuplicates)
        return false;
    const std::optional<Stamp> now = StampOf(inPath);
    if (!now || *now != mStamp)
        return false;
    if (!inTicks)
        return true;
    // A tick list of another length cannot match, and the loop below indexes both lists on the
    // strength of this check.
    if (SInt32(inTicks->size()) != inList.Count())
        return false;
    for (SInt32 index = 0; index < inList.Count(); ++index) {
        if ((*inTicks)[size_t(index)] != SendFlagsByPerson::FreshTick(*inList.At(index)))
            return false;
    }
    return true;
}
