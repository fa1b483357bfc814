// ImportFileMatch: whether a mailing's imported list is exactly what reading its import file
// again would give, ticks included. Only such a list may be left out of a saved document when
// "Save Imported" is off: the document names the file, and opening it reads the file again.
// Any other list (someone added, removed or edited by hand, a list read from a document or from
// Mail, a stopped import, a file changed, gone or unreadable since, another duplicates setting,
// a tick the user changed) exists nowhere but in the window, so the document must keep it.
//
// Recorded when a replacing import has read its file whole; every later change of the list
// changes its generation, which ends the match. GUI thread only.
#pragma once

#include "ImportedRecipients.h"

#include <QDateTime>
#include <QString>

#include <optional>
#include <vector>

class ImportFileMatch {
public:
    // What identifies a file's content without reading it: its size and last change.
    struct Stamp {
        qint64 size = -1;
        QDateTime modified;
        bool operator==(const Stamp&) const = default;
    };
    // Null when the file is missing or cannot be read.
    static std::optional<Stamp> StampOf(const QString& inPath);

    // After a replacing import read inPath whole into inList; inBefore is the file's stamp taken
    // before the read (a file changed meanwhile records nothing).
    void Record(const QString& inPath, const std::optional<Stamp>& inBefore, const ImportedRecipients& inList,
                bool inEliminateDuplicates);
    // True when reading inPath again with this duplicates setting gives inList with these ticks.
    bool Holds(const QString& inPath, const ImportedRecipients& inList, const std::optional<std::vector<bool>>& inTicks,
               bool inEliminateDuplicates) const;

private:
    QString mPath;
    Stamp mStamp;
    UInt64 mGeneration = 0;
    bool mEliminateDuplicates = false;
    bool mRecorded = false;
};
