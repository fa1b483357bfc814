#include "CMonitorListener.h"

#include <QDateTime>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <pthread.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <list>
#include <mutex>
#include <thread>
#include <unordered_map>

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kBacklog = 1024;
constexpr std::size_t kReadChunk = 4096;
constexpr int kEventsPerWait = 256;
// How often deadlines are looked at: the deadlines themselves are seconds, so a tenth of one is
// close enough and costs nothing while idle.
constexpr auto kSweepInterval = std::chrono::milliseconds(100);
// After the reply the write side ends and the peer's stray bytes are read and dropped for this
// long, so they don't turn the reply into a reset before the peer has read it.
constexpr auto kLinger = std::chrono::seconds(1);
// ... and at most this much: a peer still sending after that is not reading its reply anyway.
constexpr std::size_t kLingerBytes = 64 * 1024;
// Descriptors the rest of the program keeps for itself (files, the store, pipes to children).
constexpr rlim_t kDescriptorsKept = 128;
// When the process is out of descriptors and no connection can be dropped, accepting rests this
// long instead of spinning.
constexpr auto kResourcePause = std::chrono::milliseconds(100);
constexpr std::int64_t kRefusalReportSpacingMs = 60'000;
// A hit whose commit is under way when its wait ends waits for the outcome, up to this many waits.
constexpr int kCommitUnderWayFactor = 20;

std::int64_t NowMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now().time_since_epoch()).count();
}

double SecondsSince1970() { return double(QDateTime::currentMSecsSinceEpoch()) / 1000.0; }

// Tickets are unique in the process, so a hit queued by a listener that has gone is never
// taken for one of its successor's.
std::uint64_t NewTicket()
{
    static std::atomic<std::uint64_t> next {0};
    return ++next;
}

// Counts the listener's refused requests and says so on standard error at most once a minute,
// with the count only: a refused request's bytes are never logged. Any thread.
class MonitorRefusalReport {
public:
    void Count()
    {
        const std::uint64_t total = ++mRefused;
        const std::int64_t now = NowMs();
        std::int64_t last = mLastReport.load();
        if (last != 0 && now - last < kRefusalReportSpacingMs)
            return;
        if (!mLastReport.compare_exchange_strong(last, now))
            return;
        const std::uint64_t since = total - mReportedUpTo.exchange(total);
        std::fprintf(stderr, "The Message Monitor closed %llu request(s) it could not accept.\n",
                     static_cast<unsigned long long>(since));
    }

    std::uint64_t Total() const { return mRefused.load(); }

private:
    std::atomic<std::uint64_t> mRefused {0};
    std::atomic<std::int64_t> mLastReport {0}; // 0: nothing said yet
    std::atomic<std::uint64_t> mReportedUpTo {0};
};

// Raises the process's descriptor limit towards its hard limit; answers how many connections
// fit below it.
int ConnectionsTheDescriptorsAllow(int wanted)
{
    rlimit limit {};
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0)
        return wanted;
    const rlim_t needed = rlim_t(wanted) + kDescriptorsKept;
    if (limit.rlim_cur != RLIM_INFINITY && limit.rlim_cur < needed) {
        limit.rlim_cur = limit.rlim_max == RLIM_INFINITY ? needed : std::min(needed, limit.rlim_max);
        setrlimit(RLIMIT_NOFILE, &limit);
        getrlimit(RLIMIT_NOFILE, &limit);
    }
    if (limit.rlim_cur == RLIM_INFINITY || limit.rlim_cur >= needed)
        return wanted;
    return limit.rlim_cur > kDescriptorsKept * 2 ? int(limit.rlim_cur - kDescriptorsKept) : int(limit.rlim_cur / 2);
}

} // namespace

// --- The reader thread ----------------------------------------------------------------------------

class CMonitorListener::Reader {
public:
    Reader(const Setup& setup, int listenFd, int capacity);
    ~Reader();

