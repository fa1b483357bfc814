// WaitWhileProgressing: waits for work that shows its progress (messages received, pages
// written) for as long as it keeps moving. A loaded machine that is slow but progressing gets the
// time it needs; work that stops moving fails after inStall without progress. Runs the
// cooperative threads while it waits (LThread::WaitUntil). Test thread, main context only.
#pragma once

#include "Events.h"
#include "LThread.h"

#include <chrono>

template <class Done, class Progress>
bool WaitWhileProgressing(Done inDone, Progress inProgress, std::chrono::milliseconds inStall)
{
    auto last = inProgress();
    for (;;) {
        LThread::WaitUntil([&] { return inDone() || inProgress() != last; }, DeadlineAfter(inStall));
        if (inDone())
            return true;
        const auto now = inProgress();
        if (now == last)
            return false;
        last = now;
    }
}
