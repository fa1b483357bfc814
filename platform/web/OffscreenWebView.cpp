/*
 * Runs a headless browser as a child process and drives it over a DevTools pipe: Create launches
 * it and attaches one page, Load navigates it, and DocumentSize, Capture and PDFData read the
 * result. Requests are sent with increasing ids, and reply handlers wait in fPending; Call blocks
 * by running nested event loops (RunUntil) until OnMessage has delivered the reply and called
 * Wake. Every request the page makes pauses in OnRequestPaused and passes MayFetch or fails. Every
 * connection goes through the proxy, whose judge AddressesFor shares the cached look-ups with
 * MayFetch. End fails every pending reply once, and Close tears down the browser, pipe, proxy and
 * run folder in that order.
 */
#include "OffscreenWebView.h"

#include "LocalAddresses.h"

#include <QBuffer>
#include <QFileInfo>
#include <QUrl>
#include <QEventLoop>
#include <QImageReader>
#include <QJsonArray>
#include <QPainter>
#include <QProcessEnvironment>
#include <QTimer>

#include <unistd.h>

#include <algorithm>

namespace {

// Each nested wait wakes at least this often, so its condition and deadline are checked again even
// when no message arrives.
constexpr int kWaitTickMs = 100;
// PDF paper is sized in inches from CSS pixels: a 640 x 480 view prints on 6.667 x 5 inch paper.
constexpr double kCssPixelsPerInch = 96.0;

// The text of a protocol error reply.
QString ErrorMessage(const QJsonObject& error)
{
    // An error object with no message still gives non-empty text, because Call treats empty text
    // as success.
    const QString message = error.value(QLatin1String("message")).toString();
    return message.isEmpty() ? QStringLiteral("protocol error") : message;
}

} // namespace

OffscreenWebView::OffscreenWebView(OffscreenWebViewDelegate* delegate) : fDelegate(delegate) {}

OffscreenWebView::~OffscreenWebView()
{
    // A view that is still running is shut down and its run folder removed.
    Close();
}

QString OffscreenWebView::BrowserExecutable() { return BrowserInstallation::Executable(); }

QStringList OffscreenWebView::BrowserArguments(const QString& runFolder, const QStringList& proxySwitches,
                                               bool resolveNothing)
{
    QStringList rules;
    for (const char* host : kBrowserOwnHosts)
        rules << QStringLiteral("MAP %1 ~NOTFOUND").arg(QLatin1StringView(host));
    // A page's hints (DNS prefetch, preconnect) would otherwise ask the system's resolver.
    if (resolveNothing)
        rules << QStringLiteral("MAP * ~NOTFOUND") << QStringLiteral("EXCLUDE 127.0.0.1");
    QStringList arguments {
        QStringLiteral("--headless"),
        QStringLiteral("--remote-debugging-pipe"),
        QStringLiteral("--user-data-dir=%1/profile").arg(runFolder),
        QStringLiteral("--no-first-run"),
        QStringLiteral("--no-default-browser-check"),
        QStringLiteral("--disable-background-networking"),
        QStringLiteral("--disable-component-update"),
        QStringLiteral("--disable-sync"),
        QStringLiteral("--disable-default-apps"),
        QStringLiteral("--disable-extensions"),
        QStringLiteral("--disable-breakpad"),
        QStringLiteral("--disable-dev-shm-usage"),
        QStringLiteral("--password-store=basic"),
        QStringLiteral("--mute-audio"),
        QStringLiteral("--hide-scrollbars"),
        QStringLiteral("--disable-gpu"),
        QStringLiteral("--window-size=%1,%2").arg(kViewWidth).arg(kViewHeight),
        QStringLiteral("--host-resolver-rules=%1").arg(rules.join(QLatin1String(", "))),
    };
    // The proxy's switches send every connection through fProxy, so they must come after its
    // Listen.
    arguments << proxySwitches;
    // The browser refuses to run as root with its sandbox; anyone else keeps the sandbox, and
    // a sandbox that cannot start fails the run.
    if (geteuid() == 0)
        arguments << QStringLiteral("--no-sandbox");
    // The browser starts on a blank page; the page that is driven is made later by
    // Target.createTarget.
    arguments << QStringLiteral("about:blank");
    return arguments;
}

