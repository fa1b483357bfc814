// CMonitorListener: the Message Monitor's HTTP server. One reader thread serves every connection
// without blocking: it accepts, reads each request head within one deadline, answers at once
// what needs no record, and hands a hit to the hit queue; the hit's image goes out only once the
// main thread has committed the hit, so an answered hit is a recorded one. A hit that can't be
// recorded (a full disk, a store held by another program past the commit wait, a full queue) is
// answered 503 with Retry-After instead, and withdrawn: the mail program fetches the image again
// later, and that fetch is the hit recorded. A connection costs a slot of a few hundred bytes, not a
// thread: a flood of slow peers holds slots, and at capacity (or at a peer address's cap) the
// oldest connection still reading its head is dropped to make room, so honest readers always get
// in. A refused request gets a short HTTP error reply before the close.
// The reader thread reads no preference, environment or widget: all it needs is fixed when the
// listener opens. The listener object belongs to the main thread; Close (or the destructor)
// ends every connection and the thread.
#pragma once

#include "MonitorHitQueue.h"
#include "MonitorProtocol.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

struct MonitorServerLimits {
    MonitorLimits request;
    // From accept to the head's end. A mail program sends its request in one packet at once; a
    // peer that dribbles bytes is holding a slot, and a per-byte idle time would let it hold the
    // slot for ever.
    std::chrono::milliseconds head {5'000};
    // For the reply and the orderly close after it (the replies fit in a socket buffer).
    std::chrono::milliseconds write {5'000};
    // The longest a hit waits for the commit that records it. Past it (the store held by another
    // program, a commit that failed) the hit is withdrawn and answered 503: a mail program's
    // image must not hang on our disk. A hit in a commit under way waits for it, up to twenty
    // times as long; a hit answered then may still be recorded (never lost, at most counted twice).
    std::chrono::milliseconds commitWait {500};
    // Slots at once. A slot is a few hundred bytes plus the kernel's socket buffers; the number
    // is also kept below the process's descriptor limit.
    int maxConnections = 4096;
    // Slots one peer address may hold: one machine can't take the whole server.
    int maxPerPeer = 256;
};

class CMonitorListener {
public:
    struct Setup {
        MonitorServerLimits limits;
        std::shared_ptr<const MonitorReplies> replies;
        MonitorHitQueue* queue = nullptr;
        // Called on the reader thread when a hit lands in an empty queue.
        std::function<void()> hitQueued;
    };

    explicit CMonitorListener(Setup setup);
    ~CMonitorListener();
    CMonitorListener(const CMonitorListener&) = delete;
    CMonitorListener& operator=(const CMonitorListener&) = delete;

    // 0 or an errno (ErrorText says why).
    int Open(std::uint16_t port);
    void Close();
    std::uint16_t Port() const;
    std::string ErrorText() const;

    // Any thread: the hits with these tickets were committed (or monitoring is off): their
    // images may go out.
    void ReleaseHits(const std::vector<std::uint64_t>& tickets);
    // Any thread: the hits with these tickets will not be recorded: they are answered 503.
    void RefuseHits(const std::vector<std::uint64_t>& tickets);

    // Live connections (accepted, not yet closed) and their high-water mark.
    int LiveConnections() const;
    int MostLiveConnections() const;
    // Requests refused since this listener opened (over a limit, or not this protocol); a
    // summary line goes to standard error at most once a minute.
    std::uint64_t RefusedRequests() const;
    // Connections dropped to make room for newer ones.
    std::uint64_t DroppedConnections() const;
    // Hit images sent.
    std::uint64_t AnsweredHits() const;

    class Reader; // the reader thread and its slots

private:
    Setup mSetup;
    int mListenFd = -1;
    std::uint16_t mPort = 0;
    std::string mErrorText;
    std::unique_ptr<Reader> mReader;
};