    // The hits of these tickets were recorded (their images go out) or will not be (503).
    void Release(const std::vector<std::uint64_t>& tickets, bool recorded);

    std::atomic<int> live {0};
    std::atomic<int> mostLive {0};
    std::atomic<std::uint64_t> dropped {0};
    std::atomic<std::uint64_t> answeredHits {0};
    MonitorRefusalReport refusals;

private:
    enum class State { Reading, WaitingForCommit, Writing, Closing };
    struct Slot {
        int fd = -1;
        std::uint32_t peer = 0;
        State state = State::Reading;
        Clock::time_point deadline;
        MonitorRequest request;
        std::string ownReply;            // a refusal's reply; the others are the shared ones
        std::string_view reply;          // what is being written
        std::size_t sent = 0;
        std::size_t dropped = 0; // stray bytes read and dropped after the request
        std::uint64_t ticket = 0;
        Clock::time_point giveUp; // waiting for a commit under way: no longer than this
        bool hit = false;
        std::list<int>::iterator inReading;     // in mReading, while reading
        std::list<int>::iterator inPeerReading; // in the peer's list, while reading
    };
    struct Peer {
        int held = 0;
        std::list<int> reading; // oldest first
    };

    void Run();
    void AcceptAll();
    bool MakeRoomFor(std::uint32_t peer);
    void OnEvent(Slot& slot, std::uint32_t events);
    void ReadRequest(Slot& slot);
    void Dispatch(Slot& slot);
    void StartReply(Slot& slot, std::string_view reply);
    // The hit can't be recorded now: the mail program is asked to fetch it again later.
    void RefuseHit(Slot& slot);
    void ContinueReply(Slot& slot);
    void DrainStrayBytes(Slot& slot);
    // Reads and drops what the peer sends; true once it has ended its sending side (a slot
    // closed on the way answers false).
    bool ReadToEndOfInput(Slot& slot);
    void Expire(Slot& slot);
    void StopReading(Slot& slot);
    void Watch(const Slot& slot, std::uint32_t events);
    void CloseSlot(int fd);
    void TakeReleased();
    void Sweep(Clock::time_point now);

    const Setup& mSetup;
    const int mListenFd;
    const int mCapacity;
    int mEpoll = -1;
    int mWake = -1;
    std::unordered_map<int, Slot> mSlots;
    std::unordered_map<std::uint32_t, Peer> mPeers;
    std::list<int> mReading; // every slot still reading its head, oldest first
    std::unordered_map<std::uint64_t, int> mWaiting; // ticket -> descriptor
    bool mListenWatched = false;
    Clock::time_point mAcceptRestsUntil;

    std::mutex mReleasedMutex;
    std::vector<std::pair<std::uint64_t, bool>> mReleased; // ticket, recorded
    std::atomic<bool> mStop {false};
    std::thread mThread;
};

CMonitorListener::Reader::Reader(const Setup& setup, int listenFd, int capacity)
    : mSetup(setup)
    , mListenFd(listenFd)
    , mCapacity(capacity)
{
    mEpoll = epoll_create1(EPOLL_CLOEXEC);
    mWake = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    epoll_event event {};
    event.events = EPOLLIN;
    event.data.fd = mWake;
    epoll_ctl(mEpoll, EPOLL_CTL_ADD, mWake, &event);
    event.data.fd = mListenFd;
    mListenWatched = epoll_ctl(mEpoll, EPOLL_CTL_ADD, mListenFd, &event) == 0;
    mThread = std::thread([this] { Run(); });
}

CMonitorListener::Reader::~Reader()
{
    mStop = true;
    const std::uint64_t one = 1;
    [[maybe_unused]] const ssize_t written = write(mWake, &one, sizeof one);
    mThread.join();
    while (!mSlots.empty())
        CloseSlot(mSlots.begin()->first);
    close(mWake);
    close(mEpoll);
}

