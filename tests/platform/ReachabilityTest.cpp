// Reachability, the default gateway and the interface list from fed route tables and
// interface lists; then the live answers inside the test namespace (loopback only).
#include "InterfaceAddressWatch.h"
#include "InterfaceAddresses.h"
#include "LocalAddresses.h"
#include "LQtApplication.h"
#include "PrivateNetwork.h"
#include "Reachability.h"
#include "RouteTable.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <netinet/in.h>
#include <sys/socket.h>

namespace {

// Column titles in the layout of Linux's /proc/net/route; Feed puts them before every fed table.
const char* kTitles = "Iface\tDestination\tGateway \tFlags\tRefCnt\tUse\tMetric\tMask\t\tMTU\tWindow\tIRTT\n";

std::vector<InterfaceAddress> Interfaces(bool ethUp)
{
    // Fields run name, up, loopback, family, address; only eth0's up state follows ethUp, while lo
    // is always up.
    return {
        {"lo", true, true, AF_INET, "127.0.0.1"},
        {"eth0", ethUp, false, AF_PACKET, ""},
        {"eth0", ethUp, false, AF_INET6, "fe80::1"},
        {"eth0", ethUp, false, AF_INET, "192.168.1.20"},
    };
}

// Replaces both the route table and the interface list with fed text; TearDown clears both so
// later tests read the real system.
class FedSources : public ::testing::Test {
protected:
    void Feed(const std::string& routes, bool ethUp)
    {
        // The text is captured by value, so the source stays valid after Feed returns.
        const std::string text = kTitles + routes;
        RouteTable::SetSource([text] { return text; });
        InterfaceAddresses::SetListSource([ethUp] { return Interfaces(ethUp); });
    }
    void TearDown() override
    {
        RouteTable::SetSource({});
        InterfaceAddresses::SetListSource({});
    }
};

TEST_F(FedSources, DefaultRouteNeedsUpRouteZeroMaskAndUpInterface)
{
    struct Case {
        const char* routes;
        bool ethUp;
        bool reachable;
        const char* gateway;
    } cases[] = {
        {"eth0\t00000000\t0101A8C0\t0003\t0\t0\t100\t00000000\t0\t0\t0\n", true, true, "192.168.1.1"},
        {"eth0\t00000000\t0101A8C0\t0003\t0\t0\t100\t00000000\t0\t0\t0\n", false, false, nullptr},
        {"eth0\t00000000\t0101A8C0\t0002\t0\t0\t100\t00000000\t0\t0\t0\n", true, false, nullptr},
        {"eth0\t0001A8C0\t00000000\t0001\t0\t0\t100\t00FFFFFF\t0\t0\t0\n", true, false, nullptr},
        {"eth0\t00000000\t0101A8C0\t0003\t0\t0\t100\t000000FF\t0\t0\t0\n", true, false, nullptr},
        {"wlan9\t00000000\t0101A8C0\t0003\t0\t0\t100\t00000000\t0\t0\t0\n"
         "eth0\t00000000\t0201A8C0\t0003\t0\t0\t600\t00000000\t0\t0\t0\n", true, true, "192.168.1.2"},
        {"garbage line\n", true, false, nullptr},
        {"", true, false, nullptr},
    };
    for (const Case& c : cases) {
        Feed(c.routes, c.ethUp);
        EXPECT_EQ(Reachability::IPv4DefaultRoute(), c.reachable) << c.routes;
        const auto gateway = InterfaceAddresses::DefaultGateway();
        // A gateway is expected exactly when the row names one.
        EXPECT_EQ(gateway.has_value(), c.gateway != nullptr) << c.routes;
        if (gateway && c.gateway) {
            EXPECT_EQ(*gateway, c.gateway);
        }
    }
}

TEST_F(FedSources, ListKeepsTheSourceOrder)
{
    Feed("", true);
    const auto list = InterfaceAddresses::List();
    // All four entries come back in the order the source gave them.
    ASSERT_EQ(list.size(), 4u);
    EXPECT_EQ(list[0].name, "lo");
    EXPECT_EQ(list[3].address, "192.168.1.20");
    EXPECT_TRUE(InterfaceAddresses::IsInterfaceUp("eth0"));
    // A name absent from the list counts as down.
    EXPECT_FALSE(InterfaceAddresses::IsInterfaceUp("eth1"));
}

bool InPrivateNamespace()
{
    // Any interface that is up and not loopback means the test is not running inside the isolated
    // namespace; an empty list counts as inside.
    for (const InterfaceAddress& item : InterfaceAddresses::List()) {
        if (item.up && !item.loopback)
            return false;
    }
    return true;
}

// Where a URL's host leads, however it is spelled, and the address a connection to it uses; a
// name that has no address is unknown and leads nowhere.
TEST(HostReachTable, NamesAndAddressesOfThisComputerAreLocal)
{
    // Names ending in localhost match in any letter case and with a trailing dot; private,
    // link-local, loopback and IPv4-mapped private addresses are local, bracketed IPv6 is
    // unwrapped, and anything that does not parse is unknown with no addresses.
    const struct {
        const char* host;
        HostReach reach;
        const char* firstAddress;
    } cases[] = {
        {"localhost", HostReach::local, "127.0.0.1"},
        {"LocalHost.", HostReach::local, "127.0.0.1"},
        {"mail.localhost", HostReach::local, "127.0.0.1"},
        {"127.0.0.1", HostReach::local, "127.0.0.1"},
        {"10.9.9.9", HostReach::local, "10.9.9.9"},
        {"169.254.1.1", HostReach::local, "169.254.1.1"},
        {"::1", HostReach::local, "::1"},
        {"[fe80::1]", HostReach::local, "fe80::1"},
        {"[::ffff:192.168.1.1]", HostReach::local, "::ffff:192.168.1.1"},
        {"203.0.113.7", HostReach::beyond, "203.0.113.7"},
        {"[2001:db8::1]", HostReach::beyond, "2001:db8::1"},
        {"localhost.invalid", HostReach::unknown, nullptr},
        {"", HostReach::unknown, nullptr},
        {"[nonsense]", HostReach::unknown, nullptr},
    };
    for (const auto& test : cases) {
        const HostLookup lookup = LookUpHost(test.host);
        EXPECT_EQ(lookup.reach, test.reach) << test.host;
        if (test.firstAddress)
            EXPECT_EQ(lookup.addresses.empty() ? std::string() : lookup.addresses.front(), test.firstAddress) << test.host;
        else
            EXPECT_TRUE(lookup.addresses.empty()) << test.host;
    }
}

TEST(LiveNetwork, NamespaceHasNoRouteOut)
{
    // Only inside the namespace is it known that there is no way out and that loopback carries
    // 127.0.0.1.
    if (!InPrivateNamespace())
        GTEST_SKIP() << "not inside the private test namespace";
    EXPECT_FALSE(Reachability::IPv4DefaultRoute());
    EXPECT_FALSE(InterfaceAddresses::DefaultGateway());
    bool sawLoopback = false;
    for (const InterfaceAddress& item : InterfaceAddresses::List())
        sawLoopback |= item.loopback && item.family == AF_INET && item.address == "127.0.0.1";
    EXPECT_TRUE(sawLoopback);
}

TEST(LiveNetwork, WatchSeesAnIPv4AddressAppear)
{
    // Adding an address to lo needs root and must not touch a real host's network.
    if (!InPrivateNamespace() || geteuid() != 0)
        GTEST_SKIP() << "adds an address to loopback: only as root inside the private namespace";
    const PrivateNetwork network;
    ASSERT_TRUE(network.IsReady()) << network.Error().toStdString();
    // The application object is made before the watch, since the QEventLoop below needs it in
    // place.
    LQtApplication::Instance();
    InterfaceAddressWatch watch;
    ASSERT_TRUE(watch.IsWatching());
    int changes = 0;
    QObject::connect(&watch, &InterfaceAddressWatch::Changed, [&] { ++changes; });
    // std::system returns 0 only when the ip command exits successfully.
    ASSERT_EQ(std::system("ip addr add 127.0.0.77/32 dev lo"), 0);
    QElapsedTimer clock;
    clock.start();
    // The wait runs in 50 ms event-loop slices, up to 3 seconds, so queued Changed signals can be
    // delivered; it stops at the first change.
    while (changes == 0 && clock.elapsed() < 3000) {
        QEventLoop loop;
        QTimer::singleShot(50, &loop, &QEventLoop::quit);
        loop.exec();
    }
    // The address is removed whatever happened and the result is ignored, so a timed-out wait
    // still cleans up lo.
    std::system("ip addr del 127.0.0.77/32 dev lo");
    EXPECT_GT(changes, 0);
}

} // namespace
