/*
 * Prepares a libcurl easy handle and supplies the C callbacks that feed an HttpEasyContext. Header
 * lines and body chunks arrive here, with cancel and size checks. Progress ticks check for cancel
 * and for idleness. A resolver-start check and a socket-open check enforce the endpoint rules and
 * the public-to-local rule. Every callback body runs through Guarded, so a throw becomes
 * callbackFailure plus that callback's abort value. TransferFailureText later prefers a body over
 * the limit, then that text, then libcurl's error buffer. The context is given to libcurl as user
 * data and must outlive the transfer.
 */
#include "HttpEasySetup.h"

#include "HttpClient.h"
#include "LocalAddresses.h"

#include "CurlLibrary.h"

#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>

#include <exception>
#include <new>

namespace {

// libcurl is C: an exception must never unwind through it. Each callback runs its body here;
// a throw becomes the context's failure and `failed`, which ends the transfer.
template <class Result, class Body>
Result Guarded(HttpEasyContext* context, Result failed, Body&& body)
{
    try {
        return body();
    } catch (const std::bad_alloc&) {
        context->callbackFailure = "Out of memory while receiving the response.";
    } catch (const std::exception& error) {
        context->callbackFailure = error.what();
    } catch (...) {
        context->callbackFailure = "The response could not be received.";
    }
    // Each caller passes the abort value its callback kind expects: 0 for headers,
    // CURL_WRITEFUNC_ERROR for bodies, 1 for progress and look-ups, CURL_SOCKET_BAD for sockets.
    return failed;
}

size_t ReceiveHeaderLine(char* bytes, size_t size, size_t count, void* userData)
{
    auto* context = static_cast<HttpEasyContext*>(userData);
    return Guarded(context, size_t(0), [&] {
        context->NoteActivity();
        // Returning fewer bytes than libcurl handed over, as Guarded's 0 does, aborts the
        // transfer.
        context->header.AddLine(std::string_view(bytes, size * count));
        return size * count;
    });
}

size_t ReceiveBody(char* bytes, size_t size, size_t count, void* userData)
{
    auto* context = static_cast<HttpEasyContext*>(userData);
    return Guarded(context, size_t(CURL_WRITEFUNC_ERROR), [&]() -> size_t {
        const size_t total = size * count;
        context->NoteActivity();
        // Cancellation is checked on every chunk as well, not only on progress ticks.
        if (context->isCancelled && context->isCancelled()) {
            context->cancelled = true;
            return CURL_WRITEFUNC_ERROR;
        }
        // bodyBytes never passes maxBodyBytes, because a chunk is added only after this test, so
        // the subtraction cannot wrap. For example, with a limit of 10 and 8 bytes already
        // counted, a 3-byte chunk gives 3 > 2 and is refused.
        if (context->maxBodyBytes > 0 && total > context->maxBodyBytes - context->bodyBytes) {
            context->tooLarge = true;
            return CURL_WRITEFUNC_ERROR;
        }
        context->bodyBytes += total;
        // A zero-length chunk is counted but not passed to the handler.
        if (total > 0 && context->onChunk && !context->onChunk(bytes, total)) {
            context->cancelled = true;
            return CURL_WRITEFUNC_ERROR;
        }
        return total;
    });
}

// libcurl calls this at least once a second, also while nothing arrives.
int CheckProgress(void* userData, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
{
    auto* context = static_cast<HttpEasyContext*>(userData);
    return Guarded(context, 1, [&] {
        if (context->isCancelled && context->isCancelled()) {
            context->cancelled = true;
            return 1;
        }
        // Measured from the last header or body byte; ConfigureEasyHandle stamps the start, so a
        // silent peer expires even before the first byte arrives.
        const auto idle = std::chrono::steady_clock::now() - context->lastActivity;
        // A zero limit, when watchIdle was false, skips this test; cancellation is still checked
        // above.
        if (context->idleLimit.count() > 0 && idle > context->idleLimit) {
            context->idleExpired = true;
            return 1;
        }
        return 0;
    });
}

// Whether a request held to its endpoints may connect to `address`; otherwise the failure says
// where it led.
bool AllowedAddress(HttpEasyContext* context, const sockaddr* address)
{
    if (!context->onlyEndpoints.IsHeld() || context->onlyEndpoints.AllowsSocket(address))
        return true;
    // Any family other than AF_INET6 is read as IPv4 to get the port for the message.
    const uint16_t port = address->sa_family == AF_INET6 ? ntohs(reinterpret_cast<const sockaddr_in6*>(address)->sin6_port)
                                                         : ntohs(reinterpret_cast<const sockaddr_in*>(address)->sin_port);
    context->callbackFailure = "The request led to " + AllowedEndpoints::Describe(SocketAddressText(address), port) +
        ", which is not where the page was shown to be; it was not fetched.";
    return false;
}

// The host of the address being fetched now (after a redirect, the new one), without brackets.
std::string CurrentHost(HttpEasyContext* context)
{
    const char* url = nullptr;
    if (!context->easy ||
        CurlLibrary::Loaded().easy_getinfo(static_cast<CURL*>(context->easy), CURLINFO_EFFECTIVE_URL, &url) != CURLE_OK ||
        !url)
        return {};
    std::string text(url);
    const size_t scheme = text.find("://");
    text = scheme == std::string::npos ? text : text.substr(scheme + 3);
    text = text.substr(0, text.find_first_of("/?#"));
    if (const size_t at = text.rfind('@'); at != std::string::npos)
        text = text.substr(at + 1);
    if (!text.empty() && text.front() == '[')
        return text.substr(1, text.find(']') - 1);
    return text.substr(0, text.rfind(':'));
}

// libcurl asks this before it looks a name up (a name pinned by CURLOPT_RESOLVE is never looked
// up). A request held to its endpoints looks nothing up: it goes to an address literal, checked
// when its socket opens, or to a pinned name.
int StartLookUp(void*, void*, void* userData)
{
    auto* context = static_cast<HttpEasyContext*>(userData);
    return Guarded(context, 1, [&] {
        if (!context->onlyEndpoints.IsHeld())
            return 0;
        const std::string host = CurrentHost(context);
        // An address literal is allowed through here; AllowedAddress judges it when its socket
        // opens.
        if (CanonicalAddress(host))
            return 0;
        context->callbackFailure = "The request led to the name \"" + host +
            "\", which was not shown with the page at that port; it was neither looked up nor fetched.";
        // Any nonzero return makes libcurl abort the look-up and the transfer.
        return 1;
    });
}

// "host:port:address,address" for each name and port of the endpoints, so that libcurl connects
// to the judged addresses without asking the resolver again.
void* PinnedNames(const AllowedEndpoints& inEndpoints)
{
    // Address literals need no pinning, and each (host, port) pair is pinned once even when
    // several endpoints share it.
    std::vector<std::pair<std::string, uint16_t>> names;
    for (const AllowedEndpoint& each : inEndpoints.List())
        if (!CanonicalAddress(each.host) &&
            std::find(names.begin(), names.end(), std::make_pair(each.host, each.port)) == names.end())
            names.emplace_back(each.host, each.port);
    curl_slist* list = nullptr;
    for (const auto& [host, port] : names) {
        std::string addresses;
        // An address containing ':' is bracketed, as CURLOPT_RESOLVE requires for IPv6. Each pair
        // then yields two entries, one for the name and one for the name with a trailing dot.
        for (const std::string& address : inEndpoints.AddressesFor(host, port))
            addresses += (addresses.empty() ? "" : ",") + (address.find(':') != std::string::npos ? "[" + address + "]" : address);
        // The name is the same with its final dot, which libcurl keeps apart.
        for (const std::string& spelt : {host, host + "."})
            list = CurlLibrary::Loaded().slist_append(list, (spelt + ":" + std::to_string(port) + ":" + addresses).c_str());
    }
    // Null when every endpoint is a literal. Otherwise the context owns the list and frees it in
    // its destructor.
    return list;
}

// Every connection of a request, the first one and those of its redirects, opens here.
curl_socket_t OpenCheckedSocket(void* userData, curlsocktype, curl_sockaddr* address)
{
    auto* context = static_cast<HttpEasyContext*>(userData);
    return Guarded(context, curl_socket_t(CURL_SOCKET_BAD), [&]() -> curl_socket_t {
        if (!AllowedAddress(context, &address->addr))
            return CURL_SOCKET_BAD;
        // The first socket fixes originIsLocal, unless ConfigureEasyHandle already set it to 0 for
        // a request named by a public site.
        const bool local = IsLocalSocketAddress(&address->addr);
        if (context->originIsLocal < 0)
            context->originIsLocal = local ? 1 : 0;
        // Once the origin is public, any later socket to a local address is refused, whether it
        // comes from a redirect or from a name that now resolves locally. Whether a socket opened
        // before picks which message is given.
        if (context->originIsLocal == 0 && local) {
            context->callbackFailure = context->namedByPublicSite && context->originIsLocal == 0 && !context->connected
                ? "The address was named by a site at a public address and leads to this computer or its local "
                  "network; it was not fetched."
                : "The page, at a public address, sent the request on to an address of this computer or its local "
                  "network; it was not followed.";
            return CURL_SOCKET_BAD;
        }
        context->connected = true;
        // SOCK_CLOEXEC keeps the socket from passing to child processes started while the transfer
        // runs.
        return ::socket(address->family, address->socktype | SOCK_CLOEXEC, address->protocol);
    });
}

long SecondsOrDefault(int seconds)
{
    // Zero or negative seconds fall back to the shared default.
    return seconds > 0 ? seconds : HttpRequestOptions::kDefaultTimeoutSeconds;
}

} // namespace

HttpEasyContext::~HttpEasyContext()
{
    // Runs after the easy handle is cleaned up in Perform, so libcurl never holds the freed list.
    if (resolveList)
        CurlLibrary::Loaded().slist_free_all(static_cast<curl_slist*>(resolveList));
}

std::string IdleTimeOutText(const HttpRequestOptions& options)
{
    return "Operation timed out: no data for " + std::to_string(SecondsOrDefault(options.idleTimeoutSeconds))
        + " seconds";
}

std::string TransferFailureText(const HttpEasyContext& context, int code)
{
    // The size is given in whole MB, rounded down: a limit of 5242880 reads "5 MB". The same text
    // covers this code's own check and libcurl's refusal of an announced size.
    if (context.tooLarge || code == CURLE_FILESIZE_EXCEEDED)
        return "The response is larger than " + std::to_string(context.maxBodyBytes >> 20)
            + " MB and was not loaded.";
    // When a callback aborted, libcurl's text would only describe the abort, so the callback's
    // reason is preferred.
    if (!context.callbackFailure.empty())
        return context.callbackFailure;
    // libcurl fills errorBuffer through CURLOPT_ERRORBUFFER; an empty first byte falls back to the
    // generic text for the code.
    return context.errorBuffer[0] ? context.errorBuffer : CurlLibrary::Loaded().easy_strerror(CURLcode(code));
}

std::string CleanHeaderValue(const std::string& value)
{
    std::string clean;
    clean.reserve(value.size());
    for (const char c : value) {
        const auto byte = static_cast<unsigned char>(c);
        // Bytes from 0x80 up are kept, so UTF-8 survives; "a\r\nb" becomes "ab".
        if (byte < 0x20 || byte == 0x7F)
            continue;
        clean.push_back(c);
    }
    return clean;
}

bool ConfigureEasyHandle(void* easyHandle, const HttpRequestOptions& options,
                         HttpEasyContext* context, bool watchIdle, void** headerList,
                         std::string* error)
{
    CURL* easy = static_cast<CURL*>(easyHandle);
    curl_slist* headers = nullptr;
    for (const std::string& line : options.headerLines)
        headers = CurlLibrary::Loaded().slist_append(headers, CleanHeaderValue(line).c_str());
    *headerList = headers;

    CURLcode code = CURLE_OK;
    // After the first refused option the rest are skipped, so code names the first option libcurl
    // refused.
    const auto set = [&](CURLoption option, auto value) {
        if (code == CURLE_OK)
            code = CurlLibrary::Loaded().easy_setopt(easy, option, value);
    };
    set(CURLOPT_NOSIGNAL, 1L);
    set(CURLOPT_ERRORBUFFER, context->errorBuffer);
    set(CURLOPT_URL, options.url.c_str());
    set(CURLOPT_PROTOCOLS_STR, "http,https");
    set(CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    set(CURLOPT_FOLLOWLOCATION, options.followRedirects ? 1L : 0L);
    set(CURLOPT_MAXREDIRS, long(HttpRequestOptions::kMaxRedirects));
    set(CURLOPT_UNRESTRICTED_AUTH, 0L);
    if (options.namedByPublicSite) {
        // Presetting the origin as public means even the first connection to a local address is
        // refused.
        context->originIsLocal = 0;
        context->namedByPublicSite = true;
    }
    context->onlyEndpoints = options.onlyEndpoints;
    context->easy = easy;
    // Name pinning and the look-up check are installed only for a request held to its endpoints.
    // Other requests resolve normally and are judged only at socket open.
    if (options.onlyEndpoints.IsHeld()) {
        context->resolveList = PinnedNames(options.onlyEndpoints);
        if (context->resolveList)
            set(CURLOPT_RESOLVE, static_cast<curl_slist*>(context->resolveList));
        set(CURLOPT_RESOLVER_START_FUNCTION, &StartLookUp);
        set(CURLOPT_RESOLVER_START_DATA, context);
    }
    set(CURLOPT_OPENSOCKETFUNCTION, &OpenCheckedSocket);
    set(CURLOPT_OPENSOCKETDATA, context);
    set(CURLOPT_NOBODY, options.head ? 1L : 0L);
    set(CURLOPT_ACCEPT_ENCODING, "");
    set(CURLOPT_USERAGENT, CleanHeaderValue(options.userAgent).c_str());
    set(CURLOPT_CONNECTTIMEOUT, SecondsOrDefault(options.connectTimeoutSeconds));
    if (watchIdle) {
        // Only when watchIdle is set; otherwise idleLimit stays zero and CheckProgress watches
        // only for cancellation.
        context->idleLimit = std::chrono::seconds(SecondsOrDefault(options.idleTimeoutSeconds));
        context->NoteActivity();
        set(CURLOPT_LOW_SPEED_LIMIT, 1L);
        set(CURLOPT_LOW_SPEED_TIME, SecondsOrDefault(options.idleTimeoutSeconds));
    }
    context->maxBodyBytes = options.maxBodyBytes;
    if (options.maxBodyBytes > 0) // a body announced as too large is refused before it comes
        set(CURLOPT_MAXFILESIZE_LARGE, curl_off_t(options.maxBodyBytes));
    set(CURLOPT_SSL_VERIFYPEER, 1L);
    set(CURLOPT_SSL_VERIFYHOST, 2L);
    // Read once per set-up, so a later SetCAFile does not change a handle already configured.
    const std::string caFile = HttpClient::CAFile();
    if (!caFile.empty())
        set(CURLOPT_CAINFO, caFile.c_str());
    // Basic authentication is set only when both the user name and the password are non-empty.
    if (!options.userName.empty() && !options.password.empty()) {
        set(CURLOPT_HTTPAUTH, long(CURLAUTH_BASIC));
        set(CURLOPT_USERNAME, options.userName.c_str());
        set(CURLOPT_PASSWORD, options.password.c_str());
    }
    if (headers)
        set(CURLOPT_HTTPHEADER, headers);
    set(CURLOPT_HEADERFUNCTION, &ReceiveHeaderLine);
    set(CURLOPT_HEADERDATA, context);
    set(CURLOPT_WRITEFUNCTION, &ReceiveBody);
    set(CURLOPT_WRITEDATA, context);
    set(CURLOPT_XFERINFOFUNCTION, &CheckProgress);
    set(CURLOPT_XFERINFODATA, context);
    set(CURLOPT_NOPROGRESS, 0L);
    // No option was refused; the caller may now perform the transfer.
    if (code == CURLE_OK)
        return true;
    *error = CurlLibrary::Loaded().easy_strerror(code);
    return false;
}
