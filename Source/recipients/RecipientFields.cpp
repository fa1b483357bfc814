#include "RecipientFields.h"

#include "HugePages.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cstdint>
#include <cstring>
#include <limits>
#include <mutex>
#include <new>
#include <stdexcept>
#include <utility>
#include <vector>

namespace {

using Slot = std::uint32_t;

constexpr size_t kFirstChunkBytes = size_t(64) << 10;
constexpr size_t kLargestChunkBytes = size_t(4) << 20;
// A block this long (a line of many thousand columns) gets a chunk of its own.
constexpr size_t kOwnChunkBytes = kLargestChunkBytes / 4;

size_t RoundedToSlots(size_t inBytes) { return (inBytes + sizeof(Slot) - 1) / sizeof(Slot) * sizeof(Slot); }

} // namespace

// A piece of memory that blocks are cut from, front to back, counting the blocks alive in it
// and, while it is a thread's chunk to cut from, that thread. Only that thread cuts blocks and
// takes a last block back, so the cutting point needs no lock; the count is atomic.
class RecipientFields::Chunk {
public:
    static Chunk* Make(size_t inBytes);
    Chunk(const Chunk&) = delete;
    Chunk& operator=(const Chunk&) = delete;

    // Null when the chunk has no room left for it.
    char* Cut(size_t inBytes)
    {
        if (size_t(mEnd - mFill) < inBytes)
            return nullptr;
        char* block = mFill;
        mFill += inBytes;
        Use();
        return block;
    }
    // The one block of a chunk made for it, which takes over the maker's hold.
    char* CutForItsMaker(size_t inBytes)
    {
        char* block = mFill;
        mFill += inBytes;
        return block;
    }
    // The last block cut, given up before any other: its room is cut again.
    void TakeBackLast(const char* inBlock, size_t inBytes)
    {
        if (inBlock + inBytes == mFill)
            mFill = const_cast<char*>(inBlock);
    }
    size_t Size() const { return size_t(mEnd - mBegin); }
    void Use() { mUsers.fetch_add(1, std::memory_order_relaxed); }
    void Release();

private:
    class SpareList;
    static SpareList& Spares();

    explicit Chunk(size_t inBytes)
        : mHuge(inBytes >= kLargestChunkBytes)
    {
        mBegin = static_cast<char*>(mHuge ? ::operator new(inBytes, std::align_val_t(kHugePageSize))
                                          : ::operator new(inBytes));
        if (mHuge)
            AdviseHugePages(mBegin, inBytes);
        mFill = mBegin;
        mEnd = mBegin + inBytes;
    }
    ~Chunk()
    {
        if (mHuge)
            ::operator delete(mBegin, std::align_val_t(kHugePageSize));
        else
            ::operator delete(mBegin);
    }

    std::atomic<int> mUsers{1}; // its maker's hold, given up by Release
    bool mHuge;
    char* mBegin;
    char* mFill;
    char* mEnd;
    Chunk* mNextSpare = nullptr;
};

// Chunks of the largest size whose lines are all gone, kept for the next lines to be cut from
// (a list imported again, another window's import), up to 64 MB of them: memory given back to
// the system comes back fresh, and filling fresh memory was a third of an import's time on a
// virtual machine. Any thread gives a chunk back; the cutting threads take them.
class RecipientFields::Chunk::SpareList {
public:
    // False when the list is full: the chunk is the caller's to delete.
    bool Keep(Chunk* inChunk)
    {
        const std::lock_guard<std::mutex> lock(mMutex);
        if (mCount == kMostSpares)
            return false;
        inChunk->mUsers.store(1, std::memory_order_relaxed);
        inChunk->mFill = inChunk->mBegin;
        inChunk->mNextSpare = mFirst;
        mFirst = inChunk;
        ++mCount;
        return true;
    }
    // Null when none is kept.
    Chunk* Take()
    {
        const std::lock_guard<std::mutex> lock(mMutex);
        Chunk* chunk = mFirst;
        if (chunk) {
            mFirst = chunk->mNextSpare;
            --mCount;
        }
        return chunk;
    }

private:
    static constexpr int kMostSpares = int((size_t(64) << 20) / kLargestChunkBytes);

    std::mutex mMutex;
    Chunk* mFirst = nullptr;
    int mCount = 0;
};

// Never destroyed: lines are dropped while the program exits, after statics may be gone.
RecipientFields::Chunk::SpareList& RecipientFields::Chunk::Spares()
{
    static SpareList* const spares = new SpareList;
    return *spares;
}

RecipientFields::Chunk* RecipientFields::Chunk::Make(size_t inBytes)
{
    if (Chunk* spare = inBytes == kLargestChunkBytes ? Spares().Take() : nullptr)
        return spare;
    return new Chunk(inBytes);
}

void RecipientFields::Chunk::Release()
{
    if (mUsers.fetch_sub(1, std::memory_order_acq_rel) != 1)
        return;
    if (Size() != kLargestChunkBytes || !Spares().Keep(this))
        delete this;
}

// The chunk this thread cuts blocks from, and the size of the next one: each is twice the last,
// up to 4 MB, so a few lines cost little and a long list few chunks. Trivially destructible, so
// no line outliving it at exit ever meets it destroyed; a thread that ends leaves its last
// chunk behind.
struct RecipientFields::Cutter {
    Chunk* chunk = nullptr;
    size_t nextBytes = kFirstChunkBytes;

