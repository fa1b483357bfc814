// The page imager under stress: a page 69,900 pixels tall, a page past the capture cap, a
// planted or foreign private folder, termination and killing mid-load, fake browsers, a run as
// an unprivileged user with the browser's sandbox, and no outside name lookups.
#include "../platform/FakeBrowsers.h"
#include "../platform/ImageOracle.h"
#include "../platform/PageServer.h"
#include "../platform/QStringPrinter.h"
#include "PictavorRunner.h"
#include "PrivateNetwork.h"

#include <gtest/gtest.h>

#include <QDirIterator>
#include <QRegularExpression>
#include <QThread>
#include <QUrl>

#include <pwd.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The tall page's expected image: 640 wide plus a 20-pixel margin by 69880 tall plus 20, so 660 x
// 69900, the size the refusal messages in the next test name.
const QSize kTallSize(640 + 20, 69880 + 20);
// Colours the tall page must show at the sampled points; QRgb values are compared exactly, so they
// have to change together with the served page.
const QRgb kTopBanner = qRgb(0x14, 0x14, 0x2a);
const QRgb kBottomBanner = qRgb(0x1b, 0x8a, 0x3a);

// True only when the run exited normally with code 0, the file exists, the log names that exact
// path and the output folder holds nothing else, so a run that wrote the image but left a run
// folder or temporary file still fails here.
bool Written(const PictavorRunner& runner, const PictavorResult& result, const QString& type)
{
    return result.finished && result.exitCode == 0 && QFileInfo(runner.OutputFile(type)).isFile()
        && result.Logged("output file: " + runner.OutputFile(type)) && runner.Leftovers().isEmpty();
}

// A refusal counts as a normal end: the run must finish with code 0, log the reason and write no
// output. The ASSERT on finished stops a hung or killed run before its exit code is checked.
void ExpectNoFile(const PictavorRunner& runner, const PictavorResult& result, const QString& reason)
{
    ASSERT_TRUE(result.finished);
    EXPECT_EQ(result.exitCode, 0);
    // Matches any type by the name pattern rather than OutputFile(type), so a stray file of
    // another type also fails.
    EXPECT_TRUE(QDir(runner.OutputFolder()).entryList({ "load-url-1963.*" }, QDir::Files).isEmpty());
    EXPECT_TRUE(result.Logged(reason)) << result.log.toStdString();
    EXPECT_FALSE(result.Logged("output file: "));
}

// Processes whose command line names this run's private folder (its browser and helpers).
QStringList ProcessesUsing(const QString& folder)
{
    QStringList found;
    // Entries such as "self" give toInt() 0 and are skipped. cmdline holds the arguments joined by
    // NUL bytes, so the folder matches inside any argument. Processes that vanish before the open
    // are skipped.
    for (const QString& pid : QDir("/proc").entryList(QDir::Dirs)) {
        if (pid.toInt() <= 0)
            continue;
        QFile cmdline("/proc/" + pid + "/cmdline");
        if (cmdline.open(QIODevice::ReadOnly) && cmdline.readAll().contains(folder.toUtf8()))
            found << pid;
    }
    return found;
}

// Processes in the session `session` (field 6 of /proc/<pid>/stat).
QStringList ProcessesInSession(pid_t session)
{
    QStringList found;
    for (const QString& pid : QDir("/proc").entryList(QDir::Dirs)) {
        if (pid.toInt() <= 0)
            continue;
        QFile stat("/proc/" + pid + "/stat");
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        const QByteArray text = stat.readAll();
        // The command name sits in parentheses and may hold spaces, so parsing starts two bytes
        // past the last ')'. Field 3 (the state) then comes first, so index 3 is field 6: in "9 (a
        // b) S 1 9 9", the rest is "S 1 9 9" and fields[3] is "9".
        const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
        if (fields.size() > 3 && fields[3].toInt() == session)
            found << pid;
    }
    return found;
}

