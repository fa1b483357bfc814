// The Message Monitor's server with real clients: raw sockets, curl and Python's http.client get
// the exact replies and each hit is recorded once; start failures; the listening address.
#include "MonitorFixture.h"

#include "CFBundle.h"
#include "InterfaceAddresses.h"
#include "MenuBar.h"
#include "ReverseLookup.h"

#include <QFile>
#include <QFileInfo>
#include <QAction>
#include <QImage>
#include <QMenu>

using namespace monitortest;

namespace {

// The expected bytes come from the source tree's resources. A file that fails to open is reported
// and yields an empty string.
std::string BundleFile(const char* name)
{
    QFile file(QStringLiteral(BREVANTO_SOURCE_DIR "/resources/") + name);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << name;
    return file.readAll().toStdString();
}

std::string Version()
{
    return CFBundle::Main().ValueForInfoDictionaryKey("CFBundleShortVersionString").ToString().toStdString();
}

// The exact reply for an image. Only image replies carry a Server header with the bundle's short
// version. Content-Length is the size of the bytes.
std::string ImageReply(const char* type, const std::string& bytes)
{
    return "HTTP/1.0 200 OK\r\nMIME-Version: 1.0\r\nServer: Brevanto/" + Version() + "\r\nContent-Type: " + type +
           "\r\nContent-Length: " + std::to_string(bytes.size()) + "\r\n\r\n" + bytes;
}

// 48 and 20 are the byte lengths of the two bodies. If a body's text changes, its Content-Length
// must change with it.
const std::string kHelloReply = "HTTP/1.0 200 OK\r\nMIME-Version: 1.0\r\nContent-Type: text/plain\r\n"
                                "Content-Length: 48\r\n\r\nHello back! This is the Brevanto Message Monitor";
const std::string kUnrecognizedReply = "HTTP/1.0 200 OK\r\nMIME-Version: 1.0\r\nContent-Type: text/plain\r\n"
                                       "Content-Length: 20\r\n\r\nUnrecognized request";

// This is false when the menu item is not found, as well as when it is unchecked.
bool MonitorMarked()
{
    QMenu* mailing = MenuBar::Get().GetMenu(128);
    QAction* item = MenuBar::Item(mailing, MenuBar::FindItemWithCommand(mailing, 'MsgM'));
    return item && item->isChecked();
}

class MonitorServerTest : public MonitorFixture {
protected:
    // The menus, the substitute address list and the substitute resolver are reset, so one test's
    // substitutes never reach the next.
    void TearDown() override
    {
        MonitorFixture::TearDown();
        MenuBar::Get().RemoveAllMenus();
        InterfaceAddresses::SetListSource({});
        SetReverseResolver({});
    }

    // The exchange runs on another thread because the server needs the main loop, which PumpFor
    // runs, to accept the connection.
    std::string Ask(const std::string& bytes, bool halfClose = false)
    {
        auto reply = std::async(std::launch::async, [port = Port(), bytes, halfClose] {
            return Exchange(port, bytes, halfClose);
        });
        return PumpFor(reply);
    }
};

} // namespace

// The lowercase "get" still gets the favicon. HEAD and POST get the unrecognized reply. Only the
// MessageMonitor request is recorded, with its %20 decoded.
TEST_F(MonitorServerTest, RawClientsGetTheFourRepliesAndTheHitIsRecorded)
{
    StartApplication();
    const struct {
        std::string request;
        std::string reply;
    } cases[] = {
        {"GET /Brevanto.bvto?Hello HTTP/1.0\r\n\r\n", kHelloReply},
        {"get /favicon.ico HTTP/1.0\r\n\r\n", ImageReply("image/jpeg", BundleFile("Brevanto.jpg"))},
        {"GET /Brevanto.bvto?MessageMonitor=abc&subject=Hi%20there&mailerID=123 HTTP/1.0\r\nHost: x\r\n\r\n",
         ImageReply("image/png", BundleFile("33.png"))},
        {"HEAD /Brevanto.bvto?Hello HTTP/1.0\r\n\r\n", kUnrecognizedReply},
        {"POST /x HTTP/1.0\r\nContent-Length: 3\r\n\r\nabc", kUnrecognizedReply},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Ask(c.request), c.reply) << c.request;
    EXPECT_EQ(Ask("GET /Brevanto.bvto?Hello HTTP/1.0\r\n\r\n", true), kHelloReply) << "a half-close still gets it";

    const auto records = Records();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].name, "abc");
    EXPECT_EQ(records[0].subject, "Hi there");
    EXPECT_EQ(records[0].mailerID, "123");
    // The date is in seconds since the epoch and must lie within a minute of now.
    EXPECT_NEAR(records[0].date, QDateTime::currentMSecsSinceEpoch() / 1000.0, 60);
}

