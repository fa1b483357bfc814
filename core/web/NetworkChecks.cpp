/*
 * Answers network questions from passive checks and small blocking fetches. Reachability comes
 * from the default-route test, the local address from the interface list, and the public address
 * from one GET to a service, retried once with a fixed browser user agent when the first body is
 * empty. Both addresses sit in file-level caches whose null state means "not asked yet", so only
 * the refresh flag asks again. Page titles are read from a local file or a fetched page and turned
 * into file names. E-mail checks fold diacritics before matching, and blacklist entries are
 * compiled as whole-text, case-blind patterns on each call.
 */
#include "NetworkChecks.h"

#include "CHTTPRequest.h"
#include "FileNameStrings.h"
#include "InterfaceAddresses.h"
#include "LocalAddresses.h"
#include "MacRomanText.h"
#include "MailboxIdentity.h"
#include "Reachability.h"
#include "WebEnvironment.h"

#include <QFile>
#include <QRegularExpression>
#include <QUrl>

#include <arpa/inet.h>
#include <cstring>
#include <sys/socket.h>

// Sent only on the second try for the external address, after a request with the environment's
// user agent returned an empty body.
const char* const kExternalAddressFallbackUserAgent =
    "Mozilla/5.0 (Macintosh; U; Intel Mac OS X 10_6_6; en-us) AppleWebKit/533.20.25 "
    "(KHTML, like Gecko) Version/5.0.4 Safari/533.20.27";

