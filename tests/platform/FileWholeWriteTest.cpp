// Whole-file writes: temporary file, flush, rename; what survives a replace and a failure.
#include "FileErrors.h"
#include "FileManager.h"
#include "FileMetadata.h"
#include "FileTestFolder.h"
#include "WholeFileWrite.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QByteArrayView>
#include <QFile>

#include <csignal>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

mode_t ModeOf(const std::string& path)
{
    struct stat st {};
    stat(path.c_str(), &st);
    return st.st_mode & 07777;
}

} // namespace

TEST(FileWholeWrite, ShorterContentTruncatesAndKeepsModeAndMetadata)
{
    FileTestFolder folder;
    folder.Put("doc", "a long old content");
    chmod(folder.PathOf("doc").c_str(), 0640);
    FSRef ref;
    ASSERT_EQ(FSPathMakeRef(folder.PathOf("doc"), &ref), noErr);
    const bool metadata = SupportsUserAttributes(folder.Path());
    if (metadata) {
        const OSType type = 'TEXT', creator = 'KWRD';
        ASSERT_EQ(FSSetTypeCreator(ref, &type, &creator), noErr);
        ASSERT_EQ(FSSetComment(ref, "from the web"), noErr);
    }

    ASSERT_EQ(WriteWholeFileAtomically(ref, "new", 3), noErr);
    EXPECT_EQ(folder.Read("doc"), "new");
    EXPECT_EQ(ModeOf(folder.PathOf("doc")), 0640u);
    EXPECT_EQ(folder.Entries(), QStringList {"doc"}); // no temporary file left
    if (!metadata)
        GTEST_SKIP() << "no user attributes here: metadata not checked";
    OSType type = 0, creator = 0;
    std::string comment;
    EXPECT_EQ(FSGetTypeCreator(ref, &type, &creator), noErr);
    EXPECT_EQ(type, OSType('TEXT'));
    EXPECT_EQ(creator, OSType('KWRD'));
    EXPECT_EQ(FSGetComment(ref, &comment), noErr);
    EXPECT_EQ(comment, "from the web");
}

TEST(FileWholeWrite, ExistingOnlyRefusesAMissingFileAndCreateMakesIt)
{
    FileTestFolder folder;
    EXPECT_EQ(WriteWholeFileAtomically(folder.PathOf("new"), "x", 1, WholeFileMode::ExistingOnly), fnfErr);
    EXPECT_FALSE(folder.Exists("new"));
    EXPECT_EQ(WriteWholeFileAtomically(folder.PathOf("new"), "x", 1, WholeFileMode::CreateIfMissing), noErr);
    EXPECT_EQ(folder.Read("new"), "x");
    EXPECT_EQ(ModeOf(folder.PathOf("new")) & 0002, 0u); // never world-writable
    EXPECT_EQ(WriteWholeFileAtomically(folder.PathOf("none/new"), "x", 1, WholeFileMode::CreateIfMissing), fnfErr);
    EXPECT_EQ(WriteWholeFileAtomically(folder.Path(), "x", 1, WholeFileMode::CreateIfMissing), notAFileErr);
    EXPECT_EQ(WriteWholeFileAtomically(folder.PathOf("empty"), nullptr, 0, WholeFileMode::CreateIfMissing), noErr);
    EXPECT_EQ(folder.Read("empty"), "");
}

