// Attachment files read and encoded once while unchanged (see EncodedAttachmentCache.h).
#include "EncodedAttachmentCache.h"

#include "Attachment.h"
#include "TextEncodings.h"
#include "WholeFileWrite.h"

#include <sys/stat.h>

#include <algorithm>
#include <string_view>
#include <utility>

namespace {

int64_t Nanoseconds(const struct timespec& time)
{
    // For example, 2 s and 5 ns give 2000000005.
    return int64_t(time.tv_sec) * 1000000000 + time.tv_nsec;
}

}  // namespace

EncodedAttachmentCache::EncodedAttachmentCache(std::chrono::nanoseconds settle)
    : mSettle(settle)
{
}

EncodedAttachmentCache& EncodedAttachmentCache::Shared()
{
    // Built once, on first use, with the default settle time.
    static EncodedAttachmentCache cache;
    return cache;
}

size_t EncodedAttachmentCache::Entry::Weight() const
{
    // A 7-bit entry's encoded body is the read bytes themselves, so those bytes are counted once,
    // not twice.
    return encoded.body->size() + (bytes && bytes != encoded.body ? bytes->size() : 0);
}

bool EncodedAttachmentCache::StateOf(const std::string& path, FileState& state)
{
    struct stat info {};
    // A missing path, or anything but a regular file, yields no state, and Encode then never keeps
    // that file.
    if (stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode))
        return false;
    state = FileState{uint64_t(info.st_dev), uint64_t(info.st_ino), int64_t(info.st_size),
                      Nanoseconds(info.st_mtim), Nanoseconds(info.st_ctim)};
    return true;
}

EncodedAttachment EncodedAttachmentCache::EncodeBytes(std::shared_ptr<const std::string> bytes, bool mayGoAs7Bit)
{
    // The 7-bit form shares the read buffer itself; anything else gets a new base64 buffer.
    if (mayGoAs7Bit && attachment::Is7BitData(*bytes))
        return EncodedAttachment{std::move(bytes), true};
    return EncodedAttachment{std::make_shared<const std::string>(Base64Lines(*bytes)), false};
}

bool EncodedAttachmentCache::Settled(const FileState& state, std::chrono::system_clock::time_point readAt) const
{
    const int64_t latest = std::max(state.modified, state.changed);
    const int64_t read = std::chrono::duration_cast<std::chrono::nanoseconds>(readAt.time_since_epoch()).count();
    // A file is settled only when the read is strictly later than its newest time plus settle.
    // With 2 s, a file changed at 10 s and read at 11 s is unsettled, because 12 is not below 11.
    return latest + mSettle.count() < read;
}

EncodedAttachmentCache::Entries::iterator EncodedAttachmentCache::Find(const std::string& path, bool mayGoAs7Bit)
{
    // Entries match on both path and flag, so one file may hold two entries, one for each 7-bit
    // choice.
    const auto found = std::find_if(mEntries.begin(), mEntries.end(), [&](const Entry& entry) {
        return entry.mayGoAs7Bit == mayGoAs7Bit && entry.path == path;
    });
    if (found != mEntries.end())
        mEntries.splice(mEntries.begin(), mEntries, found);
    return found;
}

void EncodedAttachmentCache::Keep(Entry entry)
{
    const size_t weight = entry.Weight();
    // A file heavier than the whole bound is never kept.
    if (weight > kMaxBytes)
        return;
    std::lock_guard<std::mutex> guard(mLock);
    const auto old = Find(entry.path, entry.mayGoAs7Bit);
    if (old != mEntries.end())
        mEntries.erase(old);
    size_t total = weight;
    for (const Entry& kept : mEntries)
        total += kept.Weight();
    // Evicts from the back until the new entry fits within kMaxBytes and leaves room under
    // kMaxEntries, so at most 16 entries remain after the push.
    while (!mEntries.empty() && (total > kMaxBytes || mEntries.size() >= kMaxEntries)) {
        total -= mEntries.back().Weight();
        mEntries.pop_back();
    }
    mEntries.push_front(std::move(entry));
}

OSErr EncodedAttachmentCache::Encode(const std::string& path, bool mayGoAs7Bit, EncodedAttachment& out)
{
    FileState before;
    const bool known = StateOf(path, before);
    std::shared_ptr<const std::string> keptBytes;
    EncodedAttachment kept;
    if (known) {
        std::lock_guard<std::mutex> guard(mLock);
        const auto found = Find(path, mayGoAs7Bit);
        // A settled hit is returned without reading the file. An unsettled hit only lends its
        // bytes and encoding for the comparison below.
        if (found != mEntries.end() && found->state == before) {
            if (!found->bytes) {
                out = found->encoded;
                return noErr;
            }
            keptBytes = found->bytes;
            kept = found->encoded;
        }
    }

    // The file is read outside the lock, so other threads can use the cache meanwhile.
    std::string read;
    if (const OSErr error = ReadWholeFileBytes(path, &read); error != noErr)
        return error;
    const auto readAt = std::chrono::system_clock::now();
    auto bytes = std::make_shared<const std::string>(std::move(read));
    // The kept encoding is reused only when the bytes read now equal the kept bytes.
    out = keptBytes && *keptBytes == *bytes ? kept : EncodeBytes(bytes, mayGoAs7Bit);

    // Kept only when nothing changed the file while it was read.
    FileState after;
    // If the first stat failed, the second fails, or the state changed between them, the encoding
    // is still returned but not cached.
    if (!known || !StateOf(path, after) || after != before)
        return noErr;
    Entry entry{path, mayGoAs7Bit, after, out, nullptr};
    // Bytes are kept only while the file's times are too close to the read to be trusted.
    if (!Settled(after, readAt))
        entry.bytes = std::move(bytes);
    Keep(std::move(entry));
    return noErr;
}

void EncodedAttachmentCache::Clear()
{
    std::lock_guard<std::mutex> guard(mLock);
    // Encodings already handed out stay alive through their shared pointers.
    mEntries.clear();
}
