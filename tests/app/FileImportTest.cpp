// Importing a recipients text file into a window on its cooperative thread: a 100,000-row file
// from Python's csv imports whole, duplicates, the stop button and a stop request, a second
// import or a mailing refused while one runs, a replacing import of a missing file, a window
// closed mid-import, and the text-file test.
#include "MailingWindowFixture.h"

#include "../core/DecodingPeer.h"
#include "CFileImporterThread.h"
#include "ImportNotes.h"
#include "CThread.h"
#include "ControlHandlers.h"
#include "ControlValues.h"
#include "FSRef.h"
#include "FileMetadata.h"
#include "LThread.h"
#include "ScriptedPresenter.h"
#include "SheetController.h"
#include "TextFiles.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QWidget>

#include <chrono>
#include <functional>
#include <numeric>

namespace {

// An import counts as over once gThreadList holds no thread at all. The wait gives up after five
// minutes and returns false, and the callers put that result in an ASSERT, so a stuck import fails
// the test instead of hanging it.
bool WaitForImports()
{
    return LThread::WaitUntil([] { return gThreadList.Count() == 0; }, DeadlineAfter(std::chrono::minutes(5)));
}

// Each test builds its window here and shows its main window before importing. Nothing here
// deletes it; the close test reaches deletion through Cleanup and DeleteQueued.
CBrevantoWindow* NewWindow()
{
    auto* window = new CBrevantoWindow();
    window->GetMainWindow()->show();
    return window;
}

// Opening a QFile write-only truncates it, so rewriting a path between imports leaves only the new
// bytes. The file closes, and is flushed, when the QFile leaves scope, before the caller starts
// the import. A failed open ends only this helper, not the calling test.
void WriteFile(const QString& inPath, const QByteArray& inBytes)
{
    QFile file(inPath);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(inBytes);
}

// The text written to the file and imported in place of the window's list; false when the
// import did not end.
bool ImportText(CBrevantoWindow* inWindow, const QString& inPath, const QByteArray& inText)
{
    // The bytes are on disk before the import starts, since WriteFile has closed its file by the
    // time it returns.
    WriteFile(inPath, inText);
    // The third argument true is the replacing import, the same flag the later tests pass as
    // replace, so each call leaves the list holding only that text's people.
    inWindow->StartFileImport(inPath, false, true);
    return WaitForImports();
}

// write_csv.py is run with the request {"generate": N}, and its output becomes the file's bytes.
// The checks below rely on row i holding person<i>@example.com, a last name "Last, <i>" with its
// comma, and a Note holding a line break.
QByteArray GeneratedCsv(int inRows) { return RunDecodingPeer("write_csv.py", QStringLiteral("{\"generate\": %1}").arg(inRows).toUtf8()); }

} // namespace

TEST_F(MailingWindowTest, HundredThousandRowsImportWhole)
{
    const QString path = FolderPath("people.csv");
    // The rows are written by Python's csv writer, so commas and line breaks are quoted by its
    // rules, not by this program's.
    WriteFile(path, GeneratedCsv(100000));
    CBrevantoWindow* window = NewWindow();
    // This is a replacing import. The caption, button and tick checks only run once WaitForImports
    // has seen the thread list empty.
    window->StartFileImport(path, false, true);
    ASSERT_TRUE(WaitForImports());
    ASSERT_EQ(window->mImported.Count(), 100000);
    // The comma inside the quoted last name stays in the field: the last row reads "Last, 99999",
    // not "Last".
    EXPECT_EQ(window->GetRecipientLastName(99999), "Last, 99999");
    EXPECT_EQ(window->GetRecipientEmail(12345), "person12345@example.com");
    // A quoted line break stays inside the Note value instead of starting a new record, so row 7
    // is still one person.
    EXPECT_EQ(window->mImported.At(7)->ColumnValues()->Value("Note"), "line one\nline two 7");
    // Both numbers equal the row count once an import runs to its end; a stopped import shows
    // fewer on the left.
    EXPECT_EQ(CopyControlTitleAsCFString(window->Control(ControlRole::ImportStatusCaption)),
              "(Imported 100000 of 100000)");
    // After an import that ends, the stop button is hidden and the source caption is shown.
    EXPECT_FALSE(IsControlVisible(window->Control(ControlRole::ImportStopButton)));
    EXPECT_TRUE(IsControlVisible(window->Control(ControlRole::ImportSourceCaption)));
    // Every imported person starts ticked: all 100,000 count as flagged.
    EXPECT_EQ(window->CountFlaggedRecipients(), 100000);
    // Finishing an import leaves mRecipientsTab at 2, as the vCard imports below do too.
    EXPECT_EQ(window->mRecipientsTab, 2);
}

// The lines are counted before an import without making their fields, and the import stops at
// that count: however a file quotes, ends, encodes or marks its lines, the count is the lines the
// import goes through, so none is dropped.
TEST_F(MailingWindowTest, TheCountBeforeAnImportIsTheLinesItReads)
{
    // Builds UTF-16 bytes by hand behind the byte-order mark for the chosen order. Each QChar's
    // code unit is split into its high and low byte, written low first for little-endian. For 'A'
    // (0x0041) that gives 41 00 little-endian and 00 41 big-endian.
    const auto utf16 = [](const QString& inText, bool inLittleEndian) {
        QByteArray bytes = inLittleEndian ? QByteArray("\xFF\xFE") : QByteArray("\xFE\xFF");
        for (const QChar c : inText) {
            const char high = char(c.unicode() >> 8);
            const char low = char(c.unicode() & 0xFF);
            bytes.append(inLittleEndian ? low : high).append(inLittleEndian ? high : low);
        }
        return bytes;
    };
    // A first line that puts the end of the first reading piece (1 MB) inBytes into the next.
    const auto filler = [](qsizetype inBytes) { return QByteArray((1 << 20) - inBytes - 1, 'x') + "\n"; };
    // Each text replaces the list. counted is the total the caption shows and imported is the
    // people in the list; they differ only where a line holding "@" gives nobody.
    const struct {
        const char* what;
        QByteArray text;
        int counted;  // the lines holding "@" past the header
        int imported; // those with an address
    } cases[] = {
        {"quoted separators and doubled quotes", "\"Lee, Ann\",ann@x.org\n\"Say \"\"hi\"\", Bo\",bo@x.org\n", 2, 2},
        {"quotes inside a field are dropped", "Ann \"Bo\" Lee,ann@x.org\nx\"y,\"bo@x.org\n", 2, 2},
        {"CR LF, CR and LF, no last line end", "a@x.org\r\nb@x.org\rc@x.org\n\r\n\nd@x.org", 4, 4},
        {"quoted line breaks", "Ann,\"one\r\ntwo\",ann@x.org\nBo,\"x\r\n@y\",bo@x.org\n", 2, 2},
        {"header row", "!!First Name,Email Address\nAnn,ann@x.org\n", 1, 1},
        {"header row holding @", "!!Email Address,Note@\nann@x.org,n\n", 1, 1},
        {"header row after a recipient", "ann@x.org,n\n!!Email Address,Note@\nbo@x.org,n\n", 2, 2},
        {"header row behind an opening quote", "ann@x.org,n\n\"!!Email Address\",Note@\nbo@x.org,n\n", 2, 2},
        {"header row with a dropped quote", "ann@x.org,n\n!\"!Email Address\",Note@\nbo@x.org,n\n", 2, 2},
        {"spreadsheet header", "Email,Name\nann@x.org,Ann\n", 1, 1},
        {"spreadsheet header, then a line beginning !!", "Email,Name\n!!bo@x.org,Bo\nann@x.org,Ann\n", 2, 2},
        {"an empty quoted first line", "\"\"\nEmail,Name\nann@x.org,Ann\n", 1, 1},
        {"lines with no address", "!!First Name,Email Address\nAnn@home,none\nBo,bo@x.org\n", 2, 1},
        {"UTF-16 little-endian", utf16("Ann\t\"Lee\tJr\"\tann@x.org\r\nBo\tbo@x.org", true), 2, 2},
        {"UTF-16 big-endian", utf16("!!Email Address,Name@\r\nann@x.org,\"Ann\r\n\"\r\n", false), 1, 1},
        {"a piece boundary between CR and LF in quotes", filler(7) + "Bo,\"x\r\n@y\",bo@x.org\r\n", 1, 1},
        {"a piece boundary inside the header's !!", filler(1) + "!!Email Address,Note@\nann@x.org,n\n", 1, 1},
    };
    // Elimination is turned off so the list counts rest on the lines alone, whatever the stored
    // preference holds.
    SetPreference("false", CString256(kEliminateDuplicatesKey));
    const QString path = FolderPath("tricky.csv");
    // One window serves every case. Since each import replaces its list, no count carries from one
    // case to the next.
    CBrevantoWindow* window = NewWindow();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A line that gave nobody is told when the import ends.
        if (c.imported < c.counted)
            mPresenter->QueueSheet(kSheetOKCommand);
        // An import that never ends stops the test at this case, which the trace names.
        ASSERT_TRUE(ImportText(window, path, c.text));
        // The caption shows counted on both sides. In "lines with no address" the list holds 1
        // person, yet the caption reads "(Imported 2 of 2)", because both lines holding "@" were
        // gone through.
        EXPECT_EQ(window->mImported.Count(), c.imported);
        EXPECT_EQ(CopyControlTitleAsCFString(window->Control(ControlRole::ImportStatusCaption)),
                  QStringLiteral("(Imported %1 of %1)").arg(c.counted));
    }
}

