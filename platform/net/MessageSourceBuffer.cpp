// Buffers for message sources kept between messages (see MessageSourceBuffer.h).
#include "MessageSourceBuffer.h"

#include <mutex>
#include <utility>
#include <vector>

namespace {

struct KeptBuffers {
    std::mutex lock;
    std::vector<std::string> buffers;
};

// Never destroyed: a message may still be released while the program ends.
KeptBuffers& Kept()
{
    static KeptBuffers& kept = *new KeptBuffers;
    return kept;
}

}  // namespace

MessageSourceBuffer::MessageSourceBuffer()
{
    KeptBuffers& kept = Kept();
    std::lock_guard<std::mutex> guard(kept.lock);
    if (kept.buffers.empty())
        return;
    mText = std::move(kept.buffers.back());
    kept.buffers.pop_back();
}

MessageSourceBuffer::~MessageSourceBuffer()
{
    if (mText.capacity() > kMaxKeptBytes)
        return;
    mText.clear();
    KeptBuffers& kept = Kept();
    std::lock_guard<std::mutex> guard(kept.lock);
    if (kept.buffers.size() < kKeptBuffers)
        kept.buffers.push_back(std::move(mText));
}
