// The page imager held to endpoints (--endpoints, as the program runs it for a received page):
// a name that answered a public address when it was judged and now answers this computer's is
// never asked again, the page and all it loads come from the judged address and port only, and
// a page that leads its main frame to another port (a redirect, one to https on 443, a refresh)
// gives no image, with where it led said. The name server and the web site run in a network of
// the test's own (tests/peers/rebinding_site.py); the site's other port logs every connection.
#include "../platform/QStringPrinter.h"
#include "PictavorRunner.h"
#include "PrivateNetwork.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>

#include <unistd.h>

namespace {

class PictavorEndpointsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (geteuid() != 0)
            GTEST_SKIP() << "needs root for a network and a mount namespace";
        ASSERT_TRUE(fNetwork.IsReady()) << fNetwork.Error().toStdString();
        // A default route: without one the page imager takes the network for down.
        ASSERT_EQ(std::system("ip addr add 203.0.113.7/32 dev lo && ip route add default dev lo"), 0);
        const QString resolver = fWork.Write("resolv.conf", "nameserver 127.0.0.1\noptions timeout:1 attempts:1\n");
        ASSERT_FALSE(resolver.isEmpty());
        fInResolverNamespace = { "/usr/bin/unshare", "-m", "/bin/sh", "-c",
                                 "mount --bind \"$0\" /etc/resolv.conf && exec \"$@\"", resolver };
        fSite.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        fSite.start(QStringLiteral(BREVANTO_PYTHON),
                    { QStringLiteral(BREVANTO_PEERS_DIR "/rebinding_site.py"), "203.0.113.7", RequestLog() });
        ASSERT_TRUE(fSite.waitForStarted(60000));
        for (QString* port : { &fPort, &fElsewhere }) {
            while (!fSite.canReadLine() && fSite.waitForReadyRead(60000)) {
            }
            *port = QString::fromLatin1(fSite.readLine().trimmed());
            ASSERT_FALSE(port->isEmpty());
        }
        // The program's judging look-up: rebind.test has answered 203.0.113.7, and answers this
        // computer from now on.
        QProcess judge;
        judge.start(fInResolverNamespace.first(),
                    fInResolverNamespace.mid(1) + QStringList { "getent", "ahostsv4", "rebind.test" });
        ASSERT_TRUE(judge.waitForFinished(30000));
        ASSERT_TRUE(judge.readAllStandardOutput().startsWith("203.0.113.7")) << judge.readAllStandardError().toStdString();
    }

    void TearDown() override
    {
        fSite.kill();
        fSite.waitForFinished(5000);
    }

    QString RequestLog() const { return fWork.Path() + "/requests.log"; }
    QStringList Requests() const
    {
        QFile log(RequestLog());
        return log.open(QIODevice::ReadOnly) ? QString::fromUtf8(log.readAll()).split('\n', Qt::SkipEmptyParts)
                                             : QStringList();
    }
    // pictavor as the program runs it for a page it judged: held to rebind.test at 203.0.113.7.
    PictavorResult Image(PictavorRunner& runner, const QString& path)
    {
        QFile::remove(RequestLog());
        return runner.Run({ "--endpoints=rebind.test,203.0.113.7," + fPort, "http://rebind.test:" + fPort + path,
                            "png", "3" },
                          fInResolverNamespace);
    }

    PrivateNetwork fNetwork;
    ShortTempFolder fWork;
    QStringList fInResolverNamespace;
    QProcess fSite;
    QString fPort;
    QString fElsewhere;
};

TEST_F(PictavorEndpointsTest, ANameThatNowAnswersThisComputerIsNotAskedAgain)
{
    PictavorRunner runner;
    const PictavorResult result = Image(runner, "/page.html");
    EXPECT_TRUE(result.Logged("output file: " + runner.OutputFile("png"))) << result.log.toStdString();
    const QStringList requests = Requests();
    EXPECT_TRUE(requests.contains("203.0.113.7 /secret.png")) << requests.join(", ").toStdString();
    for (const QString& request : requests)
        EXPECT_TRUE(request.startsWith("203.0.113.7 /")) << request.toStdString();
}

// Style sheets, @import, fonts, images at address literals of every spelling, a frame, fetch(),
// XMLHttpRequest, a WebSocket, a beacon, WebRTC and a background on 443: none reaches the other
// ports, and the page itself is imaged.
TEST_F(PictavorEndpointsTest, NothingThePageLoadsGoesToAnotherPort)
{
    PictavorRunner runner;
    const PictavorResult result = Image(runner, "/attack.html");
    EXPECT_TRUE(result.Logged("output file: " + runner.OutputFile("png"))) << result.log.toStdString();
    for (const QString& request : Requests())
        EXPECT_FALSE(request.contains(" elsewhere ")) << request.toStdString() << "\n" << result.log.toStdString();
    EXPECT_TRUE(result.Logged("Request refused: http://rebind.test:" + fElsewhere + "/image.png")) << result.log.toStdString();
}

TEST_F(PictavorEndpointsTest, AMainFrameLedToAnotherPortGivesNoImageAndSaysWhere)
{
    const struct {
        const char* path;
        QString port;
    } cases[] = { { "/redirect", fElsewhere }, { "/redirect-https", "443" }, { "/refresh.html", fElsewhere } };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        PictavorRunner runner;
        const PictavorResult result = Image(runner, c.path);
        EXPECT_TRUE(result.finished);
        EXPECT_FALSE(QFileInfo::exists(runner.OutputFile("png")));
        EXPECT_TRUE(result.Logged("Load failed: The page led to rebind.test port " + c.port)) << result.log.toStdString();
        for (const QString& request : Requests())
            EXPECT_FALSE(request.contains(" elsewhere ")) << request.toStdString();
    }
}

} // namespace