TEST_F(MailingWindowTest, EliminateDuplicatesMakesASecondImportAddNothing)
{
    const QString path = FolderPath("list.txt");
    // The same address in other letter case, under another name, is the same person's.
    WriteFile(path, "Ann Lee\tann@x.org\nBo\tbo@x.org\nBo\tbo@x.org\nAnnie Lee\tANN@X.ORG\n");
    // One window serves both passes. RemoveAll at the top of each pass empties its list, and both
    // imports in a pass append to it.
    CBrevantoWindow* window = NewWindow();
    for (const char* eliminate : {"true", "false"}) {
        SCOPED_TRACE(eliminate);
        const bool eliminating = std::string(eliminate) == "true";
        SetPreference(eliminate, CString256(kEliminateDuplicatesKey));
        window->mImported.RemoveAll();
        // Only the alerts raised in this pass are counted, from this size onward.
        const size_t requests = mPresenter->Requests().size();
        // How many repeats were left out is told after each import.
        if (eliminating) {
            // One answer is queued for each import's note of left-out repeats. With elimination
            // off no note comes, so none is queued.
            mPresenter->QueueSheet(kSheetOKCommand);
            mPresenter->QueueSheet(kSheetOKCommand);
        }
        // An appending import (third argument false), done twice over the same file.
        window->StartFileImport(path, false, false);
        ASSERT_TRUE(WaitForImports());
        window->StartFileImport(path, false, false);
        ASSERT_TRUE(WaitForImports());
        // Eliminating: the first import adds Ann and Bo and leaves out the second Bo and Annie;
        // the second adds nobody and leaves out all four, giving 2. Not eliminating: 4 + 4 = 8.
        EXPECT_EQ(window->mImported.Count(), eliminating ? 2 : 8);
        ASSERT_EQ(mPresenter->Requests().size(), requests + (eliminating ? 2 : 0));
        if (eliminating) {
            // The first import's note counts its 2 repeats; the second's, below, counts all 4
            // lines of the file.
            EXPECT_EQ(mPresenter->Requests()[requests].explanation, "Eliminate Duplicates left out 2 people whose address was listed already.");
            EXPECT_EQ(mPresenter->Requests()[requests + 1].explanation,
                      "Eliminate Duplicates left out 4 people whose address was listed already.");
        }
    }
    // The loop left the key at "false", so a null value is passed for it before the test ends, as
    // the other tests that set it do.
    SetPreference(nullptr, CString256(kEliminateDuplicatesKey));
}

// The file read again (its rows in another order, one person more) or added to: every person
// keeps their own tick, found by address.
TEST_F(MailingWindowTest, AnImportReadAgainKeepsEachPersonsTick)
{
    const QString path = FolderPath("list.txt");
    WriteFile(path, "Ann\tann@x.org\nBo\tbo@x.org\nCy\tcy@x.org\n");
    CBrevantoWindow* window = NewWindow();
    // A replacing import of three people, all ticked. Bo, the second, is then unticked by hand.
    window->StartFileImport(path, false, true);
    ASSERT_TRUE(WaitForImports());
    (*window->mImportSendFlags)[1] = false;
    // The same path is rewritten in another order, with Bo's address in capitals and Dee added.
    WriteFile(path, "Cy\tcy@x.org\nBO\tBO@X.ORG\nAnn\tann@x.org\nDee\tdee@x.org\n");
    window->StartFileImport(path, false, true);
    ASSERT_TRUE(WaitForImports());
    ASSERT_EQ(window->mImported.Count(), 4);
    EXPECT_EQ(*window->mImportSendFlags, (std::vector<bool>{true, false, true, true}));
    const QString more = FolderPath("more.txt");
    WriteFile(more, "Eve\teve@x.org\n");
    // An appending import: the earlier ticks stay as they were, and Eve's tick is added after
    // them.
    window->StartFileImport(more, false, false);
    ASSERT_TRUE(WaitForImports());
    EXPECT_EQ(*window->mImportSendFlags, (std::vector<bool>{true, false, true, true, true}));
}

