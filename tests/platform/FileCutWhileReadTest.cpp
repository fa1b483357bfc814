// A file cut short, or grown, by another program while it is read (seeded points in time and
// lengths): the descriptor reads give a prefix of what it held and never reach past its end as
// it is after the read; a whole-file read gives the whole file or fails, never zeros in place of
// data.
#include "DescriptorIO.h"
#include "FileTestFolder.h"
#include "WholeFileWrite.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace {

QByteArray Letters(size_t inCount, std::mt19937& ioRandom)
{
    QByteArray bytes(qsizetype(inCount), Qt::Uninitialized);
    for (char& byte : bytes)
        byte = char('a' + ioRandom() % 26);
    return bytes;
}

} // namespace

TEST(FileCutWhileRead, ReadsGiveAPrefixNeverPastTheEnd)
{
    FileTestFolder folder;
    const std::string path = folder.PathOf("list.csv");
    constexpr size_t kSize = size_t(24) << 20;
    for (unsigned seed = 1; seed <= 8; ++seed) {
        SCOPED_TRACE(testing::Message() << "seed " << seed);
        std::mt19937 random(seed);
        const QByteArray whole = Letters(kSize, random);
        folder.Put("list.csv", whole);
        const long long cut = (long long)(random() % kSize);
        const auto delay = std::chrono::microseconds(random() % 4000);
        const bool wholeFileRead = seed % 2 == 0;

        std::thread cutter([&] {
            std::this_thread::sleep_for(delay);
            ASSERT_EQ(truncate(path.c_str(), off_t(cut)), 0);
        });
        QByteArray got;
        OSErr error = noErr;
        if (wholeFileRead) {
            error = ReadWholeFileBytes(path, &got);
        } else {
            const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
            ASSERT_GE(fd, 0);
            got.resize(qsizetype(kSize));
            size_t done = 0;
            EXPECT_EQ(seed % 4 == 1 ? ReadFully(fd, got.data(), kSize, &done) : ReadFullyAt(fd, got.data(), kSize, 0, &done), 0);
            got.resize(qsizetype(done));
            close(fd);
        }
        cutter.join();
        if (error != noErr) {
            EXPECT_EQ(error, ioErr) << "a read cut short is told as such";
            continue;
        }
        EXPECT_LE(got.size(), whole.size());
        // Read whole before the cut, or no further than the file reaches after it.
        EXPECT_TRUE(got.size() == whole.size() || (long long)got.size() <= cut) << got.size() << " of " << cut;
        EXPECT_TRUE(whole.startsWith(got)) << "a prefix of what it held: no zeros in place of data";
    }
}

// A file empty when its read begins and written meanwhile gives what it held at some moment.
TEST(FileCutWhileRead, AnEmptyFileGrownWhileReadGivesWhatItHeld)
{
    FileTestFolder folder;
    const std::string path = folder.PathOf("growing.csv");
    for (unsigned seed = 1; seed <= 4; ++seed) {
        SCOPED_TRACE(testing::Message() << "seed " << seed);
        std::mt19937 random(seed);
        const QByteArray whole = Letters(size_t(4) << 20, random);
        folder.Put("growing.csv", QByteArray());
        std::thread writer([&] {
            const int fd = open(path.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
            ASSERT_GE(fd, 0);
            for (qsizetype at = 0; at < whole.size(); at += 65536)
                ASSERT_EQ(WriteFully(fd, whole.constData() + at, size_t(std::min<qsizetype>(65536, whole.size() - at))), 0);
            close(fd);
        });
        QByteArray got;
        const OSErr error = ReadWholeFileBytes(path, &got);
        writer.join();
        ASSERT_EQ(error, noErr);
        EXPECT_TRUE(whole.startsWith(got));
    }
}
