// HostPinningProxy: a SOCKS5 proxy on 127.0.0.1 through which the view's browser makes every
// connection. The browser hands a SOCKS5 proxy the host name and never looks it up itself; the
// proxy asks its owner's judge for the addresses the host may be reached at (the addresses the
// owner judged, from its own single look-up) and connects to the first that answers. A name whose
// answer changes between the judging and the connecting (DNS rebinding with a zero lifetime)
// therefore cannot lead the browser anywhere the owner did not judge.
//
// Why a proxy: the browser's resolver cannot be told per request which address to use (its
// resolver rules are fixed at start), and fulfilling the page's requests ourselves would mean
// doing HTTP, TLS checks, caching and WebSockets for the browser. A SOCKS5 relay only moves bytes;
// TLS stays end to end in the browser.
//
// Bounds: a client's greeting and request are read up to 600 bytes; a connection that has not
// started relaying within kStartMs is dropped; a side reads no more while the other has
// kMostUnsent bytes waiting to be written. Only CONNECT without authentication is offered.
// Main thread; relays while the event loop runs (the view's waits run it).
#pragma once

#include <QHostAddress>
#include <QList>
#include <QString>
#include <QStringList>
#include <QTcpServer>

class QTcpSocket;

#include <functional>
#include <map>
#include <memory>
#include <vector>

class HostPinningProxy {
public:
    static constexpr int kStartMs = 10000;
    static constexpr qint64 kMostUnsent = qint64(1) << 20;

    // The addresses a host (a name or an address, as the browser sent it) may be reached at;
    // none refuses the connection.
    using Judge = std::function<QList<QHostAddress>(const QString& host, quint16 port)>;

    explicit HostPinningProxy(Judge judge);
    ~HostPinningProxy();
    HostPinningProxy(const HostPinningProxy&) = delete;
    HostPinningProxy& operator=(const HostPinningProxy&) = delete;

    // Listens on a free port of 127.0.0.1.
    bool Listen(QString* error);
    quint16 Port() const { return fServer.serverPort(); }
    // The browser's switch that sends everything, loopback included, through the proxy.
    QStringList BrowserSwitches() const;
    // Why the last connection to host:port failed, in the browser's words
    // ("net::ERR_CONNECTION_REFUSED"); empty when none failed. The browser itself only learns
    // that its proxy could not connect.
    QString FailureOf(const QString& host, quint16 port) const;

private:
    struct Relay;

    Relay* Find(quint64 id) const;
    void Accept();
    void ClientData(Relay& relay);
    void ReadHandshake(Relay& relay);
    bool AnswerGreeting(Relay& relay);
    void TakeRequest(Relay& relay);
    void ConnectNext(Relay& relay);
    void UpstreamFailed(Relay& relay);
    void StartRelaying(Relay& relay);
    void PumpToUpstream(Relay& relay);
    void PumpToClient(Relay& relay);
    static void Pump(QTcpSocket& from, QTcpSocket& to, qint64 mostUnsent);
    void Refuse(Relay& relay, char code);
    void SideClosed(Relay& relay);
    void Close(Relay& relay);
    void Drop(Relay& relay);
    void RecordFailure(const Relay& relay, const QString& reason);

    Judge fJudge;
    QTcpServer fServer;
    std::vector<std::unique_ptr<Relay>> fRelays;
    quint64 fLastId = 0;
    std::map<QString, QString> fFailures; // by "host:port"; the oldest go beyond kMostFailures
};