QDeadlineTimer OffscreenWebView::Within(int milliseconds) const
{
    const QDeadlineTimer own(milliseconds);
    // The sooner of the two deadlines. Example: with 5000 ms asked and 2000 ms left on the run,
    // the run's deadline is used; with no run deadline, the asked one is.
    return fRunDeadline.isForever() || own.deadlineNSecs() < fRunDeadline.deadlineNSecs() ? own : fRunDeadline;
}

// --- Start ---------------------------------------------------------------------------------------

bool OffscreenWebView::Create(const QString& privateRoot, QString* error)
{
    if (!Launch(privateRoot, error))
        return false;
    if (AttachPage(error))
        return true;
    // A browser that exited during start-up is waited for, so that its exit status and last output
    // can be added to the error.
    if (fEnded) {
        fBrowser->WaitForExit(kTerminateMs);
        *error = QStringLiteral("%1 (%2; output: %3)").arg(*error, fBrowser->ExitDescription(), BrowserOutputTail());
    }
    Close();
    return false;
}

bool OffscreenWebView::Launch(const QString& privateRoot, QString* error)
{
    // The run folder comes first because the environment points into it; each later failure
    // removes it again.
    if (!fRunFolder.Create(privateRoot, error))
        return false;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // The browser writes crash reports and caches under these despite its own profile folder.
    environment.insert(QStringLiteral("HOME"), fRunFolder.Sub("home"));
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), fRunFolder.Sub("config"));
    environment.insert(QStringLiteral("XDG_CACHE_HOME"), fRunFolder.Sub("cache"));
    environment.insert(QStringLiteral("XDG_DATA_HOME"), fRunFolder.Sub("data"));
    environment.insert(QStringLiteral("TMPDIR"), fRunFolder.TempPath());

    // The proxy must listen before the browser starts, since its port goes into the browser's
    // switches.
    fProxy = std::make_unique<HostPinningProxy>(
        [this](const QString& host, quint16 port) { return AddressesFor(host, port); });
    if (!fProxy->Listen(error)) {
        fRunFolder.Remove();
        return false;
    }
    fBrowser = std::make_unique<BrowserProcess>();
    // A view held to endpoints gives the browser no resolver at all (resolveNothing).
    if (!fBrowser->Start(BrowserExecutable(), BrowserArguments(fRunFolder.Path(), fProxy->BrowserSwitches(), fEndpoints.IsHeld()),
                         environment, error)) {
        fRunFolder.Remove();
        return false;
    }
    // A browser that exits is gone even while a helper of its own still holds the pipe open.
    fBrowser->SetExitHandler([this] {
        // Close sets fClosing, so a browser stopped on purpose is not reported as an unexpected
        // end.
        if (!fClosing)
            End(QStringLiteral("The browser %1").arg(fBrowser->ExitDescription()));
    });
    // Replies and events from the pipe go to OnMessage; a broken pipe ends the view.
    fPipe = std::make_unique<DevToolsPipe>(
        fBrowser->TakeCommandFd(), fBrowser->TakeEventFd(),
        [this](const QJsonObject& message) { OnMessage(message); },
        [this](const QString& reason) { End(reason); });
    return true;
}