// Waits until the running program's log (standard error) holds `text`.
bool WaitForLog(QProcess& process, QByteArray& log, const QByteArray& text, int ms = 60000)
{
    QElapsedTimer clock;
    clock.start();
    // Standard error is the read channel, so waitForReadyRead wakes on log output.
    process.setReadChannel(QProcess::StandardError);
    process.waitForStarted(10000);
    // Each wait lasts at most 200 ms so the deadline is rechecked. It also stops once the process
    // is no longer running, returning false when the text never came. The caller's log keeps
    // everything read, for later checks.
    while (!log.contains(text) && clock.elapsed() < ms && process.state() == QProcess::Running) {
        process.waitForReadyRead(200);
        log += process.readAllStandardError();
    }
    return log.contains(text);
}

class PictavorRobustnessTest : public ::testing::Test {
protected:
    // Every test needs the page server; a failed ASSERT in SetUp ends the test before its body
    // runs.
    void SetUp() override { ASSERT_TRUE(fServer.Ok()); }
    PageServer fServer;
};

TEST_F(PictavorRobustnessTest, ATallPageComesWholeInTheFormatsThatHoldIt)
{
    const QString url = fServer.Url("/tall.html");
    // jp2 and pdf sit between the lossless types, but index 0 must stay png (the reference) and
    // the last must stay pdf (checked by pdfinfo).
    const QStringList types { "png", "tif", "bmp", "jp2", "pdf" };
    // Each runner has its own TMPDIR, so the five runs can share the fixed output name at once;
    // results come back in the order of types.
    std::vector<std::unique_ptr<PictavorRunner>> runners;
    std::vector<PictavorRunner*> pointers;
    std::vector<QStringList> arguments;
    for (const QString& type : types) {
        runners.push_back(std::make_unique<PictavorRunner>());
        pointers.push_back(runners.back().get());
        arguments.push_back({ url, type, "3" });
    }
    const std::vector<PictavorResult> results = RunConcurrently(pointers, arguments);
    for (size_t i = 0; i < runners.size(); ++i)
        ASSERT_TRUE(Written(*runners[i], results[i], types[int(i)])) << results[i].log.toStdString();

    const QImage reference = oracle::DecodeWithOracle(runners[0]->OutputFile("png"), "png");
    ASSERT_EQ(reference.size(), kTallSize);
    // Row 69890 lies past the page's 69880 rows, inside the 69900-pixel image, so it is margin and
    // must be white, while row 69878 still shows the bottom band.
    EXPECT_EQ(reference.pixel(300, 50), kTopBanner);
    EXPECT_EQ(reference.pixel(300, 69731), kBottomBanner);
    EXPECT_EQ(reference.pixel(300, 69878), kBottomBanner);
    EXPECT_EQ(reference.pixel(300, 69890), qRgb(255, 255, 255));
    // Runs from 1 to size-2: png is the reference and pdf is checked apart, leaving tif, bmp and
    // jp2 to decode to the same pixels.
    for (size_t i = 1; i + 1 < runners.size(); ++i) {
        SCOPED_TRACE(types[int(i)].toStdString());
        EXPECT_TRUE(oracle::SamePixels(oracle::DecodeWithOracle(runners[i]->OutputFile(types[int(i)]), types[int(i)]), reference));
    }
    // The PDF must hold one page, so the tall capture is never split.
    const oracle::ToolRun info = oracle::RunTool("/usr/bin/pdfinfo", { runners.back()->OutputFile("pdf") });
    EXPECT_TRUE(QRegularExpression(R"(Pages:\s+1\n)").match(QString::fromUtf8(info.out)).hasMatch()) << info.out.toStdString();
}

TEST_F(PictavorRobustnessTest, ATallPageIsRefusedByTheFormatsThatCannotHoldIt)
{
    const QString url = fServer.Url("/tall.html");
    // Each format with its height limit, all under 69900; each case gets a fresh runner and its
    // own output folder.
    const struct { const char* type; int limit; } cases[] = { { "jpg", 65500 }, { "psd", 30000 }, { "pict", 32767 }, { "qtif", 32767 } };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        PictavorRunner runner;
        ExpectNoFile(runner, runner.Run({ url, c.type, "3" }),
                     QStringLiteral("Image too large for %1: 660 x 69900 (limit %2)").arg(c.type).arg(c.limit));
        EXPECT_TRUE(runner.Leftovers().isEmpty());
    }
}

