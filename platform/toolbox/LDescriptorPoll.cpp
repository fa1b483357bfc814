/*
 * Lets a cooperative LThread wait on a file descriptor through one custom GSource on glib's
 * default context, which exists only when Qt's dispatcher is the glib one. Each descriptor has one
 * record whose GPollFD stays registered with the source across Watches. A Watch arms the record
 * with its events and thread. After glib polls, Check asks AnyToHandle, and Dispatch wakes each
 * ready waiter through the scheduler and drops idle records whose descriptor reported trouble. A
 * second Watch on a descriptor already watched gets no record.
 */
#include "LDescriptorPoll.h"

#include "LMainContext.h"
#include "LThreadScheduler.h"
#include "ToolboxAssert.h"

#include <QAbstractEventDispatcher>
#include <QThread>

#include <glib.h>

#include <algorithm>

namespace {
// What an idle record asks for: nothing glib would not report anyway.
constexpr gushort kIdleEvents = G_IO_HUP | G_IO_ERR;
// glib reports G_IO_NVAL for a descriptor that is not open; it is never asked for but still counts
// as trouble.
constexpr gushort kTroubleEvents = G_IO_HUP | G_IO_ERR | G_IO_NVAL;
} // namespace

// One per descriptor while the source holds it. Armed (a thread to wake) from a Watch's start
// until the loop fires it or the Watch ends; watched while a Watch refers to it.
struct LDescriptorRecord {
    explicit LDescriptorRecord(int inFD)
        : poll{inFD, kIdleEvents, 0}
    {
    }

    GPollFD poll;
    LThread* waiter = nullptr;
    bool watched = false;
    bool fired = false;

    // A waiter also wakes on hang-up, error or a closed descriptor, not only on the events it
    // asked for.
    bool Ready() const { return waiter != nullptr && (poll.revents & (poll.events | kTroubleEvents)) != 0; }
    // Idle and its descriptor reported something: closed, hung up or in error.
    bool Stale() const { return !watched && (poll.revents & kTroubleEvents) != 0; }
    // The record and its poll stay in the source; only the request and the waiter are cleared.
    void Disarm()
    {
        poll.events = kIdleEvents;
        poll.revents = 0;
        waiter = nullptr;
    }
};

struct LDescriptorPoll::Source {
    GSource base;
    LDescriptorPoll* owner;

    // Never ready before polling and no timeout of its own, so the source leaves glib's wait
    // unbounded and depends only on its polls.
    static gboolean Prepare(GSource*, gint* outTimeout)
    {
        *outTimeout = -1;
        return FALSE;
    }
    static gboolean Check(GSource* inSource) { return reinterpret_cast<Source*>(inSource)->owner->AnyToHandle(); }
    static gboolean Dispatch(GSource* inSource, GSourceFunc, gpointer)
    {
        reinterpret_cast<Source*>(inSource)->owner->Handle();
        return G_SOURCE_CONTINUE;
    }
    static GSourceFuncs funcs;
};

GSourceFuncs LDescriptorPoll::Source::funcs = {&Prepare, &Check, &Dispatch, nullptr, nullptr, nullptr};

namespace {
// Qt's glib dispatcher iterates glib's default context on the application's thread.
bool LoopRunsOnGlibDefaultContext()
{
    const QAbstractEventDispatcher* dispatcher = QThread::currentThread()->eventDispatcher();
    return dispatcher != nullptr && dispatcher->inherits("QEventDispatcherGlib");
}
} // namespace

LDescriptorPoll* LDescriptorPoll::Get()
{
    Assert_(LMainContext::OnGuiThread());
    // Decided on the first call; the poll object and its source then last for the process.
    static LDescriptorPoll* sPoll = LoopRunsOnGlibDefaultContext() ? new LDescriptorPoll() : nullptr;
    return sPoll;
}

size_t LDescriptorPoll::CountRecords()
{
    LDescriptorPoll* poll = Get();
    return poll ? poll->mRecords.size() : 0;
}

LDescriptorPoll::LDescriptorPoll()
    : mSource(reinterpret_cast<Source*>(g_source_new(&Source::funcs, sizeof(Source))))
{
    mSource->owner = this;
    g_source_set_priority(&mSource->base, G_PRIORITY_DEFAULT);
    g_source_attach(&mSource->base, g_main_context_default());
}

LDescriptorRecord* LDescriptorPoll::Arm(int inFD, short inEvents, LThread* inThread)
{
    auto found = std::find_if(mRecords.begin(), mRecords.end(),
                              [inFD](const auto& record) { return record->poll.fd == inFD; });
    LDescriptorRecord* record = nullptr;
    if (found != mRecords.end()) {
        record = found->get();
        // Already watched: the second Watch holds null and its Fired stays false.
        if (record->watched)
            return nullptr;
    } else {
        record = mRecords.emplace_back(std::make_unique<LDescriptorRecord>(inFD)).get();
        g_source_add_poll(&mSource->base, &record->poll); // glib's one wake-up for this descriptor
    }
    // revents is cleared so a report from before this Watch cannot fire it at once.
    record->poll.events = gushort(inEvents) | kIdleEvents;
    record->poll.revents = 0;
    record->waiter = inThread;
    record->watched = true;
    record->fired = false;
    return record;
}

bool LDescriptorPoll::AnyToHandle() const
{
    return std::any_of(mRecords.begin(), mRecords.end(),
                       [](const auto& record) { return record->Ready() || record->Stale(); });
}

void LDescriptorPoll::Handle()
{
    for (auto& record : mRecords) {
        if (!record->Ready())
            continue;
        LThread* thread = record->waiter;
        // The record stays watched until its Watch ends, so Stale does not erase it in the same
        // pass.
        record->Disarm();
        record->fired = true;
        LThreadScheduler::Get().Wake(thread);
    }
    // The poll leaves the source before the record is freed, because glib keeps a pointer to the
    // GPollFD.
    std::erase_if(mRecords, [this](const auto& record) {
        if (!record->Stale())
            return false;
        g_source_remove_poll(&mSource->base, &record->poll);
        return true;
    });
}

LDescriptorPoll::Watch::Watch(int inFD, short inEvents, LThread* inThread)
    : mRecord(Get()->Arm(inFD, inEvents, inThread))
{
}

LDescriptorPoll::Watch::~Watch()
{
    if (mRecord == nullptr)
        return;
    mRecord->Disarm();
    // Once unwatched, a later trouble report makes the record stale, and the next dispatch drops
    // it.
    mRecord->watched = false;
}

// True only when the loop woke the thread for this Watch.
bool LDescriptorPoll::Watch::Fired() const { return mRecord != nullptr && mRecord->fired; }
