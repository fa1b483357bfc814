// A request held to a list of endpoints (an address and a port each, and the name judged to lead
// there) against real peers on two addresses of loopback with two ports each: a redirect to
// another port of the same address is refused with where it led, and over generated endpoint
// lists and redirect chains, with the addresses spelt as users and pages spell them, a request
// succeeds exactly when every hop is listed and no peer is ever asked outside the list.
#include "HttpClient.h"

#include "../peers/HttpPeer.h"

#include <gtest/gtest.h>

#include <QUrl>

#include <random>

namespace {

std::string Body(const HttpRequestOptions& options, HttpResult* result)
{
    std::string body;
    *result = HttpClient::Perform(options, [&](const char* bytes, size_t count) {
        body.append(bytes, count);
        return true;
    });
    return body;
}

HttpRequestOptions HeldGet(const std::string& url, const AllowedEndpoints& endpoints)
{
    HttpRequestOptions options;
    options.url = url;
    options.connectTimeoutSeconds = 5;
    options.idleTimeoutSeconds = 5;
    options.onlyEndpoints = endpoints;
    return options;
}

class HttpEndpointsTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(fFirst.IsRunning() && fSecond.IsRunning()); }

    HttpPeer fFirst;                       // 127.0.0.1, two ports
    HttpPeer fSecond{false, "127.0.0.2"};  // another address of this computer, two ports
};

TEST_F(HttpEndpointsTest, ARedirectToAnotherPortOfTheSameAddressIsRefused)
{
    AllowedEndpoints held;
    held.Add("127.0.0.1", {"127.0.0.1"}, uint16_t(fFirst.Port()));
    HttpResult result;
    EXPECT_EQ(Body(HeldGet(fFirst.URL("/redirect/2"), held), &result), "hello body") << result.errorText;

    fFirst.ClearRequests();
    Body(HeldGet(fFirst.URL("/to?url=" + fFirst.URL("/body", true)), held), &result);
    EXPECT_FALSE(result.succeeded);
    EXPECT_NE(result.errorText.find("127.0.0.1 port " + std::to_string(fFirst.SecondPort())), std::string::npos)
        << result.errorText;
    for (const HttpPeer::Recorded& request : fFirst.Requests())
        EXPECT_EQ(request.port, fFirst.Port()) << request.path.toStdString();

    // The same port reached by https (443 on the same address) is another endpoint too.
    Body(HeldGet(fFirst.URL("/to?url=https://127.0.0.1/body"), held), &result);
    EXPECT_FALSE(result.succeeded);
    EXPECT_NE(result.errorText.find("127.0.0.1 port 443"), std::string::npos) << result.errorText;
}

// A name listed leads to its listed address without being asked (this network has no name server:
// a look-up would fail), and a name not listed is not looked up at all.
TEST_F(HttpEndpointsTest, AListedNameIsPinnedAndNoOtherIsLookedUp)
{
    AllowedEndpoints held;
    held.Add("pinned.test", {"127.0.0.2"}, uint16_t(fSecond.Port()));
    HttpResult result;
    const std::string port = std::to_string(fSecond.Port());
    EXPECT_EQ(Body(HeldGet("http://PINNED.test.:" + port + "/body", held), &result), "hello body") << result.errorText;
    Body(HeldGet("http://pinned.test:" + std::to_string(fSecond.SecondPort()) + "/body", held), &result);
    EXPECT_FALSE(result.succeeded);
    EXPECT_NE(result.errorText.find("neither looked up"), std::string::npos) << result.errorText;
    Body(HeldGet("http://localhost:" + port + "/body", held), &result);
    EXPECT_FALSE(result.succeeded);
    EXPECT_NE(result.errorText.find("neither looked up"), std::string::npos) << result.errorText;
}

