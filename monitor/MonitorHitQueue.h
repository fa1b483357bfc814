// MonitorHitQueue: the hits the reader thread decoded, waiting for the main thread, which alone
// writes the store. Bounded at 32 MiB: what comes beyond is dropped and counted. A batch whose
// commit failed goes back to the front, so the hits keep their order. A hit still waiting may be
// withdrawn (its reader was told to come again later): it is then never recorded. Any thread;
// one lock.
#pragma once

#include "MonitorProtocol.h"

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <vector>

struct QueuedMonitorHit {
    MonitorHit hit;
    double date = 0;         // seconds since 1970 UTC, when the request was complete
    std::uint64_t ticket = 0; // the connection waiting for the hit's commit; 0: none
};

class MonitorHitQueue {
public:
    static constexpr std::size_t kDefaultCapacityBytes = 32u << 20;

    explicit MonitorHitQueue(std::size_t capacityBytes = kDefaultCapacityBytes);

    enum class PushResult { Queued, QueuedIntoEmpty, Dropped };
    // QueuedIntoEmpty: the caller then asks the main thread to drain the queue.
    PushResult Push(QueuedMonitorHit hit);
    std::vector<QueuedMonitorHit> TakeAll();
    // A batch that could not be committed, back in front of what came since (never dropped).
    void PutBack(std::vector<QueuedMonitorHit> batch);
    bool Empty() const;
    // Takes the hit with this ticket out, unless the main thread holds it (a commit under way):
    // true when it was waiting here.
    bool Withdraw(std::uint64_t ticket);
    // Hits taken in since the start, and those dropped because the queue was full.
    std::uint64_t Accepted() const;
    std::uint64_t Dropped() const;
    // Hits taken in and then withdrawn.
    std::uint64_t Withdrawn() const;

private:
    static std::size_t CostOf(const QueuedMonitorHit& hit);

    mutable std::mutex mMutex;
    std::vector<QueuedMonitorHit> mHits;
    std::size_t mBytes = 0;
    std::size_t mCapacity;
    std::uint64_t mAccepted = 0;
    std::uint64_t mDropped = 0;
    std::uint64_t mWithdrawn = 0;
};
