/*
 * Gives each http page address an icon without waiting on the network, and turns pictures into
 * multi-size icons. GetSiteIcon answers from a program-wide cache keyed by the whole page address.
 * On a miss it marks the address in flight, starts a CSiteIconThread and returns the default icon
 * meanwhile. The thread tries the host's /favicon.ico, then the icon link in the page's head. It
 * caches the result (the default when nothing loads), clears the in-flight mark and sets the site
 * well of every window showing that address.
 */
#include "SiteIcons.h"

#include "CBrevantoWindow.h"
#include "CHTTPRequest.h"
#include "CThread.h"
#include "CURL.h"
#include "HTMLRewriting.h"
#include "IconWell.h"
#include "MemoryBlocks.h"
#include "WebEnvironment.h"

#include <QApplication>
#include <QFileInfo>
#include <QImageReader>
#include <QPainter>
#include <QStringDecoder>
#include <QStyle>

#include <map>
#include <set>

namespace {

// Every icon made from a picture gets one square pixmap of each of these sizes.
constexpr int kIconSizes[] = {16, 32, 48, 128};
constexpr SInt32 kFetchTimeoutSeconds = 10;

std::map<QString, QIcon>& Cache()
{
    static std::map<QString, QIcon> cache;
    return cache;
}

// Addresses whose thread has not ended; an address here is never given a second thread.
std::set<QString>& InFlight()
{
    static std::set<QString> addresses;
    return addresses;
}

// Built on first use: the theme's icon when it has one, else the style's network-drive icon.
const QIcon& DefaultSiteIcon()
{
    static const QIcon icon = QIcon::fromTheme(QStringLiteral("applications-internet"),
                                               QApplication::style()->standardIcon(QStyle::SP_DriveNetIcon));
    return icon;
}

// The picture fitted into an s by s square keeping its proportions, centred on the free axis.
QImage FitIntoSquare(const QImage& inImage, int inSize)
{
    QImage square(inSize, inSize, QImage::Format_ARGB32_Premultiplied);
    square.fill(Qt::transparent);
    const int width = inImage.width();
    const int height = inImage.height();
    if (width <= 0 || height <= 0)
        return square;
    QRect target(0, 0, inSize, inSize);
    // Example: a 200 by 100 picture into 32 gives fitted 16 and the target (0, 8, 32, 16), leaving
    // 8 transparent rows above and below; a square picture fills the square.
    if (width > height) {
        const int fitted = int(float(height) / float(width) * float(inSize));
        target = QRect(0, (inSize - fitted) / 2, inSize, fitted);
    } else if (height > width) {
        const int fitted = int(float(width) / float(height) * float(inSize));
        target = QRect((inSize - fitted) / 2, 0, fitted, inSize);
    }
    QPainter painter(&square);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(target, inImage);
    return square;
}

// The body of a waiting GET; empty when the request failed.
QByteArray Fetch(const std::string& inURL, std::string* outServed = nullptr)
{
    CHTTPRequest request(kFetchTimeoutSeconds, true);
    const std::string agent = WebEnvironment::UserAgent();
    request.Get(inURL.c_str(), agent.c_str(), "", "");
    const SInt32 length = request.GetDataLength();
    Ptr data = request.GetData();
    // On a failed request the result is empty and outServed is left as it was.
    if (!data)
        return {};
    QByteArray bytes(data, length);
    DisposePtr(data);
    // The address the response finally came from; FetchIcon resolves the icon link against it.
    if (outServed)
        *outServed = request.GetEffectiveURL();
    return bytes;
}

// The text from the start of inStart up to, not including, the first inEnd after it; empty when
// either is missing. Example: ("<a x>", "<a", ">") gives "<a x".
QString FindNoCase(const QString& inText, const QString& inStart, const QString& inEnd)
{
    const qsizetype start = inText.indexOf(inStart, 0, Qt::CaseInsensitive);
    if (start < 0)
        return {};
    const qsizetype end = inText.indexOf(inEnd, start + inStart.size(), Qt::CaseInsensitive);
    return end < 0 ? QString() : inText.mid(start, end - start);
}

// The address of the icon a page's head names: "shortcut icon" first, then "icon".
QString IconLinkOf(const QByteArray& inPage)
{
    // Text that is not valid UTF-8 is decoded again as windows-1252, or as Latin-1 when that codec
    // is unavailable.
    QStringDecoder utf8(QStringConverter::Utf8);
    QString text = utf8(inPage);
    if (utf8.hasError()) {
        QStringDecoder latin(QStringDecoder::encodingForName("windows-1252").value_or(QStringConverter::Latin1));
        text = latin(inPage);
    }
    const QString head = FindNoCase(text, QStringLiteral("<head"), QStringLiteral("</head>"));
    // The attribute must read exactly rel="shortcut icon" or rel="icon" (any case) right after
    // "<link ", and href must use double quotes.
    QString link = FindNoCase(head, QStringLiteral("<link rel=\"shortcut icon\""), QStringLiteral(">"));
    if (link.isEmpty())
        link = FindNoCase(head, QStringLiteral("<link rel=\"icon\""), QStringLiteral(">"));
    const qsizetype href = link.indexOf(QLatin1String("href=\""), 0, Qt::CaseInsensitive);
    if (href < 0)
        return {};
    // 6 is the length of href=", so first is the link's first character. Example: <link rel="icon"
    // href="/i.png" gives "/i.png".
    const qsizetype first = href + 6;
    const qsizetype end = link.indexOf('"', first);
    return end < 0 ? QString() : link.mid(first, end - first);
}

QIcon IconFromBytes(const QByteArray& inBytes)
{
    QImage image;
    return image.loadFromData(inBytes) ? MakeIconFromImage(image) : QIcon();
}

// Fetches one site's icon and hands it to the cache and the windows showing the address.
class CSiteIconThread : public CThread {
public:
    explicit CSiteIconThread(const QString& inPageURL)
        : mPageURL(inPageURL)
    {
    }