void CMonitorListener::Reader::Release(const std::vector<std::uint64_t>& tickets, bool recorded)
{
    {
        std::lock_guard lock(mReleasedMutex);
        for (const std::uint64_t ticket : tickets)
            mReleased.emplace_back(ticket, recorded);
    }
    const std::uint64_t one = 1;
    [[maybe_unused]] const ssize_t written = write(mWake, &one, sizeof one);
}

void CMonitorListener::Reader::Run()
{
    pthread_setname_np(pthread_self(), "monitor-reader");
    epoll_event events[kEventsPerWait];
    Clock::time_point nextSweep = Clock::now() + kSweepInterval;
    while (!mStop) {
        const auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(nextSweep - Clock::now()).count();
        const int count = epoll_wait(mEpoll, events, kEventsPerWait, int(std::max<long long>(wait, 0)) + 1);
        for (int i = 0; i < count && !mStop; ++i) {
            const int fd = events[i].data.fd;
            if (fd == mWake) {
                std::uint64_t value;
                [[maybe_unused]] const ssize_t got = read(mWake, &value, sizeof value);
                TakeReleased();
            } else if (fd == mListenFd) {
                AcceptAll();
            } else if (auto slot = mSlots.find(fd); slot != mSlots.end()) {
                OnEvent(slot->second, events[i].events);
            }
        }
        const Clock::time_point now = Clock::now();
        if (now >= nextSweep) {
            Sweep(now);
            nextSweep = now + kSweepInterval;
        }
    }
}

void CMonitorListener::Reader::AcceptAll()
{
    for (;;) {
        sockaddr_in address {};
        socklen_t length = sizeof address;
        const int fd = accept4(mListenFd, reinterpret_cast<sockaddr*>(&address), &length, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0) {
            if (errno == EINTR || errno == ECONNABORTED)
                continue;
            if ((errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM) && !mReading.empty()) {
                CloseSlot(mReading.front()); // the oldest incomplete one gives its descriptor
                dropped.fetch_add(1, std::memory_order_relaxed);
                continue;
            }
            if (errno != EAGAIN && errno != EWOULDBLOCK && mListenWatched) {
                // Out of resources with nothing to drop: rest instead of spinning.
                epoll_ctl(mEpoll, EPOLL_CTL_DEL, mListenFd, nullptr);
                mListenWatched = false;
                mAcceptRestsUntil = Clock::now() + kResourcePause;
            }
            return;
        }
        const std::uint32_t peer = ntohl(address.sin_addr.s_addr);
        if (!MakeRoomFor(peer)) {
            close(fd); // every slot is busy answering: the peer may try again
            continue;
        }
        Slot& slot = mSlots[fd];
        slot.fd = fd;
        slot.peer = peer;
        slot.request = MonitorRequest(mSetup.limits.request);
        slot.deadline = Clock::now() + mSetup.limits.head;
        slot.inReading = mReading.insert(mReading.end(), fd);
        Peer& owner = mPeers[peer];
        ++owner.held;
        slot.inPeerReading = owner.reading.insert(owner.reading.end(), fd);
        epoll_event event {};
        event.events = EPOLLIN | EPOLLRDHUP;
        event.data.fd = fd;
        epoll_ctl(mEpoll, EPOLL_CTL_ADD, fd, &event);
        const int now = live.fetch_add(1, std::memory_order_relaxed) + 1;
        if (now > mostLive.load(std::memory_order_relaxed))
            mostLive.store(now, std::memory_order_relaxed);
    }
}

// At the peer's cap its own oldest incomplete connection goes; at the server's, the oldest
// incomplete one of all. False when nothing can go (every slot is answering).
bool CMonitorListener::Reader::MakeRoomFor(std::uint32_t peer)
{
    if (auto owner = mPeers.find(peer); owner != mPeers.end() && owner->second.held >= mSetup.limits.maxPerPeer) {
        if (owner->second.reading.empty())
            return false;
        CloseSlot(owner->second.reading.front());
        dropped.fetch_add(1, std::memory_order_relaxed);
    }
    if (int(mSlots.size()) >= mCapacity) {
        if (mReading.empty())
            return false;
        CloseSlot(mReading.front());
        dropped.fetch_add(1, std::memory_order_relaxed);
    }
    return true;
}

