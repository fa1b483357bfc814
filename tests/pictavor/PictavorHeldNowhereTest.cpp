// The page imager held to nowhere ("--endpoints=" with no list, as the program runs it for a
// received local page): the page of a folder is imaged from its own files, and nothing it names
// is reached: no server on a public address (a beacon carrying who opened it, a style sheet), no
// other port of this computer, no file outside its folder. Without the option (the user's own
// page) the public server is reached as before. The servers run on addresses of a network of the
// test's own and log every request (tests/peers/http_server.py).
#include "../peers/HttpPeer.h"
#include "../platform/QStringPrinter.h"
#include "PictavorRunner.h"
#include "PrivateNetwork.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include <unistd.h>

namespace {

class PictavorHeldNowhereTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (geteuid() != 0)
            GTEST_SKIP() << "needs root for a network of its own";
        ASSERT_TRUE(fNetwork.IsReady()) << fNetwork.Error().toStdString();
        ASSERT_EQ(std::system("ip addr add 203.0.113.7/32 dev lo && ip addr add 203.0.113.8/32 dev lo"), 0);
        fBeacon = std::make_unique<HttpPeer>(false, "203.0.113.8");
        fStyles = std::make_unique<HttpPeer>(false, "203.0.113.7");
        fLocal = std::make_unique<HttpPeer>();
        ASSERT_TRUE(fBeacon->IsRunning() && fStyles->IsRunning() && fLocal->IsRunning());
        // The folder the page came in, and a secret beside it (outside the folder).
        ASSERT_TRUE(QDir(fWork.Path()).mkpath("flyer"));
        ASSERT_FALSE(fWork.Write("secret.txt", "the user's own secret").isEmpty());
        ASSERT_FALSE(fWork.Write("flyer/logo.svg", "<svg xmlns='http://www.w3.org/2000/svg' width='40' height='40'>"
                                                   "<rect width='40' height='40' fill='red'/></svg>").isEmpty());
        const QByteArray page =
            "<html><head><link rel='stylesheet' href='" + Url(*fStyles, "/style.css") + "'>"
            "<link rel='dns-prefetch' href='//far.example'><link rel='preconnect' href='" + Url(*fLocal, "/pre") + "'>"
            "</head><body><h1>Offer</h1><img src='logo.svg'>"
            "<img src='" + Url(*fBeacon, "/beacon.png?who=victim") + "'>"
            "<img src='" + Url(*fLocal, "/admin.png") + "'>"
            "<iframe src='../secret.txt'></iframe><iframe src='file://" + fWork.Path().toUtf8() + "/secret.txt'></iframe>"
            "<script>fetch('" + Url(*fBeacon, "/fetch") + "'); navigator.sendBeacon('" + Url(*fLocal, "/send") + "');"
            "new WebSocket('ws://203.0.113.8:" + QByteArray::number(fBeacon->SecondPort()) + "/ws');</script>"
            "</body></html>";
        fPage = fWork.Write("flyer/page.html", page);
        ASSERT_FALSE(fPage.isEmpty());
    }

    static QByteArray Url(const HttpPeer& inPeer, const std::string& inPath)
    {
        return QByteArray::fromStdString(inPeer.URL(inPath));
    }

    size_t RequestsReceived() const
    {
        return fBeacon->Requests().size() + fStyles->Requests().size() + fLocal->Requests().size();
    }

    PrivateNetwork fNetwork;
    ShortTempFolder fWork;
    std::unique_ptr<HttpPeer> fBeacon;
    std::unique_ptr<HttpPeer> fStyles;
    std::unique_ptr<HttpPeer> fLocal;
    QString fPage;
};

TEST_F(PictavorHeldNowhereTest, AReceivedLocalPageIsImagedFromItsOwnFilesAndReachesNothingElse)
{
    PictavorRunner runner;
    const PictavorResult result = runner.Run({"--endpoints=", "file://" + fPage, "png", "3"});
    EXPECT_TRUE(result.Logged("Connecting nowhere")) << result.log.toStdString();
    EXPECT_TRUE(result.Logged("output file: " + runner.OutputFile("png"))) << result.log.toStdString();
    EXPECT_EQ(RequestsReceived(), 0u);
    for (const QString& refused : {QString::fromLatin1(Url(*fBeacon, "/beacon.png?who=victim")),
                                   QString::fromLatin1(Url(*fStyles, "/style.css")),
                                   QString::fromLatin1(Url(*fLocal, "/admin.png")), "file://" + fWork.Path() + "/secret.txt"})
        EXPECT_TRUE(result.Logged("Request refused: " + refused)) << refused.toStdString() << "\n" << result.log.toStdString();
    EXPECT_FALSE(result.Logged("Request refused: file://" + fWork.Path() + "/flyer/logo.svg")) << result.log.toStdString();
}

// The user's own page keeps today's rule (no list: a local page may draw pictures from the
// Internet, never from this computer's other servers).
TEST_F(PictavorHeldNowhereTest, TheUsersOwnLocalPageStillDrawsFromTheInternet)
{
    PictavorRunner runner;
    const PictavorResult result = runner.Run({"file://" + fPage, "png", "3"});
    EXPECT_TRUE(result.Logged("output file: " + runner.OutputFile("png"))) << result.log.toStdString();
    bool beacon = false;
    for (const HttpPeer::Recorded& request : fBeacon->Requests())
        beacon = beacon || request.path == "/beacon.png?who=victim";
    EXPECT_TRUE(beacon) << result.log.toStdString();
    EXPECT_TRUE(fLocal->Requests().empty());
}

} // namespace