bool OffscreenWebView::AttachPage(QString* error)
{
    // One start deadline covers both creating and attaching the page.
    const QDeadlineTimer start = Within(kStartMs);
    const auto target = Call(QStringLiteral("Target.createTarget"), { { "url", "about:blank" } }, false, start, error);
    if (!target)
        return false;
    const auto attached = Call(QStringLiteral("Target.attachToTarget"),
                               { { "targetId", target->value("targetId").toString() }, { "flatten", true } },
                               false, start, error);
    if (!attached)
        return false;
    // Attaching with flatten makes page messages share the pipe, tagged with this session id; Send
    // adds it for every call made with toPage.
    fSessionId = attached->value("sessionId").toString();
    if (fSessionId.isEmpty()) {
        *error = QStringLiteral("The browser attached no page");
        return false;
    }
    // A browser-level call, so it carries no session.
    if (!Call(QStringLiteral("Browser.setDownloadBehavior"), { { "behavior", "deny" } }, false, Within(kCallMs), error))
        return false;
    // From here on every request the page makes pauses until OnRequestPaused continues or fails
    // it; this must be in place before any navigation.
    if (!Call(QStringLiteral("Fetch.enable"), { { "patterns", QJsonArray { QJsonObject { { "urlPattern", "*" } } } } },
              true, Within(kCallMs), error))
        return false;
    if (!Call(QStringLiteral("Page.enable"), {}, true, Within(kCallMs), error))
        return false;
    // The window's size leaves a smaller viewport (its frame takes the rest): the viewport
    // itself is the view's 640 x 480, so a short page is laid out and measured at that size.
    if (!Resize(QSize(kViewWidth, kViewHeight), error))
        return false;
    if (!Call(QStringLiteral("Network.enable"), {}, true, Within(kCallMs), error))
        return false;
    // The main frame's id lets events of subframes and other frames be told apart from the page's
    // own.
    const auto tree = Call(QStringLiteral("Page.getFrameTree"), {}, true, Within(kCallMs), error);
    if (!tree)
        return false;
    fMainFrameId = tree->value("frameTree").toObject().value("frame").toObject().value("id").toString();
    return true;
}

// --- Protocol calls ------------------------------------------------------------------------------

bool OffscreenWebView::Send(const QString& method, const QJsonObject& params, bool toPage, ReplyHandler onReply)
{
    // Once the view has ended or the pipe is closed, nothing is sent and no handler is kept.
    if (fEnded || !fPipe || !fPipe->IsOpen())
        return false;
    // Call relies on this: it reads fNextId before Send and so knows the id its reply will carry.
    const int id = fNextId++;
    QJsonObject message { { "id", id }, { "method", method }, { "params", params } };
    if (toPage)
        message.insert("sessionId", fSessionId);
    // The handler is registered before sending and removed again if sending fails, so no handler
    // waits for a message never sent.
    if (onReply)
        fPending.emplace(id, std::move(onReply));
    if (fPipe->Send(message, Within(kCallMs)))
        return true;
    fPending.erase(id);
    return false;
}

std::optional<QJsonObject> OffscreenWebView::Call(const QString& method, const QJsonObject& params, bool toPage,
                                                   QDeadlineTimer deadline, QString* error)
{
    bool answered = false;
    QJsonObject result;
    QString failure;
    const int id = fNextId;
    // The handler writes to this frame's locals by reference; the erase on time-out keeps a late
    // reply from writing to them after Call returns.
    const bool sent = Send(method, params, toPage, [&](const QJsonObject& r, const QString& e) {
        answered = true;
        result = r;
        failure = e;
    });
    if (!sent) {
        *error = fEnded ? fEndReason : QStringLiteral("%1 could not be sent to the browser").arg(method);
        return std::nullopt;
    }
    if (!RunUntil([&] { return answered; }, deadline)) {
        fPending.erase(id);
        *error = fEnded ? fEndReason : QStringLiteral("%1: no answer from the browser in time").arg(method);
        return std::nullopt;
    }
    if (!failure.isEmpty()) {
        *error = QStringLiteral("%1: %2").arg(method, failure);
        return std::nullopt;
    }
    return result;
}

bool OffscreenWebView::RunUntil(const std::function<bool()>& condition, QDeadlineTimer deadline)
{
    // With no run deadline the call's own deadline is used, since an unbounded timer compares as
    // the latest.
    const QDeadlineTimer until = deadline.deadlineNSecs() < fRunDeadline.deadlineNSecs() ? deadline : fRunDeadline;
    while (!condition()) {
        // The last check of the condition lets a reply that arrived on the final pass still count.
        if (fEnded || until.hasExpired())
            return condition();
        QEventLoop loop;
        QTimer tick;
        tick.setSingleShot(true);
        QObject::connect(&tick, &QTimer::timeout, &loop, &QEventLoop::quit);
        const qint64 left = until.remainingTime();
        // remainingTime is negative only for an unbounded wait, which then ticks every
        // kWaitTickMs.
        tick.start(left < 0 ? kWaitTickMs : int(std::min<qint64>(left, kWaitTickMs)));
        // Waits can nest when a handler or delegate makes a Call inside another Call's wait; the
        // stack lets Wake quit them all.
        fWaits.push_back(&loop);
        loop.exec();
        fWaits.pop_back();
    }
    return true;
}

