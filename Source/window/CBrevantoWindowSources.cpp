// The mailing's message source: the body fetched from a web page or read from a file when a
// mailing is prepared, its content type settled, relative links made absolute, and a local
// page's images turned into content-ID attachments.
#include "CBrevantoWindow.h"

#include "CHTTPRequest.h"
#include "CEnvironment.h"
#include "ControlValues.h"
#include "Drawer.h"
#include "FileManager.h"
#include "CharsetConversion.h"
#include "HTMLCharset.h"
#include "HTMLRewriting.h"
#include "MessageCharsets.h"
#include "PathHelpers.h"
#include "PreferenceGetters.h"
#include "WebEnvironment.h"
#include "WholeFileWrite.h"

#include <QFileInfo>

namespace {

// Both the HEAD and the GET of a web page use this timeout.
constexpr SInt32 kDownloadTimeoutSeconds = 10;
// LoadWebDocument turns a local page's images into content-ID attachments only while the
// disposition pop-up holds this item.
constexpr SInt32 kContentIDDisposition = 3;

bool StartsWithNoCase(const QString& inText, const char* inPrefix)
{
    return inText.startsWith(QLatin1String(inPrefix), Qt::CaseInsensitive);
}

// Only these two schemes are fetched over the network; anything else is a local path or is
// refused.
bool IsWebAddress(const QString& inURL) { return StartsWithNoCase(inURL, "http://") || StartsWithNoCase(inURL, "https://"); }

// The page's set as its readers find it (HTMLCharset.h) becomes its label. A page in UTF-16 is
// made UTF-8 here once: its tags and every value merged into it are then found and written as
// in any other page.
void SettleBodyCharset(CText& ioPage, CString256& ioType)
{
    // Copied before ReadContentTypeMeta may overwrite ioType: the caller's type is searched first,
    // and the page's own meta type only when that finds nothing.
    const std::string given(ioType.text);
    ReadContentTypeMeta(ioPage, ioType); // the page's own type, when it names one
    // A null buffer becomes an empty view, so an empty page is searched as zero bytes.
    const std::string_view bytes(ioPage.buffer ? ioPage.buffer : "", size_t(ioPage.length));
    std::string charset = FindTextCharset(given, bytes);
    if (charset.empty())
        charset = FindTextCharset(ioType.text, bytes);
    // With no charset found, the type stays as read and gets no charset parameter.
    if (charset.empty())
        return;
    const QString set = QString::fromStdString(charset);
    // UTF-32 is converted as well as UTF-16. If the conversion fails, the page keeps its bytes and
    // its label names the wide set.
    if (set.startsWith(QLatin1String("UTF-16"), Qt::CaseInsensitive)
        || set.startsWith(QLatin1String("UTF-32"), Qt::CaseInsensitive)) {
        const QByteArray page(bytes.data(), qsizetype(bytes.size()));
        if (const std::optional<QByteArray> written = TranscodeCharset(page, set, QStringLiteral("UTF-8"))) {
            ioPage.Clear();
            ioPage.AppendBytes(written->constData(), long(written->size()));
            // The bytes are now UTF-8, so the label below must name UTF-8.
            charset = "UTF-8";
            // Only an HTML page has a meta declaration to relabel; left alone, it would still name
            // UTF-16 and contradict the header.
            if (QString::fromUtf8(ioType.text).startsWith(QLatin1String("text/html"), Qt::CaseInsensitive))
                RelabelMetaCharset(ioPage, "UTF-8");
        }
    }
    // The type is rewritten only when it has no charset or names another set, so a name that
    // IsSameCharset judges equal is kept as written.
    const std::string labelled = ContentTypeCharset(ioType.text);
    if (labelled.empty() || !IsSameCharset(QString::fromStdString(labelled), QString::fromStdString(charset)))
        ioType = ContentTypeWithCharset(ioType.text, charset).c_str();
}

} // namespace