TEST_F(PictavorRobustnessTest, APagePastTheCaptureCapGivesNoFile)
{
    PictavorRunner runner;
    // The reported height, 210020, is the 210000 asked for plus the same 20-pixel margin as
    // kTallSize.
    ExpectNoFile(runner, runner.Run({ fServer.Url("/tall-generated.html?rows=210000"), "png", "3" }),
                 "Image too large for png: 660 x 210020 (limit 134217728)");
}

// The output name holds nothing until the whole file is there (a kill before that leaves no
// empty file for the mailing to attach): it appears once, whole (a rename, or a link of the
// finished unnamed file), and is never written to under that name. A link
// planted at the name is replaced, its target untouched, in the raster types and the PDF. A
// short page is imaged at the whole 640 x 480 view (plus the 20-pixel margin).
TEST_F(PictavorRobustnessTest, TheOutputNameAppearsWholeByRenameAndReplacesAPlantedLink)
{
    // One raster type and the PDF, the two paths the comment above names.
    for (const QString type : { "bmp", "pdf" }) {
        SCOPED_TRACE(type.toStdString());
        PictavorRunner runner;
        // The output folder must exist before the run so the link can be planted at the output
        // name; it is given owner-only mode.
        ASSERT_TRUE(QDir().mkpath(runner.OutputFolder()));
        QFile::setPermissions(runner.OutputFolder(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        ShortTempFolder elsewhere;
        const QString victim = elsewhere.Write("victim.txt", "keep me");
        ASSERT_FALSE(victim.isEmpty());
        ASSERT_TRUE(QFile::link(victim, runner.OutputFile(type)));

        // The watch is set before the run starts and is non-blocking, so the read loop below ends
        // when the queue is empty instead of waiting. CREATE and MOVED_TO mean the name appeared;
        // MODIFY and CLOSE_WRITE mean it was written.
        const int watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        ASSERT_GE(watch, 0);
        ASSERT_GE(inotify_add_watch(watch, runner.OutputFolder().toUtf8().constData(), IN_CREATE | IN_MOVED_TO | IN_MODIFY | IN_CLOSE_WRITE), 0);
        const PictavorResult result = runner.Run({ fServer.Url("/untitled.html"), type, "3" });
        ASSERT_TRUE(Written(runner, result, type)) << result.log.toStdString();

        QStringList events;  // what happened to the output name: "appeared" or "written"
        // 64 KiB, aligned for inotify_event so the cast below is valid. Each read may return
        // several events.
        alignas(inotify_event) char buffer[1 << 16];
        for (ssize_t got; (got = read(watch, buffer, sizeof buffer)) > 0;) {
            for (char* at = buffer; at < buffer + got;) {
                const auto* event = reinterpret_cast<const inotify_event*>(at);
                // len counts the NUL-padded name and is 0 for events on the watched folder itself.
                const QString name = event->len > 0 ? QString::fromUtf8(event->name) : QString();
                if (name == QFileInfo(runner.OutputFile(type)).fileName())
                    events << ((event->mask & (IN_CREATE | IN_MOVED_TO)) ? "appeared" : "written");
                // The next event starts after the fixed header plus its padded name.
                at += sizeof(inotify_event) + event->len;
            }
        }
        close(watch);
        EXPECT_EQ(events, QStringList { "appeared" });
        // The name is now a file of its own, and the link's target still holds its original bytes.
        EXPECT_FALSE(QFileInfo(runner.OutputFile(type)).isSymLink());
        QFile victimFile(victim);
        ASSERT_TRUE(victimFile.open(QIODevice::ReadOnly));
        EXPECT_EQ(victimFile.readAll(), "keep me");
        if (type == "bmp") {
            // The short page gives 660 x 500: the 640 x 480 view plus the 20-pixel margin on each
            // axis.
            EXPECT_EQ(oracle::DecodeWithOracle(runner.OutputFile(type), type).size(), QSize(660, 500));
        }
    }
}

// A folder planted in the usual place is never written through: the image goes to the user's
// private runtime folder instead, where the program looks for it too.
void ExpectImageBesideThePlantedFolder(PictavorRunner& runner, const ShortTempFolder& runtime, const QString& url)
{
    const PictavorResult result = runner.Run({ url, "png", "3" });
    // The image path is under the runtime folder's Brevanto folder, not under TMPDIR's
    // Brevanto-<uid>.
    const QString image = runtime.Path() + "/Brevanto/load-url-1963.png";
    EXPECT_TRUE(result.Logged("output file: " + image)) << result.log.toStdString();
    EXPECT_TRUE(QFileInfo(image).isFile());
}

// A local page from someone else draws no file from outside its own folder (up the tree, or by a
// link), no listing of a folder and no file of its folder it does not name (one a script makes up
// the name of), and reaches no address of this computer or its networks; the files it names load.
TEST_F(PictavorRobustnessTest, ALocalPageReachesNoFileOutsideItsFolderNorTheLocalNetwork)
{
    ShortTempFolder pages;
    const QString site = pages.Path() + "/site";
    ASSERT_TRUE(QDir().mkpath(site + "/sub"));
    ASSERT_FALSE(pages.Write("site/statement.txt", "ACCOUNT STATEMENT\n").isEmpty());
    ASSERT_FALSE(pages.Write("id_rsa", "PRIVATE KEY\n").isEmpty());
    // notes.txt lies inside the site but links to id_rsa outside it, so the link must be judged by
    // its target.
    ASSERT_TRUE(QFile::link(pages.Path() + "/id_rsa", site + "/notes.txt"));
    ASSERT_TRUE(QFile::copy(QStringLiteral(BREVANTO_TEST_DATA "/logo.svg"), site + "/logo.svg"));
    ASSERT_FALSE(pages.Write("site/page.html",
                             QStringLiteral("<html><body><img src=\"logo.svg\"><iframe src=\"../id_rsa\"></iframe>"
                                            "<iframe src=\"notes.txt\"></iframe><img src=\"http://10.9.9.9/x.png\">"
                                            "<img src=\"%1\"><iframe src=\"sub/\"></iframe><script>document.write("
                                            "'<iframe src=\"state' + 'ment.txt\"></iframe>')</script></body></html>")
                                 .arg(fServer.Url("/logo.svg"))
                                 .toUtf8())
                      .isEmpty());
    PictavorRunner runner;
    const PictavorResult result =
        runner.Run({ QUrl::fromLocalFile(site + "/page.html").toString(QUrl::FullyEncoded), "png", "3" });
    EXPECT_TRUE(Written(runner, result, "png")) << result.log.toStdString();
    // Each URL is encoded as the page URL was, so the logged refusal matches character for
    // character.
    for (const QString& refused : { QUrl::fromLocalFile(pages.Path() + "/id_rsa").toString(QUrl::FullyEncoded),
                                    QUrl::fromLocalFile(site + "/notes.txt").toString(QUrl::FullyEncoded),
                                    QStringLiteral("http://10.9.9.9/x.png"), fServer.Url("/logo.svg"),
                                    QUrl::fromLocalFile(site + "/sub/").toString(QUrl::FullyEncoded),
                                    QUrl::fromLocalFile(site + "/statement.txt").toString(QUrl::FullyEncoded) })
        EXPECT_TRUE(result.Logged("Request refused: " + refused)) << refused.toStdString() << "\n"
                                                                  << result.log.toStdString();
    // The logo the page names in its own folder must load, not be refused.
    EXPECT_FALSE(result.Logged("Request refused: " + QUrl::fromLocalFile(site + "/logo.svg").toString(QUrl::FullyEncoded)));
}

// A name is judged by where it leads, not by how it is spelled: one the hosts file points at this
// computer, and "localhost." with its final dot, are refused to a local page as the address is.
TEST_F(PictavorRobustnessTest, ANameThatLeadsToThisComputerCountsAsItsAddress)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root for a mount namespace";
    ShortTempFolder work;
    const QString hosts = work.Write("hosts", "127.0.0.1 localhost\n127.0.0.1 intranet.test\n");
    ASSERT_FALSE(hosts.isEmpty());
    // unshare -m gives the run its own mounts; the hosts file is $0 of the sh script, bound over
    // /etc/hosts for this run only, and Run appends the program and its arguments as $@.
    const QStringList withHosts { "/usr/bin/unshare", "-m", "/bin/sh", "-c",
                                  "mount --bind \"$0\" /etc/hosts && exec \"$@\"", hosts };
    const QString port = QString::number(fServer.Port());
    // Both names use fServer's port, so an allowed request would really reach a server on this
    // computer.
    const QStringList local { "http://intranet.test:" + port + "/logo.svg", "http://localhost.:" + port + "/logo.svg" };
    const QString page =
        work.Write("page.html", QStringLiteral("<html><body><img src=\"%1\"><img src=\"%2\"></body></html>")
                                    .arg(local[0], local[1])
                                    .toUtf8());
    ASSERT_FALSE(page.isEmpty());

    PictavorRunner fromFile;
    const PictavorResult refused =
        fromFile.Run({ QUrl::fromLocalFile(page).toString(QUrl::FullyEncoded), "png", "3" }, withHosts);
    // The page still yields its image; only the two requests are refused.
    EXPECT_TRUE(Written(fromFile, refused, "png")) << refused.log.toStdString();
    for (const QString& url : local)
        EXPECT_TRUE(refused.Logged("Request refused: " + url)) << url.toStdString() << "\n" << refused.log.toStdString();
}

// A name that answers with a public address when it is judged and with this computer's when it is
// asked again (a zero lifetime) still leads where it was judged: the browser connects through
// the page imager to the judged address and never to this computer. The name server and the web
// site run in a network namespace of the test's own (tests/peers/rebinding_site.py).
TEST_F(PictavorRobustnessTest, ANameThatChangesItsAnswerStillLeadsWhereItWasJudged)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root for a network and a mount namespace";
    // A network namespace of the test's own, so the added address and route stay inside it.
    const PrivateNetwork network;
    ASSERT_TRUE(network.IsReady()) << network.Error().toStdString();
    // A default route: without one the page imager takes the network for down.
    ASSERT_EQ(std::system("ip addr add 203.0.113.7/32 dev lo && ip route add default dev lo"), 0);
    ShortTempFolder work;
    const QString resolver = work.Write("resolv.conf", "nameserver 127.0.0.1\noptions timeout:1 attempts:1\n");
    ASSERT_FALSE(resolver.isEmpty());
    const QString requests = work.Path() + "/requests.log";
    QProcess site;
    site.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    site.start(QStringLiteral(BREVANTO_PYTHON), { QStringLiteral(BREVANTO_PEERS_DIR "/rebinding_site.py"), "203.0.113.7", requests });
    ASSERT_TRUE(site.waitForStarted(60000));
    // The site writes its port as its first line; this waits for a whole line or a 60-second wait
    // with nothing read.
    while (!site.canReadLine() && site.waitForReadyRead(60000)) {
    }
    const QString port = QString::fromLatin1(site.readLine().trimmed());
    // An empty port means the site never reported one.
    ASSERT_FALSE(port.isEmpty());
    const QStringList withResolver { "/usr/bin/unshare", "-m", "/bin/sh", "-c",
                                     "mount --bind \"$0\" /etc/resolv.conf && exec \"$@\"", resolver };

    PictavorRunner runner;
    const PictavorResult result = runner.Run({ "http://203.0.113.7:" + port + "/page.html", "png", "3" }, withResolver);
    // The site is killed only after the run returns, and its request log is read after that.
    site.kill();
    site.waitForFinished(5000);
    EXPECT_TRUE(Written(runner, result, "png")) << result.log.toStdString();
    QFile log(requests);
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    const QStringList seen = QString::fromUtf8(log.readAll()).split('\n', Qt::SkipEmptyParts);
    EXPECT_TRUE(seen.contains("203.0.113.7 /secret.png")) << seen.join(", ").toStdString() << "\n" << result.log.toStdString();
    EXPECT_FALSE(seen.contains("127.0.0.1 /secret.png")) << seen.join(", ").toStdString();
}