// Under any umask no file written whole is writable by others, and a file for the owner only
// is 0600 also where it replaces a readable one.
TEST(FileWholeWrite, NothingWrittenIsWritableByOthersAndOwnerOnlyFilesArePrivate)
{
    FileTestFolder folder;
    folder.Put("open", "old");
    chmod(folder.PathOf("open").c_str(), 0666);
    folder.Put("readable", "old");
    chmod(folder.PathOf("readable").c_str(), 0644);
    struct Case {
        const char* name;
        WholeFileMode mode;
        WholeFileAccess access;
        mode_t expected;
    } const cases[] = {
        {"new", WholeFileMode::CreateIfMissing, WholeFileAccess::Shared, 0644},
        {"open", WholeFileMode::ExistingOnly, WholeFileAccess::Shared, 0644},
        {"replaced", WholeFileMode::ReplaceAsNew, WholeFileAccess::Shared, 0644},
        {"secret", WholeFileMode::CreateIfMissing, WholeFileAccess::OwnerOnly, 0600},
        {"readable", WholeFileMode::ExistingOnly, WholeFileAccess::OwnerOnly, 0600},
    };
    for (const mode_t mask : {mode_t(022), mode_t(0)}) {
        const mode_t saved = umask(mask);
        for (const Case& c : cases) {
            EXPECT_EQ(WriteWholeFileAtomically(folder.PathOf(c.name), "new", 3, c.mode, WholeFileLink::Follow, c.access),
                      noErr)
                << c.name;
            EXPECT_EQ(ModeOf(folder.PathOf(c.name)), c.expected) << c.name << " umask " << mask;
        }
        umask(saved);
    }
}

