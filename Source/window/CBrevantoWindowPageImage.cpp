// The page image of a mailing (the source page rendered by the page imager and attached) and
// the adding of a file to the attachments drawer with the conversions the preferences ask for.
#include "CBrevantoWindow.h"

#include "AttachmentConversions.h"
#include "BrowserInstallation.h"
#include "CEnvironment.h"
#include "ControlValues.h"
#include "Drawer.h"
#include "FileManager.h"
#include "PageImager.h"
#include "PreferenceGetters.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUrl>

namespace {

// Every visible file of the folder the pages were split into, by name.
QStringList SplitPages(const QString& inPDF)
{
    FSRef source;
    FSRef folder;
    if (FSPathMakeRef(inPDF, &source) != noErr || !WritePDFPages(source, &folder))
        return {};
    QStringList pages;
    const QDir dir(QString::fromStdString(folder.path));
    for (const QFileInfo& page : dir.entryInfoList(QDir::Files | QDir::NoDotAndDotDot, QDir::Name))
        pages.append(page.absoluteFilePath());
    return pages;
}

} // namespace

Boolean CBrevantoWindow::ImageWebPageIfRequested()
{
    if (!mImageHTML)
        return true;
    if (PageImager::ProgramPath().isEmpty()) {
        ShowAlertSheet("Brevanto requires Quicktime 6.4 or greater to image HTML.",
                       "Please run Software Update in System Preferences to update your Quicktime software.");
        return false;
    }
    if (!BrowserInstallation::IsInstalled()) {
        ShowAlertSheet(BrowserInstallation::kMissingMessage, BrowserInstallation::kInstallAdvice);
        return false;
    }
    ShowAlertSheet("The URL will imaged to a JPEG when you dismiss this alert. The image will be added to the "
                   "attachments drawer when complete.",
                   "This option was selected from the \"Image\" checkbox adjacent to the \"Web Page or File\" text "
                   "field.");
    NormalizeURL();
    const QString location = mWebPageURL;
    AllowedEndpoints endpoints;
    if (!ImageSourceAsShown(location, &endpoints))
        return false;
    LogLine("Imaging URL: " + location);
    SetStatusText("Imaging URL...");
    if (WindowRef drawer = Window(ENibWindow::drawer))
        Drawer::OpenDrawer(drawer);
    LogLine("Please wait...");
    QString failure;
    const bool made = PageImager::MakeImage(location, endpoints, &failure);
    if (made && !ImageSourceAsShown(location, &endpoints)) {
        QFile::remove(PageImager::ImagePath());
        HideProgress();
        return false;
    }
    if (!made) {
        TellPageNotImaged(location, failure);
        return false;
    }
    AddAttachmentFile(PageImager::ImagePath());
    RefreshAttachmentsList();
    LogLine("Done");
    SetStatusText("Finished Imaging URL.");
    HideProgress();
    return true;
}

// A page that gave no picture ends the send, preview or raw source, and says why where the user
// looks (a sheet), where it stays (the window's status line: a key pressed while the imager ran
// may answer the sheet at once) and in the log.
void CBrevantoWindow::TellPageNotImaged(const QString& inLocation, const QString& inFailure)
{
    const QString why = inFailure.isEmpty() ? QStringLiteral("the page imager left no picture") : inFailure;
    LogLine("The page could not be imaged: " + why);
    HideProgress();
    SetControlTitleWithCFString(Control(ControlRole::StatusCaption),
                                QStringLiteral("Status: The page could not be imaged; nothing was sent."));
    ShowAlertSheet("The page could not be imaged.", inLocation + "\n\n" + why);
}

// A received document's page is imaged only from where its sheet said: a web page's host at the
// addresses and port shown (the imager and its browser connect nowhere else, and look no name
// up), a local page with the files shown and no connection at all (held to nowhere). The user's
// own page is imaged without a rule, as ever.
bool CBrevantoWindow::ImageSourceAsShown(const QString& inLocation, AllowedEndpoints* outEndpoints)
{
    *outEndpoints = mReceivedGuard.IsOwn() ? AllowedEndpoints() : AllowedEndpoints::Nowhere();
    if (inLocation.startsWith(QLatin1String("http://"), Qt::CaseInsensitive) ||
        inLocation.startsWith(QLatin1String("https://"), Qt::CaseInsensitive))
        return WebSourceAsShown(inLocation, outEndpoints);
    const QString page = inLocation.startsWith(QLatin1String("file:"), Qt::CaseInsensitive)
                             ? QUrl(inLocation).toLocalFile()
                             : inLocation;
    return PageFilesAsShown(page);
}

void CBrevantoWindow::AddAttachmentFile(const QString& inPath)
{
    const bool split = GetSplitPDFs();
    QString path = inPath;
    if (IsTextFileType(inPath) && GetConvertTextAttachmentsToPDF()) {
        const QString pdf = ConvertTextFileToPDF(inPath);
        if (!pdf.isEmpty())
            path = pdf;
        if (pdf.isEmpty() || !split) {
            AppendAttachmentPath(path);
            return;
        }
    } else if (!(split && QFileInfo(inPath).suffix().compare(QLatin1String("pdf"), Qt::CaseInsensitive) == 0)) {
        AppendAttachmentPath(inPath);
        return;
    }
    const QStringList pages = SplitPages(path);
    if (pages.isEmpty()) {
        AppendAttachmentPath(inPath);
        return;
    }
    for (const QString& page : pages)
        AppendAttachmentPath(page);
}