void OffscreenWebView::Wake()
{
    // Each quit loop tests its own condition again when control returns to it.
    for (QEventLoop* loop : fWaits)
        loop->quit();
}

// --- Messages ------------------------------------------------------------------------------------

void OffscreenWebView::OnMessage(const QJsonObject& message)
{
    // Replies carry an id and events do not. The handler is taken out before it runs, so it may
    // send or wait without touching a stale entry.
    if (message.contains("id")) {
        const auto pending = fPending.find(message.value("id").toInt());
        if (pending != fPending.end()) {
            ReplyHandler handler = std::move(pending->second);
            fPending.erase(pending);
            const QJsonObject error = message.value("error").toObject();
            handler(message.value("result").toObject(), message.contains("error") ? ErrorMessage(error) : QString());
        }
        // Waits are woken even for replies to unknown ids, such as a Call that already gave up.
        Wake();
        return;
    }
    const QString method = message.value("method").toString();
    const QJsonObject params = message.value("params").toObject();
    const QString session = message.value("sessionId").toString();
    // Only the detaching of this view's own session ends it; events of other sessions are dropped.
    if (method == QLatin1String("Target.detachedFromTarget") && params.value("sessionId").toString() == fSessionId
        && !fSessionId.isEmpty())
        End(QStringLiteral("The page was detached from the browser"));
    else if (!fSessionId.isEmpty() && session == fSessionId)
        OnPageEvent(method, params);
    Wake();
}

void OffscreenWebView::OnPageEvent(const QString& method, const QJsonObject& params)
{
    // Paused requests, dialogs, crashes and detaching are handled from the start; the load events
    // below only count once Load has run, so the blank page of AttachPage reports nothing.
    if (method == QLatin1String("Fetch.requestPaused"))
        return OnRequestPaused(params);
    if (method == QLatin1String("Page.javascriptDialogOpening"))
        return OnDialog(params);
    if (method == QLatin1String("Inspector.targetCrashed"))
        return End(QStringLiteral("The page crashed"));
    if (method == QLatin1String("Inspector.detached"))
        return End(QStringLiteral("The page was detached: %1").arg(params.value("reason").toString()));
    if (!fLoadStarted)
        return;
    if (method == QLatin1String("Network.requestWillBeSent"))
        return OnRequestWillBeSent(params);
    if (method == QLatin1String("Network.loadingFinished"))
        return OnResourceDone(params, true);
    if (method == QLatin1String("Network.loadingFailed"))
        return OnResourceDone(params, false);
    if (method == QLatin1String("Network.responseReceived")) {
        const int status = params.value("response").toObject().value("status").toInt();
        // Only the main request fails the load this way. Example: a 404 for the page gives "HTTP
        // 404", while a 404 image does not.
        if (params.value("requestId").toString() == fMainRequestId && status >= 400)
            FailLoad(QStringLiteral("HTTP %1").arg(status));
        return;
    }
    if (method == QLatin1String("Page.frameNavigated"))
        return OnFrameNavigated(params);
    if (method == QLatin1String("Page.domContentEventFired"))
        return OnDocumentReady();
    if (method == QLatin1String("Page.loadEventFired")) {
        fDelegate->MainFrameFinishedLoading();
        return;
    }
    // Subframes that stop loading are not reported as progress.
    if (method == QLatin1String("Page.frameStoppedLoading") && params.value("frameId").toString() == fMainFrameId)
        fDelegate->ProgressFinished();
}

void OffscreenWebView::OnRequestWillBeSent(const QJsonObject& params)
{
    const QString url = params.value("request").toObject().value("url").toString();
    const QString requestId = params.value("requestId").toString();
    // A redirect reuses its request's id, so only the first hop opens a request; the delegate
    // still sees every URL.
    const bool redirect = params.contains("redirectResponse");
    const bool document = params.value("type").toString() == QLatin1String("Document");
    if (document && !redirect)
        fDelegate->ProvisionalLoadStarted(url);
    if (!redirect) {
        fOpenRequests.insert(requestId);
        fDelegate->IdentifierForInitialRequest();
    }
    // The main request is the first document request of the main frame whose id equals its
    // loader's id.
    if (document && fMainRequestId.isEmpty() && params.value("frameId").toString() == fMainFrameId
        && requestId == params.value("loaderId").toString())
        fMainRequestId = requestId;
    fDelegate->WillSendRequest(url);
}