TEST_F(PictavorRobustnessTest, APlantedLinkInPlaceOfThePrivateFolderGetsNothingWritten)
{
    PictavorRunner runner;
    ShortTempFolder elsewhere;
    ShortTempFolder runtime;
    // The runtime folder takes the image when the usual folder is refused.
    runner.Set("XDG_RUNTIME_DIR", runtime.Path());
    // The usual output folder's path becomes a link to another folder; after the run that folder
    // must be empty.
    ASSERT_TRUE(QFile::link(elsewhere.Path(), runner.OutputFolder()));
    ExpectImageBesideThePlantedFolder(runner, runtime, fServer.Url("/page.html"));
    EXPECT_TRUE(QDir(elsewhere.Path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).isEmpty());
}

TEST_F(PictavorRobustnessTest, AsRootAPrivateFolderOwnedByAnotherUserIsRefused)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to give the folder to another user";
    const passwd* nobody = getpwnam("nobody");
    ASSERT_NE(nobody, nullptr);
    PictavorRunner runner;
    ShortTempFolder runtime;
    runner.Set("XDG_RUNTIME_DIR", runtime.Path());
    ASSERT_TRUE(QDir().mkpath(runner.OutputFolder()));
    // As root, the pre-made folder is given to nobody; the run must refuse it, use the runtime
    // folder and leave the foreign one empty.
    ASSERT_EQ(chown(QFile::encodeName(runner.OutputFolder()).constData(), nobody->pw_uid, nobody->pw_gid), 0);
    ExpectImageBesideThePlantedFolder(runner, runtime, fServer.Url("/page.html"));
    EXPECT_TRUE(QDir(runner.OutputFolder()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).isEmpty());
}

