// The logs of a mailing: the header block in the application log and on the progress sheet,
// the throttle and elapsed-time captions, report and raw-source file names, the HTML report with
// its summary and rows (escaped, sorted or in delivery order), and the raw source read back by
// Python's email.
#include "MailingWindowFixture.h"

#include "CEnvironment.h"
#include "CTimeThread.h"
#include "Clock.h"
#include "ControlValues.h"
#include "Events.h"
#include "HeaderForms.h"
#include "LThread.h"
#include "WorkingFolders.h"
#include "CFPreferenceDomain.h"
#include "FullDisk.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>

#include <sys/stat.h>

namespace {

// Fixture giving each test its own data home, so the application log and the Reports folder land
// inside mFolder, with a fresh CEnvironment installed as gEnvironment and its log already open.
class MailingLogsTest : public MailingWindowTest {
protected:
    // Order matters: mFolder comes from the base SetUp, and XDG_DATA_HOME must point at it before
    // the CEnvironment is made and OpenLog runs, or the log would open in the user's real data
    // folder.
    void SetUp() override
    {
        MailingWindowTest::SetUp();
        mSavedDataHome = qgetenv("XDG_DATA_HOME");
        qputenv("XDG_DATA_HOME", mFolder.path().toUtf8());  // the log and Reports of this test alone
        // Without date stamps each log line is exactly the text the tests compare, such as the
        // tab-led header lines.
        SetPreference("false", CString256(kDateStampLogEntriesKey));
        // Clears the preference so its default applies; the report test relies on that default
        // sorting rows by last name, Z to A.
        SetPreference(nullptr, CString256(kSortErrorsKey));
        mEnvironment = std::make_unique<CEnvironment>();
        gEnvironment = mEnvironment.get();
        mEnvironment->OpenLog();
    }
    // gEnvironment is cleared before the environment it points to is destroyed, and the saved
    // XDG_DATA_HOME is put back, including after the permissions test replaces it.
    void TearDown() override
    {
        MailingWindowTest::TearDown();
        gEnvironment = nullptr;
        mEnvironment.reset();
        qputenv("XDG_DATA_HOME", mSavedDataHome);
    }

    CBrevantoWindow* MakeWindow()
    {
        auto* window = new CBrevantoWindow();
        window->SelectSenderTab(2);
        window->mSenderTab = 2;
        SetControlText(window->Control(ControlRole::SenderNameField), "Sam Sender");
        SetControlText(window->Control(ControlRole::SenderEmailField), "sam@brevanto.test");
        // Resolves the typed name and address into the sender used by the header and report lines.
        window->ResolveSender();
        SetControlText(window->Control(ControlRole::ServerField), "mail.example.org");
        SetControlText(window->Control(ControlRole::PortField), "587");
        return window;
    }

    // Returns an empty string when the logs folder cannot be found or the log cannot be opened, so
    // a later contains() check fails instead of crashing.
    static QString LogText()
    {
        FSRef logs;
        if (!GetLogsFolder(&logs))
            return QString();
        QFile file(QString::fromStdString(logs.path) + "/Brevanto.log");
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }

    static QString ReadFile(const QString& inPath)
    {
        QFile file(inPath);
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }

    static void AddRecord(CBrevantoWindow* inWindow, SInt32 inIndex, const QString& inFirst, const QString& inLast,
                          SInt32 inError, const char* inText, UInt16 inRetries)
    {
        DeliveredRecipient record;
        record.recipientIndex = inIndex;
        record.firstName = inFirst;
        record.lastName = inLast;
        record.emailAddress = inFirst.toLower() + "@example.org";
        record.errorCode = inError;
        record.errorText = CString256(inText);
        record.retries = inRetries;
        inWindow->deliveredList.Append(record);
    }

