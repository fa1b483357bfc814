// The room ReserveHeap makes ready is where the next small objects go: making them and writing
// into them takes few page faults, where without the room each 4 KB of them would take one.
#include "HeapReserve.h"

#include <gtest/gtest.h>

#include <sys/mman.h>
#include <sys/resource.h>

#include <cstdlib>
#include <vector>

namespace {

long PageFaultsSoFar()
{
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_minflt;
}

bool KernelMakesPagesReady()
{
#ifdef MADV_POPULATE_WRITE
    void* page = mmap(nullptr, 4096, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    const bool ready = page != MAP_FAILED && madvise(page, 4096, MADV_POPULATE_WRITE) == 0;
    if (page != MAP_FAILED)
        munmap(page, 4096);
    return ready;
#else
    return false;
#endif
}

// Makes inCount objects of inSize bytes, writing into each, kept in ioObjects; the page faults
// that took.
long FaultsMakingObjects(size_t inCount, size_t inSize, std::vector<char*>& ioObjects)
{
    const long before = PageFaultsSoFar();
    for (size_t index = 0; index < inCount; ++index) {
        char* object = static_cast<char*>(std::malloc(inSize));
        object[0] = object[inSize - 1] = char(index);
        ioObjects.push_back(object);
    }
    return PageFaultsSoFar() - before;
}

} // namespace

TEST(HeapReserve, TheNextSmallObjectsAreMadeInRoomAlreadyThere)
{
    if (!KernelMakesPagesReady())
        GTEST_SKIP() << "this kernel cannot make pages ready in advance";
    constexpr size_t kRoom = size_t(1) << 20;
    constexpr size_t kObject = 96;
    constexpr size_t kObjects = (kRoom * 3 / 4) / kObject;
    constexpr long kPagesFilled = long(kRoom * 3 / 4 / 4096); // 192, a fault each without the room
    std::vector<char*> objects;
    objects.reserve(kObjects);

    ReserveHeap(kRoom);
    ReserveHeap(kRoom); // once only: the second call takes nothing more
    const long faults = FaultsMakingObjects(kObjects, kObject, objects);
    for (char* object : objects)
        std::free(object);
    EXPECT_LT(faults, kPagesFilled / 4) << "the objects went past the room (or it was given back to the system)";
}

// A long list read twice: each time room is asked for, the objects made next land in it, the
// second list's beside the first's, which stay.
TEST(HeapReserve, RoomForMoreIsMadeEveryTimeItIsAskedFor)
{
    if (!KernelMakesPagesReady())
        GTEST_SKIP() << "this kernel cannot make pages ready in advance";
    constexpr size_t kRoom = size_t(4) << 20;
    constexpr size_t kObject = 48;
    constexpr size_t kObjects = (kRoom * 3 / 4) / kObject;
    constexpr long kPagesFilled = long(kRoom * 3 / 4 / 4096); // 768, a fault each without the room
    std::vector<char*> objects;
    objects.reserve(2 * kObjects);
    for (int list = 0; list < 2; ++list) {
        ReserveHeapForMore(kRoom);
        EXPECT_LT(FaultsMakingObjects(kObjects, kObject, objects), kPagesFilled / 4)
            << "list " << list << " went past its room";
    }
    for (char* object : objects)
        std::free(object);
}