void CMonitorListener::Reader::OnEvent(Slot& slot, std::uint32_t events)
{
    switch (slot.state) {
    case State::Reading:
        ReadRequest(slot);
        break;
    case State::WaitingForCommit:
        // Stray bytes are dropped; a peer that only ended its sending side still gets its image,
        // one that went altogether is closed (its hit is recorded all the same).
        if (events & (EPOLLERR | EPOLLHUP))
            CloseSlot(slot.fd);
        else if (ReadToEndOfInput(slot))
            Watch(slot, 0);
        break;
    case State::Writing:
        if (events & (EPOLLERR | EPOLLHUP))
            CloseSlot(slot.fd);
        else
            ContinueReply(slot);
        break;
    case State::Closing:
        DrainStrayBytes(slot);
        break;
    }
}

void CMonitorListener::Reader::ReadRequest(Slot& slot)
{
    char buffer[kReadChunk];
    for (;;) {
        const ssize_t got = recv(slot.fd, buffer, sizeof buffer, 0);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            return;
        if (got <= 0) {
            if (slot.request.ReceivedBytes() > 0)
                refusals.Count(); // cut off or broken before its end
            CloseSlot(slot.fd);
            return;
        }
        switch (slot.request.Append(std::string_view(buffer, std::size_t(got)))) {
        case MonitorVerdict::Incomplete:
            continue;
        case MonitorVerdict::Refused:
            refusals.Count();
            slot.ownReply = MonitorReplies::RefusalReply(slot.request.Refusal());
            StartReply(slot, slot.ownReply);
            return;
        case MonitorVerdict::Complete:
            Dispatch(slot);
            return;
        }
    }
}

void CMonitorListener::Reader::Dispatch(Slot& slot)
{
    const MonitorReplyKind kind = slot.request.Kind();
    const std::string* reply = mSetup.replies->ReplyFor(kind);
    if (!reply) {
        CloseSlot(slot.fd); // no image to send: closed at once, nothing recorded
        return;
    }
    slot.hit = kind == MonitorReplyKind::Hit;
    if (slot.hit && mSetup.queue) {
        const std::uint64_t ticket = NewTicket();
        const auto pushed = mSetup.queue->Push({DecodeMonitorHit(slot.request.Text()), SecondsSince1970(), ticket});
        if (pushed != MonitorHitQueue::PushResult::Dropped) {
            StopReading(slot);
            slot.state = State::WaitingForCommit;
            slot.ticket = ticket;
            slot.deadline = Clock::now() + mSetup.limits.commitWait;
            slot.giveUp = Clock::now() + mSetup.limits.commitWait * kCommitUnderWayFactor;
            mWaiting[ticket] = slot.fd;
            if (pushed == MonitorHitQueue::PushResult::QueuedIntoEmpty && mSetup.hitQueued)
                mSetup.hitQueued();
            return;
        }
        RefuseHit(slot); // the queue is full: this hit could not be recorded
        return;
    }
    StartReply(slot, *reply);
}

void CMonitorListener::Reader::RefuseHit(Slot& slot)
{
    slot.hit = false; // no image goes out
    slot.ownReply = MonitorReplies::RefusalReply(MonitorRefusal::ServiceUnavailable);
    StartReply(slot, slot.ownReply);
}

void CMonitorListener::Reader::StopReading(Slot& slot)
{
    if (slot.state != State::Reading)
        return;
    mReading.erase(slot.inReading);
    mPeers[slot.peer].reading.erase(slot.inPeerReading);
}

