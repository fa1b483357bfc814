// The Message Monitor's store and switches: the on/off toggle, Roll Log and Open Log with their
// failures, stores that are not ours, and the order of the records.
#include "MonitorFixture.h"

#include "CMessageMonitorWindow.h"
#include "MenuBar.h"
#include "ThreadSanitizer.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlQuery>

#include <sys/stat.h>

using namespace monitortest;

namespace {

const QRegularExpression kPutAsideName(R"(^\d{4}-\d\d-\d\d \d\d\.\d\d\.\d\d [+-]\d{4}( \d+)?\.cdbvto$)");

QString Folder() { return GetMessageMonitorFolderPath(); }
QString StoreFile() { return Folder() + "/MessageMonitor.cdbvto"; }

QStringList PutAsideFiles()
{
    QStringList names;
    for (const QString& name : QDir(Folder()).entryList(QDir::Files))
        if (kPutAsideName.match(name).hasMatch())
            names << name;
    return names;
}

QByteArray FileBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The names in a log, as Python's sqlite3 reads them.
std::string NamesByPython(const QString& path)
{
    return RunChild({PeerProcess::Python(), "-c",
                     "import sqlite3,sys\n"
                     "db = sqlite3.connect(sys.argv[1])\n"
                     "print(','.join(r[0] for r in db.execute('select name from MessageMonitorRequest order by date, key')))",
                     path.toStdString()})
        .output;
}

class MonitorStoreTest : public MonitorFixture {
protected:
    void TearDown() override
    {
        SetMessageMonitorLogRenamer({});
        MonitorFixture::TearDown();
        MenuBar::Get().RemoveAllMenus();
    }

    void ExpectLastAlert(const QString& message, const QString& explanation = {})
    {
        ASSERT_FALSE(presenter->Requests().empty());
        EXPECT_EQ(presenter->Requests().back().message, message);
        if (!explanation.isNull()) {
            EXPECT_EQ(presenter->Requests().back().explanation, explanation);
        }
    }
};

} // namespace

TEST_F(MonitorStoreTest, ToggleSwitchesStoresAndTellsUnlessQuiet)
{
    MakeApplication().BuildMenuBar();
    app->SetUpApplication();
    ASSERT_TRUE(IsMessageMonitorRunning());
    const struct {
        bool quiet;
        const char* stored;
        const char* alert; // null: none
    } steps[] = {
        {false, "false", "Message Monitor: OFF"},
        {false, "true", "Message Monitor: ON"},
        {true, "false", nullptr},
        {true, "true", nullptr},
    };
    for (const auto& step : steps) {
        const std::size_t alerts = presenter->Requests().size();
        if (step.alert)
            presenter->QueueAlert(kAlertStdAlertOKButton);
        ToggleMessageMonitor(step.quiet);
        const bool on = std::strcmp(step.stored, "true") == 0;
        EXPECT_EQ(IsMessageMonitorRunning(), on);
        EXPECT_EQ(gEnvironment->monitorOn != 0, on);
        EXPECT_STREQ(GetPreference(CString256(kMessageMonitorKey)).get(), step.stored);
        EXPECT_EQ(presenter->Requests().size(), alerts + (step.alert ? 1 : 0));
        if (step.alert)
            ExpectLastAlert(step.alert);
        EXPECT_EQ(MessageMonitorStatusText().startsWith("The Message Monitor is listening at: "), on)
            << MessageMonitorStatusText().toStdString();
    }
    for (const char* value : {"TRUE", "yes", ""}) {
        SetSetting(kMessageMonitorUseDNSKey, value);
        SetSetting(kMessageMonitorShouldUseExternalAddressKey, value);
        EXPECT_FALSE(GetMonitorUsesDNS()) << value;
        EXPECT_FALSE(GetMonitorUsesExternalAddress()) << value;
    }
}