// Property: for generated endpoint lists and redirect chains (up to four hops, each hop on one of
// the four endpoints, its address written in any of the forms below or as a name), the request
// succeeds exactly when every hop may be reached, and every request a peer received came to a
// listed endpoint. Seeded: a failure names its case.
TEST_F(HttpEndpointsTest, NothingConnectsOutsideTheListedEndpoints)
{
    struct Place {
        std::string address;
        int port;
        const HttpPeer* peer;
    };
    const std::vector<Place> places = {{"127.0.0.1", fFirst.Port(), &fFirst},
                                       {"127.0.0.1", fFirst.SecondPort(), &fFirst},
                                       {"127.0.0.2", fSecond.Port(), &fSecond},
                                       {"127.0.0.2", fSecond.SecondPort(), &fSecond}};
    const std::map<std::string, std::vector<std::string>> spellings = {
        {"127.0.0.1", {"127.0.0.1", "127.1", "0x7f000001", "2130706433", "[::ffff:127.0.0.1]", "pinned.test",
                       "localhost"}},
        {"127.0.0.2", {"127.0.0.2", "127.2", "0x7f000002", "2130706434", "[::ffff:7f00:2]", "other.test"}},
    };
    std::mt19937 random(20261213);
    for (int round = 0; round < 60; ++round) {
        SCOPED_TRACE("case " + std::to_string(round));
        // Never empty (an empty list is no rule): an endpoint no peer listens on is always there.
        AllowedEndpoints held;
        held.Add("127.0.0.9", {"127.0.0.9"}, 9);
        std::vector<bool> listed(places.size());
        for (size_t i = 0; i < places.size(); ++i) {
            listed[i] = random() % 2 == 0;
            if (listed[i])
                held.Add(places[i].address, {places[i].address}, uint16_t(places[i].port));
        }
        // A name that leads to 127.0.0.1 at one of its ports, as a sheet of "pinned.test" lists it.
        const int pinnedPort = places[random() % 2].port;
        const bool pinnedListed = random() % 2 == 0;
        if (pinnedListed)
            held.Add("pinned.test", {"127.0.0.1"}, uint16_t(pinnedPort));
        // Hops from the last back to the first; each asks the next by /to?url=.
        const int hops = 1 + int(random() % 4);
        std::string url;
        bool reachable = true;
        std::string chain;
        for (int hop = 0; hop < hops; ++hop) {
            const size_t at = random() % places.size();
            const auto& forms = spellings.at(places[at].address);
            const std::string host = forms[random() % forms.size()];
            const bool byPinnedName = pinnedListed && places[at].address == "127.0.0.1" && places[at].port == pinnedPort;
            const bool isName = host.find_first_of("ghijklmnopqrstuvwyz") != std::string::npos;
            const bool allowed = isName ? host == "pinned.test" && byPinnedName : listed[at] || byPinnedName;
            reachable = reachable && allowed;
            const std::string base = "http://" + host + ":" + std::to_string(places[at].port);
            url = url.empty() ? base + "/body"
                              : base + "/to?url=" + QUrl::toPercentEncoding(QString::fromStdString(url)).toStdString();
            chain = base + (chain.empty() ? "" : " <- ") + chain;
        }
        SCOPED_TRACE("allowed " + held.ToText() + "; hops last to first: " + chain);
        fFirst.ClearRequests();
        fSecond.ClearRequests();
        HttpResult result;
        const std::string body = Body(HeldGet(url, held), &result);
        EXPECT_EQ(result.succeeded, reachable) << result.errorText;
        if (reachable)
            EXPECT_EQ(body, "hello body");
        for (const Place& place : places)
            for (const HttpPeer::Recorded& request : place.peer->Requests())
                if (request.port == place.port)
                    EXPECT_TRUE(held.Allows(place.address, uint16_t(place.port)))
                        << place.address << ":" << place.port << " was asked for " << request.path.toStdString();
    }
}

// Held to nowhere, a request connects to nothing and looks nothing up, by address or by name; the
// list that is no rule fetches as ever.
TEST_F(HttpEndpointsTest, HeldToNowhereNothingIsAsked)
{
    for (const std::string& url : {fFirst.URL("/body"), fSecond.URL("/body"), std::string("http://localhost:") +
                                                                                  std::to_string(fFirst.Port()) + "/body"}) {
        SCOPED_TRACE(url);
        HttpResult result;
        Body(HeldGet(url, AllowedEndpoints::Nowhere()), &result);
        EXPECT_FALSE(result.succeeded);
        EXPECT_FALSE(result.errorText.empty());
    }
    EXPECT_TRUE(fFirst.Requests().empty());
    EXPECT_TRUE(fSecond.Requests().empty());
    HttpResult result;
    EXPECT_EQ(Body(HeldGet(fFirst.URL("/body"), AllowedEndpoints()), &result), "hello body") << result.errorText;
}

// The list as the page imager is given it: read back whole; malformed texts are refused.
TEST(AllowedEndpointsTest, TextFormAndAddressForms)
{
    AllowedEndpoints list;
    list.Add("Flip.Example.", {"203.0.113.7", "2001:db8::7", "not an address"}, 80);
    list.Add("[::ffff:127.0.0.1]", {"::ffff:127.0.0.1"}, 18098);
    EXPECT_EQ(list.ToText(), "flip.example,203.0.113.7,80;flip.example,2001:db8::7,80;127.0.0.1,127.0.0.1,18098");
    EXPECT_EQ(AllowedEndpoints::FromText(list.ToText()), list);
    // The empty text is the held list to nowhere, not the absence of a rule.
    EXPECT_EQ(AllowedEndpoints::FromText(""), AllowedEndpoints::Nowhere());
    EXPECT_EQ(AllowedEndpoints::Nowhere().ToText(), "");
    EXPECT_TRUE(AllowedEndpoints::Nowhere().IsHeld() && list.IsHeld());
    EXPECT_FALSE(AllowedEndpoints().IsHeld());
    EXPECT_NE(AllowedEndpoints(), AllowedEndpoints::Nowhere());
    for (const char* bad : {";", "flip.example,203.0.113.7", "a,203.0.113.7,0", "a,203.0.113.7,65536", "a,name,80",
                            "a,203.0.113.7,80;", ",203.0.113.7,80", "a,203.0.113.7,8x"})
        EXPECT_FALSE(AllowedEndpoints::FromText(bad)) << bad;
    const struct {
        const char* host;
        uint16_t port;
        std::vector<std::string> addresses;
    } cases[] = {
        {"flip.example", 80, {"203.0.113.7", "2001:db8::7"}},
        {"FLIP.EXAMPLE.", 80, {"203.0.113.7", "2001:db8::7"}},
        {"flip.example", 81, {}},
        {"other.example", 80, {}},
        {"203.0.113.7", 80, {"203.0.113.7"}},
        {"[2001:db8:0::7]", 80, {"2001:db8::7"}},
        {"127.1", 18098, {"127.0.0.1"}},
        {"0x7f000001", 18098, {"127.0.0.1"}},
        {"2130706433", 18098, {"127.0.0.1"}},
        {"[::ffff:127.0.0.1]", 18098, {"127.0.0.1"}},
        {"127.0.0.1", 18099, {}},
        {"::1", 18098, {}},
        {"127.0.0.1 junk", 18098, {}},
        {"fe80::1%lo", 18098, {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(list.AddressesFor(c.host, c.port), c.addresses) << c.host << " " << c.port;
}

} // namespace
