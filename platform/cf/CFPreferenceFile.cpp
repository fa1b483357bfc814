/*
 * Keeps one preference file's dictionary in memory and compares a stat stamp of the file against
 * the last one before each lookup or change. Value, SetValues and Synchronize go through Refresh,
 * which calls Load only when the stamp differs. SetValues merges changes into a copy, has Write
 * replace the file, and adopts the copy only on success. A missing file loads as empty, and a file
 * that does not parse is renamed aside. An unreadable file leaves a load status that blocks
 * writes, and write failures also reach one listener shared across the process.
 */
#include "CFPreferenceFile.h"

#include "CFPropertyListReader.h"
#include "CFPropertyListWriter.h"
#include "FileErrors.h"
#include "PrivateFolder.h"
#include "WholeFileWrite.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QtDebug>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QString ErrnoText(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

// The file a write must replace: the target of a symbolic link, else the path itself.
QString ReplacementTarget(const QString& path)
{
    // canonicalFilePath is empty when the link's target does not exist; the link's own target path
    // is then used so the write creates the file there.
    const QFileInfo info(path);
    if (!info.isSymLink())
        return path;
    const QString canonical = info.canonicalFilePath();
    return canonical.isEmpty() ? info.symLinkTarget() : canonical;
}

} // namespace

CFPreferenceFile::CFPreferenceFile(const QString& path) : mPath(path) {}

CFPreferenceFile::Stamp CFPreferenceFile::StampOf(const QString& path)
{
    struct stat info {};
    Stamp stamp;
    // stat follows links, so the stamp describes the target; errno is kept so Load can tell a
    // missing file (ENOENT) from one it may not read.
    if (::stat(QFile::encodeName(path).constData(), &info) != 0) {
        stamp.error = errno;
        return stamp;
    }
    stamp.exists = true;
    stamp.device = info.st_dev;
    stamp.inode = info.st_ino;
    stamp.size = info.st_size;
    // Nanoseconds since the epoch, e.g. tv_sec 2 and tv_nsec 5 give 2000000005.
    stamp.modifiedNs = info.st_mtim.tv_sec * 1000000000LL + info.st_mtim.tv_nsec;
    stamp.changedNs = info.st_ctim.tv_sec * 1000000000LL + info.st_ctim.tv_nsec;
    return stamp;
}

OSStatus CFPreferenceFile::Report(OSStatus status, const QString& message)
{
    mLastError = message;
    qWarning().noquote() << "Preferences:" << message;
    return status;
}

OSStatus CFPreferenceFile::Refresh()
{
    const Stamp stamp = StampOf(mPath);
    // An unchanged stamp returns the cached status too, so a failed read is not retried until the
    // file changes on disk.
    if (mLoaded && stamp == mStamp)
        return mLoadStatus;
    return Load(stamp);
}

OSStatus CFPreferenceFile::Load(const Stamp& stamp)
{
    mLoaded = true;
    // Stamp and flag are set before reading, so a failure below is cached like a success.
    mStamp = stamp;
    mValues.clear();
    mLoadStatus = noErr;
    // mLoadStatus stays noErr here, which lets SetValues create the file.
    if (!stamp.exists && stamp.error == ENOENT)
        return noErr; // no file yet: an empty domain
    if (!stamp.exists) {
        mLoadStatus = OSErrFromErrno(stamp.error);
        return Report(mLoadStatus, QStringLiteral("cannot read %1: %2").arg(mPath, ErrnoText(stamp.error)));
    }
    const int fd = ::open(QFile::encodeName(mPath).constData(), O_RDONLY | O_CLOEXEC);
    QFile file;
    if (fd < 0 || !file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        // A failed QFile::open leaves no errno of its own, so EIO stands in; the descriptor it did
        // not take is closed here.
        const int cause = fd < 0 ? errno : EIO;
        if (fd >= 0)
            ::close(fd);
        mLoadStatus = OSErrFromErrno(cause);
        return Report(mLoadStatus, QStringLiteral("cannot read %1: %2").arg(mPath, ErrnoText(cause)));
    }
    const QByteArray bytes = file.readAll();
    QString error;
    const CFPropertyList root = CFPropertyListReader::Read(bytes, &error);
    // A parse failure still answers noErr with no values, so the next change writes a fresh file
    // in place of the one moved aside.
    if (root.IsNull()) {
        MoveAside(error);
        return noErr;
    }
    if (!root.IsDictionary()) {
        MoveAside(QStringLiteral("the root is not a dictionary"));
        return noErr;
    }
    mValues = root.ToDictionary();
    mLastError.clear();
    return noErr;
}

