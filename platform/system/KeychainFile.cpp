/*
 * Keeps passwords in a property-list file holding a dictionary of services, each a dictionary of
 * accounts mapped to data, and answers with OSStatus codes. Find reads the file as it is. Store
 * and Delete hold an exclusive lock on the file's folder while they read the whole file, change
 * the dictionary and write a fresh copy that is renamed over the old one, so two such changes
 * never interleave. A file that is not a regular file owned by the current user is refused.
 */
#include "KeychainFile.h"

#include "CFPropertyList.h"
#include "CFPropertyListReader.h"
#include "CFPropertyListWriter.h"
#include "DescriptorIO.h"
#include "Keychain.h"
#include "PrivateFolder.h"

#include <QDebug>
#include <QDir>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using Items = CFPropertyList::Dictionary; // service -> { account -> data }

void LogFailure(const QString& path, const char* what)
{
    // strerror(errno) reports the last failing call, so this must follow that call before another
    // system call can change errno.
    qWarning().noquote() << "Keychain file" << path << what << strerror(errno);
}

// Holds an exclusive lock on the store's folder while a change is read, made and written.
class FolderLock {
public:
    // The flock blocks: a second process storing or deleting waits here until the first one's lock
    // is released.
    explicit FolderLock(const QString& folder)
        : mFd(open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC))
    {
        if (mFd >= 0)
            flock(mFd, LOCK_EX);
    }
    ~FolderLock()
    {
        if (mFd >= 0)
            close(mFd); // releases the lock
    }
    // Copying is deleted so the descriptor is closed, and the lock released, exactly once.
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;
private:
    int mFd;
};

// The whole file; the folder lock keeps writers of ours away meanwhile.
bool ReadAll(int fd, const struct stat& status, QByteArray* bytes)
{
    // The buffer is sized by fstat beforehand and cut to what was read, so a file shorter than
    // reported keeps only the bytes actually read.
    bytes->resize(qsizetype(status.st_size));
    size_t got = 0;
    const int error = ReadFully(fd, bytes->data(), size_t(bytes->size()), &got);
    bytes->resize(qsizetype(got));
    return error == 0;
}

// The items of the file; a missing file holds none. Anything but a private regular file of
// ours, or bytes that are no dictionary, is refused and left untouched.
OSStatus ReadItems(const QString& path, Items* items)
{
    items->clear();
    // O_NOFOLLOW makes a symbolic link fail to open, and that failure is logged and refused below
    // rather than followed.
    const int fd = open(QFile::encodeName(path).constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        // No file yet means an empty store, not an error; the first Store creates it.
        if (errno == ENOENT)
            return noErr;
        LogFailure(path, "cannot be opened:");
        return errSecNotAvailable;
    }
    struct stat status {};
    QByteArray bytes;
    OSStatus result = noErr;
    if (fstat(fd, &status) != 0 || !S_ISREG(status.st_mode) || status.st_uid != geteuid()) {
        qWarning().noquote() << "Keychain file" << path << "is not a file of this user: refused";
        result = errSecNotAvailable;
    } else if ((status.st_mode & 077) != 0 && fchmod(fd, 0600) != 0) {
        LogFailure(path, "is readable by others and cannot be made private:");
        result = errSecNotAvailable;
    } else if (!ReadAll(fd, status, &bytes)) {
        LogFailure(path, "cannot be read:");
        result = errSecNotAvailable;
    }
    close(fd);
    // An empty file holds no items and is not treated as damaged.
    if (result != noErr || bytes.isEmpty())
        return result;
    QString error;
    const CFPropertyList root = CFPropertyListReader::Read(bytes, &error);
    // Bytes that do not parse, or parse to anything but a dictionary, are refused. Store then
    // returns before writing, so the file is left as it was.
    if (!root.IsDictionary()) {
        qWarning().noquote() << "Keychain file" << path << "is damaged:" << error;
        return errSecNotAvailable;
    }
    *items = root.ToDictionary();
    return noErr;
}

