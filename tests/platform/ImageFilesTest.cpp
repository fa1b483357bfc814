// Images read by the format their name gives, from the program's own PNG and JPEG resources:
// the right image or a null one, and no image-format plugin loaded beyond the one for the
// format named (reading a PNG loads none: Qt reads PNG itself).
#include "ImageFiles.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

namespace {

bool Mapped(const char* inName)
{
    QFile maps(QStringLiteral("/proc/self/maps"));
    return maps.open(QIODevice::ReadOnly) && maps.readAll().contains(inName);
}

} // namespace

TEST(ImageFiles, AreReadByTheFormatTheirNameGivesWithoutAskingEveryPlugin)
{
    ASSERT_FALSE(Mapped("imageformats/")) << "an image-format plugin was loaded before the test";
    QTemporaryDir dir;
    const auto copy = [&dir](const QString& inResource, const QString& inName) {
        const QString path = dir.filePath(inName);
        EXPECT_TRUE(QFile::copy(inResource, path)) << inName.toStdString();
        return path;
    };
    const struct {
        QString path;
        bool read;
    } cases[] = {
        {QStringLiteral(":/Brevanto.png"), true},
        {copy(QStringLiteral(":/Brevanto.png"), QStringLiteral("upper.PNG")), true},
        {copy(QStringLiteral(":/Brevanto.jpg"), QStringLiteral("jpeg-content.png")), false},
        {copy(QStringLiteral(":/Brevanto.png"), QStringLiteral("no-ending")), false},
        {dir.filePath(QStringLiteral("missing.png")), false},
    };
    for (const auto& each : cases)
        EXPECT_EQ(!ReadImageAsNamed(each.path).isNull(), each.read) << each.path.toStdString();
    EXPECT_EQ(ReadImageAsNamed(QStringLiteral(":/Brevanto.png")).size(), QSize(128, 128));
    EXPECT_FALSE(Mapped("imageformats/")) << "reading PNG files loaded an image-format plugin";

    // A format Qt reads through a plugin loads that plugin alone.
    EXPECT_FALSE(ReadImageAsNamed(copy(QStringLiteral(":/Brevanto.jpg"), QStringLiteral("photo.jpg"))).isNull());
    EXPECT_TRUE(Mapped("imageformats/libqjpeg"));
    EXPECT_FALSE(Mapped("imageformats/libqgif"));
}