void CFPreferenceFile::MoveAside(const QString& reason)
{
    const QString dated =
        mPath + QStringLiteral(".unreadable-") + QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    QString aside = dated;
    // exists() follows links and is false for a dangling one, hence the separate link check; taken
    // names get "-2", "-3" and so on appended.
    for (int n = 2; QFileInfo::exists(aside) || QFileInfo(aside).isSymLink(); ++n)
        aside = dated + QStringLiteral("-%1").arg(n);
    // On failure the stamp still matches the unparseable file, so later calls neither reparse it
    // nor retry the move until it changes.
    if (::rename(QFile::encodeName(mPath).constData(), QFile::encodeName(aside).constData()) != 0) {
        Report(OSErrFromErrno(errno), QStringLiteral("%1 does not parse (%2) and cannot be moved aside: %3; "
                                                     "its settings are ignored")
                                          .arg(mPath, reason, ErrnoText(errno)));
        return;
    }
    // Usually a missing-file stamp now, so an empty cache matches until a new file appears.
    mStamp = StampOf(mPath);
    Report(noErr, QStringLiteral("%1 does not parse (%2); moved aside to %3, starting with no settings")
                      .arg(mPath, reason, aside));
}

OSStatus CFPreferenceFile::Write(const CFPropertyList::Dictionary& values)
{
    QString error;
    const QByteArray bytes = CFPropertyListWriter::Write(CFPropertyList(values), &error);
    // An empty result is taken as the writer's failure, with its message in error.
    if (bytes.isEmpty())
        return Report(paramErr, QStringLiteral("cannot write %1: %2").arg(mPath, error));

    const QString target = ReplacementTarget(mPath);
    const QString folder = QFileInfo(target).absolutePath();
    // The settings folder is the program's own (0700); the configuration home above it may be
    // missing on a fresh account.
    if (!MakePrivateFolders(QFile::encodeName(QFileInfo(folder).absolutePath()).toStdString(),
                            QFile::encodeName(folder).toStdString()))
        return ReportWriteFailure(OSErrFromErrno(errno ? errno : EACCES),
                                  QStringLiteral("cannot create the folder %1").arg(folder));

    RemoveInterruptedWrites(QFile::encodeName(folder).toStdString());
    const OSErr written = WriteWholeFileAtomically(QFile::encodeName(target).toStdString(), bytes.constData(),
                                                   size_t(bytes.size()), WholeFileMode::CreateIfMissing);
    if (written != noErr)
        return ReportWriteFailure(written, QStringLiteral("cannot write %1 (%2); the old file stays")
                                               .arg(mPath, QString::fromStdString(FileErrorWords(written))));
    return noErr;
}

std::function<void(const QString&)>& CFPreferenceFile::WriteFailureListener()
{
    static std::function<void(const QString&)> sListener;
    return sListener;
}

void CFPreferenceFile::SetWriteFailureListener(std::function<void(const QString& inMessage)> inListener)
{
    WriteFailureListener() = std::move(inListener);
}

OSStatus CFPreferenceFile::ReportWriteFailure(OSStatus status, const QString& message)
{
    Report(status, message);
    // The listener is null until set, or after it is cleared.
    if (WriteFailureListener())
        WriteFailureListener()(message);
    return status;
}

CFPropertyList CFPreferenceFile::Value(const QString& key)
{
    // A failed read leaves mValues empty, so the key answers null.
    Refresh();
    return mValues.value(key);
}

OSStatus CFPreferenceFile::SetValue(const QString& key, const CFPropertyList& value)
{
    return SetValues({{key, value}});
}

OSStatus CFPreferenceFile::SetValues(const CFPropertyList::Dictionary& changes)
{
    // Only non-zero when the file exists but cannot be read; writing then would destroy settings
    // never loaded.
    const OSStatus readStatus = Refresh();
    if (readStatus != noErr)
        return ReportWriteFailure(readStatus, QStringLiteral("%1 cannot be read, so it is not overwritten").arg(mPath));
    // Windows store their settings afresh at every turn; values the file already holds are not
    // written again (each write is a whole file flushed to disk).
    CFPropertyList::Dictionary next = mValues;
    bool changed = false;
    for (auto change = changes.constBegin(); change != changes.constEnd(); ++change) {
        if (change->IsNull()) {
            // Removing an absent key counts as no change: remove returns 0 and changed keeps its
            // value.
            changed = next.remove(change.key()) != 0 || changed;
            continue;
        }
        const auto held = next.constFind(change.key());
        if (held != next.constEnd() && *held == *change)
            continue;
        next.insert(change.key(), *change);
        changed = true;
    }
    // Nothing differs, so no file is written and the stamp is left alone.
    if (!changed)
        return noErr;
    const OSStatus status = Write(next);
    if (status != noErr)
        return status;
    // The cache changes only after the write succeeded; the fresh stamp keeps Refresh from
    // re-reading the file just written.
    mValues = next;
    mStamp = StampOf(mPath);
    mLastError.clear();
    return noErr;
}

OSStatus CFPreferenceFile::Synchronize()
{
    return Refresh();
}
