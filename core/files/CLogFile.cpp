#include "CLogFile.h"

#include "DatesAndTimes.h"
#include "DescriptorIO.h"
#include "FileErrors.h"
#include "TextHelpers.h"

#include <algorithm>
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

void AppendEscape(std::string& ioOut, const char* inForm, unsigned inValue)
{
    char escaped[8];
    std::snprintf(escaped, sizeof escaped, inForm, inValue);
    ioOut += escaped;
}

// An entry is one line: a CR, LF or other control inside it comes from data (a name, a server's
// reply) and is written as visible text, so no data can start a line of its own, in a viewer
// that breaks lines at Unicode's line and paragraph separators too, nor steer a terminal the log
// is printed on (the C1 controls, and bytes that are no UTF-8, which a terminal may take for
// them). Only the line end the caller put last stays a real line feed. Tabs are the program's
// own indents and stay.
std::string OneLine(const char* bytes, size_t length)
{
    const bool endsLine = length > 0 && bytes[length - 1] == '\n';
    if (endsLine)
        --length;
    std::string out;
    out.reserve(length + 1);
    for (size_t i = 0; i < length;) {
        const auto byte = static_cast<unsigned char>(bytes[i]);
        // A byte that begins no UTF-8 character is shown as its value, one at a time.
        const size_t taken = std::max<size_t>(1, Utf8SequenceLength(bytes + i, length - i));
        char32_t code = byte;
        if (taken > 1)
            ReadCharacter(bytes + i, length - i, code);
        if (code == '\r')
            out += "\\r";
        else if (code == '\n')
            out += "\\n";
        else if ((code < 0x20 && code != '\t') || code == 0x7F || (byte >= 0x80 && taken == 1))
            AppendEscape(out, "\\x%02X", byte);
        else if ((code >= 0x80 && code <= 0x9F) || code == 0x2028 || code == 0x2029)
            AppendEscape(out, "\\u%04X", unsigned(code));
        else
            out.append(bytes + i, taken);
        i += taken;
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