TEST_F(MonitorStoreTest, RollPutsTheLogAsideOnlyWhenAskedAndAble)
{
    MonitorServerLimits limits;
    limits.commitWait = 60s; // a hit waits for its commit however long the roll takes to come
    SetMessageMonitorLimits(limits);
    StartApplication();
    // No store file yet: nothing to roll.
    presenter->QueueAlert(kAlertStdAlertOKButton);
    EXPECT_FALSE(RollMessageMonitorLog(*app));

    Hit("first");
    ASSERT_TRUE(QFileInfo(StoreFile()).isFile()) << "made at the first save";
    for (SInt16 answer : {SInt16(kAlertStdAlertCancelButton), SInt16(kAlertNotShown)}) {
        presenter->QueueAlert(answer);
        EXPECT_FALSE(RollMessageMonitorLog(*app)) << answer;
        EXPECT_EQ(RecordNames(), QStringList {"first"}) << answer;
    }
    ExpectLastAlert("Are you sure you want to roll the Message Monitor log?",
                    "To undo this operation you will need to re-open the previous log file after the new one is "
                    "created.");

    // A hit waiting for its commit when the log is rolled goes into the log put aside, and its
    // image out then.
    const std::uint64_t takenIn = MessageMonitorHitCounts().takenIn;
    auto queued = std::async(std::launch::async, [port = Port()] {
        return Exchange(port, "GET /Brevanto.bvto?MessageMonitor=queued&subject=s&mailerID=m HTTP/1.0\r\n\r\n");
    });
    ASSERT_TRUE(PumpUntil([&] { return MessageMonitorHitCounts().takenIn > takenIn; }, 60s, false));
    presenter->QueueAlert(kAlertStdAlertOKButton);
    EXPECT_TRUE(RollMessageMonitorLog(*app));
    EXPECT_NE(PumpFor(queued).find("Content-Type: image/png"), std::string::npos);
    EXPECT_TRUE(RecordNames().isEmpty());
    QStringList aside = PutAsideFiles();
    ASSERT_EQ(aside.size(), 1) << QDir(Folder()).entryList(QDir::Files).join(", ").toStdString();
    EXPECT_EQ(NamesByPython(Folder() + "/" + aside[0]), "first,queued\n");

    // Two rolls within one second keep both logs.
    Hit("second");
    presenter->QueueAlert(kAlertStdAlertOKButton);
    EXPECT_TRUE(RollMessageMonitorLog(*app));
    Hit("third");
    presenter->QueueAlert(kAlertStdAlertOKButton);
    EXPECT_TRUE(RollMessageMonitorLog(*app));
    EXPECT_EQ(PutAsideFiles().size(), 3);

    // A rename that fails: said so, and the log goes on recording.
    Hit("kept");
    SetMessageMonitorLogRenamer([](const QString&, const QString&) { return OSErr(permErr); });
    presenter->QueueAlert(kAlertStdAlertOKButton);
    presenter->QueueAlert(kAlertStdAlertOKButton);
    EXPECT_FALSE(RollMessageMonitorLog(*app));
    ExpectLastAlert("The Message Monitor log could not be put aside.", "Permission denied.");
    Hit("after");
    EXPECT_EQ(RecordNames(), (QStringList {"kept", "after"}));
    EXPECT_EQ(PutAsideFiles().size(), 3);
}

