// Attachment parts: the transfer encoding a file gets, both part-header tables with hostile
// file names, the BinHex branch over a stubbed resource fork, and the failures that must stop a
// message instead of sending it without its file.

#include "Attachment.h"
#include "BuildFixture.h"
#include "Message.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <memory>

namespace {

using Attachments = MessageBuildTest;

// Exactly length bytes are copied, so neither a NUL inside the text nor a missing terminator
// matters.
std::string Text(const CText& text)
{
    return std::string(text.buffer, size_t(text.length));
}

// A null pointer reads as an empty string, so a part without bytes compares equal to "".
std::string Text(const std::shared_ptr<const std::string>& bytes)
{
    return bytes ? *bytes : std::string();
}

// An open failure is not checked; the path is returned either way, and the attachment code then
// reports the problem.
QString WriteFile(const QTemporaryDir& dir, const QString& name, const QByteArray& bytes)
{
    const QString path = dir.path() + "/" + name;
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write(bytes);
    return path;
}

}  // namespace

// 7bit holds only when every line ends in CRLF, is at most 998 bytes long and holds no byte that
// is NUL or at or above 0x80. Empty data and a last line with no end both qualify. 998 x's plus
// CRLF pass, while 999 do not.
TEST(AttachmentEncoding, SevenBitOnlyForSevenBitCRLFLinesUpTo998)
{
    const struct {
        QByteArray data;
        bool sevenBit;
    } cases[] = {
        {"", true},
        {"a\r\nb\r\n", true},
        {"no final line end", true},
        {QByteArray(998, 'x') + "\r\n", true},
        {QByteArray(999, 'x') + "\r\n", false},
        {"bare\nLF\r\n", false},
        {"bare\rCR", false},
        {"trailing CR\r", false},
        {"caf\xC3\xA9\r\n", false},
        {QByteArray("nul\0byte", 8), false},
    };
    // Only the first 40 bytes are printed on failure, which keeps the 999-byte case readable.
    for (const auto& c : cases)
        EXPECT_EQ(attachment::Is7BitData(c.data), c.sevenBit) << c.data.left(40).toStdString();
}

TEST_F(Attachments, PartHeaderTables)
{
    Message message;
    // The disposition in force when AddAttachment runs is the one the part gets, so it is set
    // before each call.
    message.attachmentDisposition = Message::kAttachment;
    ASSERT_EQ(message.AddAttachment(FilePath("notes.txt").c_str()), noErr);
    message.attachmentDisposition = Message::kEmbedded;
    ASSERT_EQ(message.AddAttachment(FilePath("data.xyz").c_str()), noErr);
    // Parts come back in the order they were added.
    message.attachments.Rewind();
    const attachment* text = message.attachments.Next();
    const attachment* unknown = message.attachments.Next();

    EXPECT_EQ(text->transferEncoding, attachment::k7Bit);
    EXPECT_EQ(Text(text->encodedBody), "First line of the notes.\r\nSecond line.\r\n");
    EXPECT_EQ(Text(text->headerBlock), "Content-Transfer-Encoding: 7bit\r\n"
                                       "Content-Type: text/plain;\r\n"
                                       "\tname=\"notes.txt\"\r\n"
                                       "Content-Disposition: attachment;\r\n"
                                       "\tfilename=\"notes.txt\"\r\n");
    // An extension with no known type gets base64 and application/octet-stream. The embedded form
    // puts the disposition first and adds a Content-ID built from the file name.
    EXPECT_EQ(unknown->transferEncoding, attachment::kBase64);
    EXPECT_EQ(Text(unknown->headerBlock), "Content-Transfer-Encoding: base64\r\n"
                                          "Content-Disposition: inline;\r\n"
                                          "\tfilename=\"data.xyz\"\r\n"
                                          "Content-Type: application/octet-stream;\r\n"
                                          "\tname=\"data.xyz\"\r\n"
                                          "Content-ID: <data.xyz>\r\n");
}