void OffscreenWebView::OnResourceDone(const QJsonObject& params, bool finished)
{
    // Requests not opened since Load, or already reported, are ignored, so each open request
    // reports done at most once.
    if (fOpenRequests.erase(params.value("requestId").toString()) == 0)
        return;
    if (finished)
        fDelegate->ResourceFinished();
    else
        fDelegate->ResourceFailed();
}

void OffscreenWebView::OnFrameNavigated(const QJsonObject& params)
{
    const QJsonObject frame = params.value("frame").toObject();
    // Only the top-level main frame commits the page.
    if (frame.contains("parentId") || frame.value("id").toString() != fMainFrameId)
        return;
    // A failed navigation commits the browser's own error page, which is not the page.
    if (frame.contains("unreachableUrl"))
        return;
    fCommitted = true;
}

void OffscreenWebView::OnDialog(const QJsonObject& params)
{
    // Unanswered, a dialog holds the page for good.
    const QString type = params.value("type").toString();
    // Alerts and leaving the page are accepted; confirm and prompt dialogs are dismissed.
    const bool accept = type == QLatin1String("alert") || type == QLatin1String("beforeunload");
    Send(QStringLiteral("Page.handleJavaScriptDialog"), { { "accept", accept } }, true, {});
}

void OffscreenWebView::OnDocumentReady()
{
    // Asked on DOMContentLoaded without waiting; an error or empty title reports nothing.
    Send(QStringLiteral("Runtime.evaluate"), { { "expression", "document.title" }, { "returnByValue", true } }, true,
         [this](const QJsonObject& result, const QString& error) {
             const QString title = result.value("result").toObject().value("value").toString();
             if (error.isEmpty() && !title.isEmpty())
                 fDelegate->TitleReceived(title);
         });
}

void OffscreenWebView::FailLoad(const QString& reason)
{
    // Only the first failure of a load is reported.
    if (HasFailed())
        return;
    fFailure = reason.isEmpty() ? QStringLiteral("load failed") : reason;
    // The browser knows only that its proxy could not connect; the proxy knows why.
    if (fFailure == QLatin1String("net::ERR_SOCKS_CONNECTION_FAILED") && fProxy) {
        const QUrl page(fPageURL);
        const quint16 port = quint16(page.port(page.scheme() == QLatin1String("https") ? 443 : 80));
        if (const QString why = fProxy->FailureOf(page.host(QUrl::FullyEncoded), port); !why.isEmpty())
            fFailure = why;
    }
    fDelegate->LoadFailed(fFailure);
}

void OffscreenWebView::End(const QString& reason)
{
    // End runs once. The handlers are moved out first; anything they send is refused, because
    // fEnded is already set.
    if (fEnded)
        return;
    fEnded = true;
    fEndReason = reason;
    auto pending = std::move(fPending);
    fPending.clear();
    for (auto& [id, handler] : pending)
        handler({}, reason);
    fDelegate->ViewEnded(reason);
    Wake();
}

// --- Load ----------------------------------------------------------------------------------------

void OffscreenWebView::OnRequestPaused(const QJsonObject& params)
{
    const QString requestId = params.value("requestId").toString();
    const QString url = params.value("request").toObject().value("url").toString();
    // A paused request left unanswered would stall, so every one is either continued or failed.
    if (MayFetch(url)) {
        Send(QStringLiteral("Fetch.continueRequest"), { { "requestId", requestId } }, true, {});
        return;
    }
    fDelegate->RequestRefused(url);
    // A view held to endpoints shows the page that was judged or none: its main frame led
    // elsewhere (a redirect, a refresh, a script's navigation) fails the load.
    if (fEndpoints.IsHeld() && params.value("resourceType").toString() == QLatin1String("Document") &&
        params.value("frameId").toString() == fMainFrameId) {
        const QUrl target(url);
        FailLoad(QStringLiteral("The page led to %1 port %2, which is not where it was shown to be; it was not loaded")
                     .arg(target.host(QUrl::FullyEncoded))
                     .arg(target.port(AllowedEndpoints::DefaultPort(target.scheme().toStdString()))));
    }
    Send(QStringLiteral("Fetch.failRequest"), { { "requestId", requestId }, { "errorReason", "AccessDenied" } }, true,
         {});
}

