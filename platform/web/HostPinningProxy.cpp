/*
 * A SOCKS5 server on the loopback address, which the browser is pointed at through
 * BrowserSwitches; each accepted connection becomes a Relay that moves through greeting, request,
 * connecting, relaying and closing. The host and port from the request go to the judge. The relay
 * connects only to the addresses the judge returns, trying them in order, and refuses when there
 * are none. Every signal handler finds its relay by id before acting, because a step may Drop and
 * free it. Connection failures are kept per host and port, so FailureOf can answer with the
 * browser's error name.
 */
#include "HostPinningProxy.h"

#include <QTcpSocket>
#include <QTimer>
#include <QtEndian>

#include <algorithm>
#include <initializer_list>
#include <limits>
#include <utility>

namespace {

// SOCKS version 5 byte values for the handshake, the request and the reply.
constexpr char kVersion = 5;
constexpr char kNoAuthentication = 0;
constexpr char kNoAcceptableMethod = char(0xff);
constexpr char kConnect = 1;
enum ReplyCode : char { succeeded = 0, notAllowed = 2, hostUnreachable = 4, commandNotSupported = 7, addressTypeNotSupported = 8 };
enum AddressType : char { ipv4 = 1, domainName = 3, ipv6 = 4 };
// A greeting needs at most 2+255 = 257 bytes and a domain request at most 5+255+2 = 262, so 519 in
// all; a client holding 600 unparsed bytes is not speaking the handshake.
constexpr qsizetype kMostHandshakeBytes = 600;
// Each socket buffers at most 256 KiB that has not yet been read; Pump moves data in 64 KiB
// writes.
constexpr qint64 kReadBufferBytes = qint64(1) << 18;
constexpr qint64 kChunkBytes = qint64(1) << 16;

// The failure map is emptied whole once it holds this many entries, which bounds its memory.
constexpr size_t kMostFailures = 256;

// The browser's name for why a connection could not be made.
QString FailureText(QAbstractSocket::SocketError error)
{
    switch (error) {
    case QAbstractSocket::ConnectionRefusedError: return QStringLiteral("net::ERR_CONNECTION_REFUSED");
    case QAbstractSocket::SocketTimeoutError: return QStringLiteral("net::ERR_CONNECTION_TIMED_OUT");
    case QAbstractSocket::NetworkError: return QStringLiteral("net::ERR_ADDRESS_UNREACHABLE");
    default: return QStringLiteral("net::ERR_CONNECTION_FAILED");
    }
}

// Gives keys such as "example.com:443"; a host is lowercased before it is used as a key.
QString HostKey(const QString& host, quint16 port)
{
    return host + QLatin1Char(':') + QString::number(port);
}

QByteArray Bytes(std::initializer_list<char> bytes)
{
    return QByteArray(bytes.begin(), qsizetype(bytes.size()));
}

// The reply to a request: the code, and an address the browser does not use.
QByteArray RequestReply(char code)
{
    // Ten bytes: VER, REP, RSV and ATYP, then an all-zero IPv4 address and a zero port.
    return Bytes({kVersion, code, 0, ipv4, 0, 0, 0, 0, 0, 0});
}

} // namespace

// One browser connection and its upstream socket. The Relay is owned by fRelays; both sockets are
// children of fServer, and Drop aborts them and deletes them later.
struct HostPinningProxy::Relay {
    enum class Stage { greeting, request, connecting, relaying, closing };

    quint64 id = 0;
    Stage stage = Stage::greeting;
    QTcpSocket* client = nullptr;
    QTcpSocket* upstream = nullptr;
    QByteArray handshake; // read from the client and not yet understood
    QString host;
    // Taken from the front by ConnectNext, one per attempt.
    QList<QHostAddress> addresses; // still to try
    quint16 port = 0;
    QAbstractSocket::SocketError lastError = QAbstractSocket::UnknownSocketError;
};

HostPinningProxy::HostPinningProxy(Judge judge) : fJudge(std::move(judge))
{
    QObject::connect(&fServer, &QTcpServer::newConnection, [this] { Accept(); });
}

HostPinningProxy::~HostPinningProxy()
{
    // Drop erases the relay it is given, so taking the last one each time empties the list.
    while (!fRelays.empty())
        Drop(*fRelays.back());
}