// Both ways an import stops mid-file keep what was added, and leave the caption counting the
// lines really gone through (the redraws on the way are throttled).
TEST_F(MailingWindowTest, AStoppedImportKeepsWhatWasAddedAndSaysHowMany)
{
    const QString path = FolderPath("people.csv");
    // 20,000 rows leave time to stop the import after it has added some people and before it
    // reaches its end.
    WriteFile(path, GeneratedCsv(20000));
    const struct {
        const char* name;
        std::function<void(CBrevantoWindow*)> stop;
        bool panelHides; // the button lets the import end as usual; a stop request ends the thread
    } stops[] = {
        {"the stop button",
         [](CBrevantoWindow* inWindow) {
             // A command event whose control is the stop button, sent through ControlHandlers the
             // way a press of the button would be.
             ControlEvent press;
             press.kind = ControlEventKind::command;
             press.command = 'SipT';
             press.control = inWindow->Control(ControlRole::ImportStopButton);
             EXPECT_EQ(ControlHandlers::Send(press.control, press), noErr);
         },
         true},
        {"a stop request to the thread",
         [](CBrevantoWindow*) {
             // Rewind then Next yields the first thread on the list. That is the import itself,
             // since the count was checked to be one just before.
             gThreadList.Rewind();
             (*gThreadList.Next())->RequestStop();
         },
         false},
    };
    for (const auto& c : stops) {
        SCOPED_TRACE(c.name);
        CBrevantoWindow* window = NewWindow();
        const size_t requests = mPresenter->Requests().size();
        // Only the button's path lets the import end as usual and so raises the note that the list
        // is partial. The stop request's path queues no answer.
        if (c.panelHides)
            mPresenter->QueueSheet(kSheetOKCommand); // the note that the list is partial
        window->StartFileImport(path, false, true);
        // The stop is held back until at least one person is in, so it falls mid-file rather than
        // before the first line.
        ASSERT_TRUE(LThread::WaitUntil([window] { return window->mImported.Count() > 0; },
                                       DeadlineAfter(std::chrono::minutes(1))));
        // With exactly one thread, the stop request in the second case cannot reach anything but
        // the import.
        ASSERT_EQ(gThreadList.Count(), 1);
        c.stop(window);
        ASSERT_TRUE(WaitForImports());
        const SInt32 kept = window->mImported.Count();
        // kept must lie strictly between 0 and 20000 for the stop to have come mid-file.
        EXPECT_GT(kept, 0);
        EXPECT_LT(kept, 20000);
        // The last kept person is row kept − 1, so the people added are the file's first rows,
        // with no gap.
        EXPECT_EQ(window->GetRecipientEmail(kept - 1), QStringLiteral("person%1@example.com").arg(kept - 1));
        // Each generated row gives one person, so the lines gone through equal the people kept.
        // With 812 kept, the caption reads "(Imported 812 of 20000)".
        EXPECT_EQ(CopyControlTitleAsCFString(window->Control(ControlRole::ImportStatusCaption)),
                  QStringLiteral("(Imported %1 of 20000)").arg(kept));
        if (c.panelHides) {
            EXPECT_FALSE(IsControlVisible(window->Control(ControlRole::ImportStopButton)));
            // The list says it is a part of the file's, in its caption and in the note.
            EXPECT_TRUE(CopyControlTitleAsCFString(window->Control(ControlRole::ImportSourceCaption))
                            .endsWith(QStringLiteral("(%1 recipients: the import was stopped, not every line was read)").arg(kept)));
            // The note that the list is partial is the one alert of this pass.
            ASSERT_EQ(mPresenter->Requests().size(), requests + 1);
            EXPECT_EQ(mPresenter->Requests()[requests].message, "The import was stopped before the end of the file.");
            EXPECT_EQ(mPresenter->Requests()[requests].explanation,
                      QStringLiteral("The import was stopped: %1 of the file's 20000 lines with an address were read, and the "
                                     "list holds only their people.")
                          .arg(kept));
        }
        // Each pass closes its own window, so the next pass makes a new one.
        window->Cleanup();
    }
}

TEST_F(MailingWindowTest, ASecondImportOrAMailingWhileAnImportRunsIsRefusedAndTheListStaysWhole)
{
    const QString big = FolderPath("people.csv");
    WriteFile(big, GeneratedCsv(20000));
    const QString small = FolderPath("list.txt");
    WriteFile(small, "Ann Lee\tann@x.org\n");
    CBrevantoWindow* window = NewWindow();
    // A replacing import of 20,000 rows, still running when the next two requests come.
    window->StartFileImport(big, false, true);
    ASSERT_TRUE(LThread::WaitUntil([window] { return window->mImported.Count() > 0; },
                                   DeadlineAfter(std::chrono::minutes(1))));
    // Two answers are queued, one for each refusal: the second import's and the mailing's.
    mPresenter->QueueSheet(kSheetOKCommand);
    // An appending import of list.txt, started while the first import runs.
    window->StartFileImport(small, false, false);
    mPresenter->QueueSheet(kSheetOKCommand);
    window->StartSending();   // a mailing would walk a list that still grows
    // The refused mailing never starts.
    EXPECT_FALSE(window->IsSending());
    ASSERT_TRUE(WaitForImports());
    // The count is absolute: the two refusals are the only alerts, and the running import ended
    // without raising one.
    ASSERT_EQ(mPresenter->Requests().size(), 2u);
    for (const auto& request : mPresenter->Requests())
        EXPECT_EQ(request.message, "An import is in progress.");
    EXPECT_EQ(window->mImported.Count(), 20000);   // the first file whole, nothing of the second
    // The window's import file stays the big file, not the refused one.
    EXPECT_EQ(window->mImportPath, big);

    // Once it has ended, importing works again.
    window->StartFileImport(small, false, false);
    // Appending list.txt now adds Ann after the 20,000 rows, giving 20,001.
    ASSERT_TRUE(WaitForImports());
    EXPECT_EQ(window->mImported.Count(), 20001);
}

TEST_F(MailingWindowTest, AReplacingImportOfAFileThatIsGoneKeepsTheList)
{
    CBrevantoWindow* window = NewWindow();
    // Person takes first name, last name and address in that order, as the vCard checks below
    // show.
    window->mImported.Append(Person("Ann", "", "ann@x.org"));
    // The answer for the file-not-found alert.
    mPresenter->QueueSheet(kSheetOKCommand);
    window->StartFileImport(FolderPath("gone.txt"), false, true);
    ASSERT_TRUE(WaitForImports());
    // The failed replacing import does not empty the list.
    EXPECT_EQ(window->mImported.Count(), 1);
    ASSERT_EQ(mPresenter->Requests().size(), 1u);
    EXPECT_EQ(mPresenter->Requests()[0].message, "The import file could not be found.");
    EXPECT_EQ(mPresenter->Requests()[0].explanation, FolderPath("gone.txt")); // names the file

    // A folder in the file's place can't be read: the list stays too.
    QDir().mkdir(FolderPath("folder.txt"));
    // A second alert comes for the folder. Only the kept list is checked, not the alert's wording.
    mPresenter->QueueSheet(kSheetOKCommand);
    window->StartFileImport(FolderPath("folder.txt"), false, true);
    ASSERT_TRUE(WaitForImports());
    EXPECT_EQ(window->mImported.Count(), 1);
}

TEST_F(MailingWindowTest, ClosingMidImportEndsTheThreadFirst)
{
    const QString path = FolderPath("people.csv");
    WriteFile(path, GeneratedCsv(20000));
    CBrevantoWindow* window = NewWindow();
    window->StartFileImport(path, false, true);
    ASSERT_TRUE(LThread::WaitUntil([window] { return window->mImported.Count() > 0; },
                                   DeadlineAfter(std::chrono::minutes(1))));
    // Cleanup is called while the import thread still runs. The count is checked as soon as it
    // returns, with no wait, so the thread must be over by then.
    window->Cleanup();
    EXPECT_EQ(gThreadList.Count(), 0);
    // The window itself goes only when queued deletions run; after that, no window is left on
    // gWindowList.
    DeleteQueued();
    EXPECT_EQ(gWindowList.Count(), 0);
}