// A local page from someone else must not draw the user's files (an iframe of a key, a listing
// of its folder, a neighbour it does not name) into its image, nor reach the user's network: it
// loads the files of its folder it names and that the program listed (LocalPageFiles); a page
// from the web may reach neither. The browser's connection itself goes through fProxy to the
// addresses judged here (AddressesFor), so a name that answers differently when asked again is
// still held to this verdict.
bool OffscreenWebView::MayFetch(const QString& url)
{
    // file URLs follow the page's file list, other schemes pass, and http(s)/ws(s) follow the held
    // endpoints or the host's look-up.
    const QUrl address(url);
    const QString scheme = address.scheme().toLower();
    if (scheme == QLatin1String("file")) {
        // A page from the web draws no file (it has no page files); a local page, held or not,
        // only the files of its folder it names. A missing page shows nothing of the computer: it is let through to fail as missing.
        const QString file = address.toLocalFile();
        // Example: for a page file that does not exist, only that same missing path is let
        // through, so the browser shows its own missing-file error.
        return fPageFiles.Allows(file) || (file == fPageFile && !QFileInfo::exists(file));
    }
    if (scheme != QLatin1String("http") && scheme != QLatin1String("https") && scheme != QLatin1String("ws") &&
        scheme != QLatin1String("wss"))
        return true; // data:, blob:, about: carry nothing of this computer
    // A held view allows exactly the host:port pairs with held addresses; nothing is looked up.
    if (fEndpoints.IsHeld())
        return !HeldAddresses(address.host(QUrl::FullyEncoded),
                              quint16(address.port(AllowedEndpoints::DefaultPort(scheme.toStdString()))))
                    .empty();
    // A page served from a local host may reach any host; any other page only hosts whose look-up
    // is judged beyond.
    return fPageIsLocal || LookUp(address.host(QUrl::FullyEncoded)).reach == HostReach::beyond;
}

const HostLookup& OffscreenWebView::LookUp(const QString& host)
{
    // Hosts are cached by their lower-case name, so MayFetch and the proxy's judge use one look-up
    // per host for the view's life.
    const QString key = host.toLower();
    auto known = fHosts.find(key);
    if (known == fHosts.end())
        known = fHosts.emplace(key, LookUpHost(key.toStdString())).first;
    return known->second;
}

// What the proxy may connect to for the browser: the addresses of the one look-up, under the
// same rule as the requests (connections the page's requests do not show, a WebSocket or the
// browser's own, are held to it too).
QList<QHostAddress> OffscreenWebView::AddressesFor(const QString& host, quint16 port)
{
    // The browser's own hosts get no addresses, whatever rule applies below.
    for (const char* own : kBrowserOwnHosts)
        if (host.compare(QLatin1StringView(own), Qt::CaseInsensitive) == 0)
            return {};
    if (fEndpoints.IsHeld()) {
        QList<QHostAddress> held;
        for (const std::string& each : HeldAddresses(host, port))
            held << QHostAddress(QString::fromStdString(each));
        if (held.isEmpty())
            fDelegate->RequestRefused(QStringLiteral("%1:%2").arg(host).arg(port));
        return held;
    }
    const HostLookup& found = LookUp(host);
    // The same rule as MayFetch's last line, applied to the connection; a refusal is reported to
    // the delegate.
    if (!fPageIsLocal && found.reach != HostReach::beyond) {
        fDelegate->RequestRefused(QStringLiteral("%1:%2").arg(host).arg(port));
        return {};
    }
    QList<QHostAddress> addresses;
    for (const std::string& each : found.addresses)
        addresses << QHostAddress(QString::fromStdString(each));
    return addresses;
}

// Where a view held to endpoints may connect for host:port; nothing is looked up.
std::vector<std::string> OffscreenWebView::HeldAddresses(const QString& host, quint16 port) const
{
    return fEndpoints.AddressesFor(host.toStdString(), port);
}

