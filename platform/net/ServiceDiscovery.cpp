/*
 * Finds network services by asking the Avahi daemon over D-Bus. Start creates one service browser
 * and subscribes to its ItemNew and ItemRemove signals. Each service keeps a set of (interface,
 * protocol) reports, so Found is emitted on its first report and Lost when its last report is
 * removed. Stop frees the browser and forgets every report without emitting Lost. Resolve makes a
 * separate, blocking ResolveService call and accepts only an IPv4 answer.
 */
#include "ServiceDiscovery.h"

#include "NumericAddress.h"

#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QVariantList>

#include <arpa/inet.h>

namespace {

constexpr char kAvahiService[] = "org.freedesktop.Avahi";
constexpr char kServerInterface[] = "org.freedesktop.Avahi.Server";
constexpr char kBrowserInterface[] = "org.freedesktop.Avahi.ServiceBrowser";
// -1 is Avahi's value for any interface or protocol, and 0 is IPv4.
constexpr int kAnyInterface = -1;
constexpr int kAnyProtocol = -1;
constexpr int kIPv4Protocol = 0;

QDBusMessage ServerCall(const char* method, const QVariantList& arguments)
{
    QDBusMessage call = QDBusMessage::createMethodCall(kAvahiService, "/", kServerInterface, method);
    call.setArguments(arguments);
    return call;
}

QString WithoutFinalDot(const QString& text)
{
    // For example, "local." is sent as "local".
    return text.endsWith('.') ? text.chopped(1) : text;
}

} // namespace

ServiceDiscovery::ServiceDiscovery(const QDBusConnection& bus, QObject* parent)
    : QObject(parent)
    , mBus(bus)
{
}

ServiceDiscovery::~ServiceDiscovery() { Stop(); }

// Any browser's path: the daemon may report before its answer names ours, so reports are
// taken from every path and sorted out by path when they arrive.
bool ServiceDiscovery::Subscribe(bool on)
{
    bool done = true;
    const auto change = [&](const char* signal, const char* slot) {
        // A single failed connect or disconnect makes the result false, but the other one is still
        // attempted.
        done &= on ? mBus.connect(kAvahiService, QString(), kBrowserInterface, signal, this, slot)
                   : mBus.disconnect(kAvahiService, QString(), kBrowserInterface, signal, this, slot);
    };
    change("ItemNew", SLOT(OnItemNew(QDBusMessage)));
    change("ItemRemove", SLOT(OnItemRemove(QDBusMessage)));
    return done;
}

bool ServiceDiscovery::Start(const QString& type, const QString& domain)
{
    // Freeing any earlier browser first keeps its reports from mixing with the new one's.
    Stop();
    if (!mBus.isConnected() || !Subscribe(true))
        return false;
    const QDBusMessage reply = mBus.call(ServerCall("ServiceBrowserNew", {kAnyInterface, kAnyProtocol,
                                                                         WithoutFinalDot(type),
                                                                         WithoutFinalDot(domain), 0u}));
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
        Subscribe(false);
        return false;
    }
    mBrowserPath = reply.arguments().front().value<QDBusObjectPath>().path();
    // An empty path gives nothing to browse, so the subscription is dropped.
    if (mBrowserPath.isEmpty())
        Subscribe(false);
    return IsBrowsing();
}

void ServiceDiscovery::Stop()
{
    if (!IsBrowsing())
        return;
    Subscribe(false);
    // NoBlock sends Free without waiting for the daemon's answer.
    mBus.call(QDBusMessage::createMethodCall(kAvahiService, mBrowserPath, kBrowserInterface, "Free"),
              QDBus::NoBlock);
    mBrowserPath.clear();
    mReports.clear();
}

std::optional<std::pair<DiscoveredService, ServiceDiscovery::Report>>
ServiceDiscovery::ReadItem(const QDBusMessage& message)
{
    const QVariantList arguments = message.arguments();
    if (arguments.size() < 5)
        return std::nullopt;
    // The signal's arguments are interface, protocol, name, type and domain. Anything shorter than
    // five is ignored.
    return std::pair{DiscoveredService{arguments[2].toString(), arguments[3].toString(), arguments[4].toString()},
                     Report{arguments[0].toInt(), arguments[1].toInt()}};
}

void ServiceDiscovery::OnItemNew(const QDBusMessage& message)
{
    const auto item = ReadItem(message);
    // The path is checked here because the subscription accepts signals from every browser path.
    if (!item || message.path() != mBrowserPath)
        return;
    std::set<Report>& reports = mReports[item->first];
    const bool first = reports.empty();
    reports.insert(item->second);
    // The same service seen on another interface or protocol only adds a report. A repeated report
    // changes nothing.
    if (first)
        emit Found(item->first);
}

void ServiceDiscovery::OnItemRemove(const QDBusMessage& message)
{
    const auto item = ReadItem(message);
    if (!item || message.path() != mBrowserPath)
        return;
    const auto found = mReports.find(item->first);
    // Lost waits for the last report. For example, with reports (2, 0) and (2, 1), removing (2, 0)
    // keeps the service, and removing (2, 1) then emits Lost. A report never seen is ignored.
    if (found == mReports.end() || found->second.erase(item->second) == 0 || !found->second.empty())
        return;
    mReports.erase(found);
    emit Lost(item->first);
}

std::optional<ResolvedService> ServiceDiscovery::Resolve(const DiscoveredService& service,
                                                         std::chrono::milliseconds deadline) const
{
    if (!mBus.isConnected())
        return std::nullopt;
    QDBusConnection bus = mBus;
    const QDBusMessage reply = bus.call(ServerCall("ResolveService", {kAnyInterface, kAnyProtocol, service.name,
                                                                      service.type, service.domain, kAnyProtocol, 0u}),
                                        QDBus::Block, int(deadline.count()));
    // interface, protocol, name, type, domain, host, address protocol, address, port, txt, flags
    const QVariantList answer = reply.arguments();
    // The address protocol is sent as "any", so an IPv6 answer is refused here rather than by the
    // daemon.
    if (reply.type() != QDBusMessage::ReplyMessage || answer.size() < 9 || answer[6].toInt() != kIPv4Protocol)
        return std::nullopt;
    const std::optional<in_addr> address = ReadIPv4Address(answer[7].toString());
    char text[INET_ADDRSTRLEN] = {};
    if (!address || !::inet_ntop(AF_INET, &*address, text, sizeof(text)))
        return std::nullopt;
    // The port is cut to 16 bits.
    return ResolvedService{QString::fromLatin1(text), quint16(answer[8].toUInt())};
}