    void* Run() override
    {
        // An exception out of FetchIcon, a stop included, removes the in-flight mark and caches
        // nothing, so a later GetSiteIcon starts over.
        try {
            Store(FetchIcon());
        } catch (...) {
            InFlight().erase(mPageURL); // stopped: the next request tries again
            throw;
        }
        return nullptr;
    }

private:
    QIcon FetchIcon()
    {
        const std::string page = mPageURL.toStdString();
        const CURL address(page.c_str());
        const std::string favicon = std::string("http://") + address.host.text + "/favicon.ico";
        if (QIcon icon = IconFromBytes(Fetch(favicon)); !icon.isNull())
            return icon;
        // Checked between requests, so a stopped thread ends before its next download.
        CheckStop();
        std::string served;
        const QByteArray body = Fetch(page, &served);
        CheckStop();
        const QString link = IconLinkOf(body);
        if (link.isEmpty())
            return {};
        // Relative links resolve against the served address, or the page's own when none was
        // reported.
        const std::string base = served.empty() ? page : served;
        const QIcon icon = IconFromBytes(Fetch(ResolveRelativeURL(base, CURL(base.c_str()).scheme, link.toStdString())));
        CheckStop();
        return icon;
    }

    void Store(const QIcon& inIcon)
    {
        // A null result is cached as the default, so that address is not fetched again while the
        // cache lasts.
        const QIcon icon = inIcon.isNull() ? DefaultSiteIcon() : inIcon;
        Cache()[mPageURL] = icon;
        InFlight().erase(mPageURL);
        gWindowList.Rewind();
        while (CBrevantoWindow** window = gWindowList.Next()) {
            if ((*window)->mWebPageURL != mPageURL)
                continue;
            if (auto* well = qobject_cast<IconWell*>((*window)->Control(ControlRole::SiteIconWell)))
                well->SetIcon(icon);
        }
    }

    QString mPageURL;
};

} // namespace

QIcon GetSiteIcon(const QString& inPageURL)
{
    // Any other scheme, https included, gets a null icon and no fetch; the prefix test ignores
    // case.
    if (!inPageURL.startsWith(QLatin1String("http://"), Qt::CaseInsensitive))
        return {};
    const QIcon& fallback = DefaultSiteIcon();
    if (const auto found = Cache().find(inPageURL); found != Cache().end())
        return found->second;
    // insert is true only for an address not yet in flight, so repeated calls start one thread.
    if (InFlight().insert(inPageURL).second)
        (new CSiteIconThread(inPageURL))->Resume();
    return fallback;
}

QIcon MakeIconFromImage(const QImage& inImage)
{
    if (inImage.isNull())
        return {};
    QIcon icon;
    for (int size : kIconSizes)
        icon.addPixmap(QPixmap::fromImage(FitIntoSquare(inImage, size)));
    return icon;
}

QIcon MakeIconFromFile(const QString& inPath)
{
    QImageReader reader(inPath);
    if (QFileInfo(inPath).suffix().compare(QLatin1String("icns"), Qt::CaseInsensitive) == 0) {
        QIcon icon;
        reader.setFormat("icns");
        // std::max keeps one pass even when the reader reports no image count.
        for (int index = 0; index < std::max(1, reader.imageCount()); ++index) {
            if (index > 0 && !reader.jumpToImage(index))
                break;
            const QImage image = reader.read();
            if (!image.isNull())
                icon.addPixmap(QPixmap::fromImage(image));
        }
        return icon;
    }
    const QImage image = reader.read();
    return MakeIconFromImage(image);
}

bool IsFetchingSiteIcon(const QString& inPageURL) { return InFlight().count(inPageURL) != 0; }

void ForgetSiteIcons()
{
    // In-flight marks stay, so a running thread still stores its result afterwards.
    Cache().clear();
}