// Writes the items to a new 0600 file renamed over the old one; a link in its place is refused.
OSStatus WriteItems(const QString& path, const Items& items)
{
    const QByteArray target = QFile::encodeName(path);
    struct stat status {};
    // lstat does not follow links, so a link or folder at the path is refused. A missing path is
    // accepted, and the rename below creates it.
    if (lstat(target.constData(), &status) == 0 && !S_ISREG(status.st_mode)) {
        qWarning().noquote() << "Keychain file" << path << "is not a plain file: refused";
        return errSecNotAvailable;
    }
    const QByteArray bytes = CFPropertyListWriter::Write(CFPropertyList(items));
    // The temporary file sits in the same folder as the target, so rename replaces the old file in
    // one step, and readers see either the old content or the new.
    QByteArray temporary = QFile::encodeName(QFileInfo(path).absolutePath()) + "/.Keychain.plist.XXXXXX";
    const int fd = mkostemp(temporary.data(), O_CLOEXEC); // created 0600
    if (fd < 0) {
        LogFailure(path, "cannot be written:");
        return errSecNotAvailable;
    }
    // An empty serialisation counts as a failure. fsync makes the bytes durable before the rename
    // makes them visible.
    const bool written = !bytes.isEmpty()
        && WriteFully(fd, bytes.constData(), size_t(bytes.size())) == 0 && fsync(fd) == 0;
    const bool closed = close(fd) == 0;
    // On any failure the temporary file is removed and the old file stays as it was.
    if (!written || !closed || rename(temporary.constData(), target.constData()) != 0) {
        LogFailure(path, "cannot be written:");
        unlink(temporary.constData());
        return errSecNotAvailable;
    }
    return noErr;
}

// The store's folder, created 0700 when missing (its parents too); refused (and told) when it is
// not this user's alone.
bool MakeFolder(const QString& folder)
{
    return MakePrivateFolders(QFile::encodeName(QFileInfo(folder).absolutePath()).toStdString(),
                              QFile::encodeName(folder).toStdString());
}

} // namespace

QString KeychainFile::DefaultPath()
{
    // An unset or empty XDG_DATA_HOME falls back to ~/.local/share, following the XDG
    // base-directory rules.
    QString dataHome = qEnvironmentVariable("XDG_DATA_HOME");
    if (dataHome.isEmpty())
        dataHome = QDir::homePath() + "/.local/share";
    return dataHome + "/Brevanto/Keychain.plist";
}

OSStatus KeychainFile::Find(const QString& service, const QByteArray& account, QByteArray* outPassword)
{
    Items items;
    if (const OSStatus status = ReadItems(mPath, &items); status != noErr)
        return status;
    // The account bytes are decoded as UTF-8 to form the key. A missing service or account, or an
    // item that is not data, gives errSecItemNotFound.
    const CFPropertyList item = items.value(service).Value(QString::fromUtf8(account));
    if (!item.IsData())
        return errSecItemNotFound;
    *outPassword = item.ToData();
    return noErr;
}

OSStatus KeychainFile::Store(const QString& service, const QByteArray& account, const QByteArray& password,
                             bool inReplace)
{
    const QString folder = QFileInfo(mPath).absolutePath();
    // The folder must exist before it can be opened for the lock.
    if (!MakeFolder(folder)) {
        LogFailure(folder, "cannot be made:");
        return errSecNotAvailable;
    }
    FolderLock lock(folder);
    Items items;
    // The file is read after the lock is taken, so a change another process made meanwhile is
    // kept, not overwritten.
    if (const OSStatus status = ReadItems(mPath, &items); status != noErr)
        return status;
    CFPropertyList::Dictionary accounts = items.value(service).ToDictionary();
    const QString key = QString::fromUtf8(account);
    // Without inReplace, an existing account is left as it is and the file is not written.
    if (!inReplace && accounts.contains(key))
        return errSecDuplicateItem;
    accounts.insert(key, CFPropertyList(password));
    items.insert(service, CFPropertyList(accounts));
    return WriteItems(mPath, items);
}

OSStatus KeychainFile::Delete(const QString& service, const QByteArray& account)
{
    const QString folder = QFileInfo(mPath).absolutePath();
    // No folder is made here. If the folder is missing, ReadItems finds no file and the removal
    // below reports errSecItemNotFound.
    FolderLock lock(folder);
    Items items;
    if (const OSStatus status = ReadItems(mPath, &items); status != noErr)
        return status;
    CFPropertyList::Dictionary accounts = items.value(service).ToDictionary();
    if (accounts.remove(QString::fromUtf8(account)) == 0)
        return errSecItemNotFound;
    // A service left with no accounts is dropped, so the file never keeps empty service entries.
    if (accounts.isEmpty())
        items.remove(service);
    else
        items.insert(service, CFPropertyList(accounts));
    return WriteItems(mPath, items);
}
