#include "NodePool.h"

#include "HugePages.h"

#include <algorithm>
#include <new>

namespace {

bool NeedsAlignedAllocation(std::size_t alignment)
{
    return alignment > __STDCPP_DEFAULT_NEW_ALIGNMENT__;
}

// Where a block of huge pages starts: whole huge pages from its first byte on.
constexpr std::size_t kHugeBlockBytes = std::size_t(4) << 20;

} // namespace

NodePool::NodePool(std::size_t size, std::size_t alignment)
    : nodeSize(size)
    , nodeAlignment(alignment)
{
}

void* NodePool::Take()
{
    std::lock_guard<std::mutex> lock(mutex);
    if (spares != nullptr) {
        Spare* node = spares;
        spares = node->link;
        --spareCount;
        return node;
    }
    if (fresh == freshEnd) {
        const std::size_t largest = std::max<std::size_t>(kBlockNodes, kLargestBlockBytes / nodeSize);
        NewBlock(std::clamp<std::size_t>(std::size_t(capacity), kBlockNodes, largest));
    }
    void* node = fresh;
    fresh += nodeSize;
    return node;
}

void NodePool::Give(void* node) noexcept
{
    if (node == nullptr)
        return;
    Spare* spare = static_cast<Spare*>(node);
    std::lock_guard<std::mutex> lock(mutex);
    spare->link = spares;
    spares = spare;
    ++spareCount;
}

int NodePool::BlockCount() const
{
    std::lock_guard<std::mutex> lock(mutex);
    return blocks;
}

int NodePool::SpareCount() const
{
    std::lock_guard<std::mutex> lock(mutex);
    return spareCount + int((freshEnd - fresh) / std::ptrdiff_t(nodeSize));
}

int NodePool::Capacity() const
{
    std::lock_guard<std::mutex> lock(mutex);
    return capacity;
}

void NodePool::Reserve(int nodes)
{
    std::lock_guard<std::mutex> lock(mutex);
    const auto freshCount = int((freshEnd - fresh) / std::ptrdiff_t(nodeSize));
    if (nodes <= spareCount + freshCount)
        return;
    const std::size_t wanted = std::size_t(nodes - spareCount - freshCount);
    for (; fresh != freshEnd; fresh += nodeSize) {
        Spare* spare = reinterpret_cast<Spare*>(fresh);
        spare->link = spares;
        spares = spare;
        ++spareCount;
    }
    try {
        NewBlock(wanted);
    } catch (const std::bad_alloc&) {
        // Room is only asked for: Take makes its blocks as it needs them.
    }
}

void NodePool::NewBlock(std::size_t nodes)
{
    std::size_t bytes = nodeSize * nodes;
    const bool huge = bytes >= kHugeBlockBytes;
    if (huge) {
        // Whole huge pages, as many nodes as they hold: a block a few bytes short of its last
        // huge page would fill that page's 2 MB by 4 KB faults.
        bytes = (bytes + kHugePageSize - 1) / kHugePageSize * kHugePageSize;
        nodes = bytes / nodeSize;
    }
    const std::size_t alignment = huge ? std::max(nodeAlignment, kHugePageSize) : nodeAlignment;
    char* block = static_cast<char*>(NeedsAlignedAllocation(alignment)
            ? ::operator new[](bytes, std::align_val_t(alignment))
            : ::operator new[](bytes));
    AdviseHugePages(block, bytes);
    fresh = block;
    freshEnd = block + nodes * nodeSize;
    capacity += int(nodes);
    ++blocks;
}