Boolean CBrevantoWindow::LoadWebDocument()
{
    // Every path starts from an empty body, so a refusal or failure leaves no text from an earlier
    // load.
    mMessageText.Clear();
    const QString url = mWebPageURL;
    // With no address, the mailing succeeds with an empty plain-text body.
    if (url.isEmpty()) {
        mContentType = "text/plain";
        return true;
    }
    // In Image HTML mode nothing is read here: a local path, a file URL or a web address is
    // accepted as it is, and any other address is refused with an alert.
    if (mImageHTML) {
        if (url.startsWith('/') || StartsWithNoCase(url, "file://") || IsWebAddress(url)) {
            mContentType = "text/plain";
            return true;
        }
        ShowAlertSheet("Brevanto can only image URLs that use the \"http\" or \"https\" protocol.", QString());
        return false;
    }
    SetStatusText("Determining content type");
    // Set before either branch, so a HEAD that gives no Content-Type, or a file whose type is
    // unknown, leaves plain text.
    mContentType = "text/plain";
    if (IsWebAddress(url)) {
        // A received document's page comes only from where its sheet said it would.
        AllowedEndpoints endpoints;
        // A refusal stops the load without an alert from this method.
        if (!WebSourceAsShown(url, &endpoints))
            return false;
        const std::string address = url.toStdString();
        const std::string agent = WebEnvironment::UserAgent();
        // The HEAD only learns the content type; if it fails, the type stays plain text and the
        // GET still runs.
        CHTTPRequest head(kDownloadTimeoutSeconds, true);
        head.SetOnlyEndpoints(endpoints);
        head.Head(address.c_str(), agent.c_str(), "", "");
        // Lower-cased so that the later comparisons with "text/html" and "message/rfc822" see one
        // case.
        if (const auto type = head.Succeeded() ? head.GetHeaderField("Content-Type") : std::nullopt)
            mContentType = QString::fromStdString(*type).toLower().toUtf8().constData();
        SetStatusText("Downloading document");
        CHTTPRequest request(kDownloadTimeoutSeconds, true);
        request.SetOnlyEndpoints(endpoints);
        request.Get(address.c_str(), agent.c_str(), "", "");
        const QByteArray data = request.TakeBody();
        // An empty body counts as a failure even when the request itself succeeded.
        if (data.isEmpty()) {
            const QString why = QString::fromStdString(request.GetErrorText());
            // The reason is added in parentheses only when the request gave one.
            LogLine("This web page could not be downloaded: " + url + (why.isEmpty() ? QString() : " (" + why + ")"));
            ShowAlertSheet("This web page could not be downloaded:", why.isEmpty() ? url : url + "\n\n" + why);
            return false;
        }
        mMessageText.AppendBytes(data.constData(), long(data.size()));
        // Relative links are relative to the address the page came from after redirects.
        const std::string served = request.GetEffectiveURL();
        // If no effective address is known, the address that was asked for is the base.
        PrepareHTMLLinks(mMessageText, served.empty() ? address : served);
    } else if (url.startsWith('/')) {
        FSRef file;
        // A path that makes no file reference ends the load without an alert.
        if (FSPathMakeRef(url, &file) != noErr)
            return false;
        const QString extension = QFileInfo(url).suffix();
        CString256 mime;
        // The comparison is case-sensitive, so "EML" is looked up by GetMIMETypeForName instead.
        if (extension == QLatin1String("eml"))
            mContentType = "message/rfc822";
        else if (GetMIMETypeForName(QFileInfo(url).fileName().toUtf8().constData(), mime) && mime.Length() > 0)
            mContentType = QString::fromUtf8(mime.text).toLower().toUtf8().constData();
        // A received document's source file is read where its sheet showed it.
        QString readPath;
        // The bytes are read from readPath, but the type and the image folder still come from url.
        if (!SourceFileAsShown(url, &readPath))
            return false;
        std::string bytes;
        if (ReadWholeFileBytes(readPath.toStdString(), &bytes) != noErr) {
            ShowAlertSheet("This file could not be loaded:", url);
            return false;
        }
        mMessageText.AppendBytes(bytes.data(), long(bytes.size()));
    } else {
        return false;
    }
    // A message file is sent as it stands, with no charset settling and no content-ID rewriting.
    if (std::string_view(mContentType.text) == "message/rfc822")
        return true;
    SettleBodyCharset(mMessageText, mContentType);

    if (GetControl32BitValue(Control(ControlRole::DispositionPopup)) == kContentIDDisposition &&
        url.startsWith('/') && GetInsertContentIDTags()) {
        std::vector<QString> images;
        // Image paths are resolved against the page's own folder and collected into images as the
        // tags are rewritten.
        RewriteImagesAsCid(mMessageText, QFileInfo(url).absolutePath(), images);
        if (!images.empty()) {
            // The drawer's list is replaced only when at least one image was found; otherwise the
            // earlier attachments stay.
            mAttachmentPaths.clear();
            // Duplicates and over-long paths are skipped by AppendAttachmentPath, the latter with
            // an alert.
            for (const QString& image : images)
                AppendAttachmentPath(image);
            if (WindowRef drawer = Window(ENibWindow::drawer))
                Drawer::OpenDrawer(drawer);
            RefreshAttachmentsList();
        }
    }
    return true;
}

// Only an HTML body is touched. The preference defaults to 1: 2 always rewrites the links, 1
// inserts a base element and rewrites only if that fails, and any other value, such as 0, leaves
// the links as they are.
void CBrevantoWindow::PrepareHTMLLinks(CText& ioText, const std::string& inBase)
{
    if (!QString::fromUtf8(mContentType.text).startsWith(QLatin1String("text/html"), Qt::CaseInsensitive))
        return;
    const long mode = ReadNumber(kRelativeURLsKey, 1);
    if (mode == 2) {
        RelinkDocument(ioText, inBase);
        return;
    }
    if (mode == 1 && !InsertBaseElement(ioText, inBase))
        RelinkDocument(ioText, inBase);
}

// The global qualifier calls the free function; without it the call would recurse into this
// member.
void CBrevantoWindow::RelinkDocument(CText& ioText, const std::string& inBase)
{
    SetStatusText("Relinking URLs");
    ::RelinkDocument(ioText, inBase);
}

void CBrevantoWindow::ClearAttachments()
{
    mAttachmentPaths.clear();
    // The list is refreshed so the drawer shows the cleared paths.
    RefreshAttachmentsList();
}

// A path is never cut: a shortened one would name another file, or none.
Boolean CBrevantoWindow::AppendAttachmentPath(const QString& inPath)
{
    // The limit counts UTF-8 bytes, not characters, so "é" counts as 2.
    if (inPath.toUtf8().size() > kAttachmentPathLimit) {
        ShowAlertSheet(QStringLiteral("The file \"%1\" could not be attached.").arg(QFileInfo(inPath).fileName()),
                       QStringLiteral("Its path is longer than %1 bytes: \"%2\". Move it to a folder with a "
                                      "shorter path and attach it again.")
                           .arg(kAttachmentPathLimit)
                           .arg(inPath));
        return false;
    }
    // An exact, case-sensitive duplicate is refused without an alert; both refusals return false.
    if (mAttachmentPaths.contains(inPath))
        return false;
    mAttachmentPaths.append(inPath);
    return true;
}