bool HostPinningProxy::Listen(QString* error)
{
    // Port 0 lets the system choose a free port; listening on LocalHost keeps other machines from
    // reaching the proxy.
    if (fServer.listen(QHostAddress::LocalHost, 0))
        return true;
    *error = QStringLiteral("The page's connections could not be set up: %1").arg(fServer.errorString());
    return false;
}

QStringList HostPinningProxy::BrowserSwitches() const
{
    // "<-loopback>" takes away the browser's own exception for this computer's names and addresses.
    // A page's WebRTC would otherwise send UDP (STUN, media) past any proxy, to any address.
    return {QStringLiteral("--proxy-server=socks5://127.0.0.1:%1").arg(Port()),
            QStringLiteral("--proxy-bypass-list=<-loopback>"),
            QStringLiteral("--force-webrtc-ip-handling-policy=disable_non_proxied_udp")};
}

HostPinningProxy::Relay* HostPinningProxy::Find(quint64 id) const
{
    const auto found = std::find_if(fRelays.begin(), fRelays.end(), [id](const auto& relay) { return relay->id == id; });
    return found == fRelays.end() ? nullptr : found->get();
}

// Every handler finds its relay by number first: a relay dropped meanwhile (its sockets wait for
// deletion) is gone, and its number is never reused.
void HostPinningProxy::Accept()
{
    // nextPendingConnection answers null once the queue is empty, so one signal takes every
    // waiting connection.
    while (QTcpSocket* client = fServer.nextPendingConnection()) {
        auto relay = std::make_unique<Relay>();
        relay->id = ++fLastId;
        relay->client = client;
        // The upstream socket is made before any host is known, so that all its signals can be
        // wired here once.
        relay->upstream = new QTcpSocket(&fServer);
        client->setReadBufferSize(kReadBufferBytes);
        relay->upstream->setReadBufferSize(kReadBufferBytes);
        const quint64 id = relay->id;
        // Wraps a step in a slot that first finds the relay by id, so a signal arriving after Drop
        // does nothing.
        const auto with = [this, id](void (HostPinningProxy::*step)(Relay&)) {
            return [this, id, step] {
                if (Relay* found = Find(id))
                    (this->*step)(*found);
            };
        };
        QObject::connect(client, &QTcpSocket::readyRead, with(&HostPinningProxy::ClientData));
        // When the client drains its queue, more upstream data is moved to it; the upstream
        // socket's bytesWritten does the same in the other direction, which gives back pressure
        // both ways.
        QObject::connect(client, &QTcpSocket::bytesWritten, with(&HostPinningProxy::PumpToClient));
        QObject::connect(client, &QTcpSocket::disconnected, with(&HostPinningProxy::SideClosed));
        QObject::connect(relay->upstream, &QTcpSocket::readyRead, with(&HostPinningProxy::PumpToClient));
        QObject::connect(relay->upstream, &QTcpSocket::bytesWritten, with(&HostPinningProxy::PumpToUpstream));
        QObject::connect(relay->upstream, &QTcpSocket::connected, with(&HostPinningProxy::StartRelaying));
        QObject::connect(relay->upstream, &QTcpSocket::disconnected, with(&HostPinningProxy::SideClosed));
        QObject::connect(relay->upstream, &QTcpSocket::errorOccurred, with(&HostPinningProxy::UpstreamFailed));
        // A handshake deadline: a relay not relaying after kStartMs is dropped, and one still
        // connecting records a timeout for its host first.
        QTimer::singleShot(kStartMs, &fServer, [this, id] {
            Relay* found = Find(id);
            if (!found || found->stage == Relay::Stage::relaying || found->stage == Relay::Stage::closing)
                return;
            if (found->stage == Relay::Stage::connecting)
                RecordFailure(*found, FailureText(QAbstractSocket::SocketTimeoutError));
            Drop(*found);
        });
        fRelays.push_back(std::move(relay));
        // Reads whatever is already buffered, which may have arrived before readyRead was
        // connected.
        ClientData(*fRelays.back());
    }
}

void HostPinningProxy::ClientData(Relay& relay)
{
    switch (relay.stage) {
    case Relay::Stage::greeting:
    case Relay::Stage::request:
        return ReadHandshake(relay);
    case Relay::Stage::relaying:
        return PumpToUpstream(relay);
    case Relay::Stage::connecting: // kept until the connection stands
    case Relay::Stage::closing:
        return;
    }
}

