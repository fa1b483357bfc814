/*
 * Reads the start of a page body for the title pre-fetch: Fetch picks the HTTP client or a direct
 * file read by the URL's scheme and keeps at most kMaxBytes. Three file-level values are shared by
 * every call: a stop flag that Stop raises and both readers poll, the endpoint rule that HoldTo
 * sets for later HTTP reads, and whether the last successful read was cut. Fetch clears that cut
 * flag first, so LastWasCut only ever answers for the latest call, and HoldTo must come before a
 * Fetch for its rule to apply.
 */
#include "PageFetch.h"

#include "DescriptorIO.h"
#include "HttpClient.h"

#include <QDeadlineTimer>
#include <QUrl>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>

namespace pictavor {

namespace {

// Atomic because Stop may store it while a fetch is polling it.
std::atomic<bool> gStopRequested { false };
bool gLastWasCut = false;
AllowedEndpoints gEndpoints; // main thread only

std::optional<QByteArray> ReadLocalFile(const QString& path)
{
    const QByteArray native = path.toLocal8Bit();
    // O_NONBLOCK keeps the open of a pipe from waiting for a writer, so the regular-file check
    // below can refuse it.
    const int fd = open(native.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    struct stat info {};
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        close(fd);
        return std::nullopt;
    }
    QByteArray bytes(PageFetch::kMaxBytes, Qt::Uninitialized);
    size_t got = 0;
    ReadFully(fd, bytes.data(), size_t(bytes.size()), &got); // a failure keeps what came
    const qsizetype total = qsizetype(got);
    // Cut only when the buffer filled and the file's size says more remains: a file of exactly 1
    // MiB fills the buffer but is not cut.
    gLastWasCut = total == PageFetch::kMaxBytes && info.st_size > total;
    close(fd);
    bytes.truncate(total);
    return bytes;
}

std::optional<QByteArray> ReadHttp(const QString& url)
{
    HttpRequestOptions options;
    options.url = url.toStdString();
    options.connectTimeoutSeconds = PageFetch::kDeadlineSeconds;
    options.idleTimeoutSeconds = PageFetch::kDeadlineSeconds;
    options.onlyEndpoints = gEndpoints;
    const QDeadlineTimer deadline(PageFetch::kDeadlineSeconds * 1000);
    QByteArray body;
    bool cut = false;
    bool outOfTime = false;
    const HttpResult result = HttpClient::Perform(
        options,
        [&](const char* bytes, size_t count) {
            const qsizetype room = PageFetch::kMaxBytes - body.size();
            body.append(bytes, std::min<qsizetype>(room, qsizetype(count)));
            // Returning false cancels the transfer at the cap.
            cut = qsizetype(count) > room;
            return !cut;
        },
        [&] {
            outOfTime = deadline.hasExpired();
            return outOfTime || gStopRequested.load();
        });
    // A cancel caused by the byte cap still yields the body as a cut success; a cancel from the
    // deadline or a stop yields nothing.
    if (result.succeeded || (result.cancelled && cut && !outOfTime)) {
        gLastWasCut = cut;
        return body;
    }
    return std::nullopt;
}

} // namespace

std::optional<QByteArray> PageFetch::Fetch(const QString& url)
{
    gLastWasCut = false;
    if (gStopRequested.load())
        return std::nullopt;
    if (HttpClient::IsSupportedURL(url.toStdString()))
        return ReadHttp(url);
    if (url.startsWith(QLatin1StringView("file://"), Qt::CaseInsensitive)) {
        const QUrl parsed(url);
        if (!parsed.isValid() || !parsed.isLocalFile())
            return std::nullopt;
        return ReadLocalFile(parsed.toLocalFile());
    }
    return std::nullopt;
}

bool PageFetch::LastWasCut()
{
    return gLastWasCut;
}

void PageFetch::HoldTo(const AllowedEndpoints& endpoints)
{
    gEndpoints = endpoints;
}

void PageFetch::Stop()
{
    gStopRequested.store(true);
}

} // namespace pictavor
