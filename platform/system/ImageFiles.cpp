#include "ImageFiles.h"

#include <QFileInfo>
#include <QGuiApplication>
#include <QImageReader>
#include <QPixmap>

QImage ReadImageAsNamed(const QString& inPath)
{
    const QByteArray format = QFileInfo(inPath).suffix().toLower().toLatin1();
    if (format.isEmpty())
        return {};
    QImageReader reader(inPath, format);
    // Without guessing, only a plugin registered for this very format (none for PNG) is loaded.
    reader.setAutoDetectImageFormat(false);
    return reader.read();
}

QIcon IconAsNamed(const QString& inPath)
{
    // No pixmap can be made before the GUI application: Qt's own file icon reads it when drawn.
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return QIcon(inPath);
    const QImage image = ReadImageAsNamed(inPath);
    return image.isNull() ? QIcon() : QIcon(QPixmap::fromImage(image));
}