TEST_F(PictavorRobustnessTest, TerminationMidLoadWritesNothingAndLeavesNoBrowser)
{
    PictavorRunner runner;
    // The process is started directly rather than by Run, so the test takes a browser slot itself.
    BrowserSlot slot;
    QProcess process;
    process.setProcessEnvironment(runner.Environment());
    process.start(PICTAVOR_EXECUTABLE, { fServer.Url("/stall.html"), "png", "3" });
    QByteArray log;
    // Waits until the log names /stall.png; ProcessesUsing must then find processes naming the
    // output folder.
    ASSERT_TRUE(WaitForLog(process, log, "/stall.png")) << log.toStdString();
    EXPECT_FALSE(ProcessesUsing(runner.OutputFolder()).isEmpty());
    // After SIGTERM the program must exit normally with code 0, report the signal, write no image,
    // empty its folder and leave no process naming it.
    kill(pid_t(process.processId()), SIGTERM);
    ASSERT_TRUE(process.waitForFinished(30000));
    log += process.readAllStandardError();
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(process.exitCode(), 0);
    EXPECT_TRUE(log.contains("Stopped by signal 15")) << log.toStdString();
    EXPECT_FALSE(log.contains("output file: "));
    EXPECT_TRUE(QDir(runner.OutputFolder()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).isEmpty());
    EXPECT_TRUE(ProcessesUsing(runner.OutputFolder()).isEmpty());
}

