// HttpClient against the Python test peer (tests/peers/http_server.py) on loopback.
#include "HttpClient.h"

#include "../peers/HttpPeer.h"
#include "PrivateNetwork.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <new>
#include <stdexcept>

namespace {

// Collects the outcome, the received pieces joined in order, and how many times the handler was
// called.
struct Fetched {
    HttpResult result;
    std::string body;
    int chunks = 0;
};

// The handler appends each piece and returns true to keep receiving. An empty cancel check is
// passed on when none is given.
Fetched Fetch(HttpRequestOptions options, const HttpClient::CancelCheck& cancel = {})
{
    Fetched out;
    out.result = HttpClient::Perform(options, [&](const char* bytes, size_t count) {
        out.body.append(bytes, count);
        ++out.chunks;
        return true;
    }, cancel);
    return out;
}

// The idle time defaults to 5 s. Tests lower it to 2 s or raise it to 30 s, or change fields on
// the returned options before fetching.
HttpRequestOptions Get(const std::string& url, int idle = 5)
{
    HttpRequestOptions options;
    options.url = url;
    options.userAgent = "Brevanto";
    options.idleTimeoutSeconds = idle;
    options.connectTimeoutSeconds = 5;
    return options;
}

// One peer per test. SetUp stops the test if the peer did not start.
class HttpClientTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(peer.IsRunning()); }
    HttpPeer peer;
};

// Three redirects, nine redirects and a single move each end at a 200 with "hello body" (10 bytes,
// hence content-length 10). Header field names match regardless of case.
TEST_F(HttpClientTest, RedirectsEndAtTheFinalBodyAndHeader)
{
    for (const char* path : {"/redirect/3", "/moved", "/redirect/9"}) {
        const Fetched f = Fetch(Get(peer.URL(path)));
        EXPECT_TRUE(f.result.succeeded) << path << " " << f.result.errorText;
        EXPECT_EQ(f.body, "hello body") << path;
        EXPECT_EQ(f.result.StatusCode(), 200) << path;
        EXPECT_EQ(f.result.header.StatusLine(), "HTTP/1.1 200 OK") << path;
        EXPECT_EQ(f.result.header.Field("content-length").value_or(""), "10") << path;
        EXPECT_FALSE(f.result.header.Field("Location")) << "only the final block is kept";
    }
}

// /redirect/9 passes in the test above while /redirect/11 fails here, so the hop limit lies
// between the two. The second loop clears the peer first, so that Requests().empty() shows that no
// URL with an empty or other scheme reached it.
TEST_F(HttpClientTest, LoopsTooManyHopsAndOtherSchemesFail)
{
    for (const char* path : {"/loop", "/redirect/11", "/to-file"}) {
        const Fetched f = Fetch(Get(peer.URL(path)));
        EXPECT_FALSE(f.result.succeeded) << path;
        EXPECT_FALSE(f.result.errorText.empty()) << path;
    }
    peer.ClearRequests();
    for (const char* url : {"", "file:///etc/hostname", "ftp://127.0.0.1/x", "gopher://127.0.0.1/"}) {
        const Fetched f = Fetch(Get(url));
        EXPECT_FALSE(f.result.succeeded) << url;
        EXPECT_FALSE(f.result.errorText.empty()) << url;
    }
    EXPECT_TRUE(peer.Requests().empty());
}

// A page at a public address may not send the request on to this computer or its networks
// (a page fetched as a message source would read what only the user's machine may). The public
// address is one of TEST-NET-3, given to loopback inside a namespace of the test's own.
TEST(HttpClientRedirectTest, APublicPageCannotRedirectToALocalAddress)
{
    const PrivateNetwork network;
    ASSERT_TRUE(network.IsReady()) << network.Error().toStdString();
    // "replace" does not fail when the address is already on lo, for instance from the next test.
    ASSERT_EQ(std::system("ip address replace 203.0.113.7/32 dev lo"), 0);
    HttpPeer local;
    // false gives a plain-HTTP peer; the TLS test passes true and expects https URLs.
    HttpPeer outside(false, "203.0.113.7");
    ASSERT_TRUE(local.IsRunning());
    ASSERT_TRUE(outside.IsRunning());
    // Only a hop from the public address to a local one is refused, whether the local one is given
    // by address or by the name localhost. Public to public and local to local are followed.
    const struct {
        std::string url;
        bool followed;
    } cases[] = {
        {outside.URL("/to?url=" + local.URL("/body")), false},
        {outside.URL("/to?url=http://localhost:" + std::to_string(local.Port()) + "/body"), false},
        {outside.URL("/to?url=" + outside.URL("/body", true)), true},
        {local.URL("/to?url=" + local.URL("/body", true)), true},
    };
    for (const auto& test : cases) {
        // Clearing first makes the empty-requests check below apply to this case alone.
        local.ClearRequests();
        const Fetched f = Fetch(Get(test.url));
        EXPECT_EQ(f.result.succeeded, test.followed) << test.url << " " << f.result.errorText;
        if (test.followed) {
            EXPECT_EQ(f.body, "hello body") << test.url;
            continue;
        }
        EXPECT_NE(f.result.errorText.find("it was not followed"), std::string::npos) << f.result.errorText;
        EXPECT_TRUE(local.Requests().empty()) << test.url;
    }
}

