// Events that reach the application from outside: web addresses, the people-import request and
// its text file, and the quit sequence (refusals, the remembered documents, threads stopped
// before their window's controls go) and the session's end.
#include "ApplicationFixture.h"

#include "CFPropertyList.h"
#include "CFPropertyListWriter.h"
#include "CFileItems.h"
#include "CThread.h"
#include "ControlMap.h"
#include "ControlValues.h"
#include "FileManager.h"
#include "LThread.h"
#include "Person.h"
#include "PreferenceGetters.h"
#include "ProgramRequests.h"
#include "RecipientTextParser.h"
#include "StoredOpenItems.h"

#include <QDateTime>
#include <QLineEdit>
#include <QPointer>
#include <QTimer>

#include <chrono>
#include <utility>

namespace {

// Builds one person dictionary containing only the fields given. A null argument leaves its key
// out entirely, which differs from an empty string; the two empty-address cases below depend on
// that difference.
CFPropertyList PersonEntry(const char* inFirst, const char* inLast, const char* inAddress)
{
    CFPropertyList::Dictionary person;
    if (inFirst)
        person.insert("First Name", CFPropertyList(QString::fromUtf8(inFirst)));
    if (inLast)
        person.insert("Last Name", CFPropertyList(QString::fromUtf8(inLast)));
    if (inAddress)
        person.insert("Email Address", CFPropertyList(QString::fromUtf8(inAddress)));
    return CFPropertyList(person);
}

// Lists the import files in the support folder that match the name pattern. It returns an empty
// list when the support folder cannot be found.
QStringList SupportFolderImports()
{
    FSRef support;
    if (!GetTessarocSupportFolder(&support))
        return {};
    return QDir(QString::fromStdString(support.path)).entryList({"Daylite Import *"}, QDir::Files);
}

QString ReadAll(const QString& inPath)
{
    QFile file(inPath);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

class EventsTest : public ApplicationFixture {
protected:
    // Removes import files left in the support folder by earlier runs, so every test's count of
    // written files starts at zero.
    void SetUp() override
    {
        ApplicationFixture::SetUp();
        FSRef support;
        if (GetTessarocSupportFolder(&support)) {
            for (const QString& name : SupportFolderImports())
                QFile::remove(QString::fromStdString(support.path) + "/" + name);
        }
    }

    // Always writes to people.plist in the test folder, replacing any earlier content. Tests that
    // need several request files rename the result before the next call.
    QString WritePeople(const CFPropertyList& inPeople)
    {
        const QString path = folder.path() + "/people.plist";
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(CFPropertyListWriter::Write(inPeople));
        return path;
    }

    // Returns the source field's text, or a marker string when the window has no such line edit,
    // so a mismatch prints a readable value.
    static QString URLText(CBrevantoWindow* inWindow)
    {
        auto* field = qobject_cast<QLineEdit*>(inWindow->Control(ControlRole::SourceField));
        return field ? field->text() : QStringLiteral("(no field)");
    }
};

// A worker that touches its window's main window at each step until it is asked to stop.
class ImportLikeThread : public CThread {
public:
    explicit ImportLikeThread(QWidget* inWindow, bool* outSawControlsGone, bool* outEnded)
        : mWindow(inWindow), mSawControlsGone(outSawControlsGone), mEnded(outEnded)
    {
    }
    // Loops until CheckStop throws CStopException. It sets *mSawControlsGone if the watched widget
    // was deleted while the thread was still running. *mEnded is set only after the stop, so it
    // shows the thread actually finished.
    void* Run() override
    {
        try {
            for (;;) {
                if (!mWindow)
                    *mSawControlsGone = true;
                CheckStop();
            }
        } catch (const CStopException&) {
        }
        *mEnded = true;
        return nullptr;
    }

private:
    // The QPointer becomes null when its widget is deleted; that is how the loop detects that the
    // controls are gone.
    QPointer<QWidget> mWindow;
    bool* mSawControlsGone;
    bool* mEnded;
};

} // namespace

TEST_F(EventsTest, GetURLOpensAWindowWithTheNormalisedHost)
{
    const struct {
        const char* url;
        const char* shown; // null: no window
    } cases[] = {
        // The host becomes the web-page address, which gets its scheme back when made whole.
        {"http://ex%41mple.com/page.html", "http://example.com"},
        {"http://user@b%C3%BCcher.de:8080/x", "http://b%C3%BCcher.de"},
        {"mailto:someone@example.com", ""},
        {"not a web address", ""},
        {"", nullptr},
    };
    CBrevantoApp& application = MakeApplication();
    // The first event starts the program up: the address's window is its only one.
    application.DispatchAppleEvent(AppleEvent::Make(kInternetEventClass, kAEGetURL, {"http://first.example/"}));
    // The first GetURL event also sets the program up. The address's own window is the only
    // window, so no untitled window is opened besides it.
    EXPECT_TRUE(application.IsSetUp());
    ASSERT_EQ(Windows().size(), 1u);
    EXPECT_EQ(URLText(Windows().back()), "http://first.example");
    for (const auto& entry : cases) {
        const size_t before = Windows().size();
        // An empty expected text means the address yields no host. Such an address still opens a
        // window but also raises an alert, so an answer is queued before the dispatch.
        if (entry.shown && *entry.shown == 0)
            presenter->QueueAlert(1);
        EXPECT_EQ(application.DispatchAppleEvent(
                      AppleEvent::Make(kInternetEventClass, kAEGetURL, {QString::fromUtf8(entry.url)})),
                  noErr);
        // A null expected text, as for the empty address, means the event still returns noErr but
        // opens no window.
        if (!entry.shown) {
            EXPECT_EQ(Windows().size(), before) << entry.url;
            continue;
        }
        ASSERT_EQ(Windows().size(), before + 1) << entry.url;
        EXPECT_EQ(URLText(Windows().back()), QString::fromUtf8(entry.shown)) << entry.url;
        // View follows the field; an address without a host is explained, not left blank.
        EXPECT_EQ(IsControlEnabled(Windows().back()->Control(ControlRole::ViewButton)), *entry.shown != 0) << entry.url;
        if (*entry.shown == 0) {
            EXPECT_TRUE(presenter->Requests().back().message.contains(QString::fromUtf8(entry.url))) << entry.url;
        }
    }
}

// Each line has the form first,last,address followed by a newline. A field containing a comma,
// semicolon or quote is wrapped in quotes, with inner quotes doubled. Tab, CR and LF each become
// one space, so "\r\n" turns into two spaces. Entries with no address or an empty address, and
// values that are not dictionaries, give an empty string.
TEST_F(EventsTest, DayliteLinesReadBackAsTheirNames)
{
    const struct {
        CFPropertyList person;
        const char* line;
    } cases[] = {
        {PersonEntry("Ann", "Lee", "ann@example.com"), "Ann,Lee,ann@example.com\n"},
        {PersonEntry(nullptr, "Lee", "lee@example.com"), ",Lee,lee@example.com\n"},
        {PersonEntry("Bo", nullptr, "bo@example.com"), "Bo,,bo@example.com\n"},
        {PersonEntry("John", "Smith, Jr.", "js@example.com"), "John,\"Smith, Jr.\",js@example.com\n"},
        {PersonEntry("Bo \"Bobby\"", "Ng; Lee", "bo@example.com"), "\"Bo \"\"Bobby\"\"\",\"Ng; Lee\",bo@example.com\n"},
        {PersonEntry("Tab\tbed", "Two\r\nLines", "x@example.com"), "Tab bed,Two  Lines,x@example.com\n"},
        {PersonEntry("No", "Address", nullptr), ""},
        {PersonEntry("Empty", "Address", ""), ""},
        {CFPropertyList(QStringLiteral("not a person")), ""},
    };
    for (const auto& entry : cases)
        EXPECT_EQ(DayliteImportLine(entry.person), QString::fromUtf8(entry.line)) << entry.line;
    // The file of those lines reads back as the names written (a comma or quote in one kept).
    QString file;
    // Concatenating the lines gives six records, because three cases produce empty strings. The
    // records at indexes 3 and 4 are the quoted ones, and their names must come back unchanged.
    for (const auto& entry : cases)
        file += DayliteImportLine(entry.person);
    const RecipientTextParser parser(file.toUtf8());
    ASSERT_EQ(parser.Count(), 6);
    EXPECT_EQ(parser.RecordAt(3)->LastName(), "Smith, Jr.");
    EXPECT_EQ(parser.RecordAt(4)->FirstName(), "Bo \"Bobby\"");
    EXPECT_EQ(parser.RecordAt(4)->LastName(), "Ng; Lee");
    // The generated file name must be bracketed between "Daylite Import [" and "].txt" and must
    // contain no colon.
    EXPECT_TRUE(DayliteImportFileName().startsWith("Daylite Import ["));
    EXPECT_TRUE(DayliteImportFileName().endsWith("].txt"));
    EXPECT_FALSE(DayliteImportFileName().contains(':'));
}

// Three people are supplied but one has no address. Exactly one file is written, containing two
// lines, and the single new window's import path points at that file.
TEST_F(EventsTest, DayliteRequestWritesTheFileAndOpensAnImportWindow)
{
    CFPropertyList::Array people = {PersonEntry("Ann", "Lee", "ann@example.com"), PersonEntry("No", "Mail", nullptr),
                                    PersonEntry(nullptr, "Ono", "ono@example.com")};
    const QString request = WritePeople(CFPropertyList(people));
    CBrevantoApp& application = MakeApplication();
    application.SetUpApplication();
    const size_t before = Windows().size();

    EXPECT_EQ(application.DispatchAppleEvent(AppleEvent::Make(kImportEventClass, kImportEventID, {request})), noErr);

    const QStringList written = SupportFolderImports();
    ASSERT_EQ(written.size(), 1);
    FSRef support;
    ASSERT_TRUE(GetTessarocSupportFolder(&support));
    const QString path = QString::fromStdString(support.path) + "/" + written.front();
    EXPECT_EQ(ReadAll(path), "Ann,Lee,ann@example.com\n,Ono,ono@example.com\n");
    ASSERT_EQ(Windows().size(), before + 1);
    EXPECT_EQ(Windows().back()->mImportPath, path) << "the new mailing imports the file";
}

// Names hold the time to the second: a request whose name is taken (another in the same
// second) gets a file of its own, and no earlier file is overwritten before it is read.
TEST_F(EventsTest, DayliteRequestsInOneSecondKeepTheirOwnFiles)
{
    // A file is first created under the name the next request would take. The two numbered forms
    // of the name must also differ from each other. Both requests must then land in files of their
    // own, as the sorted contents of all three files show.
    FSRef support;
    ASSERT_TRUE(GetTessarocSupportFolder(&support));
    const QString folderPath = QString::fromStdString(support.path);
    QFile taken(folderPath + "/" + DayliteImportFileName());
    ASSERT_TRUE(taken.open(QIODevice::WriteOnly));
    taken.write("Earlier,Request,earlier@example.com\n");
    taken.close();
    EXPECT_NE(DayliteImportFileName(2), DayliteImportFileName(3));
    CBrevantoApp& application = MakeApplication();
    application.SetUpApplication();

    for (const char* first : {"Ann", "Bo"}) {
        const QString request = WritePeople(CFPropertyList(CFPropertyList::Array{PersonEntry(first, "Lee", "x@example.com")}));
        EXPECT_EQ(application.DispatchAppleEvent(AppleEvent::Make(kImportEventClass, kImportEventID, {request})), noErr);
    }

    QStringList contents;
    for (const QString& name : SupportFolderImports())
        contents.append(ReadAll(folderPath + "/" + name));
    contents.sort();
    EXPECT_EQ(contents, (QStringList{"Ann,Lee,x@example.com\n", "Bo,Lee,x@example.com\n",
                                     "Earlier,Request,earlier@example.com\n"}));
}

// A request whose file gives nobody is told in words and opens no window for it.
TEST_F(EventsTest, AnImportRequestThatGivesNobodyIsToldAndOpensNoWindow)
{
    CBrevantoApp& application = MakeApplication();
    application.SetUpApplication();
    const size_t before = Windows().size();
    const QString notArray = folder.path() + "/not-array.plist";
    // The file is renamed because WritePeople always writes to the same people.plist, and the next
    // call would otherwise overwrite it.
    ASSERT_TRUE(QFile::rename(WritePeople(CFPropertyList(CFPropertyList::Dictionary{})), notArray));
    QFile garbage(folder.path() + "/garbage.plist");
    ASSERT_TRUE(garbage.open(QIODevice::WriteOnly));
    garbage.write("<plist><array><dict>");
    garbage.close();
    const QString noAddress = folder.path() + "/no-address.plist";
    ASSERT_TRUE(QFile::rename(WritePeople(CFPropertyList(CFPropertyList::Array{PersonEntry("No", "Mail", nullptr)})),
                              noAddress));
    const struct {
        QString path;
        const char* message;
    } cases[] = {
        {notArray, "The import file is not a list of people."},
        {garbage.fileName(), "The import file is not a list of people."},
        {noAddress, "No recipient could be imported from the file."},
        {folder.path() + "/missing.plist", "The import file could not be found."},
        {folder.path(), "The import file is a folder, not a file."},
    };
    // Each bad file raises exactly one alert with its own message and opens no window.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        presenter->QueueAlert(1);
        EXPECT_EQ(application.DispatchAppleEvent(AppleEvent::Make(kImportEventClass, kImportEventID, {c.path})), noErr);
        ASSERT_FALSE(presenter->Requests().empty());
        EXPECT_EQ(presenter->Requests().back().message, c.message);
    }
    // An empty path is handled silently. The request count stays equal to the number of cases, no
    // import file is written, and no window is added.
    EXPECT_EQ(application.DispatchAppleEvent(AppleEvent::Make(kImportEventClass, kImportEventID, {QString()})), noErr);
    EXPECT_EQ(presenter->Requests().size(), std::size(cases));
    EXPECT_TRUE(SupportFolderImports().isEmpty());
    EXPECT_EQ(Windows().size(), before);
}

