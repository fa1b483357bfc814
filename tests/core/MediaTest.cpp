// Sound playback through the core entry point, and the image holder from the bundle, from
// the test peer and from garbage.
#include "CImageHolder.h"
#include "SoundPlayback.h"

#include "LQtApplication.h"
#include "MemoryBlocks.h"

#include "../peers/HttpPeer.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QFileInfo>
#include <QImage>
#include <QPainter>

namespace {

// Builds a PNG of the given size filled with one half-transparent colour, so the source has an
// alpha channel; the export checks below still expect 24 bits per pixel, three channels with no
// alpha.
QByteArray PNG(int width, int height)
{
    QImage image(width, height, QImage::Format_ARGB32);
    image.fill(QColor(10, 200, 30, 128));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// Copies the exported handle's bytes into a QByteArray and disposes the handle, so no caller holds
// it; when the export fails, the EXPECT records the error and an empty array comes back.
QByteArray Exported(const CImageHolder& holder, OSType format)
{
    Handle handle = nullptr;
    EXPECT_EQ(holder.ExportImage(&handle, format), noErr);
    if (!handle)
        return {};
    QByteArray bytes(*handle, GetHandleSize(handle));
    DisposeHandle(handle);
    return bytes;
}

// Bits per pixel as the file states them: PNG's IHDR, JPEG's frame header.
int StoredBitsPerPixel(const QByteArray& bytes)
{
    // PNG keeps the bit depth at byte 24 and the colour type at byte 25, inside the IHDR chunk.
    // Type 2 has three channels, type 6 four, type 4 two and any other one, so an 8-bit type-2
    // file gives 8 × 3 = 24.
    if (bytes.startsWith("\x89PNG")) {
        const int depth = uchar(bytes[24]), colorType = uchar(bytes[25]);
        const int channels = colorType == 2 ? 3 : colorType == 6 ? 4 : colorType == 4 ? 2 : 1;
        return depth * channels;
    }
    // Otherwise this scans for a baseline (C0) or progressive (C2) JPEG frame marker, where four
    // bytes on is the sample precision and nine on is the component count: 8 × 3 = 24. The bound
    // keeps i + 9 inside the array, and anything else gives 0.
    for (qsizetype i = 2; i + 9 < bytes.size(); ++i) {
        if (uchar(bytes[i]) == 0xFF && (uchar(bytes[i + 1]) == 0xC0 || uchar(bytes[i + 1]) == 0xC2))
            return uchar(bytes[i + 4]) * uchar(bytes[i + 9]);
    }
    return 0;
}

TEST(ImageHolder, FromTheTestPeerWithItsUserAgent)
{
    LQtApplication::Instance();
    HttpPeer peer;
    ASSERT_TRUE(peer.IsRunning());
    QFile file(peer.Root() + "/track.png");
    file.open(QIODevice::WriteOnly);
    file.write(PNG(40, 30));
    file.close();
    CImageHolder holder(peer.URL("/static/track.png").c_str());
    ASSERT_TRUE(holder.IsValid());
    EXPECT_EQ(peer.Requests().back().Header("User-Agent"), "Brevanto");
    QRect bounds;
    EXPECT_EQ(holder.GetNaturalBounds(&bounds), noErr);
    EXPECT_EQ(bounds, QRect(0, 0, 40, 30));
    for (OSType format : {OSType('PNGf'), OSType('JPEG')}) {
        const QByteArray bytes = Exported(holder, format);
        EXPECT_EQ(StoredBitsPerPixel(bytes), 24) << FourCharText(format).text;
        const QImage decoded = QImage::fromData(bytes);
        EXPECT_EQ(decoded.size(), QSize(40, 30));
    }
    QImage canvas(80, 60, QImage::Format_RGB32);
    canvas.fill(Qt::white);
    QPainter painter(&canvas);
    // The 40×30 picture is drawn scaled into 80×60, and the half-transparent fill blended over
    // white leaves the centre pixel non-white.
    holder.DrawImage(painter, QRect(0, 0, 80, 60));
    painter.end();
    EXPECT_NE(canvas.pixelColor(40, 30), QColor(Qt::white));
}

TEST(ImageHolder, GarbageKeepsValidZero)
{
    LQtApplication::Instance();
    HttpPeer peer;
    QFile file(peer.Root() + "/junk.png");
    file.open(QIODevice::WriteOnly);
    file.write("this is not an image");
    file.close();
    // Three sources must all fail: bytes that are not an image, a 404 status and an ftp URL. Each
    // must leave the holder with no importer, no exported handle and an untouched canvas.
    for (const std::string& url : {peer.URL("/static/junk.png"), peer.URL("/status/404"), std::string("ftp://x/y.png")}) {
        CImageHolder holder(url.c_str());
        EXPECT_FALSE(holder.IsValid()) << url;
        EXPECT_EQ(holder.GetImporter(), nullptr);
        Handle handle = nullptr;
        EXPECT_EQ(holder.ExportImage(&handle, 'PNGf'), fnfErr);
        EXPECT_EQ(handle, nullptr);
        QImage canvas(10, 10, QImage::Format_RGB32);
        canvas.fill(Qt::white);
        QPainter painter(&canvas);
        holder.DrawImage(painter, canvas.rect());
        painter.end();
        EXPECT_EQ(canvas.pixelColor(5, 5), QColor(Qt::white));
    }
    CImageHolder missing("NoSuchImage", "png");
    EXPECT_FALSE(missing.IsValid());
}

TEST(ImageHolder, FromABundlePicture)
{
    LQtApplication::Instance();
    // The program's own icon is always in the bundle.
    ASSERT_TRUE(QFileInfo::exists(":/Brevanto.png"));
    CImageHolder holder("Brevanto", "png");
    EXPECT_TRUE(holder.IsValid());
}

TEST(SoundPlayback, CoreEntryPointsReportErrors)
{
    EXPECT_EQ(PlaySoundFile(FSSpec {"/nonexistent", "Mail Sent.aiff"}), fnfErr);
    // An empty FSSpec is refused as a bad parameter, while a filled spec or a resource path that
    // does not exist gives fnfErr.
    EXPECT_EQ(PlaySoundFile(FSSpec {}), paramErr);
    EXPECT_EQ(PlaySoundFile(QString(":/no such sound.aiff")), fnfErr);
}

} // namespace
