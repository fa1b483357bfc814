// Whole-file writes that never leave a half-written file: the bytes go to a temporary file in
// the target's folder, are flushed to disk, and the temporary file is renamed over the target.
// The replaced file's permission bits, owner (where allowed) and `user.` metadata (type,
// creator, comment, fork, creation date) carry over to the new one. A symbolic link stays a
// link: the file it points to is the one replaced (documents kept behind a link), unless the
// writer asks for the link itself to be replaced (a program's output at a fixed name, where a
// planted link must not redirect the write). On any failure the old file stays as it was,
// the temporary file is removed and the error comes back. Whatever the umask, no file written
// here is writable by the group or by others; a file for the owner only is 0600.
// Any thread; two writers of one file at once end with one of their contents, whole.
#pragma once

#include "FSRef.h"
#include "MacTypes.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string_view>

class QByteArray;

enum class WholeFileMode {
    ExistingOnly,    // a missing target: fnfErr, nothing written
    CreateIfMissing, // a missing target is created (mode 0644 less the umask)
    ReplaceAsNew,    // a new file (mode 0644 less the umask, no metadata) takes the target's
                     // place, whether or not there was one: deleting and creating, made atomic
    CreateNew,       // only where nothing is: an existing target (a link too) gives dupFNErr
                     // and stays as it was; the new file appears whole or not at all
};

enum class WholeFileLink {
    Follow,  // a link at the path: the file it points to is replaced
    Replace, // a link at the path is itself replaced by the new file; its target is untouched
};

enum class WholeFileAccess {
    Shared,    // readable as the umask allows (0644 less the umask; a replaced file keeps its bits)
    OwnerOnly, // files that carry other people's data or secrets: 0600, a replaced file included
};

OSErr WriteWholeFileAtomically(std::string_view path, const void* bytes, size_t count,
                               WholeFileMode mode, WholeFileLink link = WholeFileLink::Follow,
                               WholeFileAccess privacy = WholeFileAccess::Shared);
// The same, with the content made as it is written: fill writes it to the new file's descriptor
// (write, or pwrite over what it wrote already) and answers 0 or the errno of its failure; the
// descriptor is flushed and closed here. Nothing is written to fill with when the target is
// refused.
using WholeFileFill = std::function<int(int fd)>;
OSErr WriteWholeFileAtomically(std::string_view path, const WholeFileFill& fill, WholeFileMode mode,
                               WholeFileLink link = WholeFileLink::Follow,
                               WholeFileAccess privacy = WholeFileAccess::Shared);
// For a fill that writes many megabytes: told how far it has written, it sets the disk writing
// of each further 8 MB going at once, so that the flush at the end waits for the last of them
// rather than for all. A failure here is ignored: the flush still writes whatever is left.
class WriteBehind {
public:
    explicit WriteBehind(int fd) : mFd(fd) {}
    void WrittenTo(int64_t end);

private:
    int mFd;
    int64_t mStarted = 0;
};

inline OSErr WriteWholeFileAtomically(const FSRef& ref, const void* bytes, size_t count)
{
    return WriteWholeFileAtomically(ref.path, bytes, count, WholeFileMode::ExistingOnly);
}

// Removes from `folder` the temporary files of writes that were interrupted (the writing
// process killed between creating and renaming): those no writer holds any more and not
// written to for some seconds. A write in progress, here or in another process, is left be.
// Failures are ignored: a leftover is only clutter.
void RemoveInterruptedWrites(std::string_view folder);

// The most a whole read takes by default: far past any document, page or list this program
// reads, and far below the memory of the machines it runs on.
inline constexpr int64_t kLargestWholeFile = int64_t(2) << 30;
// The most a list a user brings is read whole (cards, addresses, a mailing's report): an address
// book's every card runs to a few megabytes.
inline constexpr int64_t kLargestListFile = int64_t(256) << 20;

// Reads a whole regular file without ever waiting on the open. fnfErr when missing,
// notAFileErr for a folder, a pipe or a device, ioErr for a file cut short while it was read, fileTooLargeErr (and
// nothing read) for a file of more than `largest` bytes, or one that grew past them while read.
OSErr ReadWholeFileBytes(std::string_view path, std::string* bytes, int64_t largest = kLargestWholeFile);
// The same into a QByteArray, whose room is never filled with zeros first (a std::string's is):
// for large files read once, as documents are.
OSErr ReadWholeFileBytes(std::string_view path, QByteArray* bytes, int64_t largest = kLargestWholeFile);