// `brevanto --import FILE` reads what Import File reads: a text or a vCard file is imported into
// one new mailing; launched by the request alone, no other window opens.
TEST_F(EventsTest, AnImportRequestOfATextOrVCardFileOpensOneMailingWithItsPeople)
{
    const QString cards = folder.path() + "/people.vcf";
    const QString text = folder.path() + "/people.csv";
    // The vCard holds two addresses. The expected person carries the one marked PREF=1, and the
    // single formatted name is split into first and last names.
    for (const auto& [path, bytes] : {std::pair{cards, QByteArray("BEGIN:VCARD\nVERSION:4.0\nFN:Mia Wong\n"
                                                                  "EMAIL;PREF=2:mia@work.example\n"
                                                                  "EMAIL;PREF=1:mia@example.org\nEND:VCARD\n")},
                                      std::pair{text, QByteArray("First Name,Last Name,Email\nBo,Ng,bo@example.org\n")}}) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
    CBrevantoApp& application = MakeApplication();
    // As a launch by the request alone: the request comes before anything set the program up.
    EXPECT_EQ(application.DispatchAppleEvent(AppleEvent::Make(kImportEventClass, kImportEventID, {cards})), noErr);
    ASSERT_EQ(Windows().size(), 1u) << "the request's mailing and no other window";
    CBrevantoWindow* window = Windows().front();
    ASSERT_EQ(window->mImported.Count(), 1);
    EXPECT_EQ(*window->mImported.At(0), Person("Mia", "Wong", "mia@example.org"));

    EXPECT_EQ(application.DispatchAppleEvent(AppleEvent::Make(kImportEventClass, kImportEventID, {text})), noErr);
    ASSERT_EQ(Windows().size(), 2u);
    window = Windows().back();
    // The text file's import finishes on a thread. The test waits up to a minute for the thread
    // list to empty before reading the imported people.
    ASSERT_TRUE(LThread::WaitUntil([] { return gThreadList.Count() == 0; }, DeadlineAfter(std::chrono::minutes(1))));
    ASSERT_EQ(window->mImported.Count(), 1);
    EXPECT_EQ(*window->mImported.At(0), Person("Bo", "Ng", "bo@example.org"));
    EXPECT_EQ(window->mImportPath, text);
    // No alert may be raised by either import. The streamed message shows the first unexpected one
    // if any appears.
    EXPECT_TRUE(presenter->Requests().empty()) << presenter->Requests().front().message.toStdString();
}