TEST_F(MailingWindowTest, TextFilesByExtensionOrRecordedType)
{
    // type 0 records none, so the name decides. The two typed names have no extension, so their
    // recorded type alone decides for them.
    const struct {
        const char* name;
        OSType type;
        bool text;
    } cases[] = {
        {"a.txt", 0, true}, {"a.csv", 0, true}, {"a.tsv", 0, true}, {"a.eml", 0, true},
        {"a.bvto", 0, false}, {"plain", 0, false}, {"typed", 'TEXT', true}, {"other", 'Bvto', false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = FolderPath(c.name);
        // Every file holds the same byte "x", so only its name or recorded type can tell the cases
        // apart.
        WriteFile(path, "x");
        if (c.type != 0) {
            // Records the case's type on the file; the creator argument is null.
            ASSERT_EQ(FSSetTypeCreator(FSRef{path.toStdString()}, &c.type, nullptr), noErr);
        }
        // Examples: .eml counts as text, while .bvto and a name with no extension do not. "typed"
        // counts as text through its recorded type.
        EXPECT_EQ(IsTextFile(path), c.text);
    }
}

// Contact lists as programs and spreadsheets export them, read through the import itself (the
// encoding, the separator, the header, the address column): each brings its people, and what
// the import tells at its end names the lines that gave nobody or were not UTF-8.
TEST_F(MailingWindowTest, ContactExportsImportTheirPeople)
{
    using Row = std::tuple<QString, QString, QString>;
    // Writes the string's UTF-16 code units as they lie in memory, two bytes per QChar, behind an
    // FF FE byte-order mark.
    const auto utf16 = [](const QString& inText) {
        return QByteArray("\xFF\xFE") + QByteArray(reinterpret_cast<const char*>(inText.utf16()), inText.size() * 2);
    };
    // Each case's file replaces the list. people is compared in order as first name, last name,
    // address, and told is the one alert's explanation.
    const struct {
        const char* what;
        QByteArray text;
        std::vector<Row> people;
        const char* told = ""; // the alert's explanation at the end; none when empty
    } cases[] = {
        {"a postal Address column beside the e-mail",
         "Email Address,First Name,Last Name,Address\r\nann@x.org,Ann,Lee,\"1 Elm St, Leeds\"\r\n"
         "bo@x.org,Bo,Ng,2 Oak Rd\r\n",
         {{"Ann", "Lee", "ann@x.org"}, {"Bo", "Ng", "bo@x.org"}}},
        {"the postal column first", "Address,E-mail,Given Name,Surname\n1 Elm St,ann@x.org,Ann,Lee\n",
         {{"Ann", "Lee", "ann@x.org"}}},
        {"Address the only column with addresses", "First Name,Address\nAnn,ann@x.org\n", {{"Ann", "", "ann@x.org"}}},
        {"two e-mail columns: the one holding an address", "First Name,Email,Mail\nAnn,ann@x.org,\nBo,,bo@x.org\n",
         {{"Ann", "", "ann@x.org"}, {"Bo", "", "bo@x.org"}}},
        {"semicolons, as spreadsheets write with a decimal comma",
         "Vorname;Nachname;E-Mail-Adresse\nJ\xC3\xBCrgen;J\xC3\xA4ger;juergen.jaeger@example.org\n"
         "\"Anna, Dr.\";Berg;anna@example.org\n",
         {{"J\xC3\xBCrgen", "J\xC3\xA4ger", "juergen.jaeger@example.org"}, {"Anna, Dr.", "Berg", "anna@example.org"}}},
        {"semicolons under a header row", "First Name;Last Name;Email\r\nAnn;Lee;ann@x.org\r\n",
         {{"Ann", "Lee", "ann@x.org"}}},
        {"commas win over semicolons", "Ann;Lee,ann@x.org\n", {{"Ann;Lee", "", "ann@x.org"}}},
        {"web-mail export: a cell of two addresses, type columns, a contact without one",
         "Name,Given Name,Additional Name,Family Name,Nickname,Notes,Group Membership,E-mail 1 - Type,"
         "E-mail 1 - Value,E-mail 2 - Type,E-mail 2 - Value,Phone 1 - Type,Phone 1 - Value\r\n"
         "Bob Stone,Bob,,Stone,,,* myContacts,* Home,bob@example.org ::: bob@other.example,,,Mobile,+1 555 0100\r\n"
         "Ann Archer,Ann,,Archer,,,* myContacts ::: Club,* Work,ann@example.org,* Home,ann@home.example,,\r\n"
         "Cy Young,Cy,,Young,,\"Met at the fair, 2024\",* myContacts,,,,,Mobile,+1 555 0101\r\n",
         {{"Bob", "Stone", "bob@example.org, bob@other.example"}, {"Ann", "Archer", "ann@example.org"}},
         "1 line gave no recipient: line 4 \xE2\x80\x94 see the log"},
        {"desktop-mail export: Primary before Secondary Email, no last name",
         "First Name,Last Name,Display Name,Nickname,Primary Email,Secondary Email,Screen Name,Work Phone\r\n"
         "Jane,Doe,Jane Doe,,jane@example.org,jane@home.example,,\r\n"
         "Cher,,Cher,,cher@example.org,,,\r\n"
         "Joe,Bloggs,\"Bloggs, Joe\",,,joe@home.example,,\r\n",
         {{"Jane", "Doe", "jane@example.org"}, {"Cher", "", "cher@example.org"}, {"Joe", "Bloggs", "joe@home.example"}}},
        {"European-locale spreadsheet: semicolons, decimal commas, Windows-1252",
         "First Name;Last Name;Email;Amount;Date\r\nJ\xFCrgen;J\xE4ger;juergen.jaeger@example.de;12,50;01.02.2026\r\n"
         "Anna;Berg;anna@example.de;7,00;03.02.2026\r\nLuc;Petit;none;100;04.02.2026\r\n",
         {{"J\xC3\xBCrgen", "J\xC3\xA4ger", "juergen.jaeger@example.de"}, {"Anna", "Berg", "anna@example.de"}},
         "1 line gave no recipient: line 4 \xE2\x80\x94 see the log\nThe file was not UTF-8 and was read as Windows-1252: "
         "J\xC3\xBCrgen J\xC3\xA4ger."},
        {"German header, one line with a decimal comma", "Vorname;Nachname;E-Mail;Betrag\nJ\xC3\xBCrgen;J\xC3\xA4ger;j@example.de;12,50\n",
         {{"J\xC3\xBCrgen", "J\xC3\xA4ger", "j@example.de"}}},
        {"French header, CSV UTF-8 with its byte-order mark",
         "\xEF\xBB\xBFPr\xC3\xA9nom;Nom;Courriel\r\nAm\xC3\xA9lie;Durand;amelie@example.fr\r\n",
         {{"Am\xC3\xA9lie", "Durand", "amelie@example.fr"}}},
        {"Spanish header", "Nombre,Apellidos,Correo electr\xC3\xB3nico\r\nJos\xC3\xA9,Garc\xC3\xAD" "a L\xC3\xB3pez,jose@example.es\r\n",
         {{"Jos\xC3\xA9", "Garc\xC3\xAD" "a L\xC3\xB3pez", "jose@example.es"}}},
        {"a header in words not known, over lines with addresses",
         "Nom complet;Adresse \xC3\xA9lectronique;Ville\nAnne Morel;anne@example.fr;Lyon\n",
         {{"Anne", "Morel", "anne@example.fr"}}},
        {"a spreadsheet's Unicode text: UTF-16, tabs",
         utf16(QString::fromUtf8("First Name\tLast Name\tE-mail Address\r\nZo\xC3\xAB\tM\xC3\xBCller\tzoe@example.org\r\n")),
         {{"Zo\xC3\xAB", "M\xC3\xBCller", "zoe@example.org"}}},
        {"Windows-1252 throughout, a Name column", "Name,E-mail\r\nJos\xE9 Mu\xF1oz,jose@example.org\r\n",
         {{"Jos\xC3\xA9", "Mu\xC3\xB1oz", "jose@example.org"}},
         "The file was not UTF-8 and was read as Windows-1252: Jos\xC3\xA9 Mu\xC3\xB1oz."},
        {"an old Mac spreadsheet's CSV (Macintosh)",
         "First Name,Last Name,Email\rJ\x9Arg,M\x9Fller,joerg@example.de\rFran\x8Doise,Lef\x8E" "bvre,fl@example.fr\r",
         {{"J\xC3\xB6rg", "M\xC3\xBCller", "joerg@example.de"}, {"Fran\xC3\xA7oise", "Lef\xC3\xA9" "bvre", "fl@example.fr"}},
         "The file was not UTF-8 and was read as Mac OS Roman: J\xC3\xB6rg M\xC3\xBCller, Fran\xC3\xA7oise Lef\xC3\xA9" "bvre."},
        {"UTF-8 with a Latin-1 line", "Vorname,Nachname,E-Mail\nJ\xC3\xBCrgen,J\xC3\xA4ger,j@example.de\nRen\xE9,Dupr\xE9,rene@example.fr\n",
         {{"J\xC3\xBCrgen", "J\xC3\xA4ger", "j@example.de"}, {"Ren\xC3\xA9", "Dupr\xC3\xA9", "rene@example.fr"}},
         "Line 3 was not UTF-8 and was read as Windows-1252: Ren\xC3\xA9 Dupr\xC3\xA9."},
        {"a NUL byte is no end", QByteArray("Email\nann@example.org\n\0\nbob@example.org\n", 40),
         {{"", "", "ann@example.org"}, {"", "", "bob@example.org"}},
         "The file held 1 NUL byte (on line 3): it was left out."},
        {"old Mac line ends", "First Name,Last Name,Email\rAnn,Lee,ann@x.org\rBo,Ng,bo@x.org\r",
         {{"Ann", "Lee", "ann@x.org"}, {"Bo", "Ng", "bo@x.org"}}},
        {"mailboxes as a mail program's To field gives them",
         "\"Jane Doe\" <jane@example.org>\nAnn Archer <ann@example.org>\n\"Doe, John\" <john@example.org>\njoe@example.org\n",
         {{"Jane", "Doe", "jane@example.org"}, {"Ann", "Archer", "ann@example.org"}, {"John", "Doe", "john@example.org"},
          {"", "", "joe@example.org"}}},
        {"mailboxes in an e-mail column", "Email,Note\n\"\"\"Doe, John\"\" <john@example.org>\",x\n",
         {{"John", "Doe", "john@example.org"}}},
        {"lines giving nobody among people, the header and empty rows aside",
         "Email,Name\nann@x.org,Ann\nnone,Bo\n,\nCy has none\ncy@x.org,Cy\n,,\n",
         {{"Ann", "", "ann@x.org"}, {"Cy", "", "cy@x.org"}},
         "2 lines gave no recipient: lines 3, 5 \xE2\x80\x94 see the log"},
        {"an address the send refuses left out of a cell", "Name\tEmail\nAl Lee\tal@x.org; al@@home\nBo Ng\tbo@x.org\n",
         {{"Al", "Lee", "al@x.org"}, {"Bo", "Ng", "bo@x.org"}},
         "Line 2 held an address that cannot be sent to: it was left out \xE2\x80\x94 see the log"},
        {"columns in a language not known: the names missing are told",
         "Nafn;Netfang;S\xC3\xADmi\nAnna;anna@x.is;555\nBj\xC3\xB6rn;bjorn@x.is;556\n",
         {{"", "", "anna@x.is"}, {"", "", "bjorn@x.is"}},
         "2 people were listed without a name: no column of the file (Nafn, S\xC3\xADmi) was read as a name."},
        {"a file of addresses alone says nothing of names", "Email\nann@x.org\nbo@x.org\n",
         {{"", "", "ann@x.org"}, {"", "", "bo@x.org"}}},
    };
    // Elimination is off, so the stored preference plays no part in which people appear.
    SetPreference("false", CString256(kEliminateDuplicatesKey));
    const QString path = FolderPath("export.csv");
    CBrevantoWindow* window = NewWindow();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Alerts are counted from here, so each case checks only its own.
        const size_t alerts = mPresenter->Requests().size();
        // An answer is queued only where the import should tell something. A case with an empty
        // told must raise no alert at all, as the count below checks.
        if (*c.told)
            mPresenter->QueueSheet(kSheetOKCommand);
        ASSERT_TRUE(ImportText(window, path, c.text));
        std::vector<Row> people;
        // Walks the whole list. Since the import replaced it, this is exactly the case's people,
        // in file order.
        for (SInt32 index = 0; index < window->mImported.Count(); ++index) {
            const Person& person = *window->mImported.At(index);
            people.emplace_back(person.FirstName(), person.LastName(), person.Email());
        }
        EXPECT_EQ(people, c.people);
        ASSERT_EQ(mPresenter->Requests().size(), alerts + (*c.told ? 1 : 0));
        if (*c.told) {
            EXPECT_EQ(mPresenter->Requests().back().explanation, QString::fromUtf8(c.told));
        }
    }
    SetPreference(nullptr, CString256(kEliminateDuplicatesKey));
}