bool OffscreenWebView::Load(const QString& url, QString* error)
{
    // The per-load state is reset before navigating; a web URL gives an empty page file, so
    // fPageFiles lists nothing.
    fLoadStarted = true;
    fPageURL = url;
    const QUrl address(url);
    fPageFile = address.isLocalFile() ? address.toLocalFile() : QString();
    fPageFiles = LocalPageFiles(fPageFile);
    // A held view or a local file is never treated as a local-host page.
    fPageIsLocal = !fEndpoints.IsHeld() && !address.isLocalFile() &&
                   LookUp(address.host(QUrl::FullyEncoded)).reach == HostReach::local;
    fCommitted = false;
    fMainRequestId.clear();
    fOpenRequests.clear();
    fFailure.clear();
    // The navigation's answer waits for the server's response, so it is not waited for here.
    const bool sent = Send(QStringLiteral("Page.navigate"), { { "url", url } }, true,
                           [this](const QJsonObject& result, const QString& failure) {
                               // An ended view already reported its end, so its failed reply is
                               // not reported again as a load failure.
                               if (!failure.isEmpty() && !fEnded)
                                   FailLoad(failure);
                               else if (const QString text = result.value("errorText").toString(); !text.isEmpty())
                                   FailLoad(text);
                           });
    if (!sent)
        *error = fEnded ? fEndReason : QStringLiteral("The page could not be asked to load");
    return sent;
}

// --- Size, capture, PDF --------------------------------------------------------------------------

bool OffscreenWebView::DocumentSize(QSizeF* size, QString* error)
{
    const auto metrics = Call(QStringLiteral("Page.getLayoutMetrics"), {}, true, Within(kCallMs), error);
    if (!metrics)
        return false;
    // The content size is in CSS pixels, which Resize sets equal to image pixels.
    const QJsonObject content = metrics->value("cssContentSize").toObject();
    *size = QSizeF(content.value("width").toDouble(), content.value("height").toDouble());
    return true;
}

bool OffscreenWebView::Resize(QSize size, QString* error)
{
    // With a scale factor of 1, a captured strip comes back exactly the clip's size in pixels,
    // which CaptureStrip checks.
    const QJsonObject params { { "width", size.width() }, { "height", size.height() },
                               { "deviceScaleFactor", 1 }, { "mobile", false } };
    return Call(QStringLiteral("Emulation.setDeviceMetricsOverride"), params, true, Within(kCallMs), error).has_value();
}

bool OffscreenWebView::CaptureStrip(int top, QSize strip, QDeadlineTimer deadline, QImage& into, QString* error)
{
    const QJsonObject clip { { "x", 0 }, { "y", top }, { "width", strip.width() }, { "height", strip.height() }, { "scale", 1 } };
    // Capturing beyond the viewport lets clips reach rows below the 640 x 480 viewport.
    const QJsonObject params { { "format", "png" }, { "captureBeyondViewport", true }, { "clip", clip } };
    auto shot = Call(QStringLiteral("Page.captureScreenshot"), params, true, deadline, error);
    if (!shot)
        return false;
    QByteArray png = QByteArray::fromBase64(shot->value("data").toString().toLatin1());
    // The base64 reply is released before decoding, so both copies are not held at once.
    shot.reset();
    QBuffer buffer(&png);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, "png");
    QImage part = reader.read();
    if (part.isNull()) {
        *error = QStringLiteral("Capture could not be decoded: %1").arg(reader.errorString());
        return false;
    }
    // The row copy below assumes the strip's exact width and height.
    if (part.size() != strip) {
        *error = QStringLiteral("Capture came back %1 x %2 instead of %3 x %4")
                     .arg(part.width()).arg(part.height()).arg(strip.width()).arg(strip.height());
        return false;
    }
    // In the target format a decoded row has the same byte length as a row of into, since both are
    // strip-wide.
    part = part.convertToFormat(QImage::Format_RGBA8888_Premultiplied);
    for (int y = 0; y < strip.height(); ++y)
        memcpy(into.scanLine(top + y), part.constScanLine(y), size_t(part.bytesPerLine()));
    return true;
}