TEST_F(EventsTest, QuitIsRefusedWhileSendingOrScheduled)
{
    CBrevantoApp& application = MakeApplication();
    application.SetUpApplication();
    CBrevantoWindow* window = Windows().front();

    // A nonzero mSending value makes the quit refuse with the in-progress alert. The value is
    // reset before the next check so only one cause is active at a time.
    window->mSending = 1;
    presenter->QueueAlert(1);
    application.PerformQuit(kAEAsk);
    EXPECT_NE(application.GetState(), LApplication::EProgramState::quitting);
    EXPECT_EQ(presenter->Requests().back().message, "A mailing is in progress.");
    window->mSending = 0;

    // A nonzero scheduled time built from the current time makes the quit refuse with the
    // scheduled alert. The value is cleared again afterwards.
    window->mScheduledTime = SInt64(QDateTime::currentSecsSinceEpoch()) + 2082844800 + 3600;
    presenter->QueueAlert(1);
    application.PerformQuit(kAEAsk);
    EXPECT_NE(application.GetState(), LApplication::EProgramState::quitting);
    EXPECT_EQ(presenter->Requests().back().message, "A mailing is scheduled.");
    window->mScheduledTime = 0;

    // With both causes cleared, the same quit goes through and closes every window.
    application.PerformQuit(kAEAsk);
    EXPECT_EQ(application.GetState(), LApplication::EProgramState::quitting);
    EXPECT_TRUE(Windows().empty());
}

