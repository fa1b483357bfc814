/*
 * Both tests go by the file's name first, and look at its recorded type or its contents only when
 * the name does not decide.
 */
#include "TextFiles.h"

#include "FSRef.h"
#include "FileMetadata.h"

#include "VCard.h"

#include <QFile>
#include <QFileInfo>
#include <QMimeDatabase>

bool IsTextFile(const QString& inPath)
{
    QString type = QMimeDatabase().mimeTypeForFile(inPath, QMimeDatabase::MatchExtension).name();
    if (type == QLatin1String("application/octet-stream")) {
        OSType fileType = 0;
        OSType creator = 0;
        // A failed lookup, or a type other than 'TEXT', leaves the file as untyped, so it is not
        // text.
        if (FSGetTypeCreator(FSRef{inPath.toStdString()}, &fileType, &creator) == noErr && fileType == 'TEXT')
            type = QStringLiteral("text/plain");
    }
    return type.startsWith(QLatin1String("text/"), Qt::CaseInsensitive) ||
           type.startsWith(QLatin1String("message/"), Qt::CaseInsensitive);
}

bool IsVCardFile(const QString& inPath)
{
    // suffix() is what follows the last dot, so "list.backup.vcf" counts as a vCard.
    const QString extension = QFileInfo(inPath).suffix().toLower();
    if (extension == QLatin1String("vcf") || extension == QLatin1String("vcard"))
        return true;
    QFile file(inPath);
    // A first line of blank space and a byte-order mark is short.
    return QFileInfo(inPath).isFile() && file.open(QIODevice::ReadOnly) && StartsAsVCard(file.read(256));
}