void CMonitorListener::Reader::Watch(const Slot& slot, std::uint32_t events)
{
    epoll_event event {};
    event.events = events;
    event.data.fd = slot.fd;
    epoll_ctl(mEpoll, EPOLL_CTL_MOD, slot.fd, &event);
}

void CMonitorListener::Reader::StartReply(Slot& slot, std::string_view reply)
{
    StopReading(slot);
    if (slot.ticket) {
        mWaiting.erase(slot.ticket);
        slot.ticket = 0;
    }
    slot.state = State::Writing;
    slot.reply = reply;
    slot.sent = 0;
    slot.deadline = Clock::now() + mSetup.limits.write;
    ContinueReply(slot);
}

void CMonitorListener::Reader::ContinueReply(Slot& slot)
{
    while (slot.sent < slot.reply.size()) {
        const ssize_t sent =
            send(slot.fd, slot.reply.data() + slot.sent, slot.reply.size() - slot.sent, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (sent < 0 && errno == EINTR)
            continue;
        if (sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            Watch(slot, EPOLLOUT);
            return;
        }
        if (sent <= 0) {
            CloseSlot(slot.fd);
            return;
        }
        slot.sent += std::size_t(sent);
    }
    if (slot.hit)
        answeredHits.fetch_add(1, std::memory_order_relaxed);
    shutdown(slot.fd, SHUT_WR);
    slot.state = State::Closing;
    slot.deadline = Clock::now() + std::min<Clock::duration>(kLinger, mSetup.limits.write);
    slot.ownReply = {};
    slot.reply = {};
    Watch(slot, EPOLLIN | EPOLLRDHUP);
}

bool CMonitorListener::Reader::ReadToEndOfInput(Slot& slot)
{
    char sink[kReadChunk];
    for (;;) {
        const ssize_t got = recv(slot.fd, sink, sizeof sink, 0);
        if (got > 0 && (slot.dropped += std::size_t(got)) <= kLingerBytes)
            continue;
        if (got < 0 && errno == EINTR)
            continue;
        if (got == 0)
            return true;
        if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            return false;
        CloseSlot(slot.fd);
        return false;
    }
}

void CMonitorListener::Reader::DrainStrayBytes(Slot& slot)
{
    if (ReadToEndOfInput(slot))
        CloseSlot(slot.fd); // the peer is done
}

void CMonitorListener::Reader::Expire(Slot& slot)
{
    switch (slot.state) {
    case State::Reading:
        if (slot.request.ReceivedBytes() == 0) {
            CloseSlot(slot.fd); // a connection opened ahead of need: nothing to answer
            break;
        }
        refusals.Count();
        slot.ownReply = MonitorReplies::RefusalReply(MonitorRefusal::RequestTimeout);
        StartReply(slot, slot.ownReply);
        break;
    case State::WaitingForCommit:
        // The store is busy or failing: a hit still queued is withdrawn and asked for again
        // later; one in a commit under way waits for its outcome a while longer.
        if (mSetup.queue && !mSetup.queue->Withdraw(slot.ticket) && Clock::now() < slot.giveUp)
            slot.deadline = std::min(slot.giveUp, Clock::now() + mSetup.limits.commitWait);
        else
            RefuseHit(slot);
        break;
    case State::Writing:
    case State::Closing:
        CloseSlot(slot.fd);
        break;
    }
}

void CMonitorListener::Reader::CloseSlot(int fd)
{
    auto found = mSlots.find(fd);
    if (found == mSlots.end())
        return;
    Slot& slot = found->second;
    StopReading(slot);
    if (slot.ticket)
        mWaiting.erase(slot.ticket);
    if (auto owner = mPeers.find(slot.peer); owner != mPeers.end() && --owner->second.held <= 0)
        mPeers.erase(owner);
    close(fd); // also leaves the epoll set
    mSlots.erase(found);
    live.fetch_sub(1, std::memory_order_relaxed);
}

void CMonitorListener::Reader::TakeReleased()
{
    std::vector<std::pair<std::uint64_t, bool>> released;
    {
        std::lock_guard lock(mReleasedMutex);
        released.swap(mReleased);
    }
    for (const auto& [ticket, recorded] : released) {
        const auto waiting = mWaiting.find(ticket);
        if (waiting == mWaiting.end())
            continue; // answered already, or the peer went
        const auto slot = mSlots.find(waiting->second);
        if (slot == mSlots.end())
            continue;
        if (recorded)
            StartReply(slot->second, *mSetup.replies->ReplyFor(MonitorReplyKind::Hit));
        else
            RefuseHit(slot->second);
    }
}

void CMonitorListener::Reader::Sweep(Clock::time_point now)
{
    std::vector<int> expired;
    for (const auto& [fd, slot] : mSlots)
        if (slot.deadline <= now)
            expired.push_back(fd);
    for (const int fd : expired)
        if (auto slot = mSlots.find(fd); slot != mSlots.end())
            Expire(slot->second);
    if (!mListenWatched && now >= mAcceptRestsUntil) {
        epoll_event event {};
        event.events = EPOLLIN;
        event.data.fd = mListenFd;
        mListenWatched = epoll_ctl(mEpoll, EPOLL_CTL_ADD, mListenFd, &event) == 0;
    }
}

// --- The listener ----------------------------------------------------------------------------------

namespace {

// An IPv4 socket listening on every interface. Address reuse lets a fixed port bind again at once
// after a stop (old connections in TIME_WAIT); close-on-exec keeps it out of child processes.
int ListenOn(std::uint16_t port, int& fd, std::uint16_t& bound)
{
    fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, IPPROTO_TCP);
    if (fd < 0)
        return errno;
    const int on = 1;
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_ANY);
    socklen_t length = sizeof address;
    if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || listen(fd, kBacklog) != 0 ||
        getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        const int error = errno;
        close(fd);
        fd = -1;
        return error;
    }
    bound = ntohs(address.sin_port);
    return 0;
}

} // namespace

