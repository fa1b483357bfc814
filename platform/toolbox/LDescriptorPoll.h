// LDescriptorPoll: the descriptors cooperative threads wait on, polled by the GUI thread's own
// loop. Internal to the toolbox (LThread's descriptor waits use it). GUI thread only.
//
// Why not a QSocketNotifier per wait: on the glib loop Qt runs on, making or destroying a
// notifier adds or removes a poll record, and glib signals its wake-up descriptor for each
// change; the loop then wakes once more and reads it. A thread that talks over a socket waits
// several times per message, so that was two writes, two reads and two extra loop iterations
// per wait. Here one glib source holds one poll record per descriptor, added at the first wait
// on it and kept: a wait only sets the record's events, which glib reads at every iteration, so
// arming or disarming needs no wake-up (the loop is not polling while a cooperative thread runs).
//
// glib keeps its records sorted by descriptor and asserts that order after each poll: a
// record's descriptor therefore never changes; only its events do. An idle record asks for no
// event (glib always hears of errors and hang-ups). A record whose descriptor reports anything
// while idle (closed, hung up, in error) is removed at once, so a descriptor that nobody waits
// on never makes the loop spin; a later wait on the same number adds a fresh record.
//
// A record whose descriptor is ready (or in error, hung up or closed) wakes its thread once and
// goes idle at that moment.
#pragma once

#include <memory>
#include <vector>

class LThread;
struct LDescriptorRecord;

class LDescriptorPoll {
public:
    // The poll of the GUI thread's loop; null when Qt's dispatcher does not run on glib's
    // default context (QT_NO_GLIB), where waits use a notifier instead.
    static LDescriptorPoll* Get();

    // Arms inFD's record for inThread while it lives: the loop wakes the thread
    // (LThreadScheduler::Wake) when inFD is ready for inEvents (POLLIN or POLLOUT). Not armed
    // when another wait already holds the descriptor's record.
    class Watch {
    public:
        Watch(int inFD, short inEvents, LThread* inThread);
        ~Watch();
        Watch(const Watch&) = delete;
        Watch& operator=(const Watch&) = delete;

        bool Armed() const { return mRecord != nullptr; }
        // Whether the loop saw the descriptor ready (or in error) and woke the thread.
        bool Fired() const;

    private:
        LDescriptorRecord* mRecord;
    };

    // The records the source holds (armed or idle), for tests.
    static size_t CountRecords();

private:
    struct Source;
    LDescriptorPoll();
    LDescriptorRecord* Arm(int inFD, short inEvents, LThread* inThread);
    bool AnyToHandle() const;
    void Handle();

    Source* mSource;
    std::vector<std::unique_ptr<LDescriptorRecord>> mRecords; // glib holds pointers into each
};