TEST_F(Attachments, HostileFileNamesStayInsideTheirParameters)
{
    QTemporaryDir dir;
    const struct {
        QString name;
        const char* filenameLine;
        const char* contentID;
    } cases[] = {
        {QStringLiteral("say \"hi\"\\.txt"), "\tfilename=\"say \\\"hi\\\"\\\\.txt\"\r\n", "Content-ID: <say \"hi\"\\.txt>\r\n"},
        {QString::fromUtf8("r\xC3\xA9sum\xC3\xA9 v2.pdf"), "\tfilename*=utf-8''r%C3%A9sum%C3%A9%20v2.pdf\r\n",
         "Content-ID: <r%C3%A9sum%C3%A9 v2.pdf>\r\n"},
        {QStringLiteral("a\rb\nContent-Type: x<y>.png"), "\tfilename=\"abContent-Type: x<y>.png\"\r\n",
         "Content-ID: <a%0Db%0AContent-Type: x%3Cy%3E.png>\r\n"},
        // Text that a reader would decode as an encoded word goes in the RFC 2231 form.
        {QStringLiteral("=?UTF-8?B?SGk=?=.txt"), "\tfilename*=utf-8''%3D%3FUTF-8%3FB%3FSGk%3D%3F%3D.txt\r\n",
         "Content-ID: <=?UTF-8?B?SGk=?=.txt>\r\n"},
    };
    for (const auto& c : cases) {
        Message message;
        message.attachmentDisposition = Message::kEmbedded;
        ASSERT_EQ(message.AddAttachment(WriteFile(dir, c.name, "x").toUtf8().constData()), noErr);
        message.attachments.Rewind();
        const std::string block = Text(message.attachments.Next()->headerBlock);
        EXPECT_NE(block.find(c.filenameLine), std::string::npos) << block;
        EXPECT_NE(block.find(c.contentID), std::string::npos) << block;
        // Six header lines, and no CR or LF of the name made another.
        EXPECT_EQ(std::count(block.begin(), block.end(), '\r'), 6) << block;
        EXPECT_EQ(std::count(block.begin(), block.end(), '\n'), 6) << block;
    }
}

TEST_F(Attachments, BinHexBranchWithAStubbedFork)
{
    // The hooks report a 4-byte resource fork, so the file takes the BinHex path. The encoder is
    // fed a memory source instead of reading real forks. ResetForks at the end puts the real hooks
    // back for later tests.
    attachment::Forks().resourceForkSize = [](const char*) { return uint64_t(4); };
    attachment::Forks().encodeBinHex = [](const char*, CBinHexEncoder& encoder) {
        CBinHexEncoder::MemorySource source;
        source.info.name = "photo.png";
        source.info.fileType = 'PNGf';
        source.info.creator = 'prvw';
        source.dataFork = "data";
        source.resourceFork = "fork";
        return encoder.Encode(source);
    };
    Message message;
    message.useBinHex = 1;
    ASSERT_EQ(message.AddAttachment(FilePath("photo.png").c_str()), noErr);
    message.attachments.Rewind();
    const attachment* part = message.attachments.Next();
    EXPECT_EQ(part->transferEncoding, attachment::kBinHex);
    // A BinHex part is declared 7bit with the type application/mac-binhex40, whatever the file's
    // own type.
    EXPECT_EQ(Text(part->headerBlock), "Content-Transfer-Encoding: 7bit\r\n"
                                       "Content-Type: application/mac-binhex40;\r\n"
                                       "\tname=\"photo.png\"\r\n"
                                       "Content-Disposition: inline;\r\n"
                                       "\tfilename=\"photo.png\"\r\n");
    const std::string body = Text(part->encodedBody);
    EXPECT_TRUE(body.starts_with("(This file must be converted with BinHex 4.0)\r\n:")) << body;
    EXPECT_TRUE(body.ends_with(":\r\n"));
    // CanonicalLineEnds changing nothing shows that every line end in the body is already CRLF.
    EXPECT_EQ(LMailMessage::CanonicalLineEnds(body), body);

    // Without use-BinHex the same file goes as base64 of its data fork.
    message.useBinHex = 0;
    // The second AddAttachment appends to the list, so the new part is the second one: one Next
    // skips the BinHex part, the other reaches it.
    ASSERT_EQ(message.AddAttachment(FilePath("photo.png").c_str()), noErr);
    message.attachments.Rewind();
    message.attachments.Next();
    EXPECT_EQ(message.attachments.Next()->transferEncoding, attachment::kBase64);
    attachment::ResetForks();
}