CMonitorListener::CMonitorListener(Setup setup) : mSetup(std::move(setup)) {}

CMonitorListener::~CMonitorListener() { Close(); }

int CMonitorListener::Open(std::uint16_t port)
{
    Close();
    if (const int error = ListenOn(port, mListenFd, mPort)) {
        mErrorText = std::strerror(error);
        return error;
    }
    mErrorText.clear();
    mReader = std::make_unique<Reader>(mSetup, mListenFd, ConnectionsTheDescriptorsAllow(mSetup.limits.maxConnections));
    return 0;
}

void CMonitorListener::Close()
{
    mReader.reset(); // ends the thread, then every connection
    if (mListenFd >= 0)
        close(mListenFd);
    mListenFd = -1;
    mPort = 0;
}

std::uint16_t CMonitorListener::Port() const { return mPort; }

std::string CMonitorListener::ErrorText() const { return mErrorText; }

void CMonitorListener::ReleaseHits(const std::vector<std::uint64_t>& tickets)
{
    if (mReader && !tickets.empty())
        mReader->Release(tickets, true);
}

void CMonitorListener::RefuseHits(const std::vector<std::uint64_t>& tickets)
{
    if (mReader && !tickets.empty())
        mReader->Release(tickets, false);
}

int CMonitorListener::LiveConnections() const { return mReader ? mReader->live.load() : 0; }

int CMonitorListener::MostLiveConnections() const { return mReader ? mReader->mostLive.load() : 0; }

std::uint64_t CMonitorListener::RefusedRequests() const { return mReader ? mReader->refusals.Total() : 0; }

std::uint64_t CMonitorListener::DroppedConnections() const { return mReader ? mReader->dropped.load() : 0; }

std::uint64_t CMonitorListener::AnsweredHits() const { return mReader ? mReader->answeredHits.load() : 0; }
