/*
 * Runs one software-update check: it builds the version list's address from the setting, fetches
 * and parses the list, and compares the product's version with the installed one. For an available
 * update it then fetches the release notes. During each fetch the request runs on its own thread
 * while the caller waits in the main loop. The wait stops when the request ends, the shared
 * deadline passes, the byte cap is exceeded or the checking window is closed. CheckForUpdates
 * guards against a nested check and creates the result window, which takes the record.
 */
#include "SoftwareUpdate.h"

#include "CEnvironment.h"
#include "CFPropertyListReader.h"
#include "CHTTPRequest.h"
#include "HelpLinks.h"
#include "LThread.h"
#include "MemoryBlocks.h"
#include "PreferenceGetters.h"
#include "Preferences.h"
#include "UpdateWindows.h"

#include <QStringList>
#include <QUrl>

#include <atomic>
#include <cstdlib>
#include <limits>

namespace {

constexpr char kProductKey[] = "Brevanto";
constexpr char kListName[] = "ProductVersions.plist";

bool IsWebURL(const QUrl& inURL)
{
    return inURL.isValid() && (inURL.scheme() == QLatin1String("http") || inURL.scheme() == QLatin1String("https")) &&
           !inURL.host().isEmpty();
}

// Leading digits of each dotted part, missing parts 0 ("2.2b1" → 2, 2).
QList<long> VersionParts(const QString& inText)
{
    QList<long> parts;
    for (const QString& piece : inText.split(QLatin1Char('.')))
        parts.append(std::atol(piece.toUtf8().constData()));
    return parts;
}

int CompareParts(const QList<long>& inA, const QList<long>& inB)
{
    // The shorter list is padded with zeros, so 2.1 and 2.1.0 compare equal.
    for (qsizetype i = 0; i < std::max(inA.size(), inB.size()); ++i) {
        const long a = i < inA.size() ? inA[i] : 0, b = i < inB.size() ? inB[i] : 0;
        if (a != b)
            return a < b ? -1 : 1;
    }
    return 0;
}

bool IsDottedVersion(const QString& inText)
{
    const QStringList parts = inText.split(QLatin1Char('.'));
    // Accepts two to four parts made only of ASCII digits: "2.1.10" passes, while "2", "2.1b" and
    // "2..1" fail.
    if (parts.size() < 2 || parts.size() > 4)
        return false;
    for (const QString& part : parts) {
        if (part.isEmpty() || !std::all_of(part.begin(), part.end(), [](QChar c) { return c.isDigit() && c.unicode() < 128; }))
            return false;
    }
    return true;
}

// Counts what a request receives and lets the waiting check stop one that grows too long.
class ByteCounter : public CHTTPRequestOwner {
public:
    void PostMessage(SInt32 inMessage, const void* inBytes, SInt32 inLength) override
    {
        SInt32 count = 0;
        // Only a progress message whose payload is exactly one SInt32 is counted; every other
        // message is ignored.
        if (inMessage == CHTTPRequest::kProgressMessage && inLength == sizeof(count)) {
            std::memcpy(&count, inBytes, sizeof(count));
            received += count;
        }
    }
    // Atomic because PostMessage runs on the request's thread while the waiting predicate reads
    // the count on the GUI thread.
    std::atomic<qint64> received {0};
};

// Where a fetch stands: named by an answer from a public address (so held to public addresses),
// and, once made, whether it connected to this computer or its networks.
struct FetchOrigin {
    bool namedByPublicSite = false;
    bool local = false;
};

// The body of a GET, or null when it failed, took too long, grew too large or the user closed the
// checking window. Waits in the main context's loop, so threads and timers go on meanwhile.
std::optional<QByteArray> FetchWithin(const QString& inURL, const UpdateCheckLimits& inLimits, LDeadline inDeadline,
                                      const CCheckingForSoftwareWindow* inChecking, FetchOrigin& ioOrigin)
{
    ByteCounter counter;
    CHTTPRequest request(&counter, inLimits.idleSeconds, false);
    request.SetNamedByPublicSite(ioOrigin.namedByPublicSite);
    CString256 agent;
    if (gEnvironment)
        gEnvironment->GetUserAgent(agent);
    else
        MakeDefaultAgentText("", agent);
    if (request.Get(inURL.toUtf8().constData(), agent.text, nullptr, nullptr) != 0)
        return std::nullopt;
    // The predicate ends the wait early for a finished request, an oversized body or a close of
    // the checking window. The deadline is the caller's, shared by every fetch of one check.
    const bool ended = LThread::WaitUntil(
        [&] {
            return request.IsThreadEnded() || counter.received > inLimits.maximumBytes ||
                   (inChecking && inChecking->CloseRequested());
        },
        inDeadline);
    // This branch covers a timeout, and an early stop for size or closing while the request still
    // runs; either way the request is cancelled and nothing is returned.
    if (!ended || !request.IsThreadEnded()) {
        request.Cancel(); // the destructor waits for its thread
        return std::nullopt;
    }
    // The origin is recorded for every request that ran to its end, before success is tested.
    ioOrigin.local = request.OriginWasLocal();
    // The total length is tested as well as the progress count, so an oversized body fails even
    // when its progress messages did not exceed the cap.
    if (!request.Succeeded() || request.GetDataLength() > inLimits.maximumBytes)
        return std::nullopt;
    Ptr data = request.GetData();
    const QByteArray body = data ? QByteArray(data, request.GetDataLength()) : QByteArray();
    DisposePtr(data);
    return body;
}

} // namespace

