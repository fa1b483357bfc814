/*
 * Implements the controller's entry points and its web-view delegate callbacks, and decides when a
 * page has settled. The constructor ties a 500 ms timer to DoMonitor but does not start it;
 * InitResourceCounters zeroes the counters, restarts the quiet clock and starts the timer. Each
 * provisional load, finished resource or failed resource goes through UpdateResourceStatus, which
 * logs the counts and restarts the clock, so every event pushes settling back. DoMonitor sets the
 * loaded flag only after MainFrameFinishedLoading has run and the clock has passed the threshold.
 */
#include "WebViewController.h"

#include "BrowserURL.h"
#include "OffscreenWebView.h"
#include "OutputTypes.h"
#include "PageImaging.h"
#include "Pictavor.h"
#include "PictavorLog.h"

namespace pictavor {

WebViewController::WebViewController()
{
    fMonitor.setInterval(kMonitorIntervalMs);
    QObject::connect(&fMonitor, &QTimer::timeout, [this] { DoMonitor(); });
    // Started here so DoMonitor never reads a clock that was never started, even before
    // InitResourceCounters runs.
    fLastDateLoaded.start();
}

WebViewController::~WebViewController() = default;

void WebViewController::PictavorWithParams(const QStringList& params)
{
    // Fewer than three arguments end the run silently, and anything after the third is ignored.
    if (params.size() < 3)
        return;
    PictavorImageTypeWithQuality(params[0], params[1], params[2]);
}

void WebViewController::PictavorImageTypeWithQuality(const QString& url, const QString& imageType, const QString& quality)
{
    ProcessURL(url, imageType, IntValue(quality), *this);
}

void WebViewController::ImageCurrentBrowserURL(const QStringList& params)
{
    const QString url = GetFrontWebPageURL();
    // Two parameters are needed here, the type and the quality, because the URL comes from the
    // browser.
    if (url.isNull() || params.size() < 2) {
        LogEntry(QStringLiteral("Could not retrieve browser URL."));
        LogEntry(QStringLiteral("Either your browser is not running, doesn't have an open window, or it isn't supported by this feature."));
        return;
    }
    ProcessURL(url, params[0], IntValue(params[1]), *this);
}

void WebViewController::InitResourceCounters()
{
    fResourceCount = 0;
    fResourceFailedCount = 0;
    fResourceCompletedCount = 0;
    fThreshold = kThresholdSeconds;
    fLastDateLoaded.start();
    fMonitor.start();
}

void WebViewController::DoMonitor()
{
    // With a threshold of 6.0 and a last event at 0 ms, the tick at 6000 ms gives 6.0, which is
    // not above the threshold, so it returns; the tick at about 6500 ms gives 6.5 and settles the
    // page.
    if (!fMainFrameLoaded || fLastDateLoaded.elapsed() / 1000.0 <= fThreshold)
        return;
    // Stopping the timer makes the threshold line appear once per run.
    fMonitor.stop();
    fLoaded = true;
    LogEntry(QStringLiteral("Delay threshold of %1 seconds met.").arg(fThreshold));
}

void WebViewController::StopWait()
{
    fLoaded = true;
}

void WebViewController::UpdateResourceStatus()
{
    LogEntry(QStringLiteral("Loaded %1 of %2 resources, %3 resource errors.")
                 .arg(fResourceCompletedCount).arg(fResourceCount).arg(fResourceFailedCount));
    fLastDateLoaded.start();
}

void WebViewController::LogEntry(const QString& text)
{
    pictavor::LogEntry(text);
}

void WebViewController::RequestStop(const QString& reason)
{
    // The first reason is kept and later requests do not replace it; the view is aborted only
    // while one is set.
    if (fStopReason.isEmpty())
        fStopReason = reason;
    if (fView)
        fView->Abort(reason);
}

void WebViewController::ProvisionalLoadStarted(const QString& url)
{
    // Only the completed count restarts, so the total and failed counts keep growing across
    // provisional loads.
    fResourceCompletedCount = 0;
    LogEntry(url);
    UpdateResourceStatus();
}

void WebViewController::IdentifierForInitialRequest()
{
    ++fResourceCount;
}

void WebViewController::WillSendRequest(const QString& url)
{
    LogEntry(QStringLiteral("Sending request: %1\n").arg(url));
}

void WebViewController::RequestRefused(const QString& url)
{
    LogEntry(QStringLiteral("Request refused: %1\n").arg(url));
}

void WebViewController::ResourceFinished()
{
    ++fResourceCompletedCount;
    UpdateResourceStatus();
}

void WebViewController::ResourceFailed()
{
    ++fResourceFailedCount;
    UpdateResourceStatus();
}

void WebViewController::TitleReceived(const QString& title)
{
    LogEntry(QStringLiteral("Reveived document title: %1").arg(title));
}

void WebViewController::MainFrameFinishedLoading()
{
    fMainFrameLoaded = true;
    LogEntry(QStringLiteral("Main Frame finished loading."));
}

void WebViewController::ProgressFinished()
{
    // With no observer set, the end of progress changes nothing.
    if (fObserver)
        fObserver->WebPageFinishedLoading();
}

void WebViewController::LoadFailed(const QString&)
{
    // The view keeps the reason; the run reads it when its waits end (they end at once).
}

void WebViewController::ViewEnded(const QString&)
{
    // As above: the view keeps the reason and every wait ends.
}

} // namespace pictavor