TEST_F(PictavorRobustnessTest, KillingThePageImagerLeavesNoProcessOfItsSession)
{
    PictavorRunner runner;
    BrowserSlot slot;
    QProcess process;
    process.setProcessEnvironment(runner.Environment());
    // setsid makes the program lead a new session, and the test takes the started process id as
    // that session's id.
    process.start("/usr/bin/setsid", { PICTAVOR_EXECUTABLE, fServer.Url("/stall.html"), "png", "3" });
    QByteArray log;
    ASSERT_TRUE(WaitForLog(process, log, "/stall.png")) << log.toStdString();
    const pid_t session = pid_t(process.processId());
    // More than one process: the program and at least one it started.
    EXPECT_GT(ProcessesInSession(session).size(), 1);
    // SIGKILL gives the program no chance to clean up; the loop below waits up to ten seconds, in
    // 200 ms steps, for the rest of the session to go.
    kill(session, SIGKILL);
    ASSERT_TRUE(process.waitForFinished(10000));
    QElapsedTimer clock;
    clock.start();
    while (!ProcessesInSession(session).isEmpty() && clock.elapsed() < 10000)
        QThread::msleep(200);
    EXPECT_TRUE(ProcessesInSession(session).isEmpty()) << ProcessesInSession(session).join(' ').toStdString();

    // The killed run's folder stays until the next run clears it.
    EXPECT_FALSE(runner.Leftovers().isEmpty());
    const PictavorResult next = runner.Run({ fServer.Url("/missing.html"), "png", "3" });
    ExpectNoFile(runner, next, "Load failed: HTTP 404");
    EXPECT_TRUE(runner.Leftovers().isEmpty()) << runner.Leftovers().join(' ').toStdString();
}

