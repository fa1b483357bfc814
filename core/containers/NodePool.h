// A pool of spare container nodes of one size. Nodes come from blocks taken from the global
// array allocator in a single request: the first two hold 256 nodes, each later one as many as
// the pool holds already (a list of a hundred thousand records takes a dozen blocks, not four
// hundred), up to 8 MB a block; blocks of 4 MB and more are whole huge pages (HugePages.h), as
// many nodes as fit, since filling them page fault by page fault was a fifth of an import's time. A block is
// handed out front to back, untouched until then; a node given back goes to the front of the
// spare chain and is the first one handed out again. Blocks are never released, not when lists
// empty and not at exit, so nodes stay valid for static containers destroyed late in the exit.
// Any thread may call Take and Give: each pool has its own lock, held only while the spare
// chain changes (the Message Monitor's OS threads and the GUI thread fill lists of one element
// type at the same time). Take throws std::bad_alloc when a new block cannot be had; the pool is
// then unchanged.
#pragma once

#include <cstddef>
#include <mutex>

class NodePool {
public:
    static constexpr int kBlockNodes = 256; // in each of the first two blocks
    static constexpr std::size_t kLargestBlockBytes = std::size_t(8) << 20;

    NodePool(std::size_t nodeSize, std::size_t nodeAlignment);
    NodePool(const NodePool&) = delete;
    NodePool& operator=(const NodePool&) = delete;

    void* Take();
    void Give(void* node) noexcept;
    // Room for this many nodes to be taken without a further block: when the spares fall short,
    // one block for the rest, so a long list about to be filled takes whole huge pages at once
    // instead of a dozen growing blocks. The newest block's untouched nodes join the spares.
    // When the block cannot be had, nothing more is done (Take then makes blocks as before).
    void Reserve(int nodes);

    int BlockCount() const;
    int SpareCount() const; // given back or never handed out
    int Capacity() const;   // the nodes of every block

private:
    // A spare node's own storage holds the chain: its value is gone while it is spare.
    struct Spare {
        Spare* link;
    };

    // A block of at least this many nodes becomes the one handed out front to back.
    void NewBlock(std::size_t nodes);

    mutable std::mutex mutex;
    Spare* spares = nullptr;
    char* fresh = nullptr; // the newest block's nodes never handed out, up to freshEnd
    char* freshEnd = nullptr;
    const std::size_t nodeSize;
    const std::size_t nodeAlignment;
    int blocks = 0;
    int spareCount = 0; // on the chain
    int capacity = 0;
};

// The one pool of a node type. It is made on first use and never destroyed: static lists give
// their nodes back while the program exits, after function-local statics may already be gone.
template <class Node>
NodePool& NodePoolFor()
{
    static_assert(sizeof(Node) >= sizeof(void*), "a spare node holds the chain in its storage");
    static NodePool* const pool = new NodePool(sizeof(Node), alignof(Node));
    return *pool;
}