void HostPinningProxy::ReadHandshake(Relay& relay)
{
    // Reads at most 600 bytes each time, and drops the relay once 600 are held unparsed.
    relay.handshake += relay.client->read(kMostHandshakeBytes);
    if (relay.handshake.size() >= kMostHandshakeBytes)
        return Drop(relay);
    // The greeting and the request may come in one read, so after the greeting is answered the
    // rest is parsed at once.
    if (relay.stage == Relay::Stage::greeting && !AnswerGreeting(relay))
        return;
    if (relay.stage == Relay::Stage::request)
        TakeRequest(relay);
}

// VER NMETHODS METHODS...: only "no authentication" is offered.
bool HostPinningProxy::AnswerGreeting(Relay& relay)
{
    const QByteArray& bytes = relay.handshake;
    // Waits until all the offered methods have arrived: 05 01 00 has NMETHODS 1, so it needs 3
    // bytes.
    if (bytes.size() < 2 || bytes.size() < 2 + quint8(bytes[1]))
        return false;
    const qsizetype length = 2 + quint8(bytes[1]);
    // A wrong version, or an offer without "no authentication", gets 05 FF and the connection is
    // closed.
    if (bytes[0] != kVersion || !bytes.mid(2, length - 2).contains(kNoAuthentication)) {
        relay.client->write(Bytes({kVersion, kNoAcceptableMethod}));
        Close(relay);
        return false;
    }
    relay.client->write(Bytes({kVersion, kNoAuthentication}));
    // Bytes after the greeting stay behind as the start of the request.
    relay.handshake.remove(0, length);
    relay.stage = Relay::Stage::request;
    return true;
}

// VER CMD RSV ATYP DST.ADDR DST.PORT; the host goes to the judge as the browser named it.
void HostPinningProxy::TakeRequest(Relay& relay)
{
    const QByteArray& bytes = relay.handshake;
    // Five bytes are the least needed to read a domain name's length at index 4.
    if (bytes.size() < 5)
        return;
    if (bytes[0] != kVersion || bytes[1] != kConnect)
        return Refuse(relay, commandNotSupported);
    qsizetype hostLength = 0;
    qsizetype hostStart = 4;
    switch (bytes[3]) {
    case ipv4: hostLength = 4; break;
    case ipv6: hostLength = 16; break;
    case domainName: hostLength = quint8(bytes[4]); hostStart = 5; break;
    default: return Refuse(relay, addressTypeNotSupported);
    }
    // Waits for the whole address and port: a domain "a.io" needs 5+4+2 = 11 bytes, an IPv4
    // request 4+4+2 = 10.
    if (bytes.size() < hostStart + hostLength + 2)
        return;
    const QByteArray raw = bytes.mid(hostStart, hostLength);
    if (bytes[3] == domainName)
        relay.host = QString::fromLatin1(raw).toLower();
    else if (bytes[3] == ipv4)
        relay.host = QHostAddress(qFromBigEndian<quint32>(raw.constData())).toString();
    else
        relay.host = QHostAddress(reinterpret_cast<const quint8*>(raw.constData())).toString();
    // The port follows the address, in network byte order.
    relay.port = qFromBigEndian<quint16>(bytes.constData() + hostStart + hostLength);
    relay.handshake.remove(0, hostStart + hostLength + 2);
    // Only the judge's answer is connected to; the host is never resolved here.
    relay.addresses = fJudge(relay.host, relay.port);
    if (relay.addresses.isEmpty()) {
        RecordFailure(relay, QStringLiteral("net::ERR_ACCESS_DENIED"));
        return Refuse(relay, notAllowed);
    }
    relay.stage = Relay::Stage::connecting;
    ConnectNext(relay);
}

void HostPinningProxy::ConnectNext(Relay& relay)
{
    // When every address has failed, the last error names the failure: refused on each address
    // gives net::ERR_CONNECTION_REFUSED.
    if (relay.addresses.isEmpty()) {
        RecordFailure(relay, FailureText(relay.lastError));
        return Refuse(relay, hostUnreachable);
    }
    relay.upstream->connectToHost(relay.addresses.takeFirst(), relay.port);
}

void HostPinningProxy::UpstreamFailed(Relay& relay)
{
    if (relay.stage != Relay::Stage::connecting)
        return; // a connection that stood ends through SideClosed
    relay.lastError = relay.upstream->error();
    // Abort resets the socket so it can try the next address.
    relay.upstream->abort();
    ConnectNext(relay);
}