// An address that an answer from a public address named (an update list's download) leads no
// further than that site could redirect to: not even its first connection goes to this computer
// or its networks. Where a request first connected is told, so its answer's addresses can be held.
TEST(HttpClientRedirectTest, AnAddressNamedByAPublicSiteCannotLeadToALocalOne)
{
    const PrivateNetwork network;
    ASSERT_TRUE(network.IsReady()) << network.Error().toStdString();
    ASSERT_EQ(std::system("ip address replace 203.0.113.7/32 dev lo"), 0);
    HttpPeer local;
    HttpPeer outside(false, "203.0.113.7");
    ASSERT_TRUE(local.IsRunning() && outside.IsRunning());
    // originLocal tells whether the first connection went to a local address.
    EXPECT_TRUE(Fetch(Get(local.URL("/body"))).result.originLocal);
    EXPECT_FALSE(Fetch(Get(outside.URL("/body"))).result.originLocal);
    const struct {
        std::string url;
        bool fetched;
        const char* refusal;
    } cases[] = {
        {local.URL("/body"), false, "named by a site at a public address"},
        {"http://localhost:" + std::to_string(local.Port()) + "/body", false, "named by a site at a public address"},
        {outside.URL("/to?url=" + local.URL("/body")), false, "it was not followed"},
        {outside.URL("/body"), true, ""},
    };
    for (const auto& test : cases) {
        local.ClearRequests();
        HttpRequestOptions options = Get(test.url);
        // With namedByPublicSite set, even the first connection to a local address or to localhost
        // is refused. In the successful case refusal is "", and find("") returns 0, never npos, so
        // the check passes.
        options.namedByPublicSite = true;
        const Fetched f = Fetch(options);
        EXPECT_EQ(f.result.succeeded, test.fetched) << test.url << " " << f.result.errorText;
        EXPECT_NE(f.result.errorText.find(test.refusal), std::string::npos) << f.result.errorText;
        EXPECT_TRUE(local.Requests().empty()) << test.url;
    }
}

// An error status fails the request, but StatusCode still gives it, and errorText includes the
// number.
TEST_F(HttpClientTest, ErrorStatusesFailWithTheirHeaderReadable)
{
    for (int status : {404, 500}) {
        const Fetched f = Fetch(Get(peer.URL("/status/" + std::to_string(status))));
        EXPECT_FALSE(f.result.succeeded);
        EXPECT_EQ(f.result.StatusCode(), status);
        EXPECT_NE(f.result.errorText.find(std::to_string(status)), std::string::npos);
    }
}

TEST_F(HttpClientTest, HeadAsksWithoutABody)
{
    HttpRequestOptions options = Get(peer.URL("/fields"));
    options.head = true;
    const Fetched f = Fetch(options);
    EXPECT_TRUE(f.result.succeeded);
    EXPECT_EQ(f.body, "");
    EXPECT_EQ(f.result.header.Field("Content-Type").value_or(""), "text/html; charset=utf-8");
    EXPECT_EQ(f.result.header.Field("date").value_or(""), "Tue, 15 Nov 1994 08:12:31 GMT");
    // The peer records each request, so the method it saw can be checked.
    EXPECT_EQ(peer.Requests().back().method, "HEAD");
}