TEST_F(PictavorRobustnessTest, FakeBrowsersEndTheRunWithAFailureLineAndNoProcessLeft)
{
    ShortTempFolder fakes;
    const QString pidFile = fakes.Path() + "/pid";
    const struct { QString browser; QString reason; } cases[] = {
        { fakebrowser::ExitsAtOnce(fakes.Path(), pidFile), "The browser could not start: " },
        { fakebrowser::StopsReading(fakes.Path(), pidFile), "The browser could not start: " },
        { fakebrowser::NeverAnswers(fakes.Path(), pidFile), "The browser could not start: Target.createTarget: no answer" },
        { fakebrowser::ClosesMidLoad(fakes.Path(), pidFile), "The browser ended: Browser closed its pipe" },
    };
    // Each fake writes its process id to pidFile; the file is removed before each case so Gone
    // checks this case's fake only. Reasons are matched as contained text, so the first two only
    // need the prefix.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.browser.toStdString());
        QFile::remove(pidFile);
        PictavorRunner runner;
        runner.Set("PICTAVOR_BROWSER", c.browser);
        const PictavorResult result = runner.Run({ fServer.Url("/page.html"), "png", "3" });
        ExpectNoFile(runner, result, c.reason);
        EXPECT_TRUE(runner.Leftovers().isEmpty()) << runner.Leftovers().join(' ').toStdString();
        EXPECT_TRUE(fakebrowser::Gone(pidFile));
    }
}

TEST_F(PictavorRobustnessTest, AsNobodyWithTheSandboxThePictureIsTheSame)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to run as another user";
    const QString url = fServer.Url("/page.html");
    PictavorRunner asRoot;
    // The run as root gives the reference image.
    ASSERT_TRUE(Written(asRoot, asRoot.Run({ url, "png", "3" }), "png"));

    PictavorRunner asNobody;
    const passwd* nobody = getpwnam("nobody");
    ASSERT_NE(nobody, nullptr);
    // TempDir is given to nobody so the run as that user can make its own folder there, named by
    // nobody's uid.
    ASSERT_EQ(chown(QFile::encodeName(asNobody.TempDir()).constData(), nobody->pw_uid, nobody->pw_gid), 0);
    const PictavorResult result = asNobody.Run({ url, "png", "3" }, { "/usr/sbin/runuser", "-u", "nobody", "--" });
    // A browser whose sandbox cannot start here skips the test instead of failing it.
    if (result.Logged("The browser could not start"))
        GTEST_SKIP() << "the browser's sandbox cannot start here: " << result.log.toStdString();
    ASSERT_TRUE(result.finished);
    EXPECT_EQ(result.exitCode, 0);
    const QString output = asNobody.TempDir() + QStringLiteral("/Brevanto-%1/load-url-1963.png").arg(nobody->pw_uid);
    ASSERT_TRUE(QFileInfo(output).isFile()) << result.log.toStdString();
    EXPECT_TRUE(oracle::SamePixels(oracle::DecodeWithOracle(output, "png"),
                                   oracle::DecodeWithOracle(asRoot.OutputFile("png"), "png")));
}

