// Hostile and heavy peers: requests over a limit and other protocols get a short error reply and
// record nothing; floods of slow peers keep no honest reader out; a load of real clients gets
// the tracking image every time and each hit is recorded once.
#include "MonitorFixture.h"
#include "ThreadSanitizer.h"

#include <QDir>
#include <QFile>
#include <QTemporaryFile>

#include <poll.h>

#include <atomic>
#include <set>
#include <thread>

using namespace monitortest;

namespace {

// The connection cap these tests run under. The per-peer cap in the flood test is half of it, and
// WithinCap measures both live connections and threads against it.
constexpr int kCap = 8;

// SetUp sets a 2 s limit for a request head and a cap of kCap connections. This happens before any
// test calls StartApplication, and tests that need other limits set theirs before starting too.
class MonitorHostileTest : public MonitorFixture {
protected:
    void SetUp() override
    {
        MonitorFixture::SetUp();
        MonitorServerLimits limits;
        // A head that never ends, like the HTTP/0.9 case below with no blank line, gets its 408
        // once these two seconds pass.
        limits.head = 2s;
        limits.maxConnections = kCap;
        SetMessageMonitorLimits(limits);
    }

    // Pumps until the client is done, checking on the way that neither live connections nor the
    // process's threads pass the cap (plus the threads the test itself runs).
    template <class T>
    T WithinCap(std::future<T>& client, int testThreads, int cap = kCap)
    {
        // The threads already running here, the application's and the test's, are counted once
        // before pumping, so only growth from that point is measured against the cap.
        const int baseline = ThreadCount();
        int mostThreads = 0;
        std::string mostThreadNames;
        int mostLive = 0;
        // The predicate runs once per pump turn, so the peaks it keeps are the largest values seen
        // at those samples.
        EXPECT_TRUE(PumpUntil(
            [&] {
                const int threads = ThreadCount();
                if (threads > mostThreads) {
                    mostThreads = threads;
                    // Names are read only when a new peak is seen, so the failure message lists
                    // the threads of the worst moment.
                    mostThreadNames = ThreadNames();
                }
                mostLive = std::max(mostLive, CurrentMessageMonitorListener()->LiveConnections());
                return client.wait_for(0s) == std::future_status::ready;
            },
            180s));
        EXPECT_LE(mostLive, cap);
        // A joined thread's task can linger in /proc for a moment after the join returns.
        EXPECT_LE(mostThreads, baseline + cap + testThreads + 4) << "baseline " << baseline << ": " << mostThreadNames;
        return client.get();
    }

    void ExpectNoLiveConnections()
    {
        // A client that has closed its end may still count on the server's side until the main
        // loop has run, so this pumps until the count reaches zero.
        EXPECT_TRUE(PumpUntil([] { return CurrentMessageMonitorListener()->LiveConnections() == 0; }, 30s));
    }
};

// The key becomes the record's name. The subject and mailer stay fixed, so records differ only by
// key.
std::string HitURL(int port, const std::string& key)
{
    return "http://127.0.0.1:" + std::to_string(port) + "/Brevanto.bvto?MessageMonitor=" + key +
           "&subject=load&mailerID=bench";
}

} // namespace

