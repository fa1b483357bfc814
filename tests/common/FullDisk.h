// FullDisk: a folder on a small file system with no room left, for as long as the object lives.
// A tmpfs of a few pages is mounted on the folder in a mount namespace of the calling thread's
// own (nothing outside the test sees it) and filled to the last byte, so that what the program
// writes there fails as on a full data disk (ENOSPC). The suite runs as root, or as root of its
// own user namespace (scripts/test.sh), which may do this; when it cannot, Error() says why and
// the test fails. The namespace stays the thread's after the folder is unmounted. Test thread.
#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

class FullDisk {
public:
    explicit FullDisk(const QString& inFolder)
        : mFolder(inFolder)
    {
        if (Mount())
            Fill();
    }
    ~FullDisk()
    {
        if (mMounted)
            ::umount2(QFile::encodeName(mFolder).constData(), MNT_DETACH);
    }
    FullDisk(const FullDisk&) = delete;
    FullDisk& operator=(const FullDisk&) = delete;

    bool IsFull() const { return mError.isEmpty(); }
    QString Error() const { return mError; }

private:
    bool Mount()
    {
        if (!QDir().mkpath(mFolder))
            return Fail("the folder could not be made");
        if (::unshare(CLONE_NEWNS) != 0)
            return Fail("unshare(CLONE_NEWNS)");
        if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
            return Fail("mount --make-rprivate /");
        if (::mount("brevanto-full-disk", QFile::encodeName(mFolder).constData(), "tmpfs", MS_NOSUID | MS_NODEV,
                    "size=16k,mode=0700") != 0)
            return Fail("mount tmpfs");
        mMounted = true;
        return true;
    }

    // Writes until the file system refuses a byte.
    void Fill()
    {
        const int filler = ::open(QFile::encodeName(mFolder + "/filler").constData(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
        if (filler < 0) {
            Fail("the filler could not be made");
            return;
        }
        const QByteArray block(4096, 'x');
        for (qsizetype size = block.size(); size > 0; size /= 2) {
            while (::write(filler, block.constData(), size_t(size)) == size) {
            }
        }
        const bool full = errno == ENOSPC;
        ::close(filler);
        if (!full)
            Fail("the file system did not fill");
    }

    bool Fail(const char* inWhat)
    {
        mError = QString::fromUtf8(inWhat) + ": " + QString::fromUtf8(std::strerror(errno));
        return false;
    }

    QString mFolder;
    QString mError;
    bool mMounted = false;
};