TEST_F(EventsTest, QuitRemembersTheLast25DocumentsLastFirst)
{
    CBrevantoApp& application = MakeApplication();
    application.SetUpApplication(); // an untitled window first: it has no file to remember
    QStringList paths;
    for (int index = 1; index <= 30; ++index) {
        paths << MakeDocument(QStringLiteral("mailing%1.bvto").arg(index));
        application.OpenDocumentFile(paths.back());
    }
    // 31 windows: the untitled one plus the 30 opened documents.
    ASSERT_EQ(Windows().size(), 31u);

    application.PerformQuit(kAEAsk);
    ASSERT_EQ(application.GetState(), LApplication::EProgramState::quitting);

    // The stored list is read with a limit of 25 entries. The most recently opened comes first:
    // paths 29 down to 5, which are mailing30 to mailing6. The untitled window and the first five
    // documents are dropped.
    CFileItems stored(QString::fromUtf8(kOpenItemsKey), 25);
    QStringList remembered;
    for (SInt32 index = 0; index < stored.Count(); ++index) {
        FSRef file;
        ASSERT_EQ(stored.GetItemRef(index, file), noErr);
        remembered << QString::fromStdString(file.path);
    }
    QStringList expected;
    for (int index = 29; index >= 5; --index)
        expected << paths.at(index);
    EXPECT_EQ(remembered, expected);
}