// A file none of whose lines gives a recipient is refused with how it was read, the line it
// names and the separator; a replacing import of it keeps the list.
TEST_F(MailingWindowTest, AFileWithoutRecipientsIsRefusedSayingHowItWasRead)
{
    // Each text gives nobody. The explanation cites one line, its fields as read and the separator
    // that was chosen.
    const struct {
        const char* what;
        QByteArray text;
        const char* explanation;
    } cases[] = {
        {"no address anywhere", "Name;City\nAnn;Paris\n",
         "Import line 1 holds no address: Name;City (its fields were read as separated by semicolons)"},
        {"a header and no address under it", "Email,Name\nnone,Ann\n",
         "No line after the header holds an address: Email,Name (its fields were read as separated by commas)"},
        {"addresses only outside the e-mail column", "!!Email Address\tNote\nnone\task ann@x.org\n",
         "Import line 2 holds no address: none\task ann@x.org (its fields were read as separated by tabs)"},
    };
    const QString path = FolderPath("nobody.csv");
    CBrevantoWindow* window = NewWindow();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        window->mImported.RemoveAll();
        // A one-person list stands before each import, to see that the refused replace keeps it.
        window->mImported.Append(Person("Kept", "", "kept@x.org"));
        const size_t alerts = mPresenter->Requests().size();
        // The answer for the refusal alert.
        mPresenter->QueueSheet(kSheetOKCommand);
        ASSERT_TRUE(ImportText(window, path, c.text));
        ASSERT_EQ(mPresenter->Requests().size(), alerts + 1);
        EXPECT_EQ(mPresenter->Requests().back().message, "No recipient could be imported from the file.");
        // Example: "Email,Name\nnone,Ann" has a header and no address beneath it, so the header
        // line itself is cited, read as separated by commas.
        EXPECT_EQ(mPresenter->Requests().back().explanation, c.explanation);
        ASSERT_EQ(window->mImported.Count(), 1) << "the list stays";
        EXPECT_EQ(window->GetRecipientEmail(0), "kept@x.org");
    }
}

