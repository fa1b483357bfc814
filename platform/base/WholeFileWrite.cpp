#include "WholeFileWrite.h"

#include "DescriptorIO.h"
#include "FileErrors.h"
#include "HugePages.h"
#include "PosixPaths.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <QByteArray>
#include <QRandomGenerator>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <ctime>
#include <cstring>
#include <memory>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

namespace {

// The file a write lands in: the path itself, or the file a symbolic link there points to.
OSErr ResolveTarget(const std::string& path, std::string* target)
{
    struct stat link {};
    if (lstat(path.c_str(), &link) != 0 || !S_ISLNK(link.st_mode)) {
        *target = path;
        return noErr;
    }
    std::unique_ptr<char, decltype(&free)> real(realpath(path.c_str(), nullptr), &free);
    if (!real)
        return OSErrFromLastErrno();
    *target = real.get();
    return noErr;
}

constexpr std::string_view kTemporaryPrefix = ".brevanto-write-";
// A temporary file this old whose lock nobody holds was left by a write that did not finish.
constexpr int kInterruptedWriteSeconds = 10;

// Bits no whole-file write ever leaves on: a umask of 000 must not make a file others can change.
constexpr mode_t kNeverWritableByOthers = S_IWGRP | S_IWOTH;

// Opens a new file beside `target` under a name no one else uses; the umask applies on top of
// `permissions`. The writer holds a lock on it until it is closed, so that
// RemoveInterruptedWrites leaves it be.
int CreateTemporaryBeside(const std::string& target, mode_t permissions, std::string* temporary)
{
    const std::string folder = target.substr(0, target.rfind('/') + 1);
    for (int attempt = 0; attempt < 100; ++attempt) {
        char suffix[20];
        snprintf(suffix, sizeof suffix, "%08x", QRandomGenerator::global()->generate());
        *temporary = folder + std::string(kTemporaryPrefix) + suffix;
        const int fd = open(temporary->c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, permissions);
        if (fd >= 0)
            flock(fd, LOCK_EX | LOCK_NB);
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    errno = EEXIST;
    return -1;
}

// Gives the new file the old one's mode (never more than `allowed`), owner (where allowed) and
// user metadata.
void CarryOverMetadata(int fd, const std::string& oldPath, const struct stat& old, mode_t allowed)
{
    fchmod(fd, old.st_mode & allowed);
    if (old.st_uid != geteuid() || old.st_gid != getegid())
        (void)!fchown(fd, old.st_uid, old.st_gid);
    const ssize_t listSize = listxattr(oldPath.c_str(), nullptr, 0);
    if (listSize <= 0)
        return;
    std::vector<char> names(static_cast<size_t>(listSize));
    const ssize_t got = listxattr(oldPath.c_str(), names.data(), names.size());
    for (ssize_t at = 0; at < got; at += ssize_t(strlen(names.data() + at)) + 1) {
        const char* name = names.data() + at;
        if (strncmp(name, "user.", 5) != 0)
            continue;
        const ssize_t size = getxattr(oldPath.c_str(), name, nullptr, 0);
        if (size < 0)
            continue;
        std::vector<char> value(static_cast<size_t>(size));
        const ssize_t read = getxattr(oldPath.c_str(), name, value.data(), value.size());
        if (read >= 0)
            fsetxattr(fd, name, value.data(), size_t(read), 0);
    }
}

void FlushFolderOf(const std::string& target)
{
    const std::string folder = target.substr(0, std::max<size_t>(target.rfind('/'), 1));
    const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    fsync(fd);
    close(fd);
}

} // namespace

void WriteBehind::WrittenTo(int64_t end)
{
    constexpr int64_t kStep = int64_t(8) << 20;
    if (end - mStarted < kStep)
        return;
    sync_file_range(mFd, mStarted, end - mStarted, SYNC_FILE_RANGE_WRITE);
    mStarted = end;
}

OSErr WriteWholeFileAtomically(std::string_view path, const void* bytes, size_t count,
                               WholeFileMode mode, WholeFileLink link, WholeFileAccess privacy)
{
    if (count > 0 && !bytes)
        return paramErr;
    return WriteWholeFileAtomically(
        path, [bytes, count](int fd) { return WriteFully(fd, bytes, count); }, mode, link, privacy);
}

OSErr WriteWholeFileAtomically(std::string_view path, const WholeFileFill& fill, WholeFileMode mode,
                               WholeFileLink link, WholeFileAccess privacy)
{
    if (path.empty() || !fill)
        return paramErr;
    std::string target = NormalizePOSIXPath(path);
    if (mode == WholeFileMode::CreateNew)
        link = WholeFileLink::Replace; // never through a link, never over one
    if (link == WholeFileLink::Follow) {
        if (OSErr err = ResolveTarget(target, &target))
            return err;
    }
    struct stat old {};
    const bool exists = (link == WholeFileLink::Follow ? stat(target.c_str(), &old) : lstat(target.c_str(), &old)) == 0;
    if (exists && mode == WholeFileMode::CreateNew)
        return dupFNErr;
    if (exists && S_ISLNK(old.st_mode)) {
        // A link being replaced: the new file is made as new, nothing carried over from it.
        if (mode == WholeFileMode::ExistingOnly)
            return fnfErr;
        mode = WholeFileMode::ReplaceAsNew;
    }
    if (!exists && errno != ENOENT)
        return OSErrFromLastErrno();
    if (!exists && mode == WholeFileMode::ExistingOnly)
        return fnfErr;
    if (exists && S_ISDIR(old.st_mode))
        return notAFileErr;
    const bool keepOld = exists && mode != WholeFileMode::ReplaceAsNew;
    if (keepOld && access(target.c_str(), W_OK) != 0)
        return OSErrFromLastErrno();

    const bool ownerOnly = privacy == WholeFileAccess::OwnerOnly;
    std::string temporary;
    const int fd = CreateTemporaryBeside(target, ownerOnly ? 0600 : 0644, &temporary);
    if (fd < 0)
        return OSErrFromLastErrno();
    if (keepOld)
        CarryOverMetadata(fd, target, old, ownerOnly ? S_IRWXU : 07777 & ~kNeverWritableByOthers);
    OSErr err = OSErrFromErrno(fill(fd));
    if (!err && fsync(fd) != 0)
        err = OSErrFromLastErrno();
    if (close(fd) != 0 && !err)
        err = OSErrFromLastErrno();
    if (!err && mode == WholeFileMode::CreateNew) {
        // A link fails where a name already is: no moment at which another file is replaced.
        if (::link(temporary.c_str(), target.c_str()) != 0)
            err = OSErrFromLastErrno();
        unlink(temporary.c_str());
    } else if (!err && rename(temporary.c_str(), target.c_str()) != 0) {
        err = OSErrFromLastErrno();
    }
    if (err) {
        unlink(temporary.c_str());
        return err;
    }
    FlushFolderOf(target);
    return noErr;
}

namespace {

// A file of many megabytes is read into memory the process has not touched yet, and where
// memory is virtual (as on the machines the program was measured on) the first touch of such
// memory can be most of the read: the host may have taken back pages the system had freed, and
// gives each back only as it is touched. A 107 MB document took 170-450 ms to read on one
// thread against 70-130 ms on four, where copying the same bytes into memory already touched
// takes 20-30 ms; and which it was depended on what ran before (memory some program had just
// freed was still at hand). So a large file is read in a few pieces at once, each by a thread
// of its own into its own part of the buffer.
constexpr size_t kLeastPiece = size_t(16) << 20;
constexpr size_t kMostPieces = 4;
constexpr size_t kPieceAlignment = kHugePageSize; // a huge page: no page is touched by two threads
// From here on a file's buffer is made for huge pages, its ends ready before the reading.
constexpr size_t kLargeFile = size_t(4) << 20;

// Reads the first `count` bytes of the file into buffer; *done is how many of them were read:
// fewer only where the file ends sooner (it was cut meanwhile), and then only the bytes up to
// the first piece that came back short, so that what was read is what the file held. 0, or the
// errno of the failure. A piece whose thread cannot be started is read here.
int ReadInPieces(int fd, char* buffer, size_t count, size_t* done)
{
    const size_t processors = std::max(1u, std::thread::hardware_concurrency());
    const size_t pieces = std::min({kMostPieces, processors, count / kLeastPiece});
    if (pieces < 2)
        return ReadFully(fd, buffer, count, done);
    struct Piece {
        size_t offset = 0;
        size_t count = 0;
        size_t done = 0;
        int error = 0;
    };
    std::array<Piece, kMostPieces> parts;
    const size_t step = ((count + pieces - 1) / pieces + kPieceAlignment - 1) & ~(kPieceAlignment - 1);
    size_t used = 0;
    for (size_t at = 0; at < count; at += step)
        parts[used++] = {at, std::min(step, count - at)};
    const auto read = [fd, buffer](Piece& ioPiece) {
        ioPiece.error =
            ReadFullyAt(fd, buffer + ioPiece.offset, ioPiece.count, (long long)ioPiece.offset, &ioPiece.done);
    };
    std::array<std::thread, kMostPieces> threads;
    size_t started = 1;
    for (; started < used; ++started) {
        try {
            threads[started] = std::thread(read, std::ref(parts[started]));
        } catch (const std::system_error&) {
            break;
        }
    }
    for (size_t piece = started; piece < used; ++piece)
        read(parts[piece]);
    read(parts[0]);
    for (std::thread& thread : threads) {
        if (thread.joinable())
            thread.join();
    }
    size_t total = 0;
    for (size_t piece = 0; piece < used; ++piece) {
        if (parts[piece].error) {
            *done = total;
            return parts[piece].error;
        }
        total += parts[piece].done;
        if (parts[piece].done < parts[piece].count)
            break;
    }
    *done = total;
    return 0;
}

// Bytes: std::string or QByteArray; resize gives it room without reading it.
template <class Bytes>
OSErr ReadWholeFileInto(std::string_view path, Bytes* bytes, int64_t largest)
{
    if (path.empty() || !bytes)
        return paramErr;
    const std::string tidy = NormalizePOSIXPath(path);
    // Not blocking on open: a named pipe would wait for a writer for ever. Only a regular file
    // is read; a pipe, a device or a folder is refused.
    const int fd = open(tidy.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return OSErrFromLastErrno();
    struct stat info {};
    const bool examined = fstat(fd, &info) == 0;
    if (!examined || !S_ISREG(info.st_mode)) {
        close(fd);
        return examined ? notAFileErr : ioErr;
    }
    // Checked before any room is taken: a file larger than memory would end the program.
    if (info.st_size > largest) {
        close(fd);
        return fileTooLargeErr;
    }
    // Read straight into a buffer of the file's size; a file that grew since fstat is read on in
    // chunks, so what ends up here is always what the file held when read.
    Bytes content;
    using Size = decltype(content.size());
    content.reserve(Size(info.st_size));
    if (size_t(content.capacity()) >= kLargeFile)
        PrepareLargeBuffer(content.data(), size_t(content.capacity()));
    content.resize(Size(info.st_size));
    size_t got = 0;
    if (const int error = ReadInPieces(fd, content.data(), size_t(content.size()), &got)) {
        close(fd);
        return OSErrFromErrno(error);
    }
    // Cut short while it was read: what came is only part of what it held, and another program
    // is changing it. Not read, rather than taken as the whole file.
    if (got < size_t(info.st_size)) {
        close(fd);
        return ioErr;
    }
    for (char chunk[65536]; got == size_t(info.st_size);) {
        size_t more = 0;
        if (const int error = ReadFullyAt(fd, chunk, sizeof chunk, (long long)content.size(), &more)) {
            close(fd);
            return OSErrFromErrno(error);
        }
        if (int64_t(content.size()) + int64_t(more) > largest) {
            close(fd);
            return fileTooLargeErr;
        }
        content.append(chunk, Size(more));
        if (more < sizeof chunk)
            break;
    }
    close(fd);
    *bytes = std::move(content);
    return noErr;
}

} // namespace

OSErr ReadWholeFileBytes(std::string_view path, std::string* bytes, int64_t largest)
{
    return ReadWholeFileInto(path, bytes, largest);
}

OSErr ReadWholeFileBytes(std::string_view path, QByteArray* bytes, int64_t largest)
{
    return ReadWholeFileInto(path, bytes, largest);
}

void RemoveInterruptedWrites(std::string_view folder)
{
    const std::string tidy = NormalizePOSIXPath(folder);
    DIR* listing = opendir(tidy.c_str());
    if (!listing)
        return;
    const time_t now = time(nullptr);
    while (const dirent* entry = readdir(listing)) {
        if (std::string_view(entry->d_name).substr(0, kTemporaryPrefix.size()) != kTemporaryPrefix)
            continue;
        const std::string path = JoinPath(tidy, entry->d_name);
        const int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0)
            continue;
        struct stat info {};
        const bool stale = fstat(fd, &info) == 0 && S_ISREG(info.st_mode)
                           && now - info.st_mtime >= kInterruptedWriteSeconds
                           && flock(fd, LOCK_EX | LOCK_NB) == 0;
        if (stale)
            unlink(path.c_str());
        close(fd);
    }
    closedir(listing);
}