// Without -o, curl writes the body to standard output, which RunChild captures. With -I it writes
// only the headers, so that case expects the reply up to and including its blank line.
TEST_F(MonitorServerTest, CurlAndHttpClientSeeExactRepliesAndImagesDecode)
{
    StartApplication();
    const std::string base = "http://127.0.0.1:" + std::to_string(Port());
    const std::string png = BundleFile("33.png");
    const std::string jpeg = BundleFile("Brevanto.jpg");
    const struct {
        std::vector<std::string> args;
        std::string body;
    } cases[] = {
        {{"curl", "-sS", "--http1.0", base + "/Brevanto.bvto?Hello"}, "Hello back! This is the Brevanto Message Monitor"},
        {{"curl", "-sS", "--http1.1", base + "/favicon.ico"}, jpeg},
        {{"curl", "-sS", base + "/Brevanto.bvto?MessageMonitor=k1&subject=s&mailerID=m"}, png},
        {{"curl", "-sS", "-I", base + "/Brevanto.bvto?Hello"}, kUnrecognizedReply.substr(0, kUnrecognizedReply.find("\r\n\r\n") + 4)},
    };
    for (const auto& c : cases) {
        auto run = std::async(std::launch::async, [args = c.args] { return RunChild(args); });
        const ChildResult result = PumpFor(run);
        EXPECT_EQ(result.status, 0) << c.args.back();
        EXPECT_EQ(result.output, c.body) << c.args.back();
    }
    EXPECT_FALSE(QImage::fromData(QByteArray::fromStdString(png), "PNG").isNull());
    EXPECT_FALSE(QImage::fromData(QByteArray::fromStdString(jpeg), "JPEG").isNull());

    auto check = std::async(std::launch::async, [port = Port()] {
        return RunChild({PeerProcess::Python(), DataFile("http_client_check.py"), std::to_string(port)});
    });
    const ChildResult python = PumpFor(check);
    EXPECT_EQ(python.status, 0) << python.output;
    EXPECT_EQ(python.output, "10 200 OK text/plain 48\n10 200 OK image/png " + std::to_string(png.size()) + "\n")
        << python.output;
    // Only one curl case sends a MessageMonitor key, and the Python check adds one more, so there
    // are two records.
    EXPECT_EQ(Records().size(), 2u) << "curl's hit and http.client's";
}

TEST_F(MonitorServerTest, AHitWhileOffGetsThePngAndNoRecord)
{
    StartApplication();
    // The listener keeps running, but with monitoring off the hit is answered and not recorded.
    gEnvironment->monitorOn = 0; // the listener runs, monitoring is off
    EXPECT_EQ(Ask("GET /Brevanto.bvto?MessageMonitor=a&subject=b&mailerID=c HTTP/1.0\r\n\r\n"),
              ImageReply("image/png", BundleFile("33.png")));
    EXPECT_TRUE(Records().empty());
}

const QString kThisComputerOnly = " Recipients can't reach this address: it names this computer only, so their "
                                  "opened messages will not be recorded.";

TEST_F(MonitorServerTest, AddressTextAndStatusFollowTheSwitches)
{
    InterfaceAddresses::SetListSource([] {
        return std::vector<InterfaceAddress> {{"lo", true, true, AF_INET, "127.0.0.1"},
                                              {"eth9", true, false, AF_INET, "192.0.2.10"}};
    });
    StartApplication();
    const QString port = QString::number(Port());
    EXPECT_EQ(CopyMessageMonitorHostAndPort(), "192.0.2.10:" + port);
    EXPECT_EQ(MessageMonitorStatusText(), "The Message Monitor is listening at: 192.0.2.10:" + port + "  [local]");

    const struct {
        const char* dns;
        ReverseResolver resolver;
        QString hostAndPort;
        QString status;
    } cases[] = {
        {"false", {}, "127.0.0.1:%1", "The Message Monitor is listening at: 127.0.0.1:%1  [external]" + kThisComputerOnly},
        {"true", [](const std::string&) { return std::string("host.example"); }, "host.example:%1",
         "The Message Monitor is listening at: host.example:%1 (127.0.0.1) [external]" + kThisComputerOnly},
        {"true", [](const std::string&) { return std::string("a b<c"); }, "127.0.0.1:%1",
         "The Message Monitor is listening at: 127.0.0.1:%1  [external]" + kThisComputerOnly},
        {"true",
         [](const std::string&) {
             std::this_thread::sleep_for(7s); // later than the look-up's deadline
             return std::string("late.example");
         },
         "127.0.0.1:%1", "The Message Monitor is listening at: 127.0.0.1:%1  [external]" + kThisComputerOnly},
    };
    SetSetting(kMessageMonitorShouldUseExternalAddressKey, "true");
    SetSetting(kMessageMonitorIPAddressKey, "127.0.0.1");
    for (const auto& c : cases) {
        SetSetting(kMessageMonitorUseDNSKey, c.dns);
        SetReverseResolver(c.resolver);
        // Each case starts the monitor again, so the port is read again after every start.
        ASSERT_EQ(StartMessageMonitor(24, true), noErr);
        const QString newPort = QString::number(Port());
        EXPECT_EQ(CopyMessageMonitorHostAndPort(), c.hostAndPort.arg(newPort));
        EXPECT_EQ(MessageMonitorStatusText(), c.status.arg(newPort));
    }
    StopMessageMonitor();
    // With the monitor off there is no address, so the result is a null string rather than an
    // empty text.
    EXPECT_TRUE(CopyMessageMonitorHostAndPort().isNull()) << "off: no address";
    EXPECT_EQ(MessageMonitorStatusText(), "The Message Monitor is off");
}