TEST(FileWholeWrite, ASymbolicLinkStaysAndItsTargetIsReplaced)
{
    FileTestFolder folder;
    QDir().mkpath(QString::fromStdString(folder.PathOf("real")));
    folder.Put("real/target", "old");
    ASSERT_EQ(symlink("real/target", folder.PathOf("link").c_str()), 0);
    ASSERT_EQ(WriteWholeFileAtomically(folder.PathOf("link"), "replaced", 8, WholeFileMode::ExistingOnly), noErr);
    struct stat st {};
    ASSERT_EQ(lstat(folder.PathOf("link").c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    EXPECT_EQ(folder.Read("real/target"), "replaced");
}

// A file-size limit makes the write fail part-way, even for root.
TEST(FileWholeWrite, AFailedWriteKeepsTheOldFileAndLeavesNoTemporary)
{
    FileTestFolder folder;
    folder.Put("doc", "precious");
    struct rlimit old {};
    getrlimit(RLIMIT_FSIZE, &old);
    auto oldHandler = signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = old;
    small.rlim_cur = 4096;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    const std::string big(100000, 'x');
    const OSErr err = WriteWholeFileAtomically(folder.PathOf("doc"), big.data(), big.size(), WholeFileMode::ExistingOnly);
    setrlimit(RLIMIT_FSIZE, &old);
    signal(SIGXFSZ, oldHandler);
    EXPECT_EQ(err, ioErr);
    EXPECT_EQ(folder.Read("doc"), "precious");
    EXPECT_EQ(folder.Entries(), QStringList {"doc"});
}

TEST(FileWholeWrite, AReadOnlyFileIsNotReplaced)
{
    if (CanOverridePermissions())
        GTEST_SKIP() << "root overrides file permissions";
    FileTestFolder folder;
    folder.Put("locked", "old");
    chmod(folder.PathOf("locked").c_str(), 0444);
    EXPECT_EQ(WriteWholeFileAtomically(folder.PathOf("locked"), "new", 3, WholeFileMode::ExistingOnly), permErr);
    EXPECT_EQ(folder.Read("locked"), "old");
}

TEST(FileWholeWrite, ReadingBackWholeFiles)
{
    FileTestFolder folder;
    folder.Put("bytes", QByteArray("a\0b", 3));
    std::string bytes;
    EXPECT_EQ(ReadWholeFileBytes(folder.PathOf("bytes"), &bytes), noErr);
    EXPECT_EQ(bytes, std::string("a\0b", 3));
    // Larger than the pieces a descriptor moves at a time (1 MB) and than a huge page (2 MB):
    // every byte back in its place.
    std::string large(size_t(5.5 * (1 << 20)), '\0');
    for (size_t at = 0; at < large.size(); ++at)
        large[at] = char(at * 2654435761u >> 13);
    ASSERT_EQ(WriteWholeFileAtomically(folder.PathOf("large"), large.data(), large.size(), WholeFileMode::CreateIfMissing),
              noErr);
    EXPECT_EQ(ReadWholeFileBytes(folder.PathOf("large"), &bytes), noErr);
    EXPECT_TRUE(bytes == large);
    EXPECT_EQ(ReadWholeFileBytes(folder.PathOf("none"), &bytes), fnfErr);
    EXPECT_EQ(ReadWholeFileBytes(folder.Path(), &bytes), notAFileErr);
    // A named pipe with no writer is refused at once, never waited on.
    ASSERT_EQ(mkfifo(folder.PathOf("pipe").c_str(), 0600), 0);
    EXPECT_EQ(ReadWholeFileBytes(folder.PathOf("pipe"), &bytes), notAFileErr);
    EXPECT_EQ(ReadWholeFileBytes("/dev/null", &bytes), notAFileErr);
}

// A file past the limit is refused before any room is taken: a sparse file larger than memory
// (a "document" someone sent) reads as fileTooLargeErr at once, the bytes left as they were.
TEST(FileWholeWrite, AFilePastTheLimitIsRefusedUnread)
{
    FileTestFolder folder;
    const std::string sparse = folder.PathOf("sparse");
    {
        QFile file(QString::fromStdString(sparse));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_TRUE(file.resize(qint64(108) << 30)) << "a sparse file takes no room on the disk";
    }
    std::string bytes = "kept";
    EXPECT_EQ(ReadWholeFileBytes(sparse, &bytes), fileTooLargeErr);
    EXPECT_EQ(bytes, "kept");
    QByteArray array;
    EXPECT_EQ(ReadWholeFileBytes(sparse, &array), fileTooLargeErr);
    folder.Put("small", QByteArray(100, 'x'));
    EXPECT_EQ(ReadWholeFileBytes(folder.PathOf("small"), &bytes, 99), fileTooLargeErr);
    EXPECT_EQ(ReadWholeFileBytes(folder.PathOf("small"), &bytes, 100), noErr);
    EXPECT_EQ(bytes.size(), 100u);
    EXPECT_EQ(FileErrorWords(fileTooLargeErr), "the file is too large");
}

// Files of many megabytes are read in pieces at once: every byte comes back in its place, in
// both forms of the read, whether the pieces split the file evenly or the last one is short.
TEST(FileWholeWrite, LargeFilesReadInPiecesComeBackWhole)
{
    FileTestFolder folder;
    for (const size_t size : {size_t(32) << 20, (size_t(32) << 20) + 4097, (size_t(67) << 20) + 3}) {
        SCOPED_TRACE(size);
        std::string large(size, '\0');
        for (size_t at = 0; at < size; ++at)
            large[at] = char(at * 2654435761u >> 13);
        ASSERT_EQ(WriteWholeFileAtomically(folder.PathOf("large"), large.data(), size, WholeFileMode::CreateIfMissing),
                  noErr);
        std::string bytes;
        EXPECT_EQ(ReadWholeFileBytes(folder.PathOf("large"), &bytes), noErr);
        EXPECT_TRUE(bytes == large);
        QByteArray array;
        EXPECT_EQ(ReadWholeFileBytes(folder.PathOf("large"), &array), noErr);
        EXPECT_TRUE(QByteArrayView(array) == QByteArrayView(large.data(), qsizetype(size)));
    }
}

// A temporary file goes when no writer holds it and it has not been written for a while; the
// temporary of a write in progress (locked by its writer) and every other file stay.
TEST(FileWholeWrite, InterruptedWritesAreRemovedAndWritesInProgressKept)
{
    FileTestFolder folder;
    const auto putAged = [&](const std::string& name, bool aged) {
        folder.Put(name, "partial");
        if (!aged)
            return;
        const struct timespec old[2] = {{time(nullptr) - 3600, 0}, {time(nullptr) - 3600, 0}};
        utimensat(AT_FDCWD, folder.PathOf(name).c_str(), old, 0);
    };
    putAged(".brevanto-write-0000dead", true);
    putAged(".brevanto-write-00000new", false);
    putAged(".brevanto-write-000inuse", true);
    putAged("settings.plist", true);
    const int writer = open(folder.PathOf(".brevanto-write-000inuse").c_str(), O_RDONLY);
    ASSERT_GE(writer, 0);
    ASSERT_EQ(flock(writer, LOCK_EX), 0);

    RemoveInterruptedWrites(folder.Path());
    close(writer);
    EXPECT_EQ(folder.Entries(), (QStringList {".brevanto-write-00000new", ".brevanto-write-000inuse", "settings.plist"}));
}
