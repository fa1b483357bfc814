/*
 * Encodes one file into BinHex 4.0 text appended to this CText. Encode asks a Source for the
 * file's info, writes the header line and opening colon, then the header section and the data and
 * resource fork sections through EncodeHeader and EncodeFork, then the closing colon and break.
 * Every section byte passes through PutByte, which escapes 0x90, feeds the CRC and hands the byte
 * to EncodeByte; EncodeByte packs three bytes into four table characters through PutChar, which
 * inserts the 64-column line breaks. mCRC, mPhase, mCarry and mColumn carry over from one section
 * to the next, so the sections must be written in this order within one Encode call.
 */
#include "CBinHexEncoder.h"

#include "DescriptorIO.h"
#include "FSRef.h"
#include "FileErrors.h"
#include "FileManager.h"
#include "FileMetadata.h"
#include "MacRomanText.h"
#include "TextHelpers.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <memory>
#include <vector>

namespace {

constexpr char kHeaderLine[] = "(This file must be converted with BinHex 4.0)";

// Indexed only with 6-bit values (0-63), so its 64 characters plus the terminating NUL make the 65
// bytes the assertion checks.
constexpr char kCharacterTable[] =
    "!\"#$%&'()*+,-012345689@ABCDEFGHIJKLMNPQRSTUVXYZ[`abcdefhijklmpqr";
static_assert(sizeof kCharacterTable == 65);

// The data fork of a file on disk and its resource fork from the file's metadata.
class DiskSource : public CBinHexEncoder::Source {
public:
    explicit DiskSource(const char* path)
        : mPath(path != nullptr ? path : "")
    {
    }
    ~DiskSource() override { CloseFork(); }

    OSErr GetInfo(CBinHexEncoder::FileInfo& info) override
    {
        FSRef ref;
        bool isDirectory = false;
        // A directory is refused below, after the path resolves, so a missing path gives the
        // resolver's own error and not notAFileErr.
        if (OSErr error = FSPathMakeRef(std::string_view(mPath), &ref, &isDirectory))
            return error;
        if (isDirectory)
            return notAFileErr;
        FSItemInfo item;
        if (OSErr error = FSGetItemInfo(ref, &item))
            return error;
        if (item.dataLogicalSize > UINT32_MAX)
            return paramErr;  // BinHex lengths are 32 bits
        FinderInfo finder;
        // A Finder info failure is not an error: type, creator and flags keep the FileInfo
        // defaults of 0.
        if (FSGetFinderInfo(ref, &finder) == noErr) {
            info.fileType = finder.FileType();
            info.creator = finder.FileCreator();
            info.finderFlags = finder.FinderFlags();
        }
        // The resource fork is read whole here. A failure is kept for OpenFork(true) and the
        // header then records a resource length of 0, so Encode fails only after the data fork has
        // been written.
        mResourceError = FSGetResourceFork(ref, &mResourceFork);
        if (mResourceError != noErr)
            mResourceFork.clear();
        std::string name;
        FSGetName(ref, &name);
        info.name = CBinHexEncoder::MacRomanName(name);
        info.dataLength = UInt32(item.dataLogicalSize);
        info.resourceLength = UInt32(mResourceFork.size());
        return noErr;
    }

    OSErr OpenFork(bool resource) override
    {
        CloseFork();
        if (resource) {
            if (mResourceError != noErr)
                return mResourceError;
            mInResource = true;
            mOffset = 0;
            return noErr;
        }
        // The data fork is read by reopening the path; its length was taken from metadata in
        // GetInfo.
        mDescriptor = ::open(mPath.c_str(), O_RDONLY | O_CLOEXEC);
        if (mDescriptor < 0)
            return OSErrFromLastErrno();
        return noErr;
    }

    OSErr ReadFork(char* buffer, size_t capacity, size_t& count) override
    {
        count = 0;
        if (mInResource) {
            const qsizetype left = mResourceFork.size() - mOffset;
            count = std::min<size_t>(capacity, size_t(left));
            std::memcpy(buffer, mResourceFork.constData() + mOffset, count);
            mOffset += qsizetype(count);
            // eofErr comes together with the bytes of the read that reaches the end; an empty fork
            // gives count 0 and eofErr on the first read.
            return mOffset >= mResourceFork.size() ? OSErr(eofErr) : OSErr(noErr);
        }
        if (mDescriptor < 0)
            return paramErr;
        if (const int error = ReadFully(mDescriptor, buffer, capacity, &count))
            return OSErrFromErrno(error);
        // A short read means end of file. A file whose size is an exact multiple of capacity ends
        // with one more read of 0 bytes and eofErr.
        return count < capacity ? OSErr(eofErr) : OSErr(noErr);
    }