bool ParseVersionList(CUpdateInfo& ioInfo, const QByteArray& inBytes)
{
    const CFPropertyList list = CFPropertyListReader::Read(inBytes);
    const CFPropertyList product = list.Value(QString::fromLatin1(kProductKey));
    if (!list.IsDictionary() || !product.IsDictionary())
        return false;
    const CFPropertyList version = product.Value(QStringLiteral("CurrentVersion"));
    const CFPropertyList notes = product.Value(QStringLiteral("ReleaseNotesLocation"));
    if (!notes.IsString())
        return false;
    if (version.IsInteger() || version.IsReal()) {
        const double value = version.ToReal();
        // A real is accepted only when it is whole: 213.0 gives 213, while 2.5 fails.
        if (version.IsReal() && value != double(int64_t(value)))
            return false;
        const int64_t whole = version.IsInteger() ? version.ToInteger() : int64_t(value);
        if (whole < std::numeric_limits<SInt32>::min() || whole > std::numeric_limits<SInt32>::max())
            return false;
        ioInfo.currentVersion = SInt32(whole);
        // Clearing the text makes CompareWithInstalled use the integer comparison.
        ioInfo.currentVersionText.clear();
    } else if (version.IsString() && IsDottedVersion(version.ToString())) {
        ioInfo.currentVersionText = version.ToString();
    } else {
        return false;
    }
    ioInfo.releaseNotesLocation = notes.ToString();
    const CFPropertyList download = product.Value(QStringLiteral("DownloadLocation"));
    ioInfo.downloadLocation = download.IsString() ? download.ToString() : QString();
    return true;
}

short CompareWithInstalled(const CUpdateInfo& inInfo, const QString& inInstalled)
{
    // Dotted form: an update is available only when the installed parts compare strictly lower.
    // Example: installed 2.1.3 against 2.1.10 compares 3 with 10, so an update is available.
    if (!inInfo.currentVersionText.isEmpty())
        return CompareParts(VersionParts(inInstalled), VersionParts(inInfo.currentVersionText)) < 0 ? kUpdateAvailable
                                                                                                    : kUpToDate;
    QString digits = inInstalled;
    digits.remove(QLatin1Char('.'));
    // Integer form: the dots are removed and the leading digits read, so "2.1.3" becomes 213 and
    // "2.2b1" becomes 22.
    const SInt32 installed = SInt32(std::atol(digits.toUtf8().constData()));
    return installed < inInfo.currentVersion ? kUpdateAvailable : kUpToDate;
}

QString VersionListURL()
{
    const auto stored = GetPreference(CString256(kSoftwareUpdateSiteKey));
    QString site = stored ? QString::fromUtf8(stored.get()).trimmed() : QString();
    if (site.isEmpty())
        site = QStringLiteral("https://") + QLatin1String(kHelpHost);
    while (site.endsWith(QLatin1Char('/')))
        site.chop(1);
    const QUrl base(site, QUrl::StrictMode);
    // Strict parsing plus these tests allow only a scheme, a host and a port; any path, query,
    // fragment or user info makes the setting unusable.
    if (!IsWebURL(base) || !base.path().isEmpty() || base.hasQuery() || base.hasFragment() || !base.userInfo().isEmpty())
        return QString();
    return site + QLatin1Char('/') + QLatin1String(kListName);
}

short CheckForUpdate(CUpdateInfo& ioInfo, bool inSilent, const UpdateCheckLimits& inLimits)
{
    const QString url = VersionListURL();
    if (url.isEmpty())
        return kUpdateCheckFailed;
    std::unique_ptr<CCheckingForSoftwareWindow> checking;
    if (!inSilent)
        checking = std::make_unique<CCheckingForSoftwareWindow>();
    // One deadline covers both the list fetch and the notes fetch.
    const LDeadline deadline = DeadlineAfter(inLimits.deadline);
    FetchOrigin list;
    const std::optional<QByteArray> body = FetchWithin(url, inLimits, deadline, checking.get(), list);
    if (!body || body->isEmpty() || !ParseVersionList(ioInfo, *body))
        return kUpdateCheckFailed;
    // A list that came from this computer or its networks clears the flag, so the addresses it
    // names are not held to public ones.
    ioInfo.listFromPublicSite = !list.local;
    // Without an environment the installed text is empty, which reads as version 0 in either
    // comparison.
    const QString installed = gEnvironment ? QString::fromUtf8(gEnvironment->version.text) : QString();
    const short result = CompareWithInstalled(ioInfo, installed);
    if (result == kUpdateAvailable && IsWebURL(QUrl(ioInfo.releaseNotesLocation))) {
        // The notes fetch inherits the list's public-site status. If it fails, the notes stay
        // empty and the result does not change.
        FetchOrigin named{ioInfo.listFromPublicSite};
        if (const std::optional<QByteArray> notes =
                FetchWithin(ioInfo.releaseNotesLocation, inLimits, deadline, checking.get(), named))
            ioInfo.releaseNotes = QString::fromUtf8(*notes);
    }
    return result;
}

short CheckForUpdates(bool inSilent, const UpdateCheckLimits& inLimits)
{
    // The wait runs the main loop, so a second check could start inside the first; the guard makes
    // that call fail at once, before any window is created.
    static bool sChecking = false; // 'UPDT' during a check does nothing
    if (sChecking)
        return kUpdateCheckFailed;
    sChecking = true;
    auto info = std::make_unique<CUpdateInfo>();
    const short result = CheckForUpdate(*info, inSilent, inLimits);
    sChecking = false;
    // Each result window is created with new and takes the record; a silent check shows a window
    // only for an available update.
    if (result == kUpdateAvailable)
        new CUpdateAvailableWindow(std::move(info));
    else if (result == kUpToDate && !inSilent)
        new CUpToDateWindow(std::move(info));
    else if (result == kUpdateCheckFailed && !inSilent)
        new CUpdateCheckFailedWindow(std::move(info));
    return result;
}
