// UpdatePacer: how often a mailing run redraws one of its views (the progress bar and dock
// tile, the recipient texts, the rate, the delivered list). Painting them for every message
// cost more than sending it; a person reads no more than a few changes a second. Due answers
// true at its first call and then at most once per interval, on the monotonic clock; the run
// draws each view once more at its end, so the last state always shows.
// One run's thread; never blocks.
#pragma once

#include <chrono>

class UpdatePacer {
public:
    static constexpr std::chrono::milliseconds kInterval{100};

    explicit UpdatePacer(std::chrono::steady_clock::duration inInterval = kInterval)
        : mInterval(inInterval)
    {
    }

    bool Due()
    {
        const auto now = std::chrono::steady_clock::now();
        if (mStarted && now - mLast < mInterval)
            return false;
        mStarted = true;
        mLast = now;
        return true;
    }

    // The next Due answers true (a new run starts).
    void Reset() { mStarted = false; }

private:
    std::chrono::steady_clock::duration mInterval;
    std::chrono::steady_clock::time_point mLast{};
    bool mStarted = false;
};
