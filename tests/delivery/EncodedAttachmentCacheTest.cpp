// Attachment files encoded once while unchanged: every recipient's message shares one encoding
// of an unchanged file, and a file changed between two recipients (written over with the same
// size in the same clock tick, grown, renamed over, removed) goes out as it is now, never as it
// was.

#include "Attachment.h"
#include "BuildFixture.h"
#include "EncodedAttachmentCache.h"
#include "Message.h"
#include "TextEncodings.h"

#include <QFile>
#include <QTemporaryDir>

#include <fcntl.h>
#include <sys/stat.h>

#include <functional>
#include <string>

namespace {

using AttachmentFiles = MessageBuildTest;

// Written in place (the same file, truncated) or appended to.
void WriteFile(const std::string& path, const std::string& bytes,
               QIODevice::OpenMode mode = QIODevice::WriteOnly | QIODevice::Truncate)
{
    QFile file(QString::fromStdString(path));
    ASSERT_TRUE(file.open(mode));
    file.write(bytes.data(), qint64(bytes.size()));
}

// Moves the file's modification time (and so its change time) a second on: a later clock tick.
void TouchLater(const std::string& path)
{
    struct stat info {};
    ASSERT_EQ(stat(path.c_str(), &info), 0);
    struct timespec times[2] = {info.st_atim, info.st_mtim};
    times[1].tv_sec += 1;
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

struct Change {
    const char* what;
    std::function<void(const std::string& path)> make;
    std::string now;  // the file's bytes afterwards; empty: it is gone
};

std::vector<Change> Changes(const QTemporaryDir& dir)
{
    const std::string other = dir.path().toStdString() + "/other.pdf";
    return {
        {"written over, same size", [](const std::string& path) { WriteFile(path, "PDF two\x01"); }, "PDF two\x01"},
        {"grown", [](const std::string& path) { WriteFile(path, " more", QIODevice::Append); }, "PDF one\x01 more"},
        {"renamed over",
         [other](const std::string& path) {
             WriteFile(other, "PDF new\x01");
             ASSERT_EQ(rename(other.c_str(), path.c_str()), 0);
         },
         "PDF new\x01"},
        {"removed", [](const std::string& path) { ASSERT_EQ(remove(path.c_str()), 0); }, ""},
    };
}

std::shared_ptr<const std::string> AddedBody(const std::string& path, OSErr expected = noErr)
{
    Message message;
    EXPECT_EQ(message.AddAttachment(path.c_str()), expected) << path;
    message.attachments.Rewind();
    const attachment* part = message.attachments.Next();
    return part != nullptr ? part->encodedBody : nullptr;
}

}  // namespace

// Recipients' messages made one after the other, as single jobs make them: the file was written
// just now, so a change can keep its size and times, and only its bytes tell.
TEST_F(AttachmentFiles, EveryRecipientGetsTheFileAsItIsNowEncodedOnceWhileUnchanged)
{
    QTemporaryDir dir;
    int index = 0;
    for (const Change& change : Changes(dir)) {
        const std::string path = dir.path().toStdString() + "/brochure" + std::to_string(index++) + ".pdf";
        WriteFile(path, "PDF one\x01");
        const auto first = AddedBody(path);
        ASSERT_TRUE(first);
        EXPECT_EQ(*first, Base64Lines("PDF one\x01")) << change.what;
        EXPECT_EQ(AddedBody(path), first) << change.what;  // the same bytes, not encoded again

        change.make(path);
        if (change.now.empty()) {
            EXPECT_EQ(AddedBody(path, fnfErr), nullptr) << change.what;
            continue;
        }
        const auto after = AddedBody(path);
        ASSERT_TRUE(after) << change.what;
        EXPECT_EQ(*after, Base64Lines(change.now)) << change.what;
    }
}

// Once a file's times have settled, its state decides: any change a later tick makes shows.
TEST(EncodedAttachmentCache, ASettledFileIsKnownByItsStateAndHowItMayGo)
{
    QTemporaryDir dir;
    std::vector<Change> changes = Changes(dir);
    changes.push_back({"written over, same size, a tick later",
                       [](const std::string& path) {
                           WriteFile(path, "PDF six\x01");
                           TouchLater(path);
                       },
                       "PDF six\x01"});
    int index = 0;
    for (const Change& change : changes) {
        EncodedAttachmentCache cache(std::chrono::nanoseconds(0));
        const std::string path = dir.path().toStdString() + "/file" + std::to_string(index++) + ".pdf";
        WriteFile(path, "PDF one\x01");
        EncodedAttachment first, again;
        ASSERT_EQ(cache.Encode(path, false, first), noErr);
        ASSERT_EQ(cache.Encode(path, false, again), noErr);
        EXPECT_EQ(again.body, first.body) << change.what;

        change.make(path);
        EncodedAttachment after;
        if (change.now.empty()) {
            EXPECT_EQ(cache.Encode(path, false, after), fnfErr) << change.what;
            continue;
        }
        ASSERT_EQ(cache.Encode(path, false, after), noErr) << change.what;
        EXPECT_EQ(*after.body, Base64Lines(change.now)) << change.what;
    }

    // The same text file as 7bit where it may go so, and as base64 where it may not.
    EncodedAttachmentCache cache(std::chrono::nanoseconds(0));
    const std::string notes = dir.path().toStdString() + "/notes.txt";
    WriteFile(notes, "a\r\nb\r\n");
    EncodedAttachment sevenBit, base64, sevenBitAgain;
    ASSERT_EQ(cache.Encode(notes, true, sevenBit), noErr);
    ASSERT_EQ(cache.Encode(notes, false, base64), noErr);
    ASSERT_EQ(cache.Encode(notes, true, sevenBitAgain), noErr);
    EXPECT_TRUE(sevenBit.sevenBit);
    EXPECT_EQ(*sevenBit.body, "a\r\nb\r\n");
    EXPECT_FALSE(base64.sevenBit);
    EXPECT_EQ(*base64.body, Base64Lines("a\r\nb\r\n"));
    EXPECT_EQ(sevenBitAgain.body, sevenBit.body);
}
