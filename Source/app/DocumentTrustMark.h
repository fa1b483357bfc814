// DocumentTrustMark: what tells the mailings this user saved from documents received from
// someone else. Every document the program writes for the user carries, under "OwnerMark", a
// keyed digest (HMAC-SHA-256) of the rest of its contents; the key is 32 random bytes in a file
// only the user can read, beside the preferences. A document without a mark that matches is
// "received": someone else wrote it, or changed it after it was saved here. Older versions
// ignore the key, so a marked document opens there as before.
// Any thread; the key is read (or made) at the first use in each configuration folder.
#pragma once

#include "CFPropertyList.h"

#include <QString>

class DocumentTrustMark {
public:
    // The document with its mark (an old mark replaced); without a mark when no key can be had.
    static CFPropertyList Marked(const CFPropertyList& inDocument);
    // True when the document's mark matches its contents under this user's key.
    static bool IsMarked(const CFPropertyList& inDocument);
    // Marks a mailing document file in place, as saving it would; false with the reason for
    // the user when it is no property-list dictionary (what a mailing document is to the
    // program that opens it) or cannot be read or written.
    static bool MarkFile(const QString& inPath, QString* outReason);
};