// Every written form of an address that names this computer only gets the warning.
TEST_F(MonitorServerTest, EveryFormOfAnAddressOfThisComputerOnlyIsWarnedAbout)
{
    StartApplication();
    SetSetting(kMessageMonitorShouldUseExternalAddressKey, "true");
    SetSetting(kMessageMonitorUseDNSKey, "false");
    const struct {
        const char* address;
        bool thisComputerOnly;
    } cases[] = {
        {"127.0.0.1", true},   {"127.1", true},       {"0x7f.0.0.1", true},    {"127.255.255.254", true},
        {"0.0.0.0", true},     {"::1", true},         {"::1%lo", true},        {"::ffff:127.0.0.1", true},
        {"LocalHost", true},   {"128.0.0.1", false},  {"192.0.2.10", false},   {"::", false},
        {"::ffff:0.0.0.0", false}, {"::127.0.0.1", false}, {"2001:db8::1", false}, {"mail.example", false},
    };
    for (const auto& c : cases) {
        SetSetting(kMessageMonitorIPAddressKey, c.address);
        ASSERT_EQ(StartMessageMonitor(24, true), noErr) << c.address;
        EXPECT_EQ(MessageMonitorStatusText().endsWith(kThisComputerOnly), c.thisComputerOnly) << c.address;
    }
    StopMessageMonitor();
}