    QByteArray mSavedDataHome;
    std::unique_ptr<CEnvironment> mEnvironment;
};

TEST_F(MailingLogsTest, TheHeaderBlockGoesToTheLogOnceAndOntoTheProgressSheet)
{
    CBrevantoWindow* window = MakeWindow();
    const QString importFile = FolderPath("list.txt");
    // Creates an empty file so the import path names a real file.
    QFile(importFile).open(QIODevice::WriteOnly);
    window->mRecipientsTab = 2;
    window->mImportPath = importFile;
    window->mWebPageURL = "http://example.org/offer.html";
    SetControlText(window->Control(ControlRole::SubjectField), "Spring offer");
    SetControlText(window->Control(ControlRole::CcField), "cc@example.org");
    SetControlText(window->Control(ControlRole::ReplyToField), "reply@example.org");
    window->LogMailingHeader(false);

    const QString log = LogText();
    // The header block follows this marker; 14 is its length: space, "Sending", space, "mail" and
    // the newline.
    const qsizetype start = log.indexOf(" Sending mail\n");
    ASSERT_GE(start, 0) << log.toStdString();
    const QStringList lines = log.mid(start + 14).split('\n');
    const QStringList expected = {
        "\tDocument: http://example.org/offer.html",
        "\tSubject: Spring offer",
        "\tServer: mail.example.org",
        "\tSender: Sam Sender <sam@brevanto.test>",
        "\tCC: cc@example.org",
        "\tBCC: ",
        "\tReturn Path: ",
        "\tReply To: reply@example.org",
        "_______________________",
        "\tImport File: " + importFile,
    };
    ASSERT_GE(lines.size(), expected.size());
    // Only the first lines are compared, since later log entries may follow the block.
    EXPECT_EQ(lines.mid(0, expected.size()), expected);

    auto caption = [window](ControlRole inRole) { return CopyControlTitleAsCFString(window->Control(inRole)); };
    EXPECT_EQ(caption(ControlRole::SummaryServerCaption), "mail.example.org (SSL; port 587)");
    EXPECT_EQ(caption(ControlRole::SummaryMonitorCaption), "OFF");
    EXPECT_EQ(caption(ControlRole::SummarySourceLabel), "Import File:");
    EXPECT_EQ(caption(ControlRole::SummarySourceCaption), importFile);
    // Compared with the static helper, so the test holds whatever the default throttle settings
    // are.
    EXPECT_EQ(caption(ControlRole::SummaryThrottleCaption), CBrevantoWindow::ThrottleCaption(window->mThrottle));

    // Shown again: the sheet only; an Address Book source without a group is "All".
    window->mRecipientsTab = 1;
    window->mThrottle.batchMode = true;
    window->mThrottle.batchSize = 25;
    window->mThrottle.batchType = 3;
    // With true the header goes to the progress sheet only: the log text must stay byte for byte
    // the same.
    window->LogMailingHeader(true);
    EXPECT_EQ(caption(ControlRole::SummaryThrottleCaption), " (Size = 25, Copy by Bcc)");
    EXPECT_EQ(LogText(), log);
    EXPECT_EQ(caption(ControlRole::SummarySourceLabel), "Address Book Group:");
    EXPECT_EQ(caption(ControlRole::SummarySourceCaption), "All");
}

TEST_F(MailingLogsTest, ThrottleCaptionsByModeAndDelay)
{
    struct Case {
        bool batch;
        SInt32 type;
        SInt32 delay;
        const char* caption;
    };
    // A batch run ignores the delay, and a batch type outside 1 to 3 adds no copy clause; a run
    // without batching shows its delay, or "None" when it is zero.
    const Case cases[] = {
        {true, 1, 30, " (Size = 25, No copying)"}, {true, 2, 0, " (Size = 25, Copy by Cc)"},
        {true, 3, 0, " (Size = 25, Copy by Bcc)"}, {true, 7, 0, " (Size = 25"},
        {false, 1, 5, " (Delay = 5 secs )"},       {false, 1, 0, "None"},
    };
    for (const Case& c : cases) {
        ThrottleSettings throttle;
        throttle.batchMode = c.batch;
        throttle.batchType = c.type;
        throttle.delaySeconds = c.delay;
        EXPECT_EQ(CBrevantoWindow::ThrottleCaption(throttle), c.caption) << c.type << " " << c.delay;
    }
}

// The progress sheet's elapsed time follows the program's clock: with the clock stopped, only
// an advance of the clock moves the caption, so the thread's wait must notice the new second
// itself (no deadline ends it).
TEST_F(MailingLogsTest, TheElapsedCaptionFollowsTheProgramClock)
{
    // Restores the system clock on every exit, including an ASSERT that leaves the test early.
    struct SystemClockAtEnd {
        ~SystemClockAtEnd() { Clock::UseSystemClock(); }
    } atEnd;
    // The clock is set to now and, as the comment above says, stopped, so only AdvanceForTests
    // moves it.
    Clock::SetForTests(QDateTime::currentDateTimeUtc(), 0);
    auto* window = new CBrevantoWindow();
    ControlRef caption = window->Control(ControlRole::ElapsedCaption);
    ASSERT_NE(caption, nullptr);
    auto* thread = new CTimeThread(caption);
    window->AdoptThread(thread);
    thread->Resume();
    // Polls the caption for up to 10 seconds; the deadline only bounds the test, the thread itself
    // must see the new second.
    const auto shows = [caption](const char* inText) {
        return LThread::WaitUntil([&] { return CopyControlTitleAsCFString(caption) == inText; },
                                  DeadlineAfter(std::chrono::seconds(10)));
    };
    EXPECT_TRUE(shows("0")) << CopyControlTitleAsCFString(caption).toStdString();
    Clock::AdvanceForTests(65);
    EXPECT_TRUE(shows("1 min 5 secs ")) << CopyControlTitleAsCFString(caption).toStdString();
    // After 65 and then 3600 more seconds the total is 3665 = 1 h + 1 min + 5 s.
    Clock::AdvanceForTests(3600);
    EXPECT_TRUE(shows("1 hr 1 min 5 secs ")) << CopyControlTitleAsCFString(caption).toStdString();
    // Cleanup must stop and drop the adopted time thread, leaving the global thread list empty.
    window->Cleanup();
    EXPECT_EQ(gThreadList.Count(), 0);
}

TEST_F(MailingLogsTest, ReportNamesStartWithTheSubjectAndStayOneFileName)
{
    const QString date = "2026-12-11T03:04:05";
    // Colons in the date become dots; with an empty subject the name starts at the bracket, with
    // no leading space.
    EXPECT_EQ(CBrevantoWindow::ReportFileName("", date, ".html"), "[2026-12-11T03.04.05].html");
    // ':' becomes '.' and '/' becomes '-', so the subject cannot add a path component.
    EXPECT_EQ(CBrevantoWindow::ReportFileName("Re: news/views", date, ".eml"), "Re. news-views [2026-12-11T03.04.05].eml");
    // CR, LF and tab each become a space, hence the two spaces in "Hi  there"; DEL is dropped.
    EXPECT_EQ(CBrevantoWindow::ReportFileName("Hi\r\nthere\tyou\x7f", date, ".eml"),
              "Hi  there you [2026-12-11T03.04.05].eml");
    // 300 characters of two UTF-8 bytes each make 600 bytes, well over the 255-byte limit on a
    // file name.
    const QString long_ = QString(300, QChar(0x00E9));  // two bytes each
    const QString name = CBrevantoWindow::ReportFileName(long_, date, ".html");
    EXPECT_LE(name.toUtf8().size(), 255);
    EXPECT_TRUE(name.startsWith(QChar(0x00E9)));
    EXPECT_TRUE(name.endsWith(" [2026-12-11T03.04.05].html"));
    // A round trip through UTF-8 equals the original only if the cut fell between whole
    // characters.
    EXPECT_EQ(QString::fromUtf8(name.toUtf8()), name);  // cut between characters
}

TEST_F(MailingLogsTest, TheReportHoldsTheSummaryAndEveryRowEscaped)
{
    CBrevantoWindow* window = MakeWindow();
    window->mRecipientsTab = 2;
    window->mWebPageURL = "http://example.org/?a=1&b=\"2\"";
    SetControlText(window->Control(ControlRole::SubjectField), "Q&A: <b>");
    AddRecord(window, 0, "Ann", "Adams", 0, "None", 0);
    AddRecord(window, 1, "<b>&\"", "Zed", 0x10000064, "Connection timed out. (Error code = 268435556)", 2);
    AddRecord(window, 2, "Bob", "Miller", 0, "None", 1);

    // The argument is the elapsed seconds: 65 shows as "1 min 5 secs " in the summary.
    const QString path = window->WriteReport(65);
    ASSERT_FALSE(path.isEmpty());
    // The file name keeps '&' and '<' but turns ':' into '.', while the HTML inside escapes them.
    EXPECT_TRUE(QFileInfo(path).fileName().startsWith("Q&A. <b> ["));
    const QString html = ReadFile(path);
    EXPECT_TRUE(html.contains("<title>Q&amp;A: &lt;b&gt;</title>"));
    EXPECT_TRUE(html.contains("<a href=\"http://example.org/?a=1&amp;b=&quot;2&quot;\" target=_blank>"));
    EXPECT_TRUE(html.contains("<p><u>Sender</u>: Sam Sender (sam@brevanto.test)</p>\r"));
    EXPECT_TRUE(html.contains("<p><u>Time Elapsed</u>: 1 min 5 secs </p>\r"));
    // Only the record with a non-zero error code counts, so the count is 1.
    EXPECT_TRUE(html.contains("<p><u>Number Errors</u>: 1</p>\r"));
    EXPECT_TRUE(html.contains("<p><u>Message delay</u>: "));
    EXPECT_FALSE(html.contains("Batch size"));
    EXPECT_FALSE(html.contains("<u>Attachments</u>"));
    // The row shows recipientIndex plus one, so index 1 is row 2, and every field is HTML-escaped.
    EXPECT_TRUE(html.contains("<td>2</td><td>&lt;b&gt;&amp;&quot;</td><td>Zed</td>"));
    EXPECT_FALSE(html.contains("<b>&\""));
    // Sorted by last name, Z to A.
    EXPECT_LT(html.indexOf("<td>Zed</td>"), html.indexOf("<td>Miller</td>"));
    EXPECT_LT(html.indexOf("<td>Miller</td>"), html.indexOf("<td>Adams</td>"));
    EXPECT_TRUE(LogText().contains("Log file is: " + QFileInfo(path).fileName()));

    // "Sort Errors" false keeps the delivery order; batch mode and attachments change the summary.
    SetPreference("false", CString256(kSortErrorsKey));
    window->mThrottle.batchMode = true;
    window->mThrottle.batchSize = 40;
    window->AppendAttachmentPath("/tmp/a.pdf");
    window->AppendAttachmentPath("/tmp/b.pdf");
    SetControlText(window->Control(ControlRole::SubjectField), "Second");
    // Zero elapsed seconds; the batch summary replaces the message delay line.
    const QString second = ReadFile(window->WriteReport(0));
    EXPECT_LT(second.indexOf("<td>Adams</td>"), second.indexOf("<td>Zed</td>"));
    EXPECT_LT(second.indexOf("<td>Zed</td>"), second.indexOf("<td>Miller</td>"));
    EXPECT_TRUE(second.contains("<p><u>Batch size</u>: 40</p>\r"));
    EXPECT_FALSE(second.contains("Message delay"));
    // Attachment paths are joined by ", <br>" followed by a CR.
    EXPECT_TRUE(second.contains("<p><u>Attachments</u>: /tmp/a.pdf, <br>\r/tmp/b.pdf</p>\r"));
}

// The files that carry other people's data are the user's alone whatever the umask; folders an
// older version left open are narrowed; a preference file is never writable by others.
TEST_F(MailingLogsTest, ReportsLogsAndRawSourcesArePrivateWhateverTheUmask)
{
    // Keeps only the permission, setuid, setgid and sticky bits, so the mode compares directly
    // with octal values.
    const auto modeOf = [](const QString& inPath) {
        struct stat info {};
        EXPECT_EQ(stat(QFile::encodeName(inPath).constData(), &info), 0) << inPath.toStdString();
        return info.st_mode & 07777;
    };
    CBrevantoWindow* window = MakeWindow();
    SetControlText(window->Control(ControlRole::SubjectField), "Private");
    // Runs once with the usual umask and once with none, where files would otherwise be created
    // open to everyone.
    for (const mode_t mask : {mode_t(022), mode_t(0)}) {
        // Each pass gets its own data home ("data-022", "data-000") so the second pass starts from
        // fresh folders.
        const QString dataHome = mFolder.filePath(QStringLiteral("data-%1").arg(mask, 3, 8, QLatin1Char('0')));
        const QString support = dataHome + "/Tessaroc Software/Brevanto";
        ASSERT_TRUE(QDir().mkpath(support + "/Reports"));
        // A pre-existing Reports folder open to others must be narrowed to 0700.
        chmod(QFile::encodeName(support + "/Reports").constData(), 0755);
        qputenv("XDG_DATA_HOME", dataHome.toUtf8());
        // The umask is in force only around the writes and is restored before the checks.
        const mode_t saved = umask(mask);
        CEnvironment environment;
        // The local environment opens its log in the new data home; the fixture's environment is
        // put back before this one is destroyed at the end of the pass.
        gEnvironment = &environment;
        environment.OpenLog();
        const QString report = window->WriteReport(5);
        window->Validate(true);
        const QString raw = window->WriteRawSourceLog();
        SetPreference("x", CString256("Private Files Test"));
        umask(saved);
        gEnvironment = mEnvironment.get();

        ASSERT_FALSE(report.isEmpty());
        ASSERT_FALSE(raw.isEmpty());
        EXPECT_EQ(modeOf(support + "/Reports"), 0700u);
        EXPECT_EQ(modeOf(support + "/Logs"), 0700u);
        EXPECT_EQ(modeOf(report), 0600u);
        EXPECT_EQ(modeOf(raw), 0600u);
        EXPECT_EQ(modeOf(support + "/Logs/Brevanto.log"), 0600u);
        // Only the group and other write bits are checked for the preference file.
        EXPECT_EQ(modeOf(CFPreferenceDomain::Application().FilePath()) & 022, 0u);
        // Removes the test key again so later passes and tests do not see it.
        SetPreference(nullptr, CString256("Private Files Test"));
    }
}

TEST_F(MailingLogsTest, TheRawSourceLogIsTheLastMessageAsAMailReaderReadsIt)
{
    CBrevantoWindow* window = MakeWindow();
    SetControlText(window->Control(ControlRole::SubjectField), "");
    // Answers the alert that Validate raises for the empty subject.
    mPresenter->QueueAlert(kAlertStdAlertOKButton);  // the empty subject
    ASSERT_TRUE(window->Validate(true));
    // A display name outside ASCII must be encoded so that Python's email reads it back unchanged.
    window->mMessage.to = MakeAddressHeaderForm("Zoë Ærø", "zoe@example.org").c_str();
    window->mMessage.body = "Hello Zoë\r\n";
    window->mMessage.contentType = "text/plain";

    const QString path = window->WriteRawSourceLog();
    ASSERT_FALSE(path.isEmpty());
    // An empty subject gives a name that starts at the date bracket.
    EXPECT_TRUE(QFileInfo(path).fileName().startsWith("["));
    EXPECT_TRUE(path.endsWith(".eml"));
    QProcess python;
    python.start(BREVANTO_PYTHON, {QStringLiteral(BREVANTO_TEST_DATA "/read_message.py"), path});
    ASSERT_TRUE(python.waitForFinished(60000));
    const QString read = QString::fromUtf8(python.readAllStandardOutput());
    EXPECT_TRUE(read.contains("From: Sam Sender <sam@brevanto.test>\n")) << read.toStdString();
    EXPECT_TRUE(read.contains("To: Zoë Ærø <zoe@example.org>\n")) << read.toStdString();
    EXPECT_TRUE(read.contains("Parts: text/plain\n")) << read.toStdString();
    // The script's output must report no parsing defects in the message.
    EXPECT_FALSE(read.contains("Defect")) << read.toStdString();
    EXPECT_TRUE(LogText().contains("Raw source log file is: " + QFileInfo(path).fileName()));
}

TEST_F(MailingLogsTest, AddressChecksNameWhatFailedInTheLog)
{
    CBrevantoWindow* window = MakeWindow();
    window->SelectRecipientsTab(2);
    window->mRecipientsTab = 2;
    // Four people: no address, a malformed one, and two addresses differing only in case, which
    // the duplicate check treats as the same.
    for (const Person& person : {Person("No", "Address", ""), Person("Bad", "One", "bad address"),
                                 Person("Ann", "Lee", "ann@example.org"), Person("Ann", "Again", "ANN@example.org")})
        window->mImported.Append(person);
    // Every row is flagged for sending, so all four are checked.
    window->mImportSendFlags = std::vector<bool>{true, true, true, true};
    window->ValidateFlaggedAddresses();
    window->CheckDuplicateAddresses();
    const QString log = LogText();
    for (const char* line : {"Validating email addresses.\n", "Failed validation: No Address\n",
                             "Failed validation: bad address\n", "2 messages failed verification. \n",
                             "Duplicate email address found: ANN@example.org\n",
                             "1 duplicate email address found. \n"})
        EXPECT_TRUE(log.contains(line)) << line << "\n" << log.toStdString();
}

} // namespace

