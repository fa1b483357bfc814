/*
 * Runs one HTTP request without blocking, on a curl multi handle that holds a single easy handle.
 * Start sets the handles up and moves the state from Idle to Running; each Step call moves data
 * once and reads any completion, and Finish records the result, sets Finished and frees every
 * handle. Body bytes gather in a pending buffer that TakeBody empties, so a caller can stream the
 * body while it polls. Redirects are never followed here, whatever the options say.
 */
#include "HttpTransfer.h"

#include "HttpClient.h"
#include "HttpEasySetup.h"

#include "CurlLibrary.h"

#include <cstdlib>

struct HttpTransfer::Impl {
    CURLM* multi = nullptr;
    CURL* easy = nullptr;
    curl_slist* headers = nullptr;
    HttpEasyContext context;
    State state = State::Idle;
    std::string pending;
    uint64_t received = 0;
    bool succeeded = false;
    int errorCode = 0;
    std::string errorText;

    // The easy handle leaves the multi handle before either is cleaned up, and the header list is
    // freed last because the easy handle refers to it. Pointers are reset so later calls do
    // nothing.
    void Release()
    {
        if (multi && easy)
            CurlLibrary::Loaded().multi_remove_handle(multi, easy);
        if (easy)
            CurlLibrary::Loaded().easy_cleanup(easy);
        if (multi)
            CurlLibrary::Loaded().multi_cleanup(multi);
        if (headers)
            CurlLibrary::Loaded().slist_free_all(headers);
        easy = nullptr;
        multi = nullptr;
        headers = nullptr;
    }

    void Finish(int code, std::string text)
    {
        errorCode = code;
        errorText = std::move(text);
        succeeded = code == CURLE_OK;
        state = State::Finished;
        Release();
    }

    void CollectFinished()
    {
        int queued = 0;
        // Only the DONE message for our own easy handle counts. The loop returns right after
        // Finish because Release has freed the multi handle it reads from.
        while (CURLMsg* message = CurlLibrary::Loaded().multi_info_read(multi, &queued)) {
            if (message->msg != CURLMSG_DONE || message->easy_handle != easy)
                continue;
            const CURLcode code = message->data.result;
            std::string text;
            if (code != CURLE_OK)
                text = TransferFailureText(context, code);
            Finish(code, text);
            return;
        }
    }
};

HttpTransfer::HttpTransfer() : mImpl(std::make_unique<Impl>()) {}

HttpTransfer::~HttpTransfer()
{
    mImpl->Release();
}

bool HttpTransfer::Start(const HttpRequestOptions& given)
{
    Impl& d = *mImpl;
    // A transfer starts at most once; a second call leaves the earlier result alone.
    if (d.state != State::Idle)
        return false;
    std::string unavailable;
    if (!HttpClient::InitializeOnce(&unavailable)) {
        d.Finish(CURLE_FAILED_INIT, unavailable);
        return false;
    }
    if (!HttpClient::IsSupportedURL(given.url)) {
        d.Finish(CURLE_UNSUPPORTED_PROTOCOL, CurlLibrary::Loaded().easy_strerror(CURLE_UNSUPPORTED_PROTOCOL));
        return false;
    }
    HttpRequestOptions options = given;
    options.followRedirects = false;
    // The chunk callback captures the Impl by reference, so it counts every decoded byte into both
    // the pending buffer and the running total.
    d.context.onChunk = [&d](const char* bytes, size_t count) {
        d.pending.append(bytes, count);
        d.received += count;
        return true;
    };
    d.easy = CurlLibrary::Loaded().easy_init();
    d.multi = CurlLibrary::Loaded().multi_init();
    if (!d.easy || !d.multi) {
        d.Finish(CURLE_FAILED_INIT, CurlLibrary::Loaded().easy_strerror(CURLE_FAILED_INIT));
        return false;
    }
    void* headerList = nullptr;
    std::string error;
    const bool configured = ConfigureEasyHandle(d.easy, options, &d.context, false, &headerList, &error);
    // The list is taken even when configuring fails, so Release frees whatever was built.
    d.headers = static_cast<curl_slist*>(headerList);
    if (!configured || CurlLibrary::Loaded().multi_add_handle(d.multi, d.easy) != CURLM_OK) {
        d.Finish(CURLE_FAILED_INIT, configured ? CurlLibrary::Loaded().easy_strerror(CURLE_FAILED_INIT) : error);
        return false;
    }
    d.state = State::Running;
    return true;
}

HttpTransfer::State HttpTransfer::Step()
{
    Impl& d = *mImpl;
    if (d.state != State::Running)
        return d.state;
    int running = 0;
    CURLMcode code = CurlLibrary::Loaded().multi_perform(d.multi, &running);
    if (code == CURLM_OK)
        code = CurlLibrary::Loaded().multi_poll(d.multi, nullptr, 0, 0, nullptr);
    if (code != CURLM_OK) {
        d.Finish(CURLE_RECV_ERROR, CurlLibrary::Loaded().multi_strerror(code));
        return d.state;
    }
    d.CollectFinished();
    return d.state;
}

void HttpTransfer::Abort()
{
    Impl& d = *mImpl;
    // Aborting an Idle transfer also makes it Finished, so it can never be started afterwards.
    if (d.state == State::Finished)
        return;
    d.Finish(CURLE_ABORTED_BY_CALLBACK, "aborted");
}

HttpTransfer::State HttpTransfer::GetState() const
{
    return mImpl->state;
}

const HttpResponseHeader& HttpTransfer::Header() const
{
    return mImpl->context.header;
}

std::string HttpTransfer::TakeBody()
{
    std::string body;
    // Swapping leaves pending empty, while BytesReceived keeps the total. For example, 3000 bytes
    // taken in two calls still report 3000.
    body.swap(mImpl->pending);
    return body;
}

uint64_t HttpTransfer::BytesReceived() const
{
    return mImpl->received;
}

int64_t HttpTransfer::ExpectedSize() const
{
    const auto length = mImpl->context.header.Field("Content-Length");
    if (!length || length->empty())
        return -1;
    char* end = nullptr;
    const long long value = std::strtoll(length->c_str(), &end, 10);
    // The whole field must be digits and not negative: "1024" gives 1024, while "12abc" and "-5"
    // give -1.
    return (*end == 0 && value >= 0) ? value : -1;
}

bool HttpTransfer::Succeeded() const
{
    return mImpl->succeeded;
}

int HttpTransfer::ErrorCode() const
{
    return mImpl->errorCode;
}

const std::string& HttpTransfer::ErrorText() const
{
    return mImpl->errorText;
}
