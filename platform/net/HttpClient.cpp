/*
 * Runs one request from start to finish. It checks that the library loaded and that the scheme is
 * allowed, then makes an easy handle and hands it to ConfigureEasyHandle with a fresh
 * HttpEasyContext. It performs the transfer and turns the context's flags and libcurl's code into
 * an HttpResult. It frees the header list and the handle on every path once a handle exists. The
 * CA path lives in a lock-guarded global that ConfigureEasyHandle reads when it sets up each
 * request.
 */
#include "HttpClient.h"

#include "AsciiText.h"
#include "HttpEasySetup.h"

#include "CurlLibrary.h"

#include <mutex>

namespace {

// Read only through CAFile(), which copies it under the lock, so a SetCAFile racing a request
// affects only requests configured afterwards.
std::mutex gCAFileLock;
std::string gCAFile;

HttpResult Failure(int code, std::string text)
{
    HttpResult result;
    result.errorCode = code;
    result.errorText = std::move(text);
    return result;
}

} // namespace

bool HttpClient::InitializeOnce(std::string* outError)
{
    // Loading and global set-up happen inside Calls(); when it answers null, outError must point
    // at a string to receive the reason.
    if (CurlLibrary::Calls())
        return true;
    *outError = CurlLibrary::UnavailableText();
    return false;
}

bool HttpClient::IsSupportedURL(std::string_view url)
{
    return HasPrefixIgnoringCase(url, "http://") || HasPrefixIgnoringCase(url, "https://");
}

void HttpClient::SetCAFile(const std::string& path)
{
    std::lock_guard lock(gCAFileLock);
    gCAFile = path;
}

std::string HttpClient::CAFile()
{
    std::lock_guard lock(gCAFileLock);
    return gCAFile;
}

HttpResult HttpClient::Perform(const HttpRequestOptions& options, const ChunkHandler& onChunk,
                               const CancelCheck& isCancelled)
{
    std::string unavailable;
    if (!InitializeOnce(&unavailable))
        return Failure(CURLE_FAILED_INIT, unavailable);
    // Checked before a handle exists, so no connection is tried; the text is libcurl's own wording
    // for that code.
    if (!IsSupportedURL(options.url))
        return Failure(CURLE_UNSUPPORTED_PROTOCOL, CurlLibrary::Loaded().easy_strerror(CURLE_UNSUPPORTED_PROTOCOL));

    CURL* easy = CurlLibrary::Loaded().easy_init();
    if (!easy)
        return Failure(CURLE_FAILED_INIT, CurlLibrary::Loaded().easy_strerror(CURLE_FAILED_INIT));

    HttpEasyContext context;
    context.onChunk = onChunk;
    context.isCancelled = isCancelled;
    void* headerList = nullptr;
    std::string setupError;
    HttpResult result;
    // True arms the idle watch. headerList is stored before any option is set, so the free below
    // is right even when set-up fails.
    if (!ConfigureEasyHandle(easy, options, &context, true, &headerList, &setupError)) {
        result = Failure(CURLE_FAILED_INIT, setupError);
    } else {
        const CURLcode code = CurlLibrary::Loaded().easy_perform(easy);
        result.header = context.header;
        const char* effective = nullptr;
        if (CurlLibrary::Loaded().easy_getinfo(easy, CURLINFO_EFFECTIVE_URL, &effective) == CURLE_OK && effective)
            result.effectiveURL = effective;
        result.cancelled = context.cancelled;
        result.originLocal = context.originIsLocal == 1;
        result.errorCode = code;
        // The order decides which failure is reported. An idle expiry wins over the code libcurl
        // gives for the aborted transfer, then any transfer failure, then the status: a 404
        // becomes code 22 with "The requested URL returned error: 404".
        if (context.idleExpired) {
            result.errorCode = CURLE_OPERATION_TIMEDOUT;
            result.errorText = IdleTimeOutText(options);
        } else if (code != CURLE_OK) {
            result.errorText = TransferFailureText(context, code);
        } else if (result.StatusCode() >= 400) {
            result.errorCode = CURLE_HTTP_RETURNED_ERROR;
            result.errorText = "The requested URL returned error: " + std::to_string(result.StatusCode());
        } else {
            result.succeeded = true;
        }
    }
    // The context, which frees its pinned-name list in its destructor, is destroyed only after
    // this handle is cleaned up.
    CurlLibrary::Loaded().slist_free_all(static_cast<curl_slist*>(headerList));
    CurlLibrary::Loaded().easy_cleanup(easy);
    return result;
}
