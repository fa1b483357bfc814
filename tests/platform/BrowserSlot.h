// At most four browser runs at once across every test process of this user, and one for every
// two idle cores (at least two): on a smaller or a loaded machine (another suite running beside
// this one) more starting browsers at once miss their start deadlines. A run holds one of the
// lock files (flock) in the user's own slot folder: /tmp/brevanto-browser-<uid>, made 0700 and
// used only when it is this user's, else $XDG_RUNTIME_DIR/brevanto-browser; so one user's tests
// never lock another's out. The lock goes with the process, so a crashed test never keeps a slot.
//
// A test holds one slot for all its runs: the first slot a process takes is kept until the
// process ends (each test is a process of its own under ctest) and given to its next run at
// once; only runs at the same time take more. Within one ctest run the browser tests wait for a
// slot before they start (RESOURCE_GROUPS "browsers", scripts/test.sh), so their time limit does
// not run while they wait; here they wait only for other suites.
//
// Waiting is first come, first served: a waiter takes a ticket (a locked file in the queue
// folder, named by its arrival time) and only the oldest live ticket may take a free slot. Without
// the queue a test that needs several runs in a row (a waiter polling like any other) could lose
// every free slot to another suite's runs and outwait its time limit. A ticket whose owner died
// is no longer locked and is removed by the next waiter that meets it. A wait has its own bound
// (kLongestWait): past it the run goes without a slot rather than fail its test.
#pragma once

#include <QThread>

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>

class BrowserSlot {
public:
    static constexpr int kMostSlots = 4;
    static constexpr std::chrono::minutes kLongestWait {20};

    // Waits for a free slot, in turn (the process's kept slot at once when it is free).
    BrowserSlot()
    {
        if (TakeKept())
            return;
        const Ticket ticket;
        const auto giveUp = std::chrono::steady_clock::now() + kLongestWait;
        while (!(ticket.IsFirst() && TryTake())) {
            if (std::chrono::steady_clock::now() >= giveUp) {
                std::fprintf(stderr, "BrowserSlot: no browser slot after %d minutes; running without one\n",
                             int(kLongestWait.count()));
                fWithoutSlot = true;
                return;
            }
            QThread::msleep(200);
        }
    }
    // Joins the queue without waiting; TakeInTurn() then takes a free slot once this is the
    // oldest waiter. For a test that runs several browsers at once: it never blocks while it
    // holds slots, so tests never block one another, and its runs wait in turn with the others.
    explicit BrowserSlot(bool /*joinQueueOnly*/)
    {
        if (!TakeKept())
            fTicket = std::make_unique<Ticket>();
    }

    // Whether the slot is held now (taken at this call if it was this one's turn).
    bool TakeInTurn()
    {
        if (Held() || !fTicket)
            return Held();
        if (fTicket->IsFirst() && TryTake())
            fTicket.reset();
        return Held();
    }