    void CloseFork() override
    {
        // Leaves mDescriptor at -1, so calling it again, from OpenFork, ForkCloser and the
        // destructor, closes nothing twice.
        if (mDescriptor >= 0)
            ::close(mDescriptor);
        mDescriptor = -1;
        mInResource = false;
    }

private:
    std::string mPath;
    int mDescriptor = -1;
    bool mInResource = false;
    QByteArray mResourceFork;
    OSErr mResourceError = noErr;
    qsizetype mOffset = 0;
};

// Closes the open fork on every way out.
struct ForkCloser {
    CBinHexEncoder::Source& source;
    ~ForkCloser() { source.CloseFork(); }
};

}  // namespace

// --- MemorySource -------------------------------------------------------------------------------

OSErr CBinHexEncoder::MemorySource::GetInfo(FileInfo& out)
{
    if (infoError != noErr)
        return infoError;
    out = info;
    // The name is cut to 63 bytes and the lengths come from the forks, so the header always agrees
    // with the bytes that will be read, whatever info holds.
    out.name = info.name.substr(0, kMaxNameLength);
    out.dataLength = UInt32(dataFork.size());
    out.resourceLength = UInt32(resourceFork.size());
    return noErr;
}

OSErr CBinHexEncoder::MemorySource::OpenFork(bool resource)
{
    const OSErr error = resource ? resourceOpenError : dataOpenError;
    if (error != noErr)
        return error;
    mOpen = resource ? &resourceFork : &dataFork;
    mOffset = 0;
    return noErr;
}

OSErr CBinHexEncoder::MemorySource::ReadFork(char* buffer, size_t capacity, size_t& count)
{
    count = 0;
    if (mOpen == nullptr)
        return paramErr;
    // Reads continue from mOffset, which only OpenFork resets. With capacity 1365 and a 3000-byte
    // fork, reads return 1365, 1365, then 270 with eofErr.
    count = std::min<size_t>(capacity, size_t(mOpen->size() - mOffset));
    std::memcpy(buffer, mOpen->constData() + mOffset, count);
    mOffset += qsizetype(count);
    return mOffset >= mOpen->size() ? OSErr(eofErr) : OSErr(noErr);
}

void CBinHexEncoder::MemorySource::CloseFork()
{
    mOpen = nullptr;
}

// --- Encoder ------------------------------------------------------------------------------------

std::string CBinHexEncoder::MacRomanName(const std::string& utf8Name)
{
    std::string out;
    size_t index = 0;
    // Each character gives exactly one output byte, so stopping at 63 bytes never splits a
    // character.
    while (index < utf8Name.size() && out.size() < kMaxNameLength) {
        char32_t character;
        index += ReadCharacter(utf8Name.data() + index, utf8Name.size() - index, character);
        if (character < 0x80) {
            out.push_back(char(character));
            continue;
        }
        // The header's rule applies here: a character that Mac OS Roman lacks comes out as "?".
        char byte = '?';
        MacRomanByteFor(character, &byte);
        out.push_back(byte);
    }
    return out;
}

UInt16 CBinHexEncoder::UpdateCRC(UInt16 crc, UInt8 byte)
{
    // Shifts the byte's bits in at the low end and XORs 0x1021 whenever a 1 falls out of bit 15.
    // This form yields the CRC only after two zero bytes follow the data, which FinishSection
    // supplies. Starting from crc 0, byte 0x01 gives 0x0001, since no bit falls out.
    UInt32 value = crc;
    for (int bit = 7; bit >= 0; --bit) {
        const bool carry = (value & 0x8000) != 0;
        value = ((value << 1) | ((byte >> bit) & 1)) & 0xFFFF;
        if (carry)
            value ^= 0x1021;
    }
    return UInt16(value);
}

int CBinHexEncoder::PutChar(char c, char* out)
{
    int written = 0;
    out[written++] = c;
    // mColumn counts the characters on the current line. Encode starts it at 1 for the colon, so
    // the first line also holds 64 characters before its break.
    if (++mColumn >= kLineLength) {
        mColumn = 0;
        for (UInt8 i = 0; i < mBreakLength; ++i)
            out[written++] = mBreakChars[i];
    }
    return written;
}

int CBinHexEncoder::EncodeByte(UInt8 byte, char* out)
{
    int written = 0;
    // Three bytes become four 6-bit indices. For 0x41 0x42 0x43: phase 0 gives 0x41>>2 = 16 and
    // carry 0x10; phase 1 gives 4|0x10 = 20 and carry 0x08; phase 2 gives 1|0x08 = 9, then
    // 0x43&0x3F = 3.
    switch (mPhase) {
    case 0:
        written += PutChar(kCharacterTable[byte >> 2], out);
        mCarry = UInt8((byte << 4) & 0x30);
        mPhase = 1;
        break;
    case 1:
        written += PutChar(kCharacterTable[(byte >> 4) | mCarry], out);
        mCarry = UInt8((byte << 2) & 0x3C);
        mPhase = 2;
        break;
    default:
        written += PutChar(kCharacterTable[(byte >> 6) | mCarry], out);
        written += PutChar(kCharacterTable[byte & 0x3F], out + written);
        mPhase = 0;
        break;
    }
    return written;
}