void HostPinningProxy::StartRelaying(Relay& relay)
{
    // The success reply goes out before any relayed data, and data the browser sent after its
    // request goes before anything the client still holds.
    relay.client->write(RequestReply(succeeded));
    relay.stage = Relay::Stage::relaying;
    // What the browser sent right after its request goes first.
    if (!relay.handshake.isEmpty())
        relay.upstream->write(std::exchange(relay.handshake, {}));
    PumpToUpstream(relay);
    // Checked again, so PumpToClient does not act on a relay dropped during the first pump.
    if (Find(relay.id))
        PumpToClient(relay);
}

void HostPinningProxy::PumpToUpstream(Relay& relay)
{
    // The limit is 0 outside relaying, so nothing moves during the handshake or once closing has
    // begun.
    Pump(*relay.client, *relay.upstream, relay.stage == Relay::Stage::relaying ? kMostUnsent : 0);
}

void HostPinningProxy::PumpToClient(Relay& relay)
{
    Pump(*relay.upstream, *relay.client, relay.stage == Relay::Stage::relaying ? kMostUnsent : 0);
}

// Moves what "from" holds to "to" while "to" has less than inMostUnsent waiting (nothing when 0).
void HostPinningProxy::Pump(QTcpSocket& from, QTcpSocket& to, qint64 inMostUnsent)
{
    // Stops once the receiving side has kMostUnsent bytes queued; the rest waits in the sending
    // side's capped read buffer and moves on when bytesWritten fires.
    while (from.bytesAvailable() > 0 && to.bytesToWrite() < inMostUnsent && to.state() == QAbstractSocket::ConnectedState)
        to.write(from.read(kChunkBytes));
}

void HostPinningProxy::Refuse(Relay& relay, char code)
{
    relay.client->write(RequestReply(code));
    Close(relay);
}

// One side ended: what the other side still holds for it is sent, then the other side is
// closed once its data is written; the relay goes when both sides are closed.
void HostPinningProxy::SideClosed(Relay& relay)
{
    // At the first close everything still buffered is moved without a limit, so that nothing
    // already read is lost.
    if (relay.stage == Relay::Stage::relaying) {
        relay.stage = Relay::Stage::closing;
        constexpr qint64 kAll = std::numeric_limits<qint64>::max();
        Pump(*relay.client, *relay.upstream, kAll);
        Pump(*relay.upstream, *relay.client, kAll);
    }
    // A side that ends before relaying drops the relay at once; while closing, Close checks
    // whether both sides have now ended.
    if (relay.stage != Relay::Stage::closing)
        return Drop(relay);
    Close(relay);
}

void HostPinningProxy::Close(Relay& relay)
{
    relay.stage = Relay::Stage::closing;
    const quint64 id = relay.id;
    // Only connected sides are disconnected; one already closing or unconnected is skipped.
    for (QTcpSocket* side : {relay.client, relay.upstream}) {
        if (side->state() != QAbstractSocket::ConnectedState)
            continue;
        // May end at once and come back through SideClosed, which may drop the relay.
        side->disconnectFromHost();
        if (!Find(id))
            return;
    }
    // When a side is still writing out data, its disconnected signal comes later and brings the
    // relay back through SideClosed to this check.
    if (relay.client->state() == QAbstractSocket::UnconnectedState &&
        relay.upstream->state() == QAbstractSocket::UnconnectedState)
        Drop(relay);
}

void HostPinningProxy::Drop(Relay& relay)
{
    for (QTcpSocket* side : {relay.client, relay.upstream}) {
        // Signals are cut first, so abort cannot re-enter a handler for a relay being removed;
        // deleteLater, because this may run inside one of those sockets' own signals.
        QObject::disconnect(side, nullptr, nullptr, nullptr);
        side->abort();
        side->deleteLater();
    }
    const quint64 id = relay.id;
    // Erasing destroys the Relay, so the reference given to Drop dangles afterwards and its
    // callers return at once.
    std::erase_if(fRelays, [id](const auto& each) { return each->id == id; });
}

void HostPinningProxy::RecordFailure(const Relay& relay, const QString& reason)
{
    if (fFailures.size() >= kMostFailures)
        fFailures.clear();
    // The latest failure for a host and port replaces any earlier one.
    fFailures[HostKey(relay.host, relay.port)] = reason;
}

QString HostPinningProxy::FailureOf(const QString& host, quint16 port) const
{
    const auto found = fFailures.find(HostKey(host.toLower(), port));
    return found == fFailures.end() ? QString() : found->second;
}
