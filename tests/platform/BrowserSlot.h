// At most four browser runs at once across every test process, and one for every two idle
// cores (at least two): on a smaller or a loaded machine (another suite running beside this one)
// more starting browsers at once miss their start deadlines. A run holds one of the lock files
// in /tmp (flock). The lock goes with the process, so a crashed test never keeps a slot.
//
// Waiting is first come, first served: a waiter takes a ticket (a locked file in the queue
// folder, named by its arrival time) and only the oldest live ticket may take a free slot. Without
// the queue a test that needs several runs in a row (a waiter polling like any other) could lose
// every free slot to another suite's runs and outwait its time limit. A ticket whose owner died
// is no longer locked and is removed by the next waiter that meets it.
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
#include <string>

class BrowserSlot {
public:
    static constexpr int kMostSlots = 4;

    // Waits for a free slot, in turn.
    BrowserSlot()
    {
        const Ticket ticket;
        while (!(ticket.IsFirst() && TryTake()))
            QThread::msleep(200);
    }
    // Joins the queue without waiting; TakeInTurn() then takes a free slot once this is the
    // oldest waiter. For a test that runs several browsers at once: it never blocks while it
    // holds slots, so tests never block one another, and its runs wait in turn with the others.
    explicit BrowserSlot(bool /*joinQueueOnly*/) : fTicket(std::make_unique<Ticket>()) {}

    // Whether the slot is held now (taken at this call if it was this one's turn).
    bool TakeInTurn()
    {
        if (Held() || !fTicket)
            return Held();
        if (fTicket->IsFirst() && TryTake())
            fTicket.reset();
        return Held();
    }

    bool Held() const { return fFd >= 0; }
    ~BrowserSlot()
    {
        if (fFd >= 0)
            close(fFd);
    }
    BrowserSlot(const BrowserSlot&) = delete;
    BrowserSlot& operator=(const BrowserSlot&) = delete;

private:
    // One waiter's place in the queue: a file "t<arrival ns>-<pid>" it holds locked while it
    // waits. Names of the same length sort by arrival.
    class Ticket {
    public:
        Ticket()
        {
            // Shared by every user's tests, as /tmp is (the umask would narrow it).
            if (mkdir(kQueue, 0777) == 0)
                chmod(kQueue, 01777);
            char name[64];
            const long long now = std::chrono::duration_cast<std::chrono::nanoseconds>(
                                      std::chrono::system_clock::now().time_since_epoch())
                                      .count();
            std::snprintf(name, sizeof name, "t%020lld-%010d", now, int(getpid()));
            fName = name;
            // Locked before it shows under its name: a waiter never takes a new ticket for a
            // dead one.
            const std::string fresh = Path("n" + fName.substr(1));
            fFd = open(fresh.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
            if (fFd >= 0 && flock(fFd, LOCK_EX) == 0 && rename(fresh.c_str(), Path(fName).c_str()) == 0)
                return;
            // No queue to join (a read-only /tmp): wait as everyone else does, unordered.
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
        static constexpr const char* kQueue = "/tmp/brevanto-browser-queue";

        static std::string Path(const std::string& inName)
        {
            std::string path = kQueue;
            path += '/';
            path += inName;
            return path;
        }

        // Whether a ticket older than inName is still held; dead ones met on the way are removed.
        static bool LiveTicketBefore(const std::string& inName)
        {
            DIR* folder = opendir(kQueue);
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

    bool TryTake()
    {
        const int slotCount = std::clamp(IdleCores() / 2, 2, kMostSlots);
        for (int slot = 0; slot < slotCount; ++slot) {
            const std::string path = "/tmp/brevanto-browser-slot-" + std::to_string(slot) + ".lock";
            const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
            if (fd < 0)
                continue;
            if (flock(fd, LOCK_EX | LOCK_NB) == 0) {
                fFd = fd;
                return true;
            }
            close(fd);
        }
        return false;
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
};
