// A large buffer prepared for filling: the small pages at its unaligned ends are there before it
// is filled, and what it held already is left as it was.
#include "HugePages.h"

#include <gtest/gtest.h>

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <vector>

namespace {

constexpr size_t kPage = 4096;
constexpr size_t kHugePage = size_t(2) << 20;

bool KernelMakesPagesReady()
{
#ifdef MADV_POPULATE_WRITE
    void* page = mmap(nullptr, kPage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    const bool ready = page != MAP_FAILED && madvise(page, kPage, MADV_POPULATE_WRITE) == 0;
    if (page != MAP_FAILED)
        munmap(page, kPage);
    return ready;
#else
    return false;
#endif
}

// Fresh memory, none of it touched yet, starting on a huge page's boundary.
class FreshMemory {
public:
    explicit FreshMemory(size_t inBytes) : mLength(inBytes + kHugePage)
    {
        mMapping = static_cast<char*>(mmap(nullptr, mLength, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
        if (mMapping == MAP_FAILED)
            mMapping = nullptr;
    }
    ~FreshMemory()
    {
        if (mMapping)
            munmap(mMapping, mLength);
    }
    char* Aligned() const { return mMapping ? reinterpret_cast<char*>((uintptr_t(mMapping) + kHugePage - 1) & ~(kHugePage - 1)) : nullptr; }

private:
    char* mMapping = nullptr;
    size_t mLength;
};

// Whether each page of [begin, begin + length) is in memory.
std::vector<bool> Resident(const char* begin, size_t length)
{
    std::vector<unsigned char> pages((length + kPage - 1) / kPage);
    if (mincore(const_cast<char*>(begin), length, pages.data()) != 0)
        return {};
    std::vector<bool> resident;
    for (unsigned char page : pages)
        resident.push_back(page & 1);
    return resident;
}

} // namespace

TEST(HugePages, ALargeBuffersEndsAreReadyAndItsContentStays)
{
    if (!KernelMakesPagesReady())
        GTEST_SKIP() << "this kernel cannot make pages ready in advance";
    struct Case {
        const char* name;
        size_t offset; // from a huge page's boundary
        size_t length;
    };
    const Case cases[] = {
        {"both ends unaligned", 3 * kPage + 100, 3 * kHugePage + 5 * kPage},
        {"aligned start", 0, 2 * kHugePage + kPage},
        {"under two huge pages: all of it", kPage / 2, kHugePage + 7 * kPage},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FreshMemory memory(c.offset + c.length + kHugePage);
        ASSERT_NE(memory.Aligned(), nullptr);
        char* buffer = memory.Aligned() + c.offset;
        buffer[0] = 'a';
        buffer[c.length / 2] = 'b';
        buffer[c.length - 1] = 'c';

        PrepareLargeBuffer(buffer, c.length);

        EXPECT_EQ(buffer[0], 'a');
        EXPECT_EQ(buffer[c.length / 2], 'b');
        EXPECT_EQ(buffer[c.length - 1], 'c');
        const uintptr_t low = uintptr_t(buffer);
        const uintptr_t high = low + c.length;
        const uintptr_t firstHuge = c.length < 2 * kHugePage ? high : (low + kHugePage - 1) & ~(kHugePage - 1);
        const uintptr_t lastHuge = c.length < 2 * kHugePage ? high : high & ~(kHugePage - 1);
        // The whole small pages before the first and after the last whole huge page.
        const uintptr_t headStart = (low + kPage - 1) & ~(kPage - 1);
        const uintptr_t tailEnd = high & ~(kPage - 1);
        const std::vector<bool> head = Resident(reinterpret_cast<char*>(headStart), firstHuge - headStart);
        for (size_t page = 0; page < head.size(); ++page)
            EXPECT_TRUE(head[page]) << "head page " << page;
        if (tailEnd > lastHuge) {
            const std::vector<bool> tail = Resident(reinterpret_cast<char*>(lastHuge), tailEnd - lastHuge);
            for (size_t page = 0; page < tail.size(); ++page)
                EXPECT_TRUE(tail[page]) << "tail page " << page;
        }
        // Nothing past the buffer's last whole page is taken.
        const std::vector<bool> after = Resident(reinterpret_cast<char*>((high + kPage - 1) & ~(kPage - 1)), kPage);
        ASSERT_EQ(after.size(), 1u);
        EXPECT_FALSE(after[0]);
    }
}