TEST_F(HttpClientTest, CredentialsGoOutFirstTimeOnlyWhenCompleteAndOnlyToTheirOrigin)
{
    HttpRequestOptions options = Get(peer.URL("/auth"));
    options.userName = "ann";
    options.password = "s3cret";
    Fetched f = Fetch(options);
    EXPECT_TRUE(f.result.succeeded);
    auto requests = peer.Requests();
    ASSERT_EQ(requests.size(), 1u) << "no 401 round trip";
    // This is the Basic form of ann:s3cret, sent with the first request rather than after a 401.
    EXPECT_EQ(requests[0].Header("Authorization"), "Basic YW5uOnMzY3JldA==");

    peer.ClearRequests();
    // With the password empty, no Authorization header is sent at all.
    options.password.clear();
    f = Fetch(options);
    EXPECT_EQ(f.result.StatusCode(), 401);
    requests = peer.Requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_TRUE(requests[0].Header("Authorization").isNull());

    peer.ClearRequests();
    // /to-second redirects to the peer's second port, a different origin. Only the first request
    // carries credentials, so the second one answers 401.
    options = Get(peer.URL("/to-second"));
    options.userName = "ann";
    options.password = "s3cret";
    f = Fetch(options);
    requests = peer.Requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_FALSE(requests[0].Header("Authorization").isNull());
    EXPECT_EQ(requests[1].port, peer.SecondPort());
    EXPECT_TRUE(requests[1].Header("Authorization").isNull());
    EXPECT_EQ(f.result.StatusCode(), 401);
}

TEST_F(HttpClientTest, IdleTimeOutEndsStallsButNotATrickle)
{
    const auto start = std::chrono::steady_clock::now();
    // Both stall for 6 s against a 2 s idle limit. The check under 8 s in total shows that each
    // one ended near its limit, and that the body part received before the stall is kept.
    Fetched before = Fetch(Get(peer.URL("/stall-before?s=6"), 2));
    Fetched after = Fetch(Get(peer.URL("/stall-after?s=6"), 2));
    EXPECT_FALSE(before.result.succeeded);
    EXPECT_FALSE(after.result.succeeded);
    EXPECT_EQ(after.body, "partial body");
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(8));

    // The body is 12 bytes with 0.25 s gaps, about 3 s in all, which is more than the 2 s limit.
    // No single gap reaches it, so the request succeeds.
    const Fetched trickle = Fetch(Get(peer.URL("/trickle?n=12&gap=0.25"), 2));
    EXPECT_TRUE(trickle.result.succeeded) << trickle.result.errorText;
    EXPECT_EQ(trickle.body, std::string(12, 't'));
}

TEST_F(HttpClientTest, CancelEndsAStalledRequestWithinASecondOrSo)
{
    std::atomic<bool> cancel = false;
    const auto start = std::chrono::steady_clock::now();
    // The idle limit is 30 s and the stall 10 s, so only the check, which turns true after 300 ms,
    // can end the request within 4 s.
    const Fetched f = Fetch(Get(peer.URL("/stall-before?s=10"), 30), [&] {
        if (std::chrono::steady_clock::now() - start > std::chrono::milliseconds(300))
            cancel = true;
        return cancel.load();
    });
    EXPECT_FALSE(f.result.succeeded);
    EXPECT_TRUE(f.result.cancelled);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(4));
}

TEST_F(HttpClientTest, ChunkHandlerCanEndTheTransfer)
{
    int calls = 0;
    const HttpResult result = HttpClient::Perform(Get(peer.URL("/large?size=4000000")),
                                                  [&](const char*, size_t) { return ++calls < 2; });
    EXPECT_FALSE(result.succeeded);
    EXPECT_TRUE(result.cancelled);
    EXPECT_EQ(calls, 2);
}

TEST_F(HttpClientTest, BodiesArriveWholeAndDecoded)
{
    EXPECT_EQ(Fetch(Get(peer.URL("/gzip"))).body, "decoded body");
    const Fetched empty = Fetch(Get(peer.URL("/empty")));
    EXPECT_TRUE(empty.result.succeeded);
    EXPECT_EQ(empty.body, "");
    const Fetched large = Fetch(Get(peer.URL("/large?size=3000000")));
    EXPECT_TRUE(large.result.succeeded);
    EXPECT_EQ(large.body.size(), 3000000u);
}

