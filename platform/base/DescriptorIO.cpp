#include "DescriptorIO.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace {

constexpr size_t kLargestPiece = size_t(1) << 20;

// A negative offset reads at the descriptor's position (read), any other there (pread).
int ReadLoop(int fd, void* buffer, size_t count, long long offset, size_t* done)
{
    char* at = static_cast<char*>(buffer);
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
        total += size_t(got);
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
