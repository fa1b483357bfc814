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
constexpr std::size_t kHugePageAlignment = std::size_t(2) << 20;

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
    if (fresh == freshEnd)
        NewBlock();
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

void NodePool::NewBlock()
{
    const std::size_t largest = std::max<std::size_t>(kBlockNodes, kLargestBlockBytes / nodeSize);
    const std::size_t nodes = std::clamp<std::size_t>(std::size_t(capacity), kBlockNodes, largest);
    const std::size_t bytes = nodeSize * nodes;
    const std::size_t alignment = bytes >= kHugeBlockBytes ? std::max(nodeAlignment, kHugePageAlignment) : nodeAlignment;
    char* block = static_cast<char*>(NeedsAlignedAllocation(alignment)
            ? ::operator new[](bytes, std::align_val_t(alignment))
            : ::operator new[](bytes));
    AdviseHugePages(block, bytes);
    fresh = block;
    freshEnd = block + bytes;
    capacity += int(nodes);
    ++blocks;
}