bool OffscreenWebView::Capture(QSize size, QImage* image, QString* error)
{
    // The product is taken in 64 bits, so huge sizes cannot overflow past the cap.
    if (size.isEmpty() || qint64(size.width()) * size.height() > kCaptureCapPixels) {
        *error = QStringLiteral("A %1 x %2 view cannot be captured").arg(size.width()).arg(size.height());
        return false;
    }
    // Qt's default allocation limit (128 MB) refuses tall strips; a strip never passes the cap.
    QImageReader::setAllocationLimit(int(std::max<qint64>(QImageReader::allocationLimit(), kCaptureCapPixels * 4 >> 20)));
    // An image of the right size and format is reused and overwritten.
    if (image->size() != size || image->format() != QImage::Format_RGBA8888_Premultiplied)
        *image = QImage(size, QImage::Format_RGBA8888_Premultiplied);
    if (image->isNull()) {
        *error = QStringLiteral("No memory for a %1 x %2 bitmap").arg(size.width()).arg(size.height());
        return false;
    }
    // One deadline covers every strip of the capture.
    const QDeadlineTimer deadline = Within(kCaptureMs);
    // Rows per strip keep a strip near kStripPixels, and never below one row or above kStripRows.
    // Example: with 300 rows and a height of 1000, the strips start at 0, 300, 600 and 900, and
    // the last is 100 rows.
    const int rows = int(std::clamp<qint64>(kStripPixels / size.width(), 1, kStripRows));
    for (int top = 0; top < size.height(); top += rows) {
        const QSize strip(size.width(), std::min(rows, size.height() - top));
        if (!CaptureStrip(top, strip, deadline, *image, error))
            return false;
    }
    return true;
}

bool OffscreenWebView::PDFData(QSize size, QByteArray* pdf, QString* error)
{
    // Screen media makes the PDF use the page's screen styles rather than its print styles.
    if (!Call(QStringLiteral("Emulation.setEmulatedMedia"), { { "media", "screen" } }, true, Within(kCallMs), error))
        return false;
    // Paper exactly the view's size with no margins, so one page holds the view.
    const QJsonObject params {
        { "paperWidth", size.width() / kCssPixelsPerInch }, { "paperHeight", size.height() / kCssPixelsPerInch },
        { "marginTop", 0 }, { "marginBottom", 0 }, { "marginLeft", 0 }, { "marginRight", 0 },
        { "printBackground", true }, { "preferCSSPageSize", false },
    };
    const auto printed = Call(QStringLiteral("Page.printToPDF"), params, true, Within(kCaptureMs), error);
    if (!printed)
        return false;
    *pdf = QByteArray::fromBase64(printed->value("data").toString().toLatin1());
    if (pdf->isEmpty()) {
        *error = QStringLiteral("The browser gave no PDF data");
        return false;
    }
    return true;
}

// --- End -----------------------------------------------------------------------------------------

void OffscreenWebView::Abort(const QString& reason)
{
    // Aborting ends the view and fails pending calls, but the browser keeps running until Close.
    End(reason);
}

void OffscreenWebView::Close()
{
    fClosing = true;
    if (fBrowser && fBrowser->IsRunning()) {
        if (fPipe && fPipe->IsOpen()) {
            // Sent directly rather than through Send, which refuses once the view has ended; no
            // reply is waited for.
            const QJsonObject close { { "id", fNextId++ }, { "method", "Browser.close" }, { "params", QJsonObject() } };
            fPipe->Send(close, QDeadlineTimer(kCallMs));
        }
        // The browser gets time to exit on its own only if the close request could be sent; then
        // it is stopped.
        fBrowser->WaitForExit(fPipe && fPipe->IsOpen() ? kCloseMs : 0);
        fBrowser->Stop(kTerminateMs);
    } else if (fBrowser) {
        fBrowser->Stop(0);
    }
    if (fBrowser) {
        // The output is kept, so BrowserOutputTail still answers after the process is released.
        fOutputTail = fBrowser->OutputTail();
        fBrowser.reset();
    }
    if (fPipe)
        fPipe->Shutdown();
    // The proxy goes only after the browser, so no open connection loses its relay early.
    fProxy.reset();
    fEnded = true;
    // An end reason set earlier by End is kept.
    if (fEndReason.isEmpty())
        fEndReason = QStringLiteral("The view was closed");
    fRunFolder.Remove();
    fClosing = false;
}

QString OffscreenWebView::BrowserOutputTail() const
{
    return fBrowser ? fBrowser->OutputTail() : fOutputTail;
}