TEST_F(Attachments, UnreadableOrRelativeFilesFailTheBuildNamingTheFile)
{
    QTemporaryDir dir;
    const QString locked = WriteFile(dir, "locked.pdf", "secret");
    QFile::setPermissions(locked, QFileDevice::Permissions());
    // When the file can still be opened, as it can for root, the permErr case below is skipped.
    const bool lockWorks = !QFile(locked).open(QIODevice::ReadOnly);  // root reads anything

    const struct {
        std::string path;
        OSErr error;
        std::string text;
    } cases[] = {
        {"report.pdf", paramErr, "The attachment \"report.pdf\" has no absolute path."},
        {"files/report.pdf", paramErr, "The attachment \"files/report.pdf\" has no absolute path."},
        {dir.path().toStdString() + "/missing.pdf", fnfErr, "could not be read (not found: " + dir.path().toStdString() + "/missing.pdf)."},
        {locked.toStdString(), permErr, "could not be read (permission denied: " + locked.toStdString() + ")."},
        {dir.path().toStdString(), notAFileErr, "could not be read (not a regular file: " + dir.path().toStdString() + ")."},
    };
    for (const auto& c : cases) {
        if (c.error == permErr && !lockWorks)
            continue;
        Message message = BasicMessage();
        // A failed add leaves no part behind, and the message keeps the error code and text.
        EXPECT_EQ(message.AddAttachment(c.path.c_str()), c.error) << c.path;
        EXPECT_EQ(message.attachments.Count(), 0);
        const std::string text = Text(message.attachmentErrorText);
        EXPECT_NE(text.find(c.text), std::string::npos) << text;
        EXPECT_NE(text.find(c.path), std::string::npos) << text;

        CMailMessage mail;
        // The build refuses a message that carries an attachment error. The mail carries the same
        // code and text, and no recipient is set.
        EXPECT_FALSE(BuildSendJobMessage(settings, message, mail));
        EXPECT_TRUE(mail.BuildFailed());
        EXPECT_EQ(mail.buildError, c.error);
        EXPECT_EQ(Text(mail.buildErrorText), text);
        EXPECT_TRUE(mail.GetTo().empty());  // nothing was built to send
    }

    Message message;
    // An empty path is a no-op: noErr, no part and no attachmentError.
    EXPECT_EQ(message.AddAttachment(""), noErr);  // no path: nothing to add, nothing wrong
    EXPECT_EQ(message.attachments.Count(), 0);
    EXPECT_EQ(message.attachmentError, 0);
}

TEST_F(Attachments, ZeroByteFileIsAnEmptyPartAndMemoryPartsNeedBytes)
{
    Message message = BasicMessage();
    message.attachmentDisposition = Message::kAttachment;
    ASSERT_EQ(message.AddAttachment(FilePath("empty.pdf").c_str()), noErr);
    const std::string source = Build(message);
    // The part headers are followed by the blank line, an empty body and the CRLF before the
    // boundary's "--"; the .pdf extension gives application/pdf.
    EXPECT_NE(source.find("Content-Type: application/pdf;\r\n\tname=\"empty.pdf\"\r\n"
                          "Content-Disposition: attachment;\r\n\tfilename=\"empty.pdf\"\r\n\r\n\r\n--"),
              std::string::npos)
        << source;

    attachment image;
    MakeAttachmentFromData(image, QByteArray(), "image.jpg", "image/jpeg");
    // Empty bytes leave the header block empty, so no part is made from them.
    EXPECT_EQ(image.headerBlock.length, 0);
    MakeAttachmentFromData(image, QByteArray("\xFF\xD8\xFF"), "image.jpg", "image/jpeg");
    // Three bytes make one base64 group: FF D8 FF splits into 63, 61, 35, 63, which is "/9j/". A
    // CRLF ends the line.
    EXPECT_EQ(Text(image.encodedBody), "/9j/\r\n");
    EXPECT_EQ(Text(image.headerBlock), "Content-Transfer-Encoding: base64\r\n"
                                       "Content-Type: image/jpeg;\r\n"
                                       "\tname=\"image.jpg\"\r\n"
                                       "Content-Disposition: inline;\r\n"
                                       "\tfilename=\"image.jpg\"\r\n");
}

// An attachment is read and encoded once: every recipient's copy of the Message and every
// built mail message write the same bytes, never a copy of their own.
TEST_F(Attachments, EveryRecipientsMessageSharesTheEncodedBytes)
{
    Message message = BasicMessage();
    message.attachmentDisposition = Message::kAttachment;
    ASSERT_EQ(message.AddAttachment(FilePath("photo.png").c_str()), noErr);
    const Message first = message;
    const Message second = message;
    CMailMessage firstMail, secondMail;
    ASSERT_TRUE(BuildSendJobMessage(settings, first, firstMail));
    ASSERT_TRUE(BuildSendJobMessage(settings, second, secondMail));
    // Part 0 is the message body and part 1 the attachment.
    ASSERT_EQ(firstMail.CountParts(), 2u);
    ASSERT_EQ(secondMail.CountParts(), 2u);
    const std::string& bytes = firstMail.PartAt(1).GetBody();
    // The same address, and not just equal bytes, shows that both mails and the Message's part
    // share one encoded string.
    EXPECT_EQ(&bytes, &secondMail.PartAt(1).GetBody());
    message.attachments.Rewind();
    EXPECT_EQ(&bytes, message.attachments.Next()->encodedBody.get());
    EXPECT_FALSE(bytes.empty());
    // The shared bytes are written right after the blank line that ends the part's headers.
    EXPECT_NE(secondMail.WriteSource().find("\r\n\r\n" + bytes), std::string::npos);
}