    // A block of inBytes, used once, and its chunk.
    char* Cut(size_t inBytes, Chunk*& outChunk)
    {
        if (inBytes >= kOwnChunkBytes) {
            outChunk = Chunk::Make(inBytes);
            return outChunk->CutForItsMaker(inBytes);
        }
        char* block = chunk ? chunk->Cut(inBytes) : nullptr;
        if (!block) {
            Chunk* fresh = Chunk::Make(std::max(nextBytes, inBytes));
            nextBytes = std::min(nextBytes * 2, kLargestChunkBytes);
            if (chunk)
                chunk->Release();
            chunk = fresh;
            block = chunk->Cut(inBytes);
        }
        outChunk = chunk;
        return block;
    }
};

thread_local RecipientFields::Cutter RecipientFields::sCutter;

void RecipientFields::Expect(qint64 inCharacters)
{
    const size_t bytes = size_t(std::max<qint64>(inCharacters, 0)) * sizeof(char16_t);
    sCutter.nextBytes = std::clamp(std::max(sCutter.nextBytes, std::bit_ceil(bytes)), kFirstChunkBytes, kLargestChunkBytes);
}

RecipientFields::RecipientFields(const QStringList& inFields)
{
    QString text;
    std::vector<qsizetype> ends;
    ends.reserve(size_t(inFields.size()));
    for (const QString& field : inFields) {
        text.append(field);
        ends.push_back(text.size());
    }
    *this = RecipientFields(text, ends);
}

RecipientFields::RecipientFields(QStringView inText, std::span<const qsizetype> inEnds)
{
    if (inEnds.empty())
        return;
    constexpr auto kLongest = qsizetype(std::numeric_limits<Slot>::max());
    const auto count = qsizetype(inEnds.size());
    const qsizetype length = inEnds.back();
    if (count > kLongest || length > kLongest)
        throw std::length_error("a recipient line too long to keep");
    const size_t slotCount = size_t(kFirstEndSlot + count);
    const size_t bytes = RoundedToSlots(slotCount * sizeof(Slot) + size_t(length) * sizeof(char16_t));
    mBlock = sCutter.Cut(bytes, mChunk);
    auto* slot = reinterpret_cast<Slot*>(mBlock);
    slot[0] = 1; // its users
    slot[kCountSlot] = Slot(count);
    for (qsizetype index = 0; index < count; ++index)
        slot[kFirstEndSlot + index] = Slot(inEnds[size_t(index)]);
    std::memcpy(mBlock + slotCount * sizeof(Slot), inText.utf16(), size_t(length) * sizeof(char16_t));
}

RecipientFields::RecipientFields(const RecipientFields& inOther)
    : mChunk(inOther.mChunk)
    , mBlock(inOther.mBlock)
{
    Share();
}

RecipientFields::RecipientFields(RecipientFields&& inOther) noexcept
    : mChunk(std::exchange(inOther.mChunk, nullptr))
    , mBlock(std::exchange(inOther.mBlock, nullptr))
{
}

RecipientFields& RecipientFields::operator=(const RecipientFields& inOther)
{
    if (mBlock == inOther.mBlock)
        return *this;
    inOther.Share();
    Drop();
    mChunk = inOther.mChunk;
    mBlock = inOther.mBlock;
    return *this;
}

RecipientFields& RecipientFields::operator=(RecipientFields&& inOther) noexcept
{
    if (this == &inOther)
        return *this;
    Drop();
    mChunk = std::exchange(inOther.mChunk, nullptr);
    mBlock = std::exchange(inOther.mBlock, nullptr);
    return *this;
}

void RecipientFields::Share() const
{
    if (mBlock)
        std::atomic_ref<Slot>(*reinterpret_cast<Slot*>(mBlock)).fetch_add(1, std::memory_order_relaxed);
}

void RecipientFields::Drop() noexcept
{
    if (!mBlock)
        return;
    if (std::atomic_ref<Slot>(*reinterpret_cast<Slot*>(mBlock)).fetch_sub(1, std::memory_order_acq_rel) == 1) {
        // Only the thread cutting from the chunk may move its cutting point.
        if (sCutter.chunk == mChunk)
            mChunk->TakeBackLast(mBlock, BlockBytes());
        mChunk->Release();
    }
    mChunk = nullptr;
    mBlock = nullptr;
}

size_t RecipientFields::BlockBytes() const
{
    const qsizetype count = Count();
    const qsizetype length = count == 0 ? 0 : EndOf(count - 1);
    return RoundedToSlots(size_t(kFirstEndSlot + count) * sizeof(Slot) + size_t(length) * sizeof(char16_t));
}

QStringView RecipientFields::Text() const
{
    const qsizetype count = Count();
    return count == 0 ? QStringView() : QStringView(Characters(), EndOf(count - 1));
}

QStringList RecipientFields::ToList() const
{
    QStringList fields;
    fields.reserve(Count());
    for (qsizetype index = 0; index < Count(); ++index)
        fields.append(At(index).toString());
    return fields;
}

QString RecipientFields::Joined(QChar inSeparator) const
{
    QString joined;
    for (qsizetype index = 0; index < Count(); ++index) {
        if (index > 0)
            joined.append(inSeparator);
        joined.append(At(index));
    }
    return joined;
}

RecipientFields RecipientFields::Replaced(qsizetype inIndex, QStringView inText) const
{
    QStringList fields = ToList();
    if (inIndex == fields.size())
        fields.append(inText.toString());
    else if (inIndex >= 0 && inIndex < fields.size())
        fields[inIndex] = inText.toString();
    return RecipientFields(fields);
}