int CBinHexEncoder::PutByte(UInt8 byte, char* out)
{
    int written = EncodeByte(byte, out);
    // A literal 0x90 is followed by 0x00 so that a decoder does not take it as a run marker. The
    // CRC covers only the byte itself, not the added 0x00.
    if (byte == 0x90)
        written += EncodeByte(0x00, out + written);
    mCRC = UpdateCRC(UInt16(mCRC), byte);
    return written;
}

int CBinHexEncoder::FinishSection(char* out)
{
    // Two zero bytes push the section's last bits through the CRC register. The CRC is then
    // written high byte first through PutByte, so a CRC byte of 0x90 is escaped too; the reset
    // then discards what those two bytes added to mCRC.
    mCRC = UpdateCRC(UpdateCRC(UInt16(mCRC), 0), 0);
    const UInt16 crc = UInt16(mCRC);
    int written = PutByte(UInt8(crc >> 8), out);
    written += PutByte(UInt8(crc), out + written);
    mCRC = 0;
    return written;
}

OSErr CBinHexEncoder::EncodeHeader(const FileInfo& info)
{
    // The header is at most 85 bytes (83 fields plus 2 CRC bytes), so even with every byte escaped
    // it stays well under this buffer.
    std::vector<char> out(kOutputBufferSize);
    int written = 0;
    auto put = [&](UInt8 byte) { written += PutByte(byte, out.data() + written); };
    auto put32 = [&](UInt32 value) {
        for (int shift = 24; shift >= 0; shift -= 8)
            put(UInt8(value >> shift));
    };
    // Layout: name length, the name bytes, a 0 byte, type, creator, flags, data length and
    // resource length, all big-endian, then the CRC.
    const std::string name = info.name.substr(0, kMaxNameLength);
    put(UInt8(name.size()));
    for (char c : name)
        put(UInt8(c));
    put(0);
    put32(info.fileType);
    put32(info.creator);
    put(UInt8(info.finderFlags >> 8));
    put(UInt8(info.finderFlags));
    put32(info.dataLength);
    put32(info.resourceLength);
    written += FinishSection(out.data() + written);
    AppendBytes(out.data(), written);
    return noErr;
}

OSErr CBinHexEncoder::EncodeFork(Source& source, bool resource)
{
    if (OSErr error = source.OpenFork(resource))
        return error;
    ForkCloser closer{source};
    // 1365 input bytes that are all 0x90 become 2730 encoded bytes, which is 3640 characters plus
    // 57 line breaks and the few characters of the CRC. That total stays under the 4096-byte
    // output buffer.
    std::vector<char> input(kReadBufferSize);
    std::vector<char> out(kOutputBufferSize);
    for (;;) {
        size_t count = 0;
        const OSErr error = source.ReadFork(input.data(), input.size(), count);
        if (error != noErr && error != eofErr)
            return error;
        int written = 0;
        for (size_t i = 0; i < count; ++i)
            written += PutByte(UInt8(input[i]), out.data() + written);
        // eofErr may arrive with the last bytes, so those bytes are encoded before the section's
        // CRC closes it.
        if (error == eofErr)
            written += FinishSection(out.data() + written);
        AppendBytes(out.data(), written);
        if (error == eofErr)
            return noErr;
    }
}

OSErr CBinHexEncoder::Encode(Source& source)
{
    mBreakChars[0] = '\r';
    mBreakLength = 1;
    FileInfo info;
    // Info is requested before anything is appended, so a GetInfo failure leaves the text
    // untouched.
    if (OSErr error = source.GetInfo(info))
        return error;

    Append(kHeaderLine);
    AppendChar('\r');
    AppendChar(':');
    mColumn = 1;
    mCRC = 0;
    mPhase = 0;
    mCarry = 0;

    // EncodeHeader always returns noErr, so its result needs no check.
    EncodeHeader(info);
    if (OSErr error = EncodeFork(source, false))
        return error;
    if (OSErr error = EncodeFork(source, true))
        return error;

    char out[8];
    int written = 0;
    // A phase of 1 or 2 still holds carry bits. Encoding a 0 byte writes them out, and because
    // this bypasses PutByte the CRC is unaffected.
    if (mPhase != 0)
        written += EncodeByte(0, out);
    // The closing colon is written directly, not through PutChar, so it does not count toward the
    // line's 64 characters.
    out[written++] = ':';
    for (UInt8 i = 0; i < mBreakLength; ++i)
        out[written++] = mBreakChars[i];
    AppendBytes(out, written);
    return noErr;
}

OSErr CBinHexEncoder::EncodeFile(const char* path)
{
    if (path == nullptr || *path == 0)
        return paramErr;
    DiskSource source(path);
    return Encode(source);
}