namespace {

// Returned by the interface and gateway lookups when nothing is found.
constexpr OSStatus kOTNotFoundErr = -3201;
// Seconds each blocking request may wait; page titles are given longer than the address service.
constexpr SInt32 kAddressTimeoutSeconds = 30;
constexpr SInt32 kTitleTimeoutSeconds = 60;
// Encoding codes IsValidEmailCString tells apart; any other value is decoded as UTF-8.
constexpr UInt32 kMacRomanEncoding = 0;
constexpr UInt32 kLatin1Encoding = 0x0201;
constexpr UInt32 kWindowsLatin1Encoding = 0x0500;
const char* const kDefaultServiceURL = "http://api.ipify.org/";
// Cached when no address is found, so a failed lookup is not repeated until a refresh.
const QString kUnknownAddress = QStringLiteral("0.0.0.0");

QString gExternalAddress;
QString gLocalAddress;
// Empty means the default service.
QString gServiceURL;
// Empty until the application installs one; RunNetworkDiagnostics shows nothing until then.
NetworkAlertPresenter gPresenter;

// A waiting GET; the body, or empty without one.
QByteArray FetchBody(const QString& url, const std::string& userAgent, SInt32 timeoutSeconds)
{
    CHTTPRequest request(timeoutSeconds, true);
    request.Get(url.toUtf8().constData(), userAgent.c_str(), "", "");
    return request.TakeBody();
}

// Whole dotted-quad IPv4 text, each part 0-255.
bool IsPlainIPv4(const QString& text)
{
    static const QRegularExpression form("^(\\d{1,3})\\.(\\d{1,3})\\.(\\d{1,3})\\.(\\d{1,3})$");
    const QRegularExpressionMatch match = form.match(text);
    if (!match.hasMatch())
        return false;
    for (int part = 1; part <= 4; ++part) {
        if (match.captured(part).toInt() > 255)
            return false;
    }
    return true;
}

// With resolveName, the host name for the address, falling back to the address itself when the
// lookup gives an empty name.
QString ResolvedOr(const QString& address, bool resolveName)
{
    if (!resolveName)
        return address;
    const std::string name = InterfaceAddresses::HostNameForAddress(address.toStdString());
    return name.empty() ? address : QString::fromStdString(name);
}

bool IsLoopbackIPv4(const std::string& address)
{
    return address.rfind("127.", 0) == 0;
}

// A host this computer reaches without a route to other networks (see IsMailServerReachable).
bool IsLocalNetworkHost(const QString& server)
{
    QString host = server.trimmed().toLower();
    // Bracketed IPv6 literals such as "[::1]" lose their brackets so inet_pton can read them.
    if (host.startsWith('[') && host.endsWith(']'))
        host = host.mid(1, host.size() - 2);
    if (host == QLatin1String("localhost") || host.endsWith(QLatin1String(".localhost")))
        return true;
    // inet_pton writes 4 bytes for IPv4 and 16 for IPv6, so one 16-byte buffer serves both tries;
    // a name like "mail.example.org" fails both and counts as not local.
    const QByteArray text = host.toLatin1();
    unsigned char bytes[16] = {};
    if (inet_pton(AF_INET, text.constData(), bytes) == 1)
        return IsLocalAddressBytes(AF_INET, bytes);
    return inet_pton(AF_INET6, text.constData(), bytes) == 1 && IsLocalAddressBytes(AF_INET6, bytes);
}

// The first IPv4 address of `interfaceName`; empty without one.
std::string IPv4AddressOf(const std::string& interfaceName)
{
    // Entries are taken in the list's order, so the interface's first IPv4 entry wins.
    for (const InterfaceAddress& item : InterfaceAddresses::List()) {
        if (item.name == interfaceName && item.family == AF_INET)
            return item.address;
    }
    return {};
}

// Diacritics removed (canonical decomposition, marks dropped).
QString WithoutDiacritics(const QString& text)
{
    // Form D splits "é" into "e" plus a combining acute accent, which the loop below drops,
    // leaving "e".
    const QString decomposed = text.normalized(QString::NormalizationForm_D);
    QString folded;
    folded.reserve(decomposed.size());
    for (const QChar c : decomposed) {
        const QChar::Category category = c.category();
        if (category == QChar::Mark_NonSpacing || category == QChar::Mark_SpacingCombining
            || category == QChar::Mark_Enclosing)
            continue;
        folded += c;
    }
    return folded;
}

bool MatchesWhole(const QString& pattern, const QString& text)
{
    // Built on each call from the caller's entry. anchoredPattern makes it match the whole text
    // only, and both sides are folded alike so "müller" and "muller" meet; an entry that is not a
    // valid pattern fails isValid and matches nothing.
    const QRegularExpression expression(QRegularExpression::anchoredPattern(WithoutDiacritics(pattern)),
                                        QRegularExpression::CaseInsensitiveOption);
    return expression.isValid() && expression.match(WithoutDiacritics(text)).hasMatch();
}

// A title that names no item of its own (nothing, or dots and blanks only).
bool IsUsableName(const QString& text)
{
    // True at the first character that is neither a dot nor whitespace; "", ".." and " . " give
    // false.
    for (const QChar c : text) {
        if (c != '.' && !c.isSpace())
            return true;
    }
    return false;
}

QString SafeLastPathComponent(const QString& url)
{
    // Percent escapes are decoded first, so "a%20b.html" yields "a b.html" before cleaning; a path
    // ending in "/" gives an empty last part and so no name.
    const QString path = QUrl(url).path(QUrl::FullyDecoded);
    const QString last = path.section('/', -1);
    if (!IsUsableName(last))
        return {};
    return CleanForFilename(last);
}

QByteArray LoadPage(const QString& url)
{
    const QUrl parsed(url);
    // A file: URL is read from disk with no timeout; an unreadable file gives an empty page.
    if (parsed.isLocalFile()) {
        QFile file(parsed.toLocalFile());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    return FetchBody(url, WebEnvironment::UserAgent(), kTitleTimeoutSeconds);
}

} // namespace

bool IsNetworkReachable()
{
    return Reachability::IPv4DefaultRoute();
}

bool IsMailServerReachable(const QString& server)
{
    // A local server passes even without a default route; the string test runs first and never
    // waits.
    return IsLocalNetworkHost(server) || IsNetworkReachable();
}

void SetNetworkAlertPresenter(NetworkAlertPresenter presenter)
{
    gPresenter = std::move(presenter);
}

void RunNetworkDiagnostics()
{
    // Without a presenter the reachability check is not run at all.
    if (!gPresenter)
        return;
    if (IsNetworkReachable())
        gPresenter("The connection seems to be up", "Network diagnostics is not needed.");
    else
        gPresenter("The connection seems to be down", "Check this computer's network connection and try again.");
}

void SetExternalAddressServiceURL(const QString& url)
{
    gServiceURL = url;
}

QString GetExternalIPAddress(bool refresh, bool resolveName)
{
    // A new service URL set after the first lookup is used only once a refresh is asked for.
    if (!gExternalAddress.isNull() && !refresh)
        return gExternalAddress;
    const QString service = gServiceURL.isEmpty() ? QString(kDefaultServiceURL) : gServiceURL;
    QByteArray body = FetchBody(service, WebEnvironment::UserAgent(), kAddressTimeoutSeconds);
    // An empty body covers both a failed request and an empty reply; either one retries once with
    // the fallback user agent.
    if (body.isEmpty())
        body = FetchBody(service, kExternalAddressFallbackUserAgent, kAddressTimeoutSeconds);
    const QString text = DecodeUtf8OrMacRoman(body).trimmed();
    gExternalAddress = IsPlainIPv4(text) ? ResolvedOr(text, resolveName) : kUnknownAddress;
    return gExternalAddress;
}

QString GetLocalIPAddress(bool refresh, bool resolveName)
{
    if (!gLocalAddress.isNull() && !refresh)
        return gLocalAddress;
    gLocalAddress = kUnknownAddress;
    for (const InterfaceAddress& item : InterfaceAddresses::List()) {
        // Skips non-IPv4 entries and loopback, whether flagged or only prefixed "127."; the first
        // remaining entry in list order is taken.
        if (item.family != AF_INET || item.loopback || IsLoopbackIPv4(item.address))
            continue;
        gLocalAddress = ResolvedOr(QString::fromStdString(item.address), resolveName);
        break;
    }
    return gLocalAddress;
}

OSStatus GetInterfaceAddress(CString256& address, CString256& name)
{
    // Only the default interface counts; if it has no IPv4 address the result is kOTNotFoundErr
    // even when other interfaces have one.
    const auto interfaceName = InterfaceAddresses::DefaultInterface();
    if (!interfaceName)
        return kOTNotFoundErr;
    const std::string ipv4 = IPv4AddressOf(*interfaceName);
    if (ipv4.empty())
        return kOTNotFoundErr;
    address.Assign(ipv4.c_str());
    name.Assign(InterfaceAddresses::HostNameForAddress(ipv4).c_str());
    return noErr;
}

OSStatus GetGatewayAddress(CString256& address, CString256& name)
{
    const auto gateway = InterfaceAddresses::DefaultGateway();
    if (!gateway)
        return kOTNotFoundErr;
    address.Assign(gateway->c_str());
    name.Assign(InterfaceAddresses::HostNameForAddress(*gateway).c_str());
    return noErr;
}

QString GetURLTitle(const QString& url)
{
    if (url.isNull())
        return {};
    const QByteArray page = LoadPage(url);
    QString title;
    if (!page.isEmpty())
        title = ExtractBetweenPattern(DecodeUtf8OrMacRoman(page), "<title>", "</title>");
    // Slashes and colons become hyphens before the usable test, e.g. "News: A/B" becomes "News-
    // A-B".
    title.replace('/', '-').replace(':', '-');
    title.remove(QChar(0));
    // A missing, empty or dots-only title falls back to the URL's last path component.
    if (!IsUsableName(title))
        return SafeLastPathComponent(url);
    return CleanForFilename(title);
}

bool IsValidEmailAddress(const QString& address)
{
    // Compiled once per thread: an import checks every address of a long list.
    thread_local const QRegularExpression expression(
        QRegularExpression::anchoredPattern("[A-Z0-9._%+'-]+@[A-Z0-9.-]+\\.(?:[A-Z]{2,63}|XN--[A-Z0-9-]{1,59})"),
        QRegularExpression::CaseInsensitiveOption);
    return expression.match(WithoutDiacritics(address)).hasMatch();
}

bool IsValidEmailCString(const char* address, UInt32 encoding)
{
    if (!address)
        return false;
    // Copied only up to the first NUL.
    const QByteArray bytes(address);
    if (encoding == kMacRomanEncoding)
        return IsValidEmailAddress(DecodeMacRoman(bytes));
    if (encoding == kLatin1Encoding || encoding == kWindowsLatin1Encoding)
        return IsValidEmailAddress(QString::fromLatin1(bytes));
    return IsValidEmailAddress(QString::fromUtf8(bytes));
}

bool MatchesAnyPattern(const QStringList& entries, const QString& string, bool asPatterns)
{
    // Without patterns, entries are compared as mailboxes through MailboxSet rather than as text.
    if (!asPatterns)
        return MailboxSet(entries).Contains(string);
    // A pattern written for a domain in its own letters or in its ASCII form finds the address
    // written either way.
    for (const QString& form : MailboxDomainForms(string)) {
        const QString lowered = form.toLower();
        for (const QString& entry : entries) {
            if (MatchesWhole(entry, lowered))
                return true;
        }
    }
    return false;
}