// A run that ends on a full data disk keeps neither its report nor its raw source: the user is
// told which files were lost and why, in words, in one alert; with room again nothing is said.
TEST_F(MailingLogsTest, LogsThatCannotBeWrittenAtTheEndOfARunAreToldInOneAlert)
{
    CBrevantoWindow* window = MakeWindow();
    SetControlText(window->Control(ControlRole::SubjectField), "Full");
    ASSERT_TRUE(window->Validate(true));
    AddRecord(window, 0, "Ann", "Adams", 0, "None", 0);
    // XDG_DATA_HOME points at mFolder, so this is where both files of the run are written.
    const QString reports = mFolder.filePath("Tessaroc Software/Brevanto/Reports");
    {
        // Scoped so the disk has room again once the block ends.
        FullDisk disk(reports);
        ASSERT_TRUE(disk.IsFull()) << disk.Error().toStdString();
        // Answers the single sheet that WriteRunLogs shows.
        mPresenter->QueueSheet(kSheetOKCommand);
        const size_t shown = mPresenter->Requests().size();
        window->WriteRunLogs(5);
        // Both failures must share one alert: exactly one new request.
        ASSERT_EQ(mPresenter->Requests().size(), shown + 1);
        const auto& told = mPresenter->Requests().back();
        EXPECT_EQ(told.message, "The report of this mailing could not be saved.");
        const QStringList lines = told.explanation.split('\n');
        ASSERT_GE(lines.size(), 2);
        // The explanation has one line per lost file, each with the cause in words and the path it
        // would have had, named after the subject "Full".
        EXPECT_TRUE(lines[0].startsWith("Report: the disk is full: " + reports + "/Full [")) << lines[0].toStdString();
        EXPECT_TRUE(lines[1].startsWith("Raw source: the disk is full: " + reports + "/Full [")) << lines[1].toStdString();
        EXPECT_TRUE(LogText().contains("The report log file could not be created: the disk is full: "));
    }
    const size_t before = mPresenter->Requests().size();
    // With room again the run writes both files silently: no new request, and the report and the
    // raw source are the only files in the folder.
    window->WriteRunLogs(5);
    EXPECT_EQ(mPresenter->Requests().size(), before);
    EXPECT_EQ(QDir(reports).entryList(QDir::Files).size(), 2);
}
