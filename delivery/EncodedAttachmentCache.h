// EncodedAttachmentCache: attachment files read and encoded once while they stay unchanged. A
// mailing that adds its attachments afresh to every recipient's message (single jobs) asks for
// the same files for every recipient; reading a file and encoding it again each time made and
// freed a file-sized buffer or two per message, the heap's top grew and was given back to the
// system at every message, and most of a message's time went to the kernel.
//
// An entry is found by the path and by whether the file may go as 7bit, and is used only while
// the file's state (device, inode, size, modification and change times) is what it was when the
// bytes were read: a file written to, replaced or renamed over is read again. A change made in
// the very tick the file was read could keep every one of those: while a file's times are
// within `settle` of the moment its bytes were read, the entry also keeps those bytes, the file
// is read again for every use and its encoding is reused only when the bytes are the same.
// Once settled, a later change always shows in the times, and the kept bytes are dropped.
//
// Bounded: at most kMaxEntries files and kMaxBytes of kept bytes; the least recently used go
// first and a file larger than the bound is encoded each time, not kept. BinHex (a fork of the
// file) never comes here. Any thread (one lock; reading and encoding run outside it). Fails as
// ReadWholeFileBytes does (fnfErr, permErr, notAFileErr, ...), and then keeps nothing.
#pragma once

#include "MacTypes.h"

#include <chrono>
#include <cstdint>
#include <list>
#include <memory>
#include <mutex>
#include <string>

// A file's bytes as they go out, in CR LF lines: as they stand (7bit) or as base64 lines.
struct EncodedAttachment {
    std::shared_ptr<const std::string> body;
    bool sevenBit = false;
};

class EncodedAttachmentCache {
public:
    static constexpr size_t kMaxEntries = 16;
    static constexpr size_t kMaxBytes = 64u << 20;
    // Longer than any file system's time stamp granularity (a jiffy on local disks, two
    // seconds on FAT) and a network file server's usual clock drift.
    static constexpr std::chrono::nanoseconds kSettle = std::chrono::seconds(2);

    explicit EncodedAttachmentCache(std::chrono::nanoseconds settle = kSettle);

    // The one the program's attachments use.
    static EncodedAttachmentCache& Shared();

    // The regular file at `path` encoded: its bytes as they stand when `mayGoAs7Bit` and they
    // are 7-bit CR LF lines (attachment::Is7BitData), else base64 lines.
    OSErr Encode(const std::string& path, bool mayGoAs7Bit, EncodedAttachment& out);

    void Clear();

private:
    struct FileState {
        uint64_t device = 0;
        uint64_t inode = 0;
        int64_t size = 0;
        int64_t modified = 0;  // nanoseconds since 1970
        int64_t changed = 0;
        bool operator==(const FileState&) const = default;
    };
    struct Entry {
        std::string path;
        bool mayGoAs7Bit = false;
        FileState state;
        EncodedAttachment encoded;
        std::shared_ptr<const std::string> bytes;  // kept only while the file's times are unsettled
        size_t Weight() const;
    };
    using Entries = std::list<Entry>;

    static bool StateOf(const std::string& path, FileState& state);
    static EncodedAttachment EncodeBytes(std::shared_ptr<const std::string> bytes, bool mayGoAs7Bit);
    bool Settled(const FileState& state, std::chrono::system_clock::time_point readAt) const;
    // Called with the lock held: the entry, moved to the front, or the end.
    Entries::iterator Find(const std::string& path, bool mayGoAs7Bit);
    void Keep(Entry entry);

    const std::chrono::nanoseconds mSettle;
    std::mutex mLock;
    Entries mEntries;  // most recently used first
};