// Building a window lets events through, so a logout may come while a document opens: its
// window is not among the open ones yet, and the document must still be remembered.
TEST_F(EventsTest, SessionEndWhileADocumentOpensKeepsItWithTheOpenOnes)
{
    CBrevantoApp& application = MakeApplication();
    const QString first = MakeDocument("first.bvto");
    const QString second = MakeDocument("second.bvto");
    application.OpenDocumentFile(first);
    bool opening = false;
    bool endedWhileOpening = false;
    // The zero-delay timer fires only when events are processed. It records whether that happened
    // while the second document was still opening, then ends the session at that moment.
    QTimer::singleShot(0, [&] {
        endedWhileOpening = opening;
        application.EndSession();
    });
    opening = true;
    application.OpenDocumentFile(second);
    opening = false;
    ASSERT_TRUE(endedWhileOpening) << "the window was built without letting an event through";

    // Both documents must be stored, including the one whose window had not yet joined the open
    // windows when the session ended.
    QStringList stored = StoredOpenItems();
    stored.sort();
    EXPECT_EQ(stored, (QStringList{first, second})) << "Open Items: " << stored.join(", ").toStdString();
}

TEST_F(EventsTest, QuitDuringAnImportStopsItBeforeItsControlsGo)
{
    CBrevantoApp& application = MakeApplication();
    application.SetUpApplication();
    CBrevantoWindow* window = Windows().front();
    bool sawControlsGone = false;
    bool ended = false;
    // The thread is adopted by the window and resumed. The yield lets it start its loop before the
    // quit begins.
    auto* thread = new ImportLikeThread(window->GetMainWindow(), &sawControlsGone, &ended);
    window->AdoptThread(thread);
    thread->Resume();
    LThread::Yield(); // the import is under way

    // The quit must stop the thread before deleting the main window: the thread ends, never sees
    // its widget gone, and no threads remain afterwards.
    application.PerformQuit(kAEAsk);
    EXPECT_EQ(application.GetState(), LApplication::EProgramState::quitting);
    EXPECT_TRUE(ended);
    EXPECT_FALSE(sawControlsGone);
    EXPECT_TRUE(gThreadList.Count() == 0);
}