// The listener runs on the free port from the fixture. The test then checks that each refused case
// records nothing, that an endless request is cut, and that the listener survives a flood.
TEST_F(MonitorHostileTest, RefusedRequestsGetAShortErrorReplyAndRecordNothing)
{
    StartApplication();
    // One hundred and one header lines after the request line give the first case its 431. The
    // limit itself is set in the server.
    std::string headers = "GET /Brevanto.bvto?MessageMonitor=h HTTP/1.0\r\n";
    for (int i = 0; i < 101; ++i)
        headers += "X: y\r\n";
    // The NUL case is built with an explicit length of 49 so that the byte after "h" stays in the
    // string: a plain const char* constructor would stop there. The case after it also passes its
    // length of 11 because its bytes include zeros. The two 17000-byte cases never end their line,
    // so the size alone decides their reply.
    const struct {
        std::string request;
        const char* status;
    } cases[] = {
        {headers + "\r\n", "431 Request Header Fields Too Large"},
        {"GET /Brevanto.bvto?MessageMonitor=h HTTP/1.0\r\nX: " + std::string(17000, 'a'), "431 Request Header Fields Too Large"},
        {"GET /Brevanto.bvto?MessageMonitor=" + std::string(17000, 'a'), "414 URI Too Long"},
        {std::string("GET /Brevanto.bvto?MessageMonitor=h\0 HTTP/1.0\r\n\r\n", 49), "400 Bad Request"},
        {std::string("\x16\x03\x01\x00\xa5\x01\x00\x00\xa1\x03\x03", 11) + std::string(160, '\x01'), "400 Bad Request"},
        {"POST /x HTTP/1.0\r\nContent-Length: -1\r\n\r\n", "400 Bad Request"},
        {"POST /x HTTP/1.0\r\nContent-Length: 99999\r\n\r\n", "413 Payload Too Large"},
        {"OPTIONS * HTTP/1.1\r\n\r\n", "405 Method Not Allowed"},
        {"CONNECT 127.0.0.1:25 HTTP/1.1\r\n\r\n", "405 Method Not Allowed"},
        {"PRI * HTTP/2.0\r\n\r\nSM\r\n\r\n", "501 Not Implemented"},
        {"BREW /pot HTTP/1.0\r\n\r\n", "501 Not Implemented"},
        {"GET /Brevanto.bvto?MessageMonitor=h\r\n", "408 Request Timeout"}, // HTTP/0.9: no blank line comes
    };
    for (const auto& c : cases) {
        auto reply = std::async(std::launch::async, [port = Port(), request = c.request] { return Exchange(port, request); });
        const std::string got = PumpFor(reply);
        // Only the status line, up to the first CRLF, is compared. Every reply must be HTTP/1.0,
        // whatever version the request named.
        EXPECT_EQ(got.substr(0, got.find("\r\n")), std::string("HTTP/1.0 ") + c.status) << c.request.substr(0, 40);
        // The reason is the status without its three-digit code and space. For example, "413
        // Payload Too Large" gives "Payload Too Large".
        const std::string reason = std::string(c.status).substr(4);
        // The size check comes first so that substr is never given a start beyond the reply.
        // Together the two checks require the reply to end with the reason text.
        EXPECT_TRUE(got.size() > reason.size() && got.substr(got.size() - reason.size()) == reason) << got;
    }
    // Records runs the queued drains before reading, so an empty list means none of these requests
    // queued a hit at all.
    EXPECT_TRUE(Records().empty());

    // A request that never ends is cut at the byte cap.
    auto endless = std::async(std::launch::async, [port = Port()] {
        const int s = ConnectLoopback(port);
        // Each chunk is 4101 bytes ("GET /" and 4096 letters), and its path never ends.
        const std::string chunk = "GET /" + std::string(4096, 'a');
        std::size_t sent = 0;
        // The 64 MiB bound keeps the client finite. Sending stops early once send fails after the
        // server closes. MSG_NOSIGNAL turns the broken pipe into an error return instead of a
        // signal.
        while (sent < (64u << 20)) {
            const ssize_t n = send(s, chunk.data(), chunk.size(), MSG_NOSIGNAL);
            if (n <= 0)
                break;
            sent += std::size_t(n);
        }
        close(s);
        return sent;
    });
    // A total under 64 MiB shows that the server cut the connection before the client gave up.
    EXPECT_LT(PumpFor(endless), 64u << 20) << "the server stopped reading";

    // A thousand peers that connect and go at once.
    auto flood = std::async(std::launch::async, [port = Port()] {
        // Each peer connects and closes without sending a byte. A failed connect returns -1 and is
        // skipped.
        for (int i = 0; i < 1000; ++i) {
            const int s = ConnectLoopback(port);
            if (s >= 0)
                close(s);
        }
        return 0;
    });
    PumpFor(flood);
    // After the flood, every slot must be released again.
    ExpectNoLiveConnections();
    // The first 15 bytes are exactly "HTTP/1.0 200 OK".
    EXPECT_EQ(Exchange(Port(), "GET /Brevanto.bvto?Hello HTTP/1.0\r\n\r\n").substr(0, 15), "HTTP/1.0 200 OK")
        << "the listener still takes connections";
}

