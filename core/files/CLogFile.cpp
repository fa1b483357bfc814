#include "CLogFile.h"

#include "DatesAndTimes.h"
#include "DescriptorIO.h"
#include "FileErrors.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::string DateTimeText()
{
    char text[CString256::kCapacity] = {};
    CurrentDateTimeText(text, sizeof text);
    return text;
}

// An entry is one line: a CR, LF or other control inside it comes from data (a name, a server's
// reply) and is written as visible text, so no data can start a line of its own. Only the line
// end the caller put last stays a real line feed. Tabs are the program's own indents and stay.
std::string OneLine(const char* bytes, size_t length)
{
    const bool endsLine = length > 0 && bytes[length - 1] == '\n';
    if (endsLine)
        --length;
    std::string out;
    out.reserve(length + 1);
    for (size_t i = 0; i < length; ++i) {
        const unsigned char byte = static_cast<unsigned char>(bytes[i]);
        if (byte == '\r')
            out += "\\r";
        else if (byte == '\n')
            out += "\\n";
        else if ((byte < 0x20 && byte != '\t') || byte == 0x7F) {
            char escaped[5];
            std::snprintf(escaped, sizeof escaped, "\\x%02X", byte);
            out += escaped;
        } else
            out.push_back(char(byte));
    }
    if (endsLine)
        out.push_back('\n');
    return out;
}

}  // namespace

CLogFile::CLogFile(const CString256& version, const UInt8& dateStampFlag)
    : mVersion(version)
    , mDateStamp(dateStampFlag)
{
}

CLogFile::~CLogFile()
{
    if (mDescriptor >= 0)
        ::close(mDescriptor);
}

std::string CLogFile::RunLine(const char* event) const
{
    return std::string("Brevanto ") + mVersion.text + " " + event + " at " + DateTimeText() + ".\n";
}

OSErr CLogFile::Open(const char* path)
{
    if (mDescriptor >= 0)
        return noErr;
    if (path == nullptr || *path == 0)
        return paramErr;
    // The log names the people mailed: the user's alone, also when an older run left it readable.
    const int descriptor = ::open(path, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
    if (descriptor < 0)
        return OSErrFromLastErrno();
    ::fchmod(descriptor, 0600);
    mDescriptor = descriptor;
    return WriteBytes(RunLine("up"));
}

OSErr CLogFile::WriteLine(const CText& text)
{
    if (mDescriptor < 0)
        return noErr;
    std::string entry;
    if (mDateStamp)
        entry = "[" + DateTimeText() + "] ";
    if (text.buffer != nullptr)
        entry += OneLine(text.buffer, size_t(text.length));
    return WriteBytes(entry);
}

OSErr CLogFile::Close()
{
    if (mDescriptor < 0)
        return noErr;
    WriteBytes(RunLine("down"));
    const int result = ::close(mDescriptor);
    mDescriptor = -1;
    return result == 0 ? OSErr(noErr) : OSErrFromLastErrno();
}

OSErr CLogFile::WriteBytes(const std::string& bytes)
{
    return OSErrFromErrno(WriteFully(mDescriptor, bytes.data(), bytes.size()));
}