TEST_F(MonitorStoreTest, OpenLogTakesOnlyLogsAndLeavesOutsideFilesAlone)
{
    StartApplication();
    Hit("old");
    presenter->QueueAlert(kAlertStdAlertOKButton);
    ASSERT_TRUE(RollMessageMonitorLog(*app));
    const QString oldLog = Folder() + "/" + PutAsideFiles().value(0);
    Hit("current");

    // Cancel, and the current store itself: nothing happens.
    presenter->QueueOpenFile(std::nullopt);
    OpenMessageMonitorLog(*app);
    presenter->QueueOpenFile(StoreFile());
    OpenMessageMonitorLog(*app);
    EXPECT_EQ(RecordNames(), QStringList {"current"});

    // Not a log: said so, nothing changes.
    const QString fake = folder.filePath("image.cdbvto");
    QFile::copy(BREVANTO_SOURCE_DIR "/resources/33.png", fake);
    presenter->QueueOpenFile(fake);
    presenter->QueueAlert(kAlertStdAlertOKButton);
    OpenMessageMonitorLog(*app);
    ExpectLastAlert("The file is not a Message Monitor log.", "image.cdbvto");
    EXPECT_EQ(RecordNames(), QStringList {"current"});

    // A log of the folder becomes the store; the current one is put aside.
    presenter->QueueOpenFile(oldLog);
    OpenMessageMonitorLog(*app);
    EXPECT_EQ(RecordNames(), QStringList {"old"});
    EXPECT_FALSE(QFile::exists(oldLog));
    EXPECT_EQ(PutAsideFiles().size(), 1);

    // A log from elsewhere is copied in, the user's file untouched.
    const QString outside = folder.filePath("elsewhere.cdbvto");
    ASSERT_TRUE(QFile::copy(StoreFile(), outside));
    Hit("not in the copy");
    const QByteArray before = FileBytes(outside);
    presenter->QueueOpenFile(outside);
    OpenMessageMonitorLog(*app);
    EXPECT_EQ(RecordNames(), QStringList {"old"});
    EXPECT_EQ(FileBytes(outside), before);
    Hit("new");
    EXPECT_EQ(FileBytes(outside), before);
    EXPECT_EQ(RecordNames(), (QStringList {"old", "new"}));
}

TEST_F(MonitorStoreTest, AFileThatIsNoLogIsPutAsideAtStartUp)
{
    QDir().mkpath(Folder());
    QFile garbage(StoreFile());
    ASSERT_TRUE(garbage.open(QIODevice::WriteOnly));
    garbage.write("this is not a database at all, just text that happens to lie there\n");
    garbage.close();
    StartApplication();
    EXPECT_EQ(PutAsideFiles().size(), 1);
    Hit("fresh");
    EXPECT_EQ(RecordNames(), QStringList {"fresh"});
    EXPECT_TRUE(MessageMonitorStatusText().startsWith("The Message Monitor is listening at: "));
}

// No image goes out for a hit that is not in the log: the mail program is asked to come again.
TEST_F(MonitorStoreTest, AStoreThatCantBeUsedIsReportedAndHitsAskedToComeAgain)
{
    QDir().mkpath(StoreFile()); // a folder where the file should be
    StartApplication();
    EXPECT_TRUE(MessageMonitorStatusText().startsWith("The Message Monitor can't record hits: "))
        << MessageMonitorStatusText().toStdString();
    const std::string reply = Hit("lost");
    EXPECT_EQ(reply.rfind("HTTP/1.0 503 Service Unavailable\r\n", 0), 0u) << reply;
    EXPECT_NE(reply.find("\r\nRetry-After: 120\r\n"), std::string::npos) << reply;
    EXPECT_TRUE(Records().empty());
    EXPECT_EQ(CurrentMessageMonitorListener()->AnsweredHits(), 0u);
}

