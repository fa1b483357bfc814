/*
 * Gives the folder that downloads go to, chosen from the stored preference, the desktop's download
 * location or the home folder, and stores a new choice as an absolute path.
 */
#include "DownloadFolder.h"

#include "CFPreferenceDomain.h"
#include "FileErrors.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace {
// Treats an empty path as no directory, since writableLocation can return an empty string.
bool IsDirectory(const QString& inPath) { return !inPath.isEmpty() && QFileInfo(inPath).isDir(); }
} // namespace

OSErr GetDownloadFolder(QString& outFolder)
{
    const CFPropertyList stored = CFPreferenceDomain::Application().CopyValue(QString::fromLatin1(kDownloadFolderKey));
    // A stored value counts only as a string holding an absolute path to an existing directory.
    // Otherwise the fallbacks apply, and the stored value is left untouched.
    if (stored.IsString() && QDir::isAbsolutePath(stored.ToString()) && IsDirectory(stored.ToString())) {
        outFolder = QDir::cleanPath(stored.ToString());
        return noErr;
    }
    // A fresh account may have no download folder yet: the home folder takes its place.
    for (const QString& folder : {QStandardPaths::writableLocation(QStandardPaths::DownloadLocation), QDir::homePath()}) {
        if (IsDirectory(folder)) {
            outFolder = QDir::cleanPath(folder);
            return noErr;
        }
    }
    return fnfErr;
}

OSErr SetDownloadFolder(const QString& inFolder)
{
    if (!IsDirectory(inFolder))
        return fnfErr;
    // A relative path is made absolute against the current directory. It is cleaned only when
    // GetDownloadFolder reads it back.
    const QString absolute = QFileInfo(inFolder).absoluteFilePath();
    return OSErr(CFPreferenceDomain::Application().SetValue(QString::fromLatin1(kDownloadFolderKey),
                                                              CFPropertyList(absolute)));
}
