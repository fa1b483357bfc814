// DocumentTrustMark: what tells the mailings this user saved from documents received from
// someone else. Every document the program writes for the user carries, under "OwnerMark", a
// keyed digest (HMAC-SHA-256) of the file's bytes around the mark's own value; the key is 32
// random bytes in a file only the user can read, beside the preferences (whose setting
// "Document Mark Key Kept" remembers that there was one). A document without a
// mark that matches is "received": someone else wrote it, or changed it after it was saved here.
// Older versions ignore the key, so a marked document opens there as before.
//
// The mark costs one pass over the bytes: saving hashes the writer's bytes beside writing them
// (a piece at a time, straight into the file) and puts the digest in the place kept for it last;
// opening hashes the bytes as read, before the parser spends them. Marks of
// earlier versions covered the keys as re-written instead ("Earlier marks" below); they still
// hold, at their old cost, until the document is saved again.
// Any thread; the key is read (or made) at the first use in each configuration folder.
#pragma once

#include "CFPropertyList.h"
#include "CFPropertyListWriter.h"
#include "MacTypes.h"
#include "WholeFileWrite.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <functional>

class DocumentTrustMark {
public:
    // The document's property-list bytes, marked as this user's (unmarked when no key can be
    // had); empty bytes, with the reason in outError, when the document cannot be written.
    // The program itself writes documents with WriteFile only; this whole-bytes form is what the
    // tests hold WriteFile's files to, and how they make marked documents.
    static QByteArray Write(const CFPropertyList& inDocument, QString* outError = nullptr);

    // The same bytes, marked when inMark says so, written over the file at inPath as
    // WriteWholeFileAtomically does in inMode: made a piece at a time straight into the new
    // file, never whole in memory (a top-level data value, too, when inStreamed makes it). noErr,
    // or the failure (paramErr, with the reason in outError, for a document that cannot be
    // written); the file stays as it was on failure.
    static OSErr WriteFile(const CFPropertyList& inDocument, const QString& inPath, WholeFileMode inMode, bool inMark,
                           QString* outError = nullptr, const CFPropertyListStreamedData& inStreamed = {});

    // Whether a document's bytes carry this user's mark. Made with this user's key, when there
    // is one (saving makes it); then shown the bytes as read, before a parser spends them; the
    // verdict comes with the parsed document, which only an earlier version's mark needs.
    class Check {
    public:
        Check();
        explicit Check(QByteArrayView inFileBytes) : Check() { Read(inFileBytes); }
        // Touches nothing but this object and the bytes, so it may run on a thread of its own
        // beside the parser: inReadTo, when given, is told how far it has read (the bytes before
        // are not read again; the last call gives the bytes' size).
        void Read(QByteArrayView inFileBytes, const std::function<void(qsizetype)>& inReadTo = {});
        bool Holds(const CFPropertyList& inParsed) const;
        // Whether the bytes carry a mark at all, this user's or not.
        bool CarriesMark() const { return mCarriesMark; }

    private:
        enum class Found { nothing, matchingMark, earlierMark };
        QByteArray mKey;
        Found mFound = Found::nothing;
        bool mCarriesMark = false;
    };

    // What keeps this user's documents from carrying their mark, in words with what to do: a key
    // file that is a link, another user's, readable by others or damaged; or, when a document
    // with a mark is being opened (inMarkedDocument), a missing key where one was kept before (a
    // setting remembers it). Empty when there is none, as for a user who never had a key. The
    // words never advise saving or marking a document: one shown as received may be anyone's.
    static QString KeyTrouble(bool inMarkedDocument);
    // The same, but each text only the first time in this process: the program tells it once.
    static QString KeyTroubleToTell(bool inMarkedDocument);

    // Marks a mailing document file in place, as saving it would; false with the reason for
    // the user when it is no property-list dictionary (what a mailing document is to the
    // program that opens it) or cannot be read or written.
    static bool MarkFile(const QString& inPath, QString* outReason);
};
