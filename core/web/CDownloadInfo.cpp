/*
 * Parses a raw HTTP response header into CDownloadInfo's fields. Parse turns each CR LF into a
 * '\x08' byte and each ": " into a tab, then splits at the '\x08' bytes. The first line gives the
 * status line and code. Each line's lowercased name maps to the text after its first tab, and the
 * named fields, the realm and the modification time are read from that map.
 */
#include "CDownloadInfo.h"

#include "DatesAndTimes.h"

#include <QDateTime>

#include <map>
#include <string>
#include <vector>

namespace {

std::string ReplaceAll(std::string text, const std::string& from, const std::string& to)
{
    // Searching again past the inserted text means a replacement is never rescanned, so "a\r\nb"
    // becomes "a", '\x08', "b" in one pass.
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

std::vector<std::string> SplitLines(const std::string& text)
{
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
        const size_t end = text.find('\x08', start);
        // Empty pieces are dropped, so "A", '\x08', '\x08', "B" gives two lines, and a trailing
        // separator adds none.
        if (end != start)
            lines.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    return lines;
}

std::string LowerASCII(std::string text)
{
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    }
    return text;
}

SInt32 StatusCodeOf(const std::string& statusLine)
{
    const size_t first = statusLine.find(' ');
    if (first == std::string::npos)
        return 0;
    const size_t second = statusLine.find(' ', first + 1);
    // The code is the text between the first and second space, so "HTTP/1.1 404 Not Found" gives
    // 404. With no second space the rest of the line is read, and text that is no number gives 0.
    return SInt32(std::atol(statusLine.substr(first + 1, second - first - 1).c_str()));
}

} // namespace

void CDownloadInfo::ExtractRealm(const char* value, CString256& realm)
{
    realm.Assign("");
    const std::string text = value ? value : "";
    const size_t marker = text.find("realm=\"");
    if (marker == std::string::npos)
        return;
    // 7 is the length of realm=" itself. Without a closing quote the realm runs to the end, and
    // Basic realm="Files" gives Files.
    const size_t start = marker + 7;
    const size_t end = text.find('"', start);
    realm.Assign(text.substr(start, end == std::string::npos ? std::string::npos : end - start).c_str());
}

void CDownloadInfo::Parse(const char* rawHeader)
{
    const std::string raw = rawHeader ? rawHeader : "";
    headerText.Assign(raw.c_str());
    const std::string work = ReplaceAll(ReplaceAll(raw, "\r\n", "\x08"), ": ", "\t");
    const std::vector<std::string> lines = SplitLines(work);
    statusLine.Assign(lines.empty() ? "" : lines.front().c_str());
    statusCode = lines.empty() ? 0 : StatusCodeOf(lines.front());

    std::map<std::string, std::string> fields;
    for (const std::string& line : lines) {
        const size_t tab = line.find('\t');
        const std::string name = LowerASCII(line.substr(0, tab));
        std::string value;
        if (tab != std::string::npos) {
            const size_t next = line.find('\t', tab + 1);
            // The value stops at the next tab, so a line "X: a: b" yields "a", because the second
            // ": " became a tab too.
            value = line.substr(tab + 1, next == std::string::npos ? std::string::npos : next - tab - 1);
        }
        fields.emplace(name, value); // the first line of a name wins
    }
    const auto field = [&](const char* name) {
        const auto found = fields.find(name);
        return found == fields.end() ? std::string() : found->second;
    };
    date.Assign(field("date").c_str());
    lastModified.Assign(field("last-modified").c_str());
    contentType.Assign(field("content-type").c_str());
    contentLength.Assign(field("content-length").c_str());
    location.Assign(field("location").c_str());
    ExtractRealm(field("www-authenticate").c_str(), realm);
    // Reset first, so an earlier Parse cannot leave its time behind. Whenever it is still 0 after
    // ParseMessageDate, the current time is used.
    modificationTime = 0;
    if (lastModified.Length() > 0)
        ParseMessageDate(lastModified.text, modificationTime);
    if (modificationTime == 0)
        modificationTime = MacTimeFromDateTime(QDateTime::currentDateTime());
}