// A name server on 127.0.0.1:53 that logs every query name and answers "no such name".
const char kResponder[] = R"(#!/usr/bin/python3
import socket, sys
log = open(sys.argv[1], "a", buffering=1)
server = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
server.bind(("127.0.0.1", 53))
print("ready", flush=True)
while True:
    data, peer = server.recvfrom(4096)
    if len(data) < 12:
        continue
    labels, at = [], 12
    while at < len(data) and data[at] != 0:
        length = data[at]
        labels.append(data[at + 1:at + 1 + length].decode("ascii", "replace"))
        at += length + 1
    log.write(".".join(labels) + "\n")
    answer = data[:2] + bytes([0x81, 0x83]) + data[4:6] + b"\0\0\0\0\0\0" + data[12:at + 5]
    server.sendto(answer, peer)
)";

TEST_F(PictavorRobustnessTest, NoNameIsLookedUpButThePagesOwnHosts)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root for a name server on port 53 and a mount namespace";
    ShortTempFolder work;
    const QString queries = work.Path() + "/queries.log";
    const QString resolv = work.Write("resolv.conf", "nameserver 127.0.0.1\noptions attempts:1 timeout:1\n");
    const QString script = work.Write("responder.py", kResponder);
    ASSERT_FALSE(resolv.isEmpty() || script.isEmpty());
    QProcess responder;
    responder.start(BREVANTO_PYTHON, { script, queries });
    // The responder prints "ready" once bound to port 53; no line within ten seconds skips the
    // test.
    if (!responder.waitForReadyRead(10000))
        GTEST_SKIP() << "no name server on 127.0.0.1:53: " << responder.readAllStandardError().toStdString();

    const QStringList inMountNamespace { "/usr/bin/unshare", "-m", "/bin/sh", "-c",
                                         "mount --bind \"$0\" /etc/resolv.conf && exec \"$@\"", resolv };
    PictavorRunner plain;
    const PictavorResult first = plain.Run({ fServer.Url("/page.html"), "png", "3" }, inMountNamespace);
    // Messages from unshare or mount mean no mount namespace here, so the test is skipped.
    if (first.log.contains("unshare:") || first.log.contains("mount:"))
        GTEST_SKIP() << "no mount namespace here: " << first.log.toStdString();
    EXPECT_TRUE(Written(plain, first, "png")) << first.log.toStdString();
    QFile log(queries);
    log.open(QIODevice::ReadOnly);
    // The responder opens the log in append mode at start, so the file exists and empty content
    // means no lookups.
    EXPECT_EQ(log.readAll(), QByteArray()) << "looked up for a loopback page";
    log.close();

    PictavorRunner outside;
    // dnshost.html needs a name looked up; every query seen must be pagehost.test or a name under
    // it.
    const PictavorResult second = outside.Run({ fServer.Url("/dnshost.html"), "png", "3" }, inMountNamespace);
    EXPECT_TRUE(Written(outside, second, "png")) << second.log.toStdString();
    log.open(QIODevice::ReadOnly);
    const QStringList names = QString::fromUtf8(log.readAll()).split('\n', Qt::SkipEmptyParts);
    EXPECT_FALSE(names.isEmpty());
    for (const QString& name : names)
        EXPECT_TRUE(name == "pagehost.test" || name.endsWith(".pagehost.test")) << name.toStdString();
    // The responder is stopped only after both runs, so every query of both is logged.
    responder.kill();
    responder.waitForFinished(5000);
}

} // namespace
