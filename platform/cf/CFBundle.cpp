/*
 * Loads Info.plist from the compiled-in resources once, into the single instance that Main hands
 * out, and finds resources, modules and helper programs for the rest of the program. Resource
 * names become ":/" paths, which ReadResource reads and MaterializedResourcePath copies to real
 * files in a private temporary folder. That folder and the cache of copies are reached only under
 * one mutex. Folders are found from the canonical folder of /proc/self/exe.
 */
#include "CFBundle.h"

#include "CFPropertyListReader.h"
#include "PrivateFolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QMutexLocker>
#include <QTemporaryDir>
#include <QtDebug>

#include <map>
#include <memory>

namespace {

const QString kInfoPath = QStringLiteral(":/Info.plist");

QMutex gMaterializeLock;

// Real files made for resources in this run, by resource path.
std::map<QString, QString>& MaterializedFiles()
{
    static std::map<QString, QString> files;
    return files;
}

// The private folder for materialised resources, made at first use; null when it cannot be.
QTemporaryDir* MaterializeFolder()
{
    // Made at the first call; a folder that could not be created stays invalid and is not retried,
    // so every later call also answers null.
    static std::unique_ptr<QTemporaryDir> folder;
    if (!folder) {
        folder = std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/brevanto-resources-XXXXXX"));
        // Set to 0700 so that only the owner reaches the copies.
        QFile::setPermissions(folder->path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }
    return folder->isValid() ? folder.get() : nullptr;
}

QString MaterializeLocked(const QString& resource)
{
    // Only successful copies are cached; a failed one is tried again on the next call.
    auto known = MaterializedFiles().find(resource);
    if (known != MaterializedFiles().end())
        return known->second;
    QTemporaryDir* folder = MaterializeFolder();
    QFile source(resource);
    if (!folder || !source.open(QIODevice::ReadOnly))
        return {};
    const QByteArray bytes = source.readAll();
    const QString path = folder->path() + resource.mid(1); // ":/a/b.txt" -> "<folder>/a/b.txt"
    MakeFolderPath(QFile::encodeName(QFileInfo(path).absolutePath()).toStdString());
    QFile file(path);
    // On any failure the partial file is removed and nothing is cached.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size() || !file.flush()) {
        qWarning().noquote() << "Bundle: cannot make a file for" << resource << ":" << file.errorString();
        file.remove();
        return {};
    }
    file.close();
    QFileDevice::Permissions mode = QFileDevice::ReadOwner;
    // Copies are read-only to the owner; a file starting with "#!" is made executable too, so it
    // can be run by its path.
    if (bytes.startsWith("#!"))
        mode |= QFileDevice::ExeOwner;
    file.setPermissions(mode);
    MaterializedFiles()[resource] = path;
    return path;
}

} // namespace

CFBundle::CFBundle()
{
    QFile file(kInfoPath);
    QString error = QStringLiteral("missing");
    if (file.open(QIODevice::ReadOnly))
        mInfo = CFPropertyListReader::Read(file.readAll(), &error);
    // A missing file keeps error as "missing"; that or a parse error is logged, and an empty
    // dictionary takes its place.
    if (!mInfo.IsDictionary()) {
        qWarning().noquote() << "Bundle: Info.plist cannot be read:" << error;
        mInfo = CFPropertyList::Dictionary();
    }
}

const CFBundle& CFBundle::Main()
{
    static const CFBundle bundle;
    return bundle;
}

QString CFBundle::Identifier() const
{
    return mInfo.Value(QStringLiteral("CFBundleIdentifier")).ToString();
}

QString CFBundle::ResourcePath(const QString& name, const QString& extension, const QString& subfolder) const
{
    // A name holding a slash is refused; only subfolder adds folders. For example, name "b",
    // extension "txt" and subfolder "a" give ":/a/b.txt".
    if (name.isEmpty() || name.contains(u'/'))
        return {};
    QString path = QStringLiteral(":/");
    if (!subfolder.isEmpty())
        path += subfolder + u'/';
    path += name;
    if (!extension.isEmpty())
        path += u'.' + extension;
    const QFileInfo info(path);
    // A folder of that name also answers empty.
    return info.exists() && info.isFile() ? path : QString();
}

std::optional<QByteArray> CFBundle::ReadResource(const QString& name, const QString& extension,
                                                 const QString& subfolder) const
{
    QFile file(ResourcePath(name, extension, subfolder));
    if (file.fileName().isEmpty() || !file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return file.readAll();
}

QString CFBundle::MaterializedResourcePath(const QString& name, const QString& extension,
                                           const QString& subfolder) const
{
    const QString resource = ResourcePath(name, extension, subfolder);
    if (resource.isEmpty())
        return {};
    // Held across lookup, copy and caching, so two threads asking for one resource never both
    // write its file.
    QMutexLocker lock(&gMaterializeLock);
    return MaterializeLocked(resource);
}

namespace {
QString& PrivateFrameworksOverride()
{
    static QString folder;
    return folder;
}
} // namespace

QString CFBundle::PrivateFrameworksPath() const
{
    if (!PrivateFrameworksOverride().isEmpty())
        return PrivateFrameworksOverride();
    // An installed program's modules live in their own folder (a program folder such as /usr/bin
    // holds no libraries); the build tree has no such folder and keeps them beside the program.
    const QString programFolder = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalPath();
    // Answers the modules folder found from the program's canonical folder when that folder
    // exists, else the program's folder itself.
    const QString installed = QDir::cleanPath(programFolder + QStringLiteral("/" BREVANTO_MODULES_FROM_PROGRAM));
    return QFileInfo(installed).isDir() ? installed : programFolder;
}

void CFBundle::SetPrivateFrameworksPath(const QString& folder) { PrivateFrameworksOverride() = folder; }

QString CFBundle::AuxiliaryExecutablePath(const QString& name) const
{
    if (name.isEmpty() || name.contains(u'/'))
        return {};
    const QString folder = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalPath();
    const QFileInfo executable(folder + u'/' + name);
    // Must be a regular file this process may execute; otherwise the answer is empty.
    return executable.isFile() && executable.isExecutable() ? executable.filePath() : QString();
}