    bool Held() const { return fFd >= 0 || fWithoutSlot; }
    ~BrowserSlot()
    {
        if (fFd < 0)
            return;
        if (fKept) {
            const std::lock_guard lock(KeptMutex());
            KeptInUse() = false; // the process keeps it for its next run
        } else {
            close(fFd);
        }
    }
    BrowserSlot(const BrowserSlot&) = delete;
    BrowserSlot& operator=(const BrowserSlot&) = delete;

private:
    // The folder of this user's slots and queue; empty when there is none to be had.
    static const std::string& Folder()
    {
        static const std::string folder = [] {
            const std::string inTmp = "/tmp/brevanto-browser-" + std::to_string(geteuid());
            if (IsOwnFolder(inTmp))
                return inTmp;
            if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && *runtime) {
                const std::string inRuntime = std::string(runtime) + "/brevanto-browser";
                if (IsOwnFolder(inRuntime))
                    return inRuntime;
            }
            return std::string();
        }();
        return folder;
    }
    // Makes the folder (0700) when missing; true when it is a folder of this user's that nobody
    // else may write to (not a link someone planted).
    static bool IsOwnFolder(const std::string& inPath)
    {
        mkdir(inPath.c_str(), 0700);
        struct stat info {};
        return lstat(inPath.c_str(), &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == geteuid() &&
               (info.st_mode & 022) == 0;
    }
    static std::string QueueFolder() { return Folder() + "/queue"; }

    // One waiter's place in the queue: a file "t<arrival ns>-<pid>" it holds locked while it
    // waits. Names of the same length sort by arrival.
    class Ticket {
    public:
        Ticket()
        {
            mkdir(QueueFolder().c_str(), 0700);
            char name[64];
            const long long now = std::chrono::duration_cast<std::chrono::nanoseconds>(
                                      std::chrono::system_clock::now().time_since_epoch())
                                      .count();
            std::snprintf(name, sizeof name, "t%020lld-%010d", now, int(getpid()));
            fName = name;
            // Locked before it shows under its name: a waiter never takes a new ticket for a
            // dead one.
            const std::string fresh = Path("n" + fName.substr(1));
            fFd = Folder().empty() ? -1 : open(fresh.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
            if (fFd >= 0 && flock(fFd, LOCK_EX) == 0 && rename(fresh.c_str(), Path(fName).c_str()) == 0)
                return;
            // No queue to join: wait as everyone else does, unordered.
            unlink(fresh.c_str());
            if (fFd >= 0)
                close(fFd);
            fFd = -1;
        }
        ~Ticket()
        {
            if (fFd < 0)
                return;
            unlink(Path(fName).c_str());
            close(fFd);
        }
        Ticket(const Ticket&) = delete;
        Ticket& operator=(const Ticket&) = delete;

        bool IsFirst() const { return fFd < 0 || !LiveTicketBefore(fName); }

    private:
        static std::string Path(const std::string& inName) { return QueueFolder() + '/' + inName; }

        // Whether a ticket older than inName is still held; dead ones met on the way are removed.
        static bool LiveTicketBefore(const std::string& inName)
        {
            DIR* folder = opendir(QueueFolder().c_str());
            if (!folder)
                return false;
            bool live = false;
            while (const dirent* entry = readdir(folder)) {
                const std::string name = entry->d_name;
                if (live || name.empty() || name[0] != 't' || name >= inName)
                    continue;
                const int fd = open(Path(name).c_str(), O_RDWR | O_CLOEXEC);
                if (fd < 0)
                    continue;
                if (flock(fd, LOCK_EX | LOCK_NB) == 0)
                    unlink(Path(name).c_str());
                else
                    live = errno == EWOULDBLOCK;
                close(fd);
            }
            closedir(folder);
            return live;
        }

        std::string fName;
        int fFd = -1;
    };

    // The slot the process keeps between its runs, and whether a run holds it now.
    static std::mutex& KeptMutex()
    {
        static std::mutex mutex;
        return mutex;
    }
    static int& KeptFd()
    {
        static int fd = -1;
        return fd;
    }
    static bool& KeptInUse()
    {
        static bool inUse = false;
        return inUse;
    }

    bool TakeKept()
    {
        const std::lock_guard lock(KeptMutex());
        if (KeptFd() < 0 || KeptInUse())
            return false;
        KeptInUse() = true;
        fFd = KeptFd();
        fKept = true;
        return true;
    }

    bool TryTake()
    {
        if (Folder().empty()) {
            fWithoutSlot = true; // nowhere to keep slots: the run goes unlimited
            return true;
        }
        const int slotCount = std::clamp(IdleCores() / 2, 2, kMostSlots);
        for (int slot = 0; slot < slotCount; ++slot) {
            const std::string path = Folder() + "/slot-" + std::to_string(slot) + ".lock";
            const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
            if (fd < 0)
                continue;
            if (flock(fd, LOCK_EX | LOCK_NB) == 0) {
                fFd = fd;
                Keep();
                return true;
            }
            close(fd);
        }
        return false;
    }

    // The process's first slot is kept for its later runs.
    void Keep()
    {
        const std::lock_guard lock(KeptMutex());
        if (KeptFd() >= 0)
            return;
        KeptFd() = fFd;
        KeptInUse() = true;
        fKept = true;
    }

    // The cores the last minute's load leaves free (all of them when the load is unknown).
    static int IdleCores()
    {
        double load = 0;
        const int cores = QThread::idealThreadCount();
        if (getloadavg(&load, 1) != 1)
            return cores;
        return std::max(0, cores - int(load));
    }

    std::unique_ptr<Ticket> fTicket; // while it waits without blocking
    int fFd = -1;
    bool fKept = false; // the process's kept slot: not closed when this run ends
    bool fWithoutSlot = false;
};