TEST_F(MonitorServerTest, AFixedPortBindsAgainAtOnceAndNoChildKeepsIt)
{
    // A fixed port must be bound again at once after toggling, even with a child running and a
    // recent connection.
    const int port = PeerProcess::FreeLoopbackPort();
    SetSetting(kMessageMonitorPortKey, std::to_string(port).c_str());
    StartApplication();
    ASSERT_EQ(Port(), port);
    // A connection served just before leaves the port in TIME_WAIT on the server's side.
    EXPECT_EQ(Ask("GET /Brevanto.bvto?Hello HTTP/1.0\r\n\r\n"), kHelloReply);
    PeerProcess child;
    ASSERT_TRUE(child.Start({"/bin/sleep", "30"}));
    // Until its exec, a forked child holds every descriptor; after it, none of the monitor's.
    ASSERT_TRUE(PumpUntil([&] {
        // The /proc exe link names sleep only after the exec, and the check below depends on the
        // monitor's descriptors being gone from the child by then.
        return QFileInfo(QString("/proc/%1/exe").arg(child.Pid())).symLinkTarget().endsWith("sleep");
    }, 10s));
    // Each toggle flips the monitor: off, then on. The restart must get the same fixed port back.
    ToggleMessageMonitor(true);
    ToggleMessageMonitor(true);
    ASSERT_TRUE(IsMessageMonitorRunning());
    EXPECT_EQ(Port(), port);
    ToggleMessageMonitor(true);
    ASSERT_FALSE(IsMessageMonitorRunning());
    // With the monitor off, nothing (the child included) holds the port.
    const int s = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a {};
    a.sin_family = AF_INET;
    a.sin_port = htons(std::uint16_t(port));
    const int on = 1;
    // SO_REUSEADDR lets this bind succeed past the TIME_WAIT entry. It still fails if anything,
    // the child included, listens on the port.
    setsockopt(s, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    EXPECT_EQ(bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    EXPECT_EQ(listen(s, 1), 0) << std::strerror(errno);
    close(s);
}

TEST_F(MonitorServerTest, AStartThatFailsLeavesTheMonitorOffAndSaysWhy)
{
    const int held = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a {};
    a.sin_family = AF_INET;
    socklen_t length = sizeof a;
    // With a zero port and address, the kernel picks a free port. getsockname then reads it back,
    // and it becomes the first case's held port.
    ASSERT_EQ(bind(held, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    ASSERT_EQ(listen(held, 1), 0);
    ASSERT_EQ(getsockname(held, reinterpret_cast<sockaddr*>(&a), &length), 0);
    const std::string heldPort = std::to_string(ntohs(a.sin_port));

    const struct {
        std::string port;
        QString explanation;
    } cases[] = {
        {heldPort, QString("It could not listen on port %1: Address already in use.").arg(heldPort.c_str())},
        {"70000", "70000 is not a port between 0 and 65535."},
        {"-1", "-1 is not a port between 0 and 65535."},
    };
    for (const auto& c : cases) {
        SetSetting(kMessageMonitorKey, "false");
        SetSetting(kMessageMonitorPortKey, c.port.c_str());
        CBrevantoApp& application = MakeApplication();
        application.BuildMenuBar();
        application.SetUpApplication();
        // The queued answer is for the failure alert. If it is still pending afterwards, some
        // other alert took it, and the check after the message catches that.
        presenter->QueueAlert(kAlertStdAlertOKButton);
        ToggleMessageMonitor(false);
        ASSERT_FALSE(presenter->Requests().empty());
        EXPECT_EQ(presenter->Requests().back().message, "The Message Monitor could not be started.");
        EXPECT_EQ(presenter->Requests().back().explanation, c.explanation);
        EXPECT_EQ(presenter->PendingAnswers(), 0u) << "no ON alert after a failed start";
        EXPECT_FALSE(IsMessageMonitorRunning()) << c.port;
        EXPECT_EQ(gEnvironment->monitorOn, 0) << c.port;
        EXPECT_FALSE(MonitorMarked()) << c.port;
        // The toggle stored "true" over the "false" set at the start, so the next launch tries
        // again even though this start failed.
        EXPECT_STREQ(GetPreference(CString256(kMessageMonitorKey)).get(), "true") << "retried at the next launch";
        EXPECT_EQ(MessageMonitorStatusText(), "The Message Monitor is off");
        // Each case closes its windows and destroys the application and its menus, so the next
        // case's MakeApplication starts from nothing.
        CloseAllWindows();
        application.CleanUp();
        app.reset();
        MenuBar::Get().RemoveAllMenus();
    }
    close(held);
}

// Tracking images name the port: with the setting 0 the first pick is kept for later starts, and
// only a port taken by someone else makes a new pick (which is then kept).
TEST_F(MonitorServerTest, APickedPortIsKeptAcrossStartsUntilItIsTaken)
{
    // With the setting at 0, the port chosen at the first start is kept for later starts.
    SetSetting(kMessageMonitorPortKey, "0");
    StartApplication();
    const int first = Port();
    ASSERT_GT(first, 0);
    ToggleMessageMonitor(true);
    ToggleMessageMonitor(true);
    ASSERT_TRUE(IsMessageMonitorRunning());
    EXPECT_EQ(Port(), first);
    EXPECT_TRUE(CopyMessageMonitorHostAndPort().endsWith(":" + QString::number(first)));

    ToggleMessageMonitor(true);
    // The squatter takes the remembered port on every address, so the next start must pick
    // another.
    const int squatter = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_port = htons(std::uint16_t(first));
    address.sin_addr.s_addr = htonl(INADDR_ANY);
    ASSERT_EQ(bind(squatter, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(listen(squatter, 1), 0);
    ToggleMessageMonitor(true);
    const int second = Port();
    EXPECT_NE(second, first);
    // Even with the first port free again, later starts keep the second pick.
    close(squatter);
    ToggleMessageMonitor(true);
    ToggleMessageMonitor(true);
    EXPECT_EQ(Port(), second) << "the new pick is kept";
}

// A computer with no address but its own gets links nobody else can follow: the user is told.
TEST_F(MonitorServerTest, AnAddressOnlyThisComputerReachesIsToldToTheUser)
{
    InterfaceAddresses::SetListSource([] {
        return std::vector<InterfaceAddress> {{"lo", true, true, AF_INET, "127.0.0.1"}};
    });
    StartApplication();
    EXPECT_EQ(CopyMessageMonitorHostAndPort(), "0.0.0.0:" + QString::number(Port()));
    EXPECT_TRUE(MessageMonitorStatusText().endsWith(kThisComputerOnly)) << MessageMonitorStatusText().toStdString();
    // Off first. The queued answer then closes the alert shown when the monitor turns on again.
    // That alert's explanation carries the warning without the leading space.
    ToggleMessageMonitor(true);
    presenter->QueueAlert(kAlertStdAlertOKButton);
    ToggleMessageMonitor(false);
    ASSERT_FALSE(presenter->Requests().empty());
    EXPECT_EQ(presenter->Requests().back().message, "Message Monitor: ON");
    EXPECT_TRUE(presenter->Requests().back().explanation.endsWith(kThisComputerOnly.trimmed()));
}
