/*
 * Downloads an update archive on its own thread. A HEAD request first learns the size when
 * Content-Length is given, and then a GET fetches the body while Run polls every kPassTicks. The
 * GET request posts progress messages into a locked queue, which Run drains into mReceived and a
 * progress window that is determinate only when the size is known. A finished body is saved under
 * a free name in the download folder, or the failure is put into words, and a result window
 * reports either outcome.
 */
#include "CSoftwareUpdaterThread.h"

#include "CEnvironment.h"
#include "DownloadFolder.h"
#include "FileErrors.h"
#include "MemoryBlocks.h"
#include "PreferenceGetters.h"
#include "UpdateWindows.h"
#include "WholeFileWrite.h"

#include <QFileInfo>
#include <QUrl>

#include <algorithm>
#include <cstring>

namespace {
constexpr UInt32 kPassTicks = 2; // each pass of the wait sleeps this long, keeping no core busy

// Falls back to default agent text when no environment object exists.
std::string UserAgent()
{
    CString256 agent;
    if (gEnvironment)
        gEnvironment->GetUserAgent(agent);
    else
        MakeDefaultAgentText("", agent);
    return agent.text;
}
} // namespace

CSoftwareUpdaterThread::CSoftwareUpdaterThread(const QString& inURL, bool inNamedByPublicSite, SInt32 inIdleSeconds)
    : mURL(inURL)
    , mIdleSeconds(inIdleSeconds)
    , mNamedByPublicSite(inNamedByPublicSite)
{
}

CSoftwareUpdaterThread::~CSoftwareUpdaterThread() = default;

// The payload is copied into the queue under the lock, since the request's thread posts while Run
// drains.
void CSoftwareUpdaterThread::PostMessage(SInt32 inMessage, const void* inBytes, SInt32 inLength)
{
    Message message{inMessage, {}};
    if (inBytes && inLength > 0)
        message.bytes.assign(static_cast<const char*>(inBytes), static_cast<const char*>(inBytes) + inLength);
    std::lock_guard<std::mutex> lock(mQueueLock);
    mQueue.push_back(std::move(message));
}

void CSoftwareUpdaterThread::DrainMessages()
{
    std::vector<Message> messages;
    {
        std::lock_guard<std::mutex> lock(mQueueLock);
        // Swapping holds the lock only for the exchange, not while the progress window updates.
        messages.swap(mQueue);
    }
    for (const Message& message : messages) {
        SInt32 count = 0;
        // Only progress messages whose payload is exactly one SInt32 count. For example, counts of
        // 4096, 4096 and -1 add 8192.
        if (message.code != CHTTPRequest::kProgressMessage || message.bytes.size() != sizeof(count))
            continue;
        std::memcpy(&count, message.bytes.data(), sizeof(count));
        if (count > 0) // the request's end mark is -1
            mReceived += count;
    }
    if (mExpected > 0 && mProgress)
        mProgress->SetValue(Percent(mReceived, mExpected));
}

int CSoftwareUpdaterThread::Percent(qint64 inReceived, qint64 inExpected)
{
    if (inExpected <= 0 || inReceived <= 0)
        return 0;
    // An integer percent capped at 100: 512 of 2048 gives 25, and 3000 of 2048 gives 100.
    return int(std::min<qint64>(100, inReceived / inExpected >= 1 ? 100 : inReceived * 100 / inExpected));
}

namespace {

constexpr int kMaxDownloadNames = 1000;

} // namespace

// Takes the last path segment and decodes it, so ".../dir/a%20b.zip" gives "a b.zip" and "..x"
// gives "x". An empty or over-255-byte result, a control byte, a decoded slash, or bytes that are
// not UTF-8 all give an empty name.
QString CSoftwareUpdaterThread::SafeFileName(const QString& inURL)
{
    const QUrl url(inURL);
    const QByteArray path = url.path(QUrl::FullyEncoded).toUtf8();
    const QByteArray encoded = path.mid(path.lastIndexOf('/') + 1);
    QByteArray name = QByteArray::fromPercentEncoding(encoded);
    // A name that starts with a dot would be hidden, and could be a shell's or a program's own
    // file in the download folder (".bashrc" when that folder is home).
    while (name.startsWith('.'))
        name.remove(0, 1);
    if (name.isEmpty() || name.size() > 255)
        return QString();
    for (char byte : name) {
        const auto code = static_cast<unsigned char>(byte);
        if (code < 0x20 || code == 0x7F || byte == '/')
            return QString();
    }
    const QString text = QString::fromUtf8(name);
    return text.toUtf8() == name ? text : QString(); // invalid UTF-8 is no name either
}