// Import File reads a vCard file as its cards, by its extension or by its first line, as a drop
// does; a replacing import replaces the list.
TEST_F(MailingWindowTest, ImportFileReadsVCardsAsCards)
{
    // Two cards, one of version 3.0 and one of 2.1, each named by an N field.
    const QByteArray cards = "BEGIN:VCARD\r\nVERSION:3.0\r\nN:Lee;Ann;;;\r\nFN:Ann Lee\r\n"
                             "EMAIL;TYPE=INTERNET:ann@x.org\r\nCATEGORIES:Club\r\nEND:VCARD\r\n"
                             "BEGIN:VCARD\r\nVERSION:2.1\r\nN:Ng;Bo\r\nEMAIL;INTERNET;PREF:bo@x.org\r\nEND:VCARD\r\n";
    CBrevantoWindow* window = NewWindow();
    // people.vcf is known by its extension. exported.txt, with the same bytes, is known only by
    // its first line being BEGIN:VCARD.
    for (const char* name : {"people.vcf", "exported.txt"}) {
        SCOPED_TRACE(name);
        window->mImported.RemoveAll();
        // Old stands in the list before each replacing import and must be gone after it.
        window->mImported.Append(Person("Old", "", "old@x.org"));
        const QString path = FolderPath(name);
        // A UTF-8 byte-order mark comes before BEGIN:VCARD, so the first-line check has to look
        // past it.
        WriteFile(path, "\xEF\xBB\xBF" + cards);
        window->StartFileImport(path, false, true);
        ASSERT_TRUE(WaitForImports());
        ASSERT_EQ(window->mImported.Count(), 2);
        // N gives the names: "Lee;Ann" becomes first name Ann, last name Lee.
        EXPECT_EQ(*window->mImported.At(0), Person("Ann", "Lee", "ann@x.org"));
        EXPECT_EQ(*window->mImported.At(1), Person("Bo", "Ng", "bo@x.org"));
        EXPECT_EQ(window->CountFlaggedRecipients(), 2);
        EXPECT_EQ(window->mRecipientsTab, 2);
    }
    // An appending import adds the cards after the rows there.
    window->StartFileImport(FolderPath("people.vcf"), false, false);
    // An appending import of the same cards after the last pass.
    ASSERT_TRUE(WaitForImports());
    EXPECT_EQ(window->mImported.Count(), 2) << "the same people are not added again";
}

// Cards as phones and address books export them, read through Import File: each card's person,
// named by N or else by FN, with the most preferred address; a card without an address is listed
// unticked and told.
TEST_F(MailingWindowTest, VCardShapesGiveTheirPeople)
{
    using Row = std::tuple<QString, QString, QString, bool>; // first, last, address, ticked
    const struct {
        const char* what;
        QByteArray cards;
        std::vector<Row> people;
        const char* note; // the note told at the end; none when null
    } cases[] = {
        {"2.1: quoted-printable name, a bare PREF on the second address",
         "BEGIN:VCARD\r\nVERSION:2.1\r\nN;CHARSET=UTF-8;ENCODING=QUOTED-PRINTABLE:J=C3=A4ger;J=C3=BC=\r\nrgen\r\n"
         "EMAIL;INTERNET:j@home.example\r\nEMAIL;INTERNET;PREF:j@work.example\r\nEND:VCARD\r\n",
         {{"J\xC3\xBCrgen", "J\xC3\xA4ger", "j@work.example", true}},
         nullptr},
        {"3.0: item1.EMAIL;type=pref after another",
         "BEGIN:VCARD\r\nVERSION:3.0\r\nN:Doe;Jane;;;\r\nFN:Jane Doe\r\nEMAIL;type=INTERNET;type=HOME:jane@home.example\r\n"
         "item1.EMAIL;type=INTERNET;type=pref:jane@example.org\r\nitem1.X-ABLabel:_$!<Other>!$_\r\nEND:VCARD\r\n",
         {{"Jane", "Doe", "jane@example.org", true}},
         nullptr},
        {"4.0: PREF=2 before PREF=1",
         "BEGIN:VCARD\nVERSION:4.0\nN:Lee;Ann;;;\nFN:Ann Lee\nEMAIL;TYPE=work;PREF=2:ann@work.example\n"
         "EMAIL;TYPE=home;PREF=1:ann@home.example\nEND:VCARD\n",
         {{"Ann", "Lee", "ann@home.example", true}},
         nullptr},
        {"4.0: PREF=1 before PREF=2",
         "BEGIN:VCARD\nVERSION:4.0\nN:Lee;Ann;;;\nEMAIL;PREF=1:ann@home.example\nEMAIL;PREF=2:ann@work.example\nEND:VCARD\n",
         {{"Ann", "Lee", "ann@home.example", true}},
         nullptr},
        {"4.0: FN only, and a one-word FN",
         "BEGIN:VCARD\nVERSION:4.0\nFN:Mia Wong\nEMAIL:mia@example.org\nEND:VCARD\n"
         "BEGIN:VCARD\nVERSION:4.0\nFN:  Cher \nEMAIL:cher@example.org\nEND:VCARD\n"
         "BEGIN:VCARD\nVERSION:4.0\nN:;;;;\nFN:Ana Lucia de la Cruz\nEMAIL:ana@example.org\nEND:VCARD\n",
         {{"Mia", "Wong", "mia@example.org", true},
          {"Cher", "", "cher@example.org", true},
          {"Ana Lucia de la", "Cruz", "ana@example.org", true}},
         nullptr},
        {"a company's card and a card named by its address keep no person's name",
         "BEGIN:VCARD\nVERSION:3.0\nN:;;;;\nFN:Acme Ltd\nORG:Acme Ltd;\nEMAIL:info@acme.example\nEND:VCARD\n"
         "BEGIN:VCARD\nVERSION:3.0\nFN:bo@example.org\nEMAIL:bo@example.org\nEND:VCARD\n",
         {{"", "", "info@acme.example", true}, {"", "", "bo@example.org", true}},
         nullptr},
        {"a card without an address among others",
         "BEGIN:VCARD\nVERSION:3.0\nN:Berg;Noah;;;\nTEL:+1 555 0100\nEND:VCARD\n"
         "BEGIN:VCARD\nVERSION:3.0\nN:Ng;Bo;;;\nEMAIL:bo@example.org\nEND:VCARD\n",
         {{"Noah", "Berg", "", false}, {"Bo", "Ng", "bo@example.org", true}},
         "1 card holds no e-mail address."},
    };
    // One path is rewritten for every case, and each import replaces the list.
    const QString path = FolderPath("cards.vcf");
    CBrevantoWindow* window = NewWindow();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const size_t requests = mPresenter->Requests().size();
        if (c.note)
            mPresenter->QueueSheet(kSheetOKCommand);
        ASSERT_TRUE(ImportText(window, path, c.cards));
        std::vector<Row> people;
        for (SInt32 index = 0; index < window->mImported.Count(); ++index) {
            const Person& person = *window->mImported.At(index);
            // Each row carries the person's tick from mImportSendFlags at the same index.
            people.emplace_back(person.FirstName(), person.LastName(), person.Email(),
                                (*window->mImportSendFlags)[size_t(index)]);
        }
        EXPECT_EQ(people, c.people);
        ASSERT_EQ(mPresenter->Requests().size(), requests + (c.note ? 1 : 0));
        if (c.note) {
            // Only the address-less card's case has a note, and its explanation names Noah Berg.
            EXPECT_EQ(mPresenter->Requests().back().message, c.note);
            EXPECT_EQ(mPresenter->Requests().back().explanation,
                      "Noah Berg: listed unticked, so that no message is sent to them.");
        }
    }
}