// Another program writing to the log holds its commits off: the hits that come meanwhile are
// asked to come again later (none gets its image unrecorded, none is recorded unanswered), the
// window says why while it lasts, and once the writer lets go hits are recorded and answered
// again. A reader holds nothing up.
TEST_F(MonitorStoreTest, AStoreHeldByAnotherProgramAsksHitsToComeAgain)
{
    StartApplication();
    Hit("one");
    const MonitorHitCounts before = MessageMonitorHitCounts();
    QFile capture(folder.filePath("stderr.txt"));
    ASSERT_TRUE(capture.open(QIODevice::ReadWrite));
    fflush(stderr);
    const int saved = dup(2);
    dup2(capture.handle(), 2);
    QStringList held;
    {
        QSqlDatabase reader = QSqlDatabase::addDatabase("QSQLITE", "reader");
        reader.setDatabaseName(StoreFile());
        ASSERT_TRUE(reader.open());
        QSqlQuery query(reader);
        ASSERT_TRUE(query.exec("BEGIN") && query.exec("SELECT count(*) FROM MessageMonitorRequest") && query.next());
        EXPECT_NE(Hit("read").find("Content-Type: image/png"), std::string::npos);
        EXPECT_TRUE(RecordNames().contains("read")) << "a reader holds no commit up";
        ASSERT_TRUE(query.exec("COMMIT") && query.exec("BEGIN IMMEDIATE"));
        std::vector<std::future<std::string>> replies;
        for (int i = 0; i < 4; ++i)
            replies.push_back(std::async(std::launch::async, [port = Port(), i] {
                return Exchange(port, "GET /Brevanto.bvto?MessageMonitor=held" + std::to_string(i) +
                                          "&subject=s&mailerID=m HTTP/1.0\r\n\r\n");
            }));
        for (auto& reply : replies) {
            const std::string text = PumpFor(reply);
            EXPECT_EQ(text.rfind("HTTP/1.0 503 ", 0), 0u) << text;
            EXPECT_NE(text.find("Retry-After: "), std::string::npos) << text;
        }
        EXPECT_TRUE(MessageMonitorStatusText().startsWith("The Message Monitor can't record hits: "));
        EXPECT_TRUE(MessageMonitorStatusText().endsWith("Opened messages are asked to come again later."))
            << MessageMonitorStatusText().toStdString();
        held = RecordNames();
        query.exec("ROLLBACK");
        query.finish();
        reader.close();
    }
    QSqlDatabase::removeDatabase("reader");
    EXPECT_EQ(held, (QStringList {"one", "read"})) << "written while the other program held the log";
    EXPECT_NE(Hit("again").find("Content-Type: image/png"), std::string::npos);
    EXPECT_TRUE(MessageMonitorStatusText().startsWith("The Message Monitor is listening at: "));
    fflush(stderr);
    dup2(saved, 2);
    close(saved);
    capture.seek(0);
    const QByteArray logged = capture.readAll();
    EXPECT_EQ(logged.count("Error while saving\n"), 1) << "said once, not at every retry: " << logged.constData();
    EXPECT_EQ(RecordNames(), (QStringList {"one", "read", "again"})) << "the hits asked to come again are not recorded";
    const MonitorHitCounts after = MessageMonitorHitCounts();
    EXPECT_EQ(after.takenIn - before.takenIn, 6u);
    EXPECT_EQ(after.recorded - before.recorded, 2u);
    EXPECT_EQ(after.notRecorded - before.notRecorded, 4u);
    EXPECT_EQ(CurrentMessageMonitorListener()->AnsweredHits(), 3u) << "every image sent is a recorded hit";
}

// The image is the receipt: by the time a reader gets it, the hit is in the log, also when
// commits are spaced out.
TEST_F(MonitorStoreTest, AHitIsAnsweredOnlyOnceItIsRecorded)
{
    const std::chrono::milliseconds interval = kBuiltWithThreadSanitizer ? 3000ms : 300ms;
    SetMessageMonitorDrainInterval(interval);
    MonitorServerLimits limits;
    limits.commitWait = 60s; // only the commit lets the image go here
    SetMessageMonitorLimits(limits);
    StartApplication();
    for (const char* key : {"first", "second", "third"}) {
        auto reply = std::async(std::launch::async, [port = Port(), key] {
            return Exchange(port, std::string("GET /Brevanto.bvto?MessageMonitor=") + key +
                                      "&subject=s&mailerID=m HTTP/1.0\r\n\r\n");
        });
        EXPECT_NE(PumpFor(reply).find("Content-Type: image/png"), std::string::npos);
        QStringList stored;
        for (const MonitorRecord& record : FetchMessageMonitorRequests(*gApplication))
            stored << record.name;
        EXPECT_TRUE(stored.contains(key)) << key;
    }
}