namespace {

// A connection from the given loopback address that has not yet sent anything.
int ConnectFrom(const char* address, int port)
{
    // The socket is non-blocking, so connect returns at once and SlowPeers can open dozens of
    // peers without waiting for each handshake.
    const int s = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    sockaddr_in self {};
    self.sin_family = AF_INET;
    self.sin_addr.s_addr = inet_addr(address);
    // Binding to a chosen 127.x address before connecting makes the server see a separate peer per
    // address. The zero port lets the kernel pick one.
    bind(s, reinterpret_cast<sockaddr*>(&self), sizeof self);
    sockaddr_in a {};
    a.sin_family = AF_INET;
    a.sin_port = htons(std::uint16_t(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
    return s;
}

// Slow peers, each sending a byte of a head every 50 ms until `done`; a peer that is dropped
// comes straight back when `reconnect`.
int SlowPeers(std::vector<const char*> addresses, int perAddress, bool reconnect, int port, const std::atomic<bool>& done)
{
    // `peers` and `from` are parallel. `from` keeps each peer's source address so that a dropped
    // peer can reconnect from the same one.
    std::vector<pollfd> peers;
    std::vector<const char*> from;
    for (const char* address : addresses)
        for (int i = 0; i < perAddress; ++i) {
            peers.push_back({ConnectFrom(address, port), POLLIN, 0});
            from.push_back(address);
        }
    const std::string head = "GET /Brevanto.bvto?Hello HTTP/1.0\r\nX-Slow: ";
    // at[i] is the index of the next head byte for peer i. Past the head, 'a' is sent forever, so
    // the X-Slow header never ends.
    std::vector<std::size_t> at(peers.size(), 0);
    int repliesGot = 0;
    while (!done) {
        for (std::size_t i = 0; i < peers.size(); ++i)
            if (peers[i].fd >= 0) {
                const char next = at[i] < head.size() ? head[at[i]] : 'a';
                // One byte per peer per round. A send that fails, for example while the
                // non-blocking connect is still in progress, leaves at[i] unchanged, so the byte
                // is retried.
                if (send(peers[i].fd, &next, 1, MSG_NOSIGNAL) == 1)
                    ++at[i];
            }
        // The 50 ms timeout sets the pace of one byte per round. The poll also reports replies and
        // hangups.
        poll(peers.data(), peers.size(), 50);
        for (std::size_t i = 0; i < peers.size(); ++i) {
            pollfd& peer = peers[i];
            if (peer.fd < 0 || !(peer.revents & (POLLIN | POLLHUP | POLLERR)))
                continue;
            char c;
            // A byte to read means the server answered a slow peer. This is counted, and the test
            // expects the count to stay zero. MSG_DONTWAIT keeps a spurious wakeup from blocking
            // the loop.
            if (recv(peer.fd, &c, 1, MSG_DONTWAIT) > 0) {
                ++repliesGot;
                continue;
            }
            // A zero or failed recv means the server dropped the peer. Its head starts again from
            // byte 0 if it reconnects.
            close(peer.fd);
            peer.fd = reconnect ? ConnectFrom(from[i], port) : -1;
            at[i] = 0;
        }
    }
    for (pollfd& peer : peers)
        if (peer.fd >= 0)
            close(peer.fd);
    return repliesGot;
}

} // namespace

// Slow peers hold slots (no deadline lets them go while the test runs): those of one address are
// held to its cap and come back as soon as they are dropped, those of many fill the server; an
// honest reader's hits still go through, each dropping the oldest incomplete connection.
TEST_F(MonitorHostileTest, FloodsOfSlowPeersKeepNoHonestReaderOut)
{
    // The 600 s head limit means no deadline frees a slow peer while the test runs. Only the caps
    // and the dropping of the oldest incomplete connection decide who keeps a slot. The per-peer
    // cap is 4.
    MonitorServerLimits limits;
    limits.head = 600s;
    limits.maxConnections = kCap;
    limits.maxPerPeer = kCap / 2;
    SetMessageMonitorLimits(limits);
    StartApplication();
    // The three hits run one after another, each in its own curl process, so each one must win a
    // slot while the slow peers hold the rest.
    const auto honestHits = [this](const std::string& prefix) {
        for (int i = 0; i < 3; ++i) {
            const std::string key = prefix + std::to_string(i);
            auto hit = std::async(std::launch::async, [port = Port(), key] {
                return RunChild({"curl", "-sS", "-o", "/dev/null", "-w", "%{http_code}", "--max-time", "120",
                                 HitURL(port, key)});
            });
            EXPECT_EQ(PumpFor(hit).output, "200") << key;
        }
    };
    const auto* listener = CurrentMessageMonitorListener();
    for (const bool manyAddresses : {false, true}) {
        std::atomic<bool> done {false};
        // One address sends 64 peers that reconnect, but the per-peer cap keeps its live count at
        // 4. Six addresses send 4 peers each, 24 in all without reconnecting, and these fill all 8
        // slots.
        const std::vector<const char*> addresses = manyAddresses
            ? std::vector<const char*> {"127.0.0.3", "127.0.0.4", "127.0.0.5", "127.0.0.6", "127.0.0.7", "127.0.0.8"}
            : std::vector<const char*> {"127.0.0.2"};
        auto slow = std::async(std::launch::async, [&, port = Port()] {
            return SlowPeers(addresses, manyAddresses ? kCap / 2 : 8 * kCap, !manyAddresses, port, done);
        });
        const int expected = manyAddresses ? kCap : kCap / 2;
        // The honest hits start only once the slow peers hold their expected share.
        EXPECT_TRUE(PumpUntil([&] { return listener->LiveConnections() >= expected; }, 60s)) << manyAddresses;
        honestHits(manyAddresses ? "many-" : "one-");
        // SlowPeers checks this flag at the top of each round, so it stops within about one 50 ms
        // poll.
        done = true;
        EXPECT_EQ(PumpFor(slow), 0) << "a slow peer got a reply";
        ExpectNoLiveConnections();
    }
    EXPECT_LE(listener->MostLiveConnections(), kCap);
    // Slots were freed for the honest reader and for reconnecting peers only by dropping
    // connections, so at least one drop must be counted.
    EXPECT_GT(listener->DroppedConnections(), 0u);
    QStringList names = RecordNames();
    names.sort();
    // Only the six honest keys are recorded. The slow peers' heads never completed, so they add
    // nothing.
    EXPECT_EQ(names, (QStringList {"many-0", "many-1", "many-2", "one-0", "one-1", "one-2"}));
}

// Requests with a marker in their method or path must be refused, must not be echoed in the reply,
// and must not be written to standard error or the application's log.
TEST_F(MonitorHostileTest, RefusedRequestBytesReachNoLog)
{
    // Standard error goes to a file for the length of the test.
    QTemporaryFile capture;
    ASSERT_TRUE(capture.open());
    // Flushing before the redirect keeps output already buffered by the test out of the capture.
    fflush(stderr);
    const int savedError = dup(2);
    // Descriptor 2 now points at the temporary file until the saved descriptor is restored below.
    dup2(capture.handle(), 2);
    StartApplication();
    using namespace std::string_literals;
    // The s literals keep the NUL inside the second request, which a const char* would cut off.
    for (const std::string& request :
         {"CANARY-1 / HTTP/1.0\r\n\r\n"s, "GET /CANARY-2\0\r\n\r\n"s, "POST /CANARY-3 HTTP/1.0\r\n\r\n"s}) {
        auto reply = std::async(std::launch::async, [port = Port(), request] { return Exchange(port, request); });
        const std::string got = PumpFor(reply);
        EXPECT_TRUE(got.starts_with("HTTP/1.0 4") || got.starts_with("HTTP/1.0 5")) << got;
        EXPECT_EQ(got.find("CANARY"), std::string::npos) << "the reply echoes nothing";
    }
    // Waiting for every connection to close lets anything the server logs on closing reach the
    // capture before standard error is restored.
    ExpectNoLiveConnections();
    fflush(stderr);
    dup2(savedError, 2);
    close(savedError);
    capture.seek(0);
    // Both places the server might write are checked together: captured standard error and the
    // application's log text.
    const QByteArray logged = capture.readAll() + LogText().toUtf8();
    EXPECT_FALSE(logged.contains("CANARY")) << logged.constData();
    // The three refusals lead to a single closing summary line, not one line per request.
    EXPECT_EQ(logged.count("The Message Monitor closed"), 1) << "one summary line a minute";
    EXPECT_EQ(CurrentMessageMonitorListener()->RefusedRequests(), 3u);
}

TEST_F(MonitorHostileTest, TenThousandHitsFromEightProcessesAreEachRecordedOnce)
{
    // Default limits, unlike the small ones the fixture's SetUp installs.
    MonitorServerLimits limits; // the real ones
    SetMessageMonitorLimits(limits);
    StartApplication();
    // The thread-checking build serves several times slower: there the clients send fewer hits
    // and wait longer for each answer, so that the run still ends well within the test's limits.
    constexpr int kPerProcess = kBuiltWithThreadSanitizer ? 250 : 1250;
    const std::string clientLimit = kBuiltWithThreadSanitizer ? "170" : "60"; // seconds per hit
    const std::string png = BREVANTO_SOURCE_DIR "/resources/33.png";
    QTemporaryDir configs;
    std::vector<std::future<ChildResult>> clients;
    // Each round starts a Python client and then a curl client, so even indices of `clients` hold
    // Python results and odd ones hold curl results. The check loop below relies on this order.
    for (int p = 0; p < 4; ++p) {
        clients.push_back(std::async(std::launch::async, [port = Port(), p, png, clientLimit] {
            return RunChild({PeerProcess::Python(), DataFile("hit_load.py"), std::to_string(port), "py" + std::to_string(p),
                             std::to_string(kPerProcess), png, clientLimit});
        }));
        // curl reads one url and output pair per hit from this file through -K, so each key is
        // sent exactly once.
        const QString config = configs.filePath(QString("curl%1.txt").arg(p));
        QFile file(config);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        for (int i = 0; i < kPerProcess; ++i)
            file.write(("url = \"" + HitURL(Port(), "curl" + std::to_string(p) + "-" + std::to_string(i)) +
                        "\"\noutput = \"/dev/null\"\n")
                           .c_str());
        file.close();
        clients.push_back(std::async(std::launch::async, [config, clientLimit] {
            // Up to 8 transfers run at once per curl process. The -w format writes one "code size"
            // line per transfer.
            return RunChild({"curl", "-sS", "--parallel", "--parallel-max", "8", "--max-time", clientLimit, "-K",
                             config.toStdString(), "-w", "%{http_code} %{size_download}\n"});
        }));
    }
    // A separate thread waits on all eight futures, so the main thread can keep pumping in
    // WithinCap and every client can be served.
    auto all = std::async(std::launch::async, [&clients] {
        std::vector<ChildResult> results;
        for (auto& client : clients)
            results.push_back(client.get());
        return results;
    });
    // The test's own budget of 10 threads covers the eight that run children and the one
    // collecting them.
    const std::vector<ChildResult> results = WithinCap(all, 10, limits.maxConnections);
    // Each curl line must show status 200 and the full image's size in bytes.
    const std::string pngSize = std::to_string(QFile(QString::fromStdString(png)).size());
    for (std::size_t i = 0; i < results.size(); ++i) {
        EXPECT_EQ(results[i].status, 0) << i;
        if (i % 2 == 0) {
            // The Python client reports "ok" and its hit count when every hit succeeded.
            EXPECT_EQ(results[i].output, "ok " + std::to_string(kPerProcess) + "\n") << i;
        } else {
            const QStringList lines = QString::fromStdString(results[i].output).split('\n', Qt::SkipEmptyParts);
            EXPECT_EQ(lines.size(), kPerProcess);
            EXPECT_EQ(lines.count(QString::fromStdString("200 " + pngSize)), kPerProcess) << i;
        }
    }
    // The listener's own peak counts every moment, not only the moments WithinCap sampled.
    EXPECT_LE(CurrentMessageMonitorListener()->MostLiveConnections(), 64);
    StopMessageMonitor();
    const auto records = FetchMessageMonitorRequests(*gApplication);
    std::set<QString> keys;
    for (const MonitorRecord& record : records)
        keys.insert(record.name);
    // Equal counts of records and distinct keys mean each hit was recorded once: none lost and
    // none doubled.
    EXPECT_EQ(records.size(), 8u * kPerProcess);
    EXPECT_EQ(keys.size(), 8u * kPerProcess) << "each key once";
    EXPECT_EQ(DroppedMessageMonitorHits(), 0u);
}
