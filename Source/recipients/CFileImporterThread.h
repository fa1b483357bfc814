// CFileImporterThread: imports a recipients text file into a mailing window on a cooperative
// thread, behind the window's import panel (progress bar, status caption, arrows, stop button).
//
// The file is read in pieces (RecipientTextReader), never held whole: first passes (the
// parser's survey) choose its encoding, separator and header and count its recipient lines before
// the window's list changes, and the parser's walk then gives each line's people, the same walk
// the check before `brevanto --import` makes (TextFileRefusal),
// so a replacing import of a file that can't be read, or holds no line with an "@", keeps the old
// recipients (a file none of whose lines gives a recipient is told, with how it was read, in an
// alert that stands alone); a last pass appends each line unless "Eliminate Duplicates" finds it
// already there. The file's lines that gave nobody or left an address out (each one's reason
// logged), people listed without a name the file's columns may have held, the encoding found for a
// file (or lines) that is not UTF-8 with the first names read in it, and NUL bytes left out are
// told when the import has ended (ImportNotes), before the Select Recipients
// sheet. The window gets its
// turn between pieces and every 10 ms; the bar and the status caption
// "(Imported n of total)" are redrawn at most every 100 ms, and always once more when the
// import ends (whole, stopped or cancelled), so the panel is left showing how far it went.
//
// With add-to-group, everyone imported also goes into a new address book group named after the
// file (when no group has that name), each line's person found by name or made; the address
// book is saved when the import ends, also when it is stopped.
//
// Stopping: the stop button sets the one program-wide cancel flag (every running import ends
// after its current line, keeping what it added); the window's clean-up asks the thread to stop
// (checked after every line) and waits for it, so the thread never outlives its window.
// The window adopts the thread. GUI thread (cooperative) only.
#pragma once

#include "CThread.h"
#include "ImportNotes.h"
#include "ImportMessage.h"

#include <QString>

#include <atomic>
#include <functional>
#include <optional>
#include <vector>

class CBrevantoWindow;
class ContactsRecord;
class RecipientFields;
class RecipientTextParser;
class RecipientTextReader;

class CFileImporterThread : public CThread {
public:
    // Sets the cancel flag to 0 and shows the imported recipients' tab.
    CFileImporterThread(CBrevantoWindow* inWindow, const QString& inPath, bool inAddToGroup, bool inReplace);

    void* Run() override;

    // The stop button: every running import ends after its current line. The flag is the
    // program's one import cancel flag: each importer clears it when it starts and reads it.
    static void RequestCancel() { sCancel.store(true); }
    static bool IsCancelRequested() { return sCancel.load(); }
    static void ClearCancelRequest() { sCancel.store(false); }

    // What the import has to tell beside the people it gave (told in an alert when it ends).
    const ImportNotes& Notes() const { return mNotes; }

    // Why an import of the text file would give nobody with an address, read as the import reads
    // it (to the first line that gives a recipient); none when a line does. No window: any thread.
    static std::optional<ImportMessage> TextFileRefusal(const QString& inPath);

private:
    static ImportMessage CouldNotOpen();
    static std::optional<ImportMessage> SurveyRefusal(const RecipientTextReader& inReader,
                                                      const RecipientTextParser& inParser);
    static std::optional<ImportMessage> NoTextRefusal(const RecipientTextReader& inReader);
    QString ImportIntoGroup(RecipientTextReader& ioReader, const RecipientTextParser& inParser, SInt32 inTotal);
    QString Import(RecipientTextReader& ioReader, const RecipientTextParser& inParser, SInt32 inTotal,
                   const ContactsRecord* inGroup);
    static ImportMessage FileWithoutAddresses(const QString& inProblem, QChar inSeparator);
    // The import's notes in the words of the alert that tells them; empty when there are none.
    ImportMessage NotesMessage() const;
    void MakeRoom(SInt32 inTotal);
    void SaveGroup(const ContactsRecord* inGroup);
    void ShowProgress(SInt32 inDone, SInt32 inTotal);
    // A name read in the encoding guessed, of line inLine: for the note, and logged where its words
    // read as no words.
    void NoteNameAsRead(const QString& inName, qint64 inLine, const QString& inEncoding);

    CBrevantoWindow* mWindow;
    QString mPath;
    bool mAddToGroup;
    bool mReplace;
    bool mEliminateDuplicates = false; // the setting as the import began
    ImportNotes mNotes;
    static std::atomic<bool> sCancel;
};