// A file of any kind that gives nobody with an address is refused whole, replacing or added:
// the list stays, and its alert stands alone (no Select Recipients sheet with it).
TEST_F(MailingWindowTest, AnImportGivingNobodyKeepsTheListAndShowsOnlyItsAlert)
{
    // Each kind of file is imported twice, once replacing and once appended. message is matched
    // whole and explanation only by its start.
    const struct {
        const char* what;
        const char* name;
        QByteArray text;
        const char* message;
        const char* explanation; // the start of it
    } cases[] = {
        {"a text file without addresses", "nobody.csv", "Name;City\nAnn;Paris\n",
         "No recipient could be imported from the file.", "Import line 1 holds no address"},
        {"vCards without addresses", "nobody.vcf",
         "BEGIN:VCARD\nVERSION:4.0\nFN:Noah Berg\nTEL:1\nEND:VCARD\nBEGIN:VCARD\nVERSION:4.0\nN:Lin;Pete;;;\nEND:VCARD\n",
         "No recipient could be imported from the file.", "None of its 2 cards holds an e-mail address: Noah Berg, Pete Lin."},
        {"one vCard without an address", "one.vcf", "BEGIN:VCARD\nVERSION:3.0\nN:Berg;Noah;;;\nEND:VCARD\n",
         "No recipient could be imported from the file.", "Its one card (Noah Berg) holds no e-mail address."},
        {"a vCard file of broken cards", "broken.vcf", "BEGIN:VCARD\nVERSION:3.0\nno colon here\nEND:VCARD\n",
         "No card could be read from the vCard file.", ""},
    };
    CBrevantoWindow* window = NewWindow();
    // The Select Recipients sheet's window, which must not open alongside the refusal.
    WindowRef sheet = window->Window(CBrevantoWindow::ENibWindow::recipients);
    for (const auto& c : cases) {
        for (const bool replace : {true, false}) {
            SCOPED_TRACE(std::string(c.what) + (replace ? ", replacing" : ", added"));
            window->mImported.RemoveAll();
            window->mImported.Append(Person("Kept", "", "kept@x.org"));
            // The ticks are reset along with the list, so each pass starts without ticks from the
            // last.
            window->mImportSendFlags.reset();
            const size_t requests = mPresenter->Requests().size();
            // One answer for the single refusal alert expected.
            mPresenter->QueueSheet(kSheetOKCommand);
            WriteFile(FolderPath(c.name), c.text);
            window->StartFileImport(FolderPath(c.name), false, replace);
            ASSERT_TRUE(WaitForImports());
            ASSERT_EQ(mPresenter->Requests().size(), requests + 1);
            EXPECT_EQ(mPresenter->Requests().back().message, c.message);
            // The broken vCard's expected start is empty, so any explanation passes there and its
            // message alone is checked.
            EXPECT_TRUE(mPresenter->Requests().back().explanation.startsWith(c.explanation))
                << mPresenter->Requests().back().explanation.toStdString();
            // The refusal stands alone: the sheet is not shown.
            EXPECT_FALSE(SheetController::IsSheetShown(sheet));
            ASSERT_EQ(window->mImported.Count(), 1) << "the list stays";
            EXPECT_EQ(window->GetRecipientEmail(0), "kept@x.org");
        }
    }
}

// Lines that gave no recipient in an import that went through are told at its end, each named
// (the log says why); the Select Recipients sheet comes once the note is answered.
TEST_F(MailingWindowTest, LinesThatGaveNoRecipientAreToldBeforeTheSheet)
{
    // Notes whether the Select Recipients sheet stood open when an alert sheet came.
    class SheetWatch : public ScriptedPresenter {
    public:
        // Set to the Select Recipients sheet's window before the import.
        WindowRef sheet = nullptr;
        // Stays true once any alert sheet has come while that sheet was shown.
        bool sheetWithAlert = false;
        void ShowAlertSheet(WindowRef inParent, AlertKind inKind, const QString& inMessage,
                            const QString& inExplanation, AlertButtons inButtons, SheetHandler inHandler) override
        {
            // The check runs before forwarding, so it sees the sheet as it stood when the alert
            // arrived.
            sheetWithAlert = sheetWithAlert || SheetController::IsSheetShown(sheet);
            // Forwarding keeps the base class's recording of requests and its queued answers in
            // use.
            ScriptedPresenter::ShowAlertSheet(inParent, inKind, inMessage, inExplanation, inButtons, std::move(inHandler));
        }
    };
    CBrevantoWindow* window = NewWindow();
    SheetWatch presenter;
    // Any failure the presenter reports becomes a test failure.
    presenter.SetFailureHandler([](const QString& inMessage) { ADD_FAILURE() << inMessage.toStdString(); });
    presenter.sheet = window->Window(CBrevantoWindow::ENibWindow::recipients);
    // One answer, for the note.
    presenter.QueueSheet(kSheetOKCommand);
    ASSERT_TRUE(ImportText(window, FolderPath("list.txt"),
                           "!!Email Address\tNote\nnone\task ann@x.org\nbo@x.org\tx\nnobody\tcy@x.org\n"));
    EXPECT_EQ(window->mImported.Count(), 1);
    ASSERT_EQ(presenter.Requests().size(), 1u);
    EXPECT_EQ(presenter.Requests()[0].message, "Not every line of the file was read as it stands.");
    EXPECT_EQ(presenter.Requests()[0].explanation, "2 lines gave no recipient: lines 2, 4 — see the log");
    EXPECT_FALSE(presenter.sheetWithAlert) << "the note stands alone";
    EXPECT_TRUE(SheetController::IsSheetShown(presenter.sheet)) << "the sheet comes after the note";

    // More lines than the note names; a line read in another encoding is told beside them.
    ImportNotes notes;
    // 24 lines without a recipient: the note lists the first 20 and tells of 24 − 20 = 4 more.
    for (qint64 line = 1; line <= 24; ++line)
        notes.AddLineWithoutRecipient(line);
    notes.SetEncoding(QStringLiteral("Windows-1252"), {5, 7});
    EXPECT_EQ(notes.Text(), "24 lines gave no recipient: lines 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, "
                            "17, 18, 19, 20, … and 4 more — see the log\n"
                            "Lines 5, 7 were not UTF-8 and were read as Windows-1252.");
}

