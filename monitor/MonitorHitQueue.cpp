/*
 * Implements the queue's bounds and ordering under one mutex per call. Push charges each hit a
 * byte cost and refuses it past the capacity. TakeAll hands the whole queue to the draining thread
 * and zeroes the byte count. PutBack charges a failed batch again and puts it ahead of later hits.
 * Withdraw removes one waiting hit by its ticket.
 */
#include "MonitorHitQueue.h"

#include <algorithm>
#include <iterator>
#include <utility>

MonitorHitQueue::MonitorHitQueue(std::size_t capacityBytes) : mCapacity(capacityBytes) {}

std::size_t MonitorHitQueue::CostOf(const QueuedMonitorHit& hit)
{
    // For example, strings of 10, 20 and 5 bytes add 35 to the struct's size.
    return sizeof hit + hit.hit.name.size() + hit.hit.subject.size() + hit.hit.mailerID.size();
}

MonitorHitQueue::PushResult MonitorHitQueue::Push(QueuedMonitorHit hit)
{
    const std::size_t cost = CostOf(hit);
    std::lock_guard lock(mMutex);
    if (mBytes + cost > mCapacity) {
        ++mDropped;
        return PushResult::Dropped;
    }
    const bool wasEmpty = mHits.empty();
    ++mAccepted;
    mBytes += cost;
    mHits.push_back(std::move(hit));
    // Only the push that finds the queue empty reports QueuedIntoEmpty, so one drain request
    // covers a whole run of pushes.
    return wasEmpty ? PushResult::QueuedIntoEmpty : PushResult::Queued;
}

std::vector<QueuedMonitorHit> MonitorHitQueue::TakeAll()
{
    std::lock_guard lock(mMutex);
    mBytes = 0;
    return std::exchange(mHits, {});
}

void MonitorHitQueue::PutBack(std::vector<QueuedMonitorHit> batch)
{
    std::lock_guard lock(mMutex);
    // The total may now exceed the capacity, since a put-back batch is never dropped; later pushes
    // are dropped until a drain.
    for (const QueuedMonitorHit& hit : batch)
        mBytes += CostOf(hit);
    batch.insert(batch.end(), std::make_move_iterator(mHits.begin()), std::make_move_iterator(mHits.end()));
    mHits = std::move(batch);
}

bool MonitorHitQueue::Empty() const
{
    std::lock_guard lock(mMutex);
    return mHits.empty();
}

bool MonitorHitQueue::Withdraw(std::uint64_t ticket)
{
    std::lock_guard lock(mMutex);
    const auto held = std::find_if(mHits.begin(), mHits.end(), [ticket](const QueuedMonitorHit& hit) { return hit.ticket == ticket; });
    // Ticket 0 marks a hit that no connection waits on, so it is never withdrawn.
    if (ticket == 0 || held == mHits.end())
        return false;
    mBytes -= CostOf(*held);
    mHits.erase(held);
    ++mWithdrawn;
    return true;
}

std::uint64_t MonitorHitQueue::Withdrawn() const
{
    std::lock_guard lock(mMutex);
    return mWithdrawn;
}

std::uint64_t MonitorHitQueue::Accepted() const
{
    std::lock_guard lock(mMutex);
    return mAccepted;
}

std::uint64_t MonitorHitQueue::Dropped() const
{
    std::lock_guard lock(mMutex);
    return mDropped;
}