// The limit counts decoded bytes: an announced length over it is refused before the body, an
// unannounced one and a small gzip body that inflates past it are cut off where they pass it.
TEST_F(HttpClientTest, BodiesOverTheLimitFailWithATextSayingSo)
{
    // 1 << 20 is 1048576 bytes. Exactly that much succeeds, with or without a length. One byte
    // more with a length, or 3000000 without one, fails. A gzip body that inflates to 1 MB passes,
    // while one that inflates to 64 MB is cut off.
    constexpr uint64_t kLimit = 1 << 20;
    const struct {
        std::string path;
        bool succeeds;
    } cases[] = {
        {"/large?size=1048576", true},
        {"/large?size=1048576&nolength=1", true},
        {"/large?size=1048577", false},
        {"/large?size=3000000&nolength=1", false},
        {"/gzip-bomb?size=1048576", true},
        {"/gzip-bomb?size=67108864", false},
    };
    for (const auto& c : cases) {
        HttpRequestOptions options = Get(peer.URL(c.path));
        options.maxBodyBytes = kLimit;
        const Fetched fetched = Fetch(options);
        EXPECT_EQ(fetched.result.succeeded, c.succeeds) << c.path;
        EXPECT_LE(fetched.body.size(), kLimit) << c.path;
        // Succeeding bodies are exactly at the limit; failing ones carry the fixed text.
        if (c.succeeds)
            EXPECT_EQ(fetched.body.size(), kLimit) << c.path;
        else
            EXPECT_EQ(fetched.result.errorText, "The response is larger than 1 MB and was not loaded.") << c.path;
    }
}

// libcurl is C: a handler that throws fails the request with its text and nothing unwinds
// through libcurl or out of Perform.
TEST_F(HttpClientTest, AThrowingHandlerFailsTheRequest)
{
    HttpResult result;
    // std::bad_alloc is reported with a fixed out-of-memory text. Any other exception's what()
    // becomes errorText.
    EXPECT_NO_THROW(result = HttpClient::Perform(Get(peer.URL("/large?size=300000")),
                                                 [](const char*, size_t) -> bool { throw std::bad_alloc(); }));
    EXPECT_FALSE(result.succeeded);
    EXPECT_EQ(result.errorText, "Out of memory while receiving the response.");
    EXPECT_NO_THROW(result = HttpClient::Perform(Get(peer.URL("/body")), [](const char*, size_t) -> bool {
        throw std::runtime_error("the disk is full");
    }));
    EXPECT_EQ(result.errorText, "the disk is full");
    EXPECT_TRUE(Fetch(Get(peer.URL("/body"))).result.succeeded);  // the next request is unharmed
}

TEST_F(HttpClientTest, LongQueryArrivesWholeAndUserAgentInjectsNothing)
{
    const std::string query = "/echo-path?q=" + std::string(1000, 'q');
    EXPECT_EQ(Fetch(Get(peer.URL(query))).body, query);

    HttpRequestOptions options = Get(peer.URL("/echo-headers"));
    // The CR, the LF and \x01 are dropped, so the injected text stays on the User-Agent line and
    // no line of the echoed headers starts with X-Injected.
    options.userAgent = "Brevanto\r\nX-Injected: yes\n\x01";
    const Fetched f = Fetch(options);
    EXPECT_NE(f.body.find("User-Agent: BrevantoX-Injected: yes\n"), std::string::npos) << f.body;
    EXPECT_EQ(f.body.find("\nX-Injected"), std::string::npos);
}

TEST(HttpClientTLSTest, TrustedCertificatePassesUnknownFails)
{
    HttpPeer peer(true);
    ASSERT_TRUE(peer.IsRunning());
    // rfind with position 0 checks that the URL starts with "https".
    ASSERT_EQ(peer.URL("/").rfind("https", 0), 0u) << "openssl could not make the certificates";
    // The CA file is set for the whole client, so it is reset before any assertion can end the
    // test. The same peer then fails without it.
    HttpClient::SetCAFile(peer.CAFile());
    const Fetched trusted = Fetch(Get(peer.URL("/body")));
    HttpClient::SetCAFile({});
    const Fetched unknown = Fetch(Get(peer.URL("/body")));
    EXPECT_TRUE(trusted.result.succeeded) << trusted.result.errorText;
    EXPECT_EQ(trusted.body, "hello body");
    EXPECT_FALSE(unknown.result.succeeded);
}

TEST(HttpClientSchemeTest, OnlyHttpAndHttpsInAnyCase)
{
    EXPECT_TRUE(HttpClient::IsSupportedURL("HTTP://x"));
    EXPECT_TRUE(HttpClient::IsSupportedURL("hTtPs://x/y"));
    EXPECT_FALSE(HttpClient::IsSupportedURL("ftp://x"));
    // A single slash after the scheme is refused.
    EXPECT_FALSE(HttpClient::IsSupportedURL("http:/x"));
    EXPECT_FALSE(HttpClient::IsSupportedURL(""));
}

} // namespace