// Empty when saved; else what went wrong, in words.
QString CSoftwareUpdaterThread::Save(const QByteArray& inBody, QString& outPath)
{
    const QString name = SafeFileName(mURL);
    if (name.isEmpty())
        return QStringLiteral("the address names no file to save.");
    QString folder;
    if (GetDownloadFolder(folder) != noErr)
        return QStringLiteral("there is no download folder; choose one in Preferences.");
    // A file already there is never replaced: the archive takes the first free name of
    // "name", "name 2", "name 3" ... (the number before the extension).
    const QFileInfo info(name);
    // "update.dmg" gives stem "update" and extension ".dmg", so the second try is "update 2.dmg".
    // "pack.tar.gz" splits at the last dot, giving "pack.tar 2.gz", and a name without a suffix
    // just gets " 2".
    const QString stem = info.completeBaseName().isEmpty() ? name : info.completeBaseName();
    const QString extension = info.completeBaseName().isEmpty() || info.suffix().isEmpty()
                                  ? QString()
                                  : name.mid(stem.size());
    OSErr error = dupFNErr;
    // The loop continues only while the write reports the name as taken, so success or any other
    // error ends it. After kMaxDownloadNames taken names, the last dupFNErr is reported.
    for (int number = 1; number <= kMaxDownloadNames && error == dupFNErr; ++number) {
        const QString candidate = number == 1 ? name : QStringLiteral("%1 %2%3").arg(stem).arg(number).arg(extension);
        outPath = folder + QLatin1Char('/') + candidate;
        error = WriteWholeFileAtomically(outPath.toUtf8().toStdString(), inBody.constData(), size_t(inBody.size()),
                                         WholeFileMode::CreateNew);
    }
    if (error == noErr)
        return QString();
    return QStringLiteral("it could not be saved (%1).")
        .arg(QString::fromStdString(FileErrorText(error, outPath.toStdString())));
}

// Why a request that ended brought no archive, in words.
QString CSoftwareUpdaterThread::FailureOf(CHTTPRequest& inRequest, const QByteArray& inBody) const
{
    if (!inRequest.Succeeded()) {
        // A status of 400 or more is reported by its status line; otherwise the transfer's own
        // error text is used, if there is any.
        if (inRequest.GetStatusCode() >= 400)
            return QStringLiteral("the server answered \"%1\".")
                .arg(QString::fromStdString(inRequest.GetStatusLine()).trimmed());
        const QString error = QString::fromStdString(inRequest.GetErrorText()).trimmed();
        return error.isEmpty() ? QStringLiteral("the transfer did not finish.")
                               : QStringLiteral("the transfer did not finish (%1).").arg(error);
    }
    if (inBody.isEmpty())
        return QStringLiteral("the server sent nothing.");
    // A successful, non-empty body reaches here only when its size differs from Content-Length.
    return QStringLiteral("only %1 of %2 bytes arrived.").arg(inBody.size()).arg(mExpected);
}

void* CSoftwareUpdaterThread::Run()
{
    mProgress = std::make_unique<CDownloadUpdateWindow>(this);
    const std::string url = mURL.toUtf8().toStdString();
    const std::string agent = UserAgent();
    bool succeeded = false;
    QString path;
    QString failure;
    {
        // The size first, when the server tells it.
        CHTTPRequest head(mIdleSeconds, false);
        head.SetNamedByPublicSite(mNamedByPublicSite);
        // A HEAD that fails to start or fails leaves mExpected at 0, so the bar stays
        // indeterminate and any non-empty body is accepted.
        if (head.Head(url.c_str(), agent.c_str(), nullptr, nullptr) == 0) {
            while (!head.IsThreadEnded() && !mCancelled) {
                LThread::Delay(kPassTicks);
                CheckStop();
            }
            if (head.IsThreadEnded() && head.Succeeded()) {
                if (const auto length = head.GetHeaderField("Content-Length"))
                    mExpected = std::max<qint64>(0, std::atoll(length->c_str()));
            }
        }
    }
    if (mExpected > 0) {
        mProgress->SetDeterminate(true);
        mProgress->SetRange(0, 100);
        mProgress->SetValue(0);
    }
    mReceived = 0;
    {
        // Lives in this scope: a stop unwinds through its destructor, which cancels the request
        // and waits for its thread before the queue goes.
        CHTTPRequest request(this, mIdleSeconds, false);
        request.SetNamedByPublicSite(mNamedByPublicSite);
        // The GET starts only if no cancel came during the HEAD wait.
        if (!mCancelled && request.Get(url.c_str(), agent.c_str(), nullptr, nullptr) == 0) {
            while (!request.IsThreadEnded()) {
                DrainMessages();
                LThread::Delay(kPassTicks);
                CheckStop();
                // A cancel does not leave the loop at once; draining goes on until the request's
                // thread ends.
                if (mCancelled)
                    request.Cancel();
            }
        }
        // A final drain picks up counts posted just before the thread ended.
        DrainMessages();
        mProgress->SetValue(0);
        if (mExpected > 0)
            mProgress->SetDeterminate(false);
        if (!mCancelled) {
            Ptr data = request.Succeeded() ? request.GetData() : nullptr;
            const QByteArray body = data ? QByteArray(data, request.GetDataLength()) : QByteArray();
            DisposePtr(data);
            // A body cut short is no archive: with a known size, only that size is saved.
            if (request.Succeeded() && !body.isEmpty() && (mExpected == 0 || body.size() == mExpected))
                failure = Save(body, path);
            else
                failure = FailureOf(request, body);
            succeeded = failure.isEmpty();
        }
    }
    // The progress window closes before the result window opens.
    mProgress.reset();
    new CUpdateResultWindow(succeeded, mCancelled, succeeded ? path : QString(), failure);
    return nullptr;
}

void StartUpdateDownload(const QString& inURL, bool inListFromPublicSite)
{
    // The idle seconds take their default here, and Resume starts Run on the thread.
    auto* thread = new CSoftwareUpdaterThread(inURL, inListFromPublicSite);
    thread->Resume();
}
