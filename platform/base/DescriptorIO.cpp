#include "DescriptorIO.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <optional>

namespace {

constexpr size_t kLargestPiece = size_t(1) << 20;

// The size of the regular file behind the descriptor; none for anything else (a pipe, a socket),
// which has no size to keep a read within.
std::optional<long long> RegularFileSize(int fd)
{
    struct stat info {};
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode))
        return std::nullopt;
    return (long long)info.st_size;
}

// A read that races a cut of the file (another program truncating it) can copy bytes from past
// its new end: Linux sets the new size first and then zeroes what was cut, page by page, while
// the read copies them, so the read answers with its full count and zeros where data was. What
// came is kept only as far as the file still reaches once the read is done. Only a file that
// shrank is cut back: files whose size says nothing (those of /proc) stay as read.
size_t KeptWithinFile(int fd, long long inStart, size_t inGot, std::optional<long long> inSizeBefore)
{
    const std::optional<long long> now = RegularFileSize(fd);
    if (!now || !inSizeBefore || *now >= *inSizeBefore || inStart + (long long)inGot <= *now)
        return inGot;
    return *now > inStart ? size_t(*now - inStart) : 0;
}

// A negative offset reads at the descriptor's position (read), any other there (pread).
int ReadLoop(int fd, void* buffer, size_t count, long long offset, size_t* done)
{
    char* at = static_cast<char*>(buffer);
    const std::optional<long long> sizeBefore = RegularFileSize(fd);
    const long long start = offset >= 0 ? offset : (long long)lseek(fd, 0, SEEK_CUR);
    size_t total = 0;
    int error = 0;
    while (total < count) {
        const size_t piece = std::min(count - total, kLargestPiece);
        const ssize_t got = offset < 0 ? ::read(fd, at + total, piece)
                                       : ::pread(fd, at + total, piece, off_t(offset + (long long)total));
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0) {
            error = errno;
            break;
        }
        if (got == 0)
            break;
        const size_t kept = start < 0 ? size_t(got) : KeptWithinFile(fd, start + (long long)total, size_t(got), sizeBefore);
        total += kept;
        if (kept < size_t(got)) {
            if (offset < 0) // the descriptor's position follows what was kept
                lseek(fd, off_t(start + (long long)total), SEEK_SET);
            break;
        }
    }
    if (done)
        *done = total;
    return error;
}

} // namespace

int ReadFully(int fd, void* buffer, size_t count, size_t* done)
{
    return ReadLoop(fd, buffer, count, -1, done);
}

int ReadFullyAt(int fd, void* buffer, size_t count, long long offset, size_t* done)
{
    if (offset < 0) {
        if (done)
            *done = 0;
        return EINVAL;
    }
    return ReadLoop(fd, buffer, count, offset, done);
}

int WriteFully(int fd, const void* bytes, size_t count, size_t* done)
{
    const char* at = static_cast<const char*>(bytes);
    size_t total = 0;
    int error = 0;
    while (total < count) {
        const ssize_t put = ::write(fd, at + total, std::min(count - total, kLargestPiece));
        if (put < 0 && errno == EINTR)
            continue;
        if (put < 0) {
            error = errno;
            break;
        }
        if (put == 0) { // nothing taken and no error: do not spin
            error = EIO;
            break;
        }
        total += size_t(put);
    }
    if (done)
        *done = total;
    return error;
}