TEST_F(MonitorStoreTest, EqualDatesKeepArrivalOrder)
{
    const QString path = folder.filePath("order.cdbvto");
    MonitorStore store(path);
    ASSERT_EQ(store.Open(), MonitorStore::OpenResult::Opened);
    std::vector<QueuedMonitorHit> hits;
    for (const char* name : {"c", "a", "b"})
        hits.push_back({{name, "s", "m"}, 1000.0});
    hits.push_back({{"earlier", "s", "m"}, 999.0});
    ASSERT_TRUE(store.Save(hits));
    QStringList names;
    for (const MonitorRecord& record : store.Fetch())
        names << record.name;
    EXPECT_EQ(names, (QStringList {"earlier", "c", "a", "b"}));
    EXPECT_EQ(MonitorStore::Probe(path), MonitorStore::FileKind::Log);
    store.Close(); // closed, the log is one file with a rollback journal again
    EXPECT_FALSE(QFileInfo::exists(path + "-wal"));
    EXPECT_EQ(RunChild({PeerProcess::Python(), "-c",
                        "import sqlite3,sys\n"
                        "db = sqlite3.connect(sys.argv[1])\n"
                        "print(db.execute('PRAGMA journal_mode').fetchone()[0], db.execute('PRAGMA application_id').fetchone()[0])",
                        path.toStdString()})
                  .output,
              "delete " + std::to_string(MonitorStore::kApplicationID) + "\n");
}

// The log says who opened which mailing: no other local user may read it, whatever the umask.
TEST_F(MonitorStoreTest, TheLogIsPrivateWhateverTheUmask)
{
    for (const mode_t mask : {mode_t(022), mode_t(0)}) {
        QDir(Folder()).removeRecursively();
        const mode_t saved = umask(mask);
        StartApplication();
        Hit("private");
        umask(saved);
        struct stat file {}, folderInfo {};
        ASSERT_EQ(stat(QFile::encodeName(StoreFile()).constData(), &file), 0);
        ASSERT_EQ(stat(QFile::encodeName(Folder()).constData(), &folderInfo), 0);
        EXPECT_EQ(file.st_mode & 0777, 0600u) << "umask " << mask;
        EXPECT_EQ(folderInfo.st_mode & 0777, 0700u) << "umask " << mask;
        EXPECT_EQ(RecordNames(), QStringList {"private"});
        CloseAllWindows();
        app->CleanUp();
        app.reset();
    }
}

// Quitting while another program's lock keeps a hit out: its reader was asked to come again and
// got no image, and the quit does not hang on the lock.
TEST_F(MonitorStoreTest, AtQuitAHitKeptOutByALockWasAnsweredComeAgain)
{
    StartApplication();
    Hit("one");
    const QString locked = folder.filePath("locked");
    auto holder = std::async(std::launch::async, [store = StoreFile(), locked] {
        return RunChild({PeerProcess::Python(), "-c",
                         "import sqlite3,sys,time\n"
                         "db = sqlite3.connect(sys.argv[1], isolation_level=None)\n"
                         "db.execute('BEGIN IMMEDIATE')\n"
                         "open(sys.argv[2], 'w').close()\n"
                         "time.sleep(1.5)\n"
                         "db.execute('ROLLBACK')\n",
                         store.toStdString(), locked.toStdString()});
    });
    ASSERT_TRUE(PumpUntil([&] { return QFileInfo::exists(locked); }, 60s));
    EXPECT_EQ(Hit("late").rfind("HTTP/1.0 503 ", 0), 0u);
    CloseAllWindows();
    app->CleanUp();
    app.reset();
    EXPECT_EQ(holder.get().status, 0);
    EXPECT_EQ(NamesByPython(StoreFile()), "one\n");
}
