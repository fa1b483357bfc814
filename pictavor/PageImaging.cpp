/*
 * Turns a URL into an image or PDF of its whole page in the user's private temporary folder.
 * ProcessURL drives each run: it normalizes the URL, checks the network unless the URL needs none,
 * pre-fetches the title, starts an offscreen view, loads within the load cap, waits for quiet
 * while time remains, then writes the file through WriteOutput, which takes the PDF path or the
 * bitmap exporter by the type's index. The controller is the shared state: its stop request and
 * loaded flags end each wait, and the view is attached to it only for the run. Every failure is
 * logged and ends the run without a file.
 */
#include "PageImaging.h"

#include "FileManager.h"
#include "GraphicsExporter.h"
#include "NetworkCheck.h"
#include "OffscreenWebView.h"
#include "OutputTypes.h"
#include "PageFetch.h"
#include "Pictavor.h"
#include "PictavorFiles.h"
#include "PictavorImages.h"
#include "PictavorLog.h"
#include "URLTitle.h"
#include "WebViewController.h"
#include "WholeFileWrite.h"
#include "WorkingFolders.h"

#include <QTimer>
#include <QUrl>

#include <unistd.h>

namespace pictavor {

namespace {

constexpr int kMaxFolderPathBytes = 2048;
constexpr int kMaxFilePathBytes = 4096;
// Added to each document side: a 1000 x 3000 document gives a 1020 x 3020 view and image.
constexpr int kViewMarginPixels = 20;

// Gives the extension at the subtype's index in kImageTypes, or its four-character text when it is
// not listed.
QString TypeNameOf(OSType subtype)
{
    for (int i = 0; i < kImageTypeCount; ++i)
        if (kImageTypes[size_t(i)] == subtype)
            return QString::fromLatin1(kExtensions[size_t(i)]);
    return QString::fromLatin1(FourCharText(subtype).text);
}

void LogTooLarge(const QString& type, int width, int height, qint64 limit)
{
    LogEntry(QStringLiteral("Image too large for %1: %2 x %3 (limit %4)").arg(type).arg(width).arg(height).arg(limit));
}

// Sizes the view to the whole document, refusing documents past the capture cap.
bool SizeViewToDocument(OffscreenWebView& view, const QString& type, int* width, int* height)
{
    if (!GetDocumentViewSize(view, width, height))
        return false;
    // Multiplied in 64 bits, so two large int sides cannot overflow before the comparison.
    if (qint64(*width) * *height > OffscreenWebView::kCaptureCapPixels) {
        LogTooLarge(type, *width, *height, OffscreenWebView::kCaptureCapPixels);
        return false;
    }
    QString error;
    if (!view.Resize(QSize(*width, *height), &error)) {
        LogEntry(QStringLiteral("The view could not be sized: %1").arg(error));
        return false;
    }
    return true;
}

// The private temporary folder of this user ($TMPDIR or /tmp, + "/Brevanto-<uid>", or the one
// that takes its place when someone else holds that name).
bool PrivateFolder(QString* path)
{
    std::string root;
    if (!GetTemporaryRoot(&root)) {
        // Only the message is built here; the folder that was tried comes from GetTemporaryRoot.
        const QString tmp = qEnvironmentVariable("TMPDIR", QStringLiteral("/tmp"));
        LogEntry(QStringLiteral("Temporary folder refused: %1/Brevanto-%2 is not a private folder of this user, "
                                "and no other private folder could be made")
                     .arg(tmp).arg(getuid()));
        return false;
    }
    *path = QString::fromStdString(root);
    return true;
}

// Why the load gave no page, or an empty text when it gave one.
QString LoadProblem(const OffscreenWebView& view, const WebViewController& controller)
{
    // The order sets which cause is reported: a stop request wins over a browser end, which wins
    // over a load failure.
    if (controller.StopRequested())
        return controller.StopReason();
    if (view.IsEnded())
        return QStringLiteral("The browser ended: %1").arg(view.EndReason());
    if (view.HasFailed())
        return QStringLiteral("Load failed: %1").arg(view.FailureReason());
    if (!view.HasCommitted())
        return QStringLiteral("Load failed: no page arrived within %1 seconds").arg(WebViewController::kLoadCapMs / 1000);
    return {};
}

// The second wait: until the quiet period or 20 s (stopWait), unless the load ended.
void WaitForQuiet(OffscreenWebView& view, WebViewController& controller)
{
    // Cleared so that this wait cannot end at once on the flag left by the first load.
    controller.SetLoaded(false);
    QTimer cap;
    cap.setSingleShot(true);
    // The wait below passes Forever, so this single-shot timer calling StopWait after kLoadCapMs
    // is its only time bound here.
    QObject::connect(&cap, &QTimer::timeout, [&controller] { controller.StopWait(); });
    cap.start(WebViewController::kLoadCapMs);
    view.RunUntil([&] { return controller.Loaded() || view.HasFailed() || controller.StopRequested(); },
                  QDeadlineTimer(QDeadlineTimer::Forever));
}

// Writes the output file for the type; the file's reference on success.
bool WriteOutput(OffscreenWebView& view, const QString& imageType, int quality, FSRef* outRef)
{
    QString folderPath;
    if (!PrivateFolder(&folderPath))
        return false;
    LogEntry(QStringLiteral("Output directory = %1").arg(folderPath));
    FSRef folder;
    if (FSPathMakeRef(folderPath, &folder) != noErr)
        return false;
    const int index = GetImageTypeIndex(imageType);
    const int codecQuality = CodecQualityPreference(quality);
    // Any index at or past kImageTypeCount means the type is not in the table.
    if (index >= kImageTypeCount) {
        LogEntry(QStringLiteral("Unknown image type \"%1\": no file written").arg(imageType));
        return false;
    }
    const QString fileName = QStringLiteral("%1.%2").arg(QLatin1StringView(kOutputBaseName), imageType);
    // The PDF index takes the PDF path; any other index supplies its subtype from kImageTypes to
    // the bitmap exporter.
    const OSStatus status = index == kPDFTypeIndex
        ? ImageWebViewAsPDF(view, folder, fileName, outRef)
        : ImageWebView(view, folder, fileName, kImageTypes[size_t(index)], codecQuality, outRef);
    return status == noErr;
}

} // namespace

QString NormalizeURL(const QString& url)
{
    for (const char* scheme : { "http://", "https://", "file://" }) {
        if (url.startsWith(QLatin1StringView(scheme), Qt::CaseInsensitive))
            return url;
    }
    return QStringLiteral("http://%1").arg(url);
}

bool LoadURL(OffscreenWebView& view, const QString& url, WebViewController& controller, QDeadlineTimer loadCap)
{
    const QUrl request(url, QUrl::StrictMode);
    // A strict parse with a scheme is required before the browser is asked to load anything.
    if (!request.isValid() || request.scheme().isEmpty()) {
        LogEntry(QStringLiteral("Load failed: \"%1\" is not a URL").arg(url));
        return false;
    }
    // Reset so the wait below ends only on this load's main frame.
    controller.SetMainFrameLoaded(false);
    // The observer lives only for this function, that is, through the first wait.
    Pictavor observer(controller);
    QString error;
    if (!view.Load(url, &error)) {
        LogEntry(QStringLiteral("Load failed: %1").arg(error));
        return false;
    }
    view.RunUntil([&] { return controller.Loaded() || controller.MainFrameLoaded() || view.HasFailed() || controller.StopRequested(); },
                  loadCap);
    // True even when the cap ran out or the load failed; the caller sorts that out with
    // LoadProblem.
    return true;
}

bool GetDocumentViewSize(OffscreenWebView& view, int* width, int* height)
{
    QSizeF size;
    QString error;
    if (!view.DocumentSize(&size, &error)) {
        LogEntry(QStringLiteral("The document size could not be read: %1").arg(error));
        return false;
    }
    *width = int(size.width()) + kViewMarginPixels;
    *height = int(size.height()) + kViewMarginPixels;
    return true;
}

OSStatus ImageWebView(OffscreenWebView& view, const FSRef& folder, const QString& fileName, OSType subtype,
                      int quality, FSRef* outRef)
{
    const QString type = TypeNameOf(subtype);
    int width = 0, height = 0;
    if (!SizeViewToDocument(view, type, &width, &height))
        return paramErr;
    // A nonzero result is the side limit the exporter cannot meet; zero lets the capture go on.
    if (const int limit = GraphicsExporter::ExceededSideLimit(subtype, QSize(width, height))) {
        LogTooLarge(type, width, height, limit);
        return imageTooLargeErr;
    }
    QImage bitmap = MyCreateBitmapContext(width, height);
    // A null bitmap is taken as a failed allocation.
    if (bitmap.isNull()) {
        LogEntry(QStringLiteral("No memory for a %1 x %2 bitmap").arg(width).arg(height));
        return memFullErr;
    }
    QString error;
    if (!view.Capture(QSize(width, height), &bitmap, &error)) {
        LogEntry(QStringLiteral("The page could not be captured: %1").arg(error));
        return ioErr;
    }
    // The exporter writes a temporary file and renames it to the name: a run killed before
    // that leaves nothing at the name, never an empty or partial image.
    std::string path;
    if (const OSErr status = FSChooseNewFileName(folder, fileName, &path, true); status != noErr) {
        LogEntry(QStringLiteral("The output file could not be created: error %1").arg(status));
        return status;
    }
    GraphicsExporter exporter(subtype);
    exporter.SetInputImage(bitmap);
    exporter.SetOutputFile(QString::fromStdString(path));
    exporter.SetCompressionQuality(quality);
    if (const OSStatus status = exporter.Export(); status != noErr) {
        LogEntry(QStringLiteral("The image could not be written: %1").arg(exporter.ErrorText()));
        return status;
    }
    // The caller's reference is set only after the export succeeded.
    return FSPathMakeRef(path, outRef);
}

OSStatus ImageWebViewAsPDF(OffscreenWebView& view, const FSRef& folder, const QString& fileName, FSRef* outRef)
{
    int width = 0, height = 0;
    if (!SizeViewToDocument(view, QStringLiteral("pdf"), &width, &height))
        return paramErr;
    // A folder path over 2048 bytes is refused before the file path is built from it.
    if (folder.path.size() > size_t(kMaxFolderPathBytes))
        return bdNamErr;
    const std::string path = folder.path + "/" + fileName.toStdString();
    QByteArray pdf;
    QString error;
    if (!view.PDFData(QSize(width, height), &pdf, &error)) {
        LogEntry(QStringLiteral("The PDF could not be made: %1").arg(error));
        return ioErr;
    }
    // The PDF is written in full under another name and then put in place, replacing any file
    // already there.
    if (const OSErr status = WriteWholeFileAtomically(path, pdf.constData(), size_t(pdf.size()),
                                                        WholeFileMode::CreateIfMissing, WholeFileLink::Replace);
        status != noErr) {
        LogEntry(QStringLiteral("The PDF could not be written: error %1").arg(status));
        return status;
    }
    return FSPathMakeRef(path, outRef);
}

void ProcessURL(const QString& text, const QString& imageType, int quality, WebViewController& controller)
{
    // Started before the network check and the title fetch, so both count against the run's time.
    const QDeadlineTimer runDeadline(kRunDeadlineMs);
    const QString url = NormalizeURL(text);
    LogEntry(QStringLiteral("Processing URL: %1").arg(url));
    if (!NeedsNoNetwork(url) && !DiagnoseNetwork()) {
        LogEntry(QStringLiteral("Network appears to be down. The URL could not be processed."));
        return;
    }
    // Set before GetURLTitle so any PageFetch read made there keeps to the same endpoints as the
    // browser.
    PageFetch::HoldTo(controller.Endpoints());
    GetURLTitle(url);
    if (controller.StopRequested())
        return LogEntry(controller.StopReason());
    controller.InitResourceCounters();

    QString root;
    if (!PrivateFolder(&root))
        return;
    OffscreenWebView view(&controller);
    view.SetRunDeadline(runDeadline);
    view.HoldTo(controller.Endpoints());
    controller.SetWebView(&view);
    // Declared after the view, so it is destroyed first: the controller drops its pointer before
    // the view goes, on every return.
    struct Detach {
        WebViewController& c;
        ~Detach() { c.SetWebView(nullptr); }
    } detach { controller };
    QString error;
    if (!view.Create(root, &error)) {
        LogEntry(QStringLiteral("The browser could not start: %1").arg(error));
        return;
    }

    // The load cap starts only once the browser is running.
    const QDeadlineTimer loadCap(WebViewController::kLoadCapMs);
    if (!LoadURL(view, url, controller, loadCap))
        return;
    // A load still unfinished at the cap is written as it stands, without the second wait.
    if (!loadCap.hasExpired() && !controller.StopRequested() && !view.HasFailed())
        WaitForQuiet(view, controller);
    // Checked after both waits, so a stop, browser end or failure during the quiet wait also ends
    // the run here.
    if (const QString problem = LoadProblem(view, controller); !problem.isEmpty())
        return LogEntry(problem);
    if (runDeadline.hasExpired())
        return LogEntry(QStringLiteral("The run passed its deadline of %1 seconds: no file").arg(kRunDeadlineMs / 1000));

    FSRef output;
    const bool written = WriteOutput(view, imageType, quality, &output);
    // Checked again because writing takes time: a file finished after a stop or past the deadline
    // is deleted, so such a run leaves no output.
    if (controller.StopRequested() || runDeadline.hasExpired()) {
        if (written)
            FSDeleteObject(output);
        return LogEntry(controller.StopRequested() ? controller.StopReason()
                                                   : QStringLiteral("The run passed its deadline of %1 seconds: no file").arg(kRunDeadlineMs / 1000));
    }
    if (!written)
        return;
    // The file's comment records the normalized URL it came from.
    FSSetComment(output, url);
    std::string path;
    // A path that cannot be made, or one over 4096 bytes, ends the run without the output line
    // being logged.
    if (FSRefMakePath(output, &path) != noErr || path.size() > size_t(kMaxFilePathBytes))
        return;
    LogEntry(QStringLiteral("output file: %1").arg(QString::fromStdString(path)));
}

} // namespace pictavor