// The check before `brevanto --import` walks a file as the import does: it accepts exactly the
// files the import gives somebody from, and what it says of a refused one is what the import says.
TEST_F(MailingWindowTest, TheCheckBeforeAnImportAcceptsWhatTheImportGives)
{
    // people is what the import gives. When it is 0, the import's refusal alert is expected, and
    // the check must refuse with the same explanation.
    const struct {
        const char* what;
        QByteArray text;
        int people;
        bool told = false; // a line is told at the end of an import that gave people
    } cases[] = {
        {"titles holding @ under a header", "First Name,Last Name,Email Address,Position\nBob,Stone,,Founder @ Beta\n", 0},
        {"a note holding @ beside an address column", "Email;Note\n;ancienne adresse : z@old.example (ne plus utiliser)\n", 0},
        {"addresses the send refuses", "Al\tal@@x.org\nBo\tbo@localhost\n", 0},
        {"notes above the header", "Notes:\nwrite to help@x.org\n\nName,Email\nAnn,ann@x.org\n", 1, true},
        {"a pasted To field", "Ann <ann@x.org>; Bob <bob@x.org>; cara@x.org\n", 3},
        {"a header row below the first person", "ann@x.org\tAnn\n!!Email Address\tFirst Name\nbo@x.org\tBo\n", 2},
        {"a spreadsheet header over an address in a note only", "Name,City\nAnn,see ann@x.org\n", 0},
    };
    SetPreference("false", CString256(kEliminateDuplicatesKey));
    const QString path = FolderPath("check.csv");
    CBrevantoWindow* window = NewWindow();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        window->mImported.RemoveAll();
        const size_t alerts = mPresenter->Requests().size();
        // An answer is queued for each alert expected: either the refusal or the note of a told
        // line.
        if (c.people == 0 || c.told)
            mPresenter->QueueSheet(kSheetOKCommand);
        ASSERT_TRUE(ImportText(window, path, c.text));
        EXPECT_EQ(window->mImported.Count(), c.people);
        ASSERT_EQ(mPresenter->Requests().size(), alerts + (c.people == 0 || c.told ? 1 : 0));
        // The check reads the same file again, on its own, apart from the window's import.
        const std::optional<ImportMessage> refusal = CFileImporterThread::TextFileRefusal(path);
        // The check refuses exactly when the import gave nobody: the To-field line with three
        // addresses passes, while titles holding "@" do not.
        ASSERT_EQ(refusal.has_value(), c.people == 0);
        if (refusal) {
            EXPECT_EQ(refusal->explanation, mPresenter->Requests().back().explanation);
        }
    }
    SetPreference(nullptr, CString256(kEliminateDuplicatesKey));
}

// A file that is no text (a picture renamed .csv, whose comment names an address; an archive) is
// refused whole with its alert, replacing or added: the list and the window's import file stay,
// and so does everything that names that file (the Import tab, the log, {Group}).
TEST_F(MailingWindowTest, AFileThatIsNoTextIsRefusedAndTheImportFileStays)
{
    QImage picture(64, 64, QImage::Format_RGB32);
    for (int y = 0; y < picture.height(); ++y) {
        for (int x = 0; x < picture.width(); ++x)
            picture.setPixel(x, y, qRgb((x * 37 + y * 11) % 256, (x * y) % 256, (x ^ y) * 4 % 256));
    }
    // The comment goes into the saved PNG as a text entry.
    picture.setText(QStringLiteral("Comment"), QStringLiteral("made by info@example.org"));
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    ASSERT_TRUE(picture.save(&buffer, "PNG"));
    // The address must really lie in the file's bytes, so the file holds "@" text while being no
    // text file.
    ASSERT_TRUE(png.contains("info@example.org"));

    CBrevantoWindow* window = NewWindow();
    const QString list = FolderPath("three.csv");
    // Three people from three.csv make up the window's import file and its list, the state each
    // refused import must leave alone.
    ASSERT_TRUE(ImportText(window, list, "Email\nann@x.org\nbo@x.org\ncy@x.org\n"));
    ASSERT_EQ(window->mImported.Count(), 3);
    ASSERT_EQ(window->mImportPath, list);
    for (const bool replace : {true, false}) {
        SCOPED_TRACE(replace ? "replacing" : "added");
        const size_t requests = mPresenter->Requests().size();
        mPresenter->QueueSheet(kSheetOKCommand);
        // The PNG bytes are written under a .csv name, so the extension alone would call the file
        // text.
        WriteFile(FolderPath("picture.csv"), png);
        window->StartFileImport(FolderPath("picture.csv"), false, replace);
        ASSERT_TRUE(WaitForImports());
        ASSERT_EQ(mPresenter->Requests().size(), requests + 1);
        EXPECT_EQ(mPresenter->Requests().back().message, "The import file is not a text file.");
        EXPECT_EQ(window->mImported.Count(), 3) << "the list stays";
        EXPECT_EQ(window->mImportPath, list) << "the import file stays the one the list came from";
        // The caption still names three.csv and its three people after both refused imports.
        EXPECT_EQ(CopyControlTitleAsCFString(window->Control(ControlRole::ImportSourceCaption)),
                  "Current Import File: " + list + " (3 recipients)");
    }
    // A file that gives nobody leaves the import file too.
    mPresenter->QueueSheet(kSheetOKCommand);
    // A byte-order mark and a header with no row under it give nobody; the answer queued just
    // before is for that refusal.
    ASSERT_TRUE(ImportText(window, FolderPath("header-only-bom.csv"), "\xEF\xBB\xBF" "Email,Name\n"));
    EXPECT_EQ(window->mImportPath, list);
    // A file that gives its people becomes the import file.
    ASSERT_TRUE(ImportText(window, FolderPath("two.csv"), "Email\ndee@x.org\neve@x.org\n"));
    // two.csv replaces the list, so it holds 2 people, not 5.
    EXPECT_EQ(window->mImported.Count(), 2);
    EXPECT_EQ(window->mImportPath, FolderPath("two.csv"));
}

// A card with a line that does not parse (a line break typed into its NOTE) keeps its person,
// and the line is told at the end of the import, in the note and the log.
TEST_F(MailingWindowTest, AVCardLineThatDoesNotParseIsToldAndTheCardKept)
{
    const QByteArray cards = "BEGIN:VCARD\r\nVERSION:3.0\r\nN:Lee;Ann;;;\r\nEMAIL:ann@x.org\r\nEND:VCARD\r\n"
                             "BEGIN:VCARD\r\nVERSION:3.0\r\nN:Ulm;Uma;;;\r\nNOTE:fair\r\nwants prices\r\n"
                             "EMAIL;TYPE=pref:\r\nEMAIL:uma@x.org\r\nEND:VCARD\r\n";
    CBrevantoWindow* window = NewWindow();
    // The answer for the note at the end.
    mPresenter->QueueSheet(kSheetOKCommand);
    ASSERT_TRUE(ImportText(window, FolderPath("fair.vcf"), cards));
    ASSERT_EQ(window->mImported.Count(), 2);
    // Uma keeps her person despite the broken line, with the address from the EMAIL line that
    // holds one.
    EXPECT_EQ(*window->mImported.At(1), Person("Uma", "Ulm", "uma@x.org"));
    // Checked non-empty before back() is read.
    ASSERT_FALSE(mPresenter->Requests().empty());
    EXPECT_EQ(mPresenter->Requests().back().message, "Not every line of the vCard file was read as it stands.");
    // The skipped line is named by its number counted from the file's first line, with its text
    // quoted.
    EXPECT_EQ(mPresenter->Requests().back().explanation,
              "1 line was skipped: line 10 \u201Cwants prices\u201D (no property name and value).");
}
