// At most four browser runs at once across every test process, and one for every two idle
// cores (at least two): on a smaller or a loaded machine (another suite running beside this one)
// more starting browsers at once miss their start deadlines. A run holds one of
// the lock files in /tmp (flock), waiting for a free one. The lock goes with the process, so a
// crashed test never keeps a slot.
#pragma once

#include <QThread>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <string>

class BrowserSlot {
public:
    static constexpr int kMostSlots = 4;

    // Waits for a free slot.
    BrowserSlot()
    {
        while (!TryTake())
            QThread::msleep(200);
    }
    // Takes a free slot if there is one (Held() says whether it did); never waits, so a test
    // holding slots never blocks another that holds some too.
    explicit BrowserSlot(bool /*tryOnly*/) { TryTake(); }

    bool Held() const { return fFd >= 0; }
    ~BrowserSlot()
    {
        if (fFd >= 0)
            close(fFd);
    }
    BrowserSlot(const BrowserSlot&) = delete;
    BrowserSlot& operator=(const BrowserSlot&) = delete;

private:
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

    int fFd = -1;
};
