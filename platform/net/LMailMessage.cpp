#include "LMailMessage.h"

#include "AsciiText.h"

#include <algorithm>
#include <cstring>
#include <atomic>
#include <cstdio>
#include <ctime>

namespace {

std::atomic<int> gNextBoundaryNumber {1};

constexpr size_t kFoldTarget = 78;
// No line of a message may pass this many octets (CR LF not counted).
constexpr size_t kMaxLineOctets = 998;

}  // namespace

LMailMessage::LMailMessage()
    : mBoundary(MakeBoundary(gNextBoundaryNumber.fetch_add(1)))
{
}

LMailMessage::~LMailMessage() = default;

void LMailMessage::SetNextBoundaryNumber(int number)
{
    gNextBoundaryNumber.store(number);
}

std::string LMailMessage::MakeBoundary(int number)
{
    return "==_Boundary-" + std::to_string(number) + "_==";
}

void LMailMessage::SetMessageId(const std::string& text)
{
    if (text.empty() || text[0] == '<')
        mMessageId = text;
    else
        mMessageId = "<" + text + ">";
}

void LMailMessage::SetDate(int64_t utcSeconds, int offsetSeconds)
{
    mDateUTC = utcSeconds;
    mDateOffset = offsetSeconds;
    mHasDate = true;
}

void LMailMessage::SetContentType(const std::string& type)
{
    mContentType = type;
    mContentTypeRaw = false;
}

void LMailMessage::SetContentTypeRaw(const std::string& text)
{
    mContentType = text;
    mContentTypeRaw = true;
}

LMailMessage& LMailMessage::AddPart(std::unique_ptr<LMailMessage> part)
{
    mParts.push_back(std::move(part));
    return *mParts.back();
}

bool LMailMessage::IsMultipart() const
{
    if (!mParts.empty())
        return true;
    return !mContentTypeRaw && HasPrefixIgnoringCase(mContentType, "multipart/");
}

std::string LMailMessage::FormatDate(int64_t utcSeconds, int offsetSeconds)
{
    static constexpr const char* kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static constexpr const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                              "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    const time_t local = time_t(utcSeconds + offsetSeconds);
    struct tm fields {};
    gmtime_r(&local, &fields);
    const int offsetMinutes = (offsetSeconds < 0 ? -offsetSeconds : offsetSeconds) / 60;
    char text[64];
    std::snprintf(text, sizeof text, "%s, %d %s %d %02d:%02d:%02d %c%02d%02d", kDays[fields.tm_wday],
                  fields.tm_mday, kMonths[fields.tm_mon], fields.tm_year + 1900, fields.tm_hour, fields.tm_min,
                  fields.tm_sec, offsetSeconds < 0 ? '-' : '+', offsetMinutes / 60, offsetMinutes % 60);
    return text;
}

std::string LMailMessage::SafeHeaderValue(const std::string& value)
{
    std::string out;
    out.reserve(value.size());
    for (size_t i = 0; i < value.size(); ++i) {
        const char c = value[i];
        const bool fold = c == '\r' && i + 2 < value.size() && value[i + 1] == '\n'
                          && (value[i + 2] == ' ' || value[i + 2] == '\t');
        if (fold) {
            out += "\r\n";
            ++i;
            continue;
        }
        out += (c == '\r' || c == '\n' || c == 0) ? ' ' : c;
    }
    return out;
}

std::string LMailMessage::CanonicalLineEnds(std::string_view text)
{
    std::string out;
    out.reserve(text.size() + text.size() / 32);
    AppendCanonicalLineEnds(out, text);
    return out;
}

// Runs between line ends go over whole: most bodies are CR LF already, and a byte at a time was
// a good part of writing a message.
void LMailMessage::AppendCanonicalLineEnds(std::string& out, std::string_view text)
{
    size_t at = 0;
    size_t nextCR = text.find('\r');
    size_t nextLF = text.find('\n');
    for (;;) {
        const size_t end = std::min(nextCR, nextLF);
        if (end == std::string_view::npos) {
            out.append(text.substr(at));
            return;
        }
        out.append(text.substr(at, end - at));
        out += "\r\n";
        at = end + (end == nextCR && nextLF == end + 1 ? 2 : 1);
        if (nextCR < at)
            nextCR = text.find('\r', at);
        if (nextLF < at)
            nextLF = text.find('\n', at);
    }
}

void LMailMessage::WriteHeader(std::string& out, const char* name, const std::string& value)
{
    if (value.empty())
        return;
    AppendFoldedHeader(out, std::string(name) + ": " + SafeHeaderValue(value), {});
}

// A list of addresses as one text ("a, b"), folded between its addresses where it can: after a
// comma outside quotes and angle brackets.
void LMailMessage::WriteListHeader(std::string& out, const char* name, const std::string& value)
{
    if (value.empty())
        return;
    const std::string line = std::string(name) + ": " + SafeHeaderValue(value);
    std::vector<size_t> between;
    bool quoted = false;
    int angles = 0;
    for (size_t i = std::strlen(name) + 2; i + 1 < line.size(); ++i) {
        const char c = line[i];
        if (quoted && c == '\\')
            ++i;
        else if (c == '"')
            quoted = !quoted;
        else if (!quoted && c == '<')
            ++angles;
        else if (!quoted && c == '>' && angles > 0)
            --angles;
        else if (!quoted && angles == 0 && c == ',' && line[i + 1] == ' ')
            between.push_back(i + 1);
    }
    AppendFoldedHeader(out, line, between);
}

// "Name: a, b, c", folded between addresses where it can.
void LMailMessage::WriteAddressList(std::string& out, const char* name, const std::vector<std::string>& list)
{
    if (list.empty())
        return;
    std::string line = std::string(name) + ":";
    std::vector<size_t> between;
    for (size_t i = 0; i < list.size(); ++i) {
        if (i > 0)
            between.push_back(line.size());
        line += ' ';
        line += SafeHeaderValue(list[i]);
        if (i + 1 < list.size())
            line += ',';
    }
    AppendFoldedHeader(out, line, between);
}

namespace {

bool IsFoldBlank(char c)
{
    return c == ' ' || c == '\t';
}

} // namespace

void LMailMessage::AppendFoldedHeader(std::string& out, std::string_view header, const std::vector<size_t>& preferred)
{
    // The value as one logical line; the folds it came with are kept where they are (their blank
    // starts the next line) and a piece between them longer than a line is folded further.
    std::string line;
    std::vector<size_t> marks;
    std::vector<size_t> folds;
    line.reserve(header.size());
    size_t preferredAt = 0;
    for (size_t i = 0; i < header.size(); ++i) {
        while (preferredAt < preferred.size() && preferred[preferredAt] == i)
            marks.push_back(line.size()), ++preferredAt;
        if (header[i] == '\r' && i + 2 < header.size() && header[i + 1] == '\n' && IsFoldBlank(header[i + 2])) {
            folds.push_back(line.size());
            ++i;
            continue;
        }
        line += header[i];
    }
    const size_t colon = line.find(':');
    // Where a line may break: before a blank that a word follows, the one after "Name:" too (a
    // long name's first word may not fit beside a long header name).
    const auto breaks = [&](size_t at) {
        return at > colon && at < line.size() && IsFoldBlank(line[at]) && at + 1 < line.size()
               && !IsFoldBlank(line[at + 1]);
    };
    size_t start = 0;
    size_t nextFold = 0;
    for (;;) {
        while (nextFold < folds.size() && folds[nextFold] <= start)
            ++nextFold;
        const size_t pieceEnd = nextFold < folds.size() ? folds[nextFold] : line.size();
        size_t cut = std::string::npos;
        if (pieceEnd - start <= kFoldTarget) {
            if (pieceEnd == line.size())
                break;
            cut = pieceEnd;
        }
        const size_t limit = start + kFoldTarget;
        // The last preferred blank that keeps the line short enough.
        const bool fits = cut != std::string::npos;
        for (const size_t mark : marks) {
            if (!fits && mark > start && mark <= limit && mark < pieceEnd && breaks(mark))
                cut = mark;
        }
        for (size_t at = std::min(limit, pieceEnd - 1); cut == std::string::npos && at > start; --at) {
            if (breaks(at))
                cut = at;
        }
        for (size_t at = limit + 1; cut == std::string::npos && at < pieceEnd && at - start <= kMaxLineOctets; ++at) {
            if (breaks(at))
                cut = at;
        }
        if (cut == std::string::npos && pieceEnd - start <= kMaxLineOctets) {
            if (pieceEnd == line.size())
                break;
            cut = pieceEnd;
        }
        if (cut == std::string::npos) {
            // A word longer than a line may be: cut where no character is split, and go on after
            // a blank.
            cut = start + kMaxLineOctets - 2; // the blank that goes on counts on the next line
            while (cut > start + 1 && (static_cast<unsigned char>(line[cut]) & 0xC0) == 0x80)
                --cut;
            out.append(line, start, cut - start);
            out += "\r\n ";
            start = cut;
            continue;
        }
        out.append(line, start, cut - start);
        out += "\r\n";
        start = cut;
    }
    out.append(line, start, std::string::npos);
    out += "\r\n";
}

void LMailMessage::WriteContentHeaders(std::string& out, bool withVersion) const
{
    const bool multipart = IsMultipart();
    std::string type = mContentType;
    if (type.empty() && multipart)
        type = "multipart/mixed";
    if (withVersion)
        WriteHeader(out, "MIME-Version", mMimeVersion.empty() && !type.empty() ? std::string("1.0") : mMimeVersion);
    if (multipart && !mContentTypeRaw)
        type += "; boundary=\"" + mBoundary + "\"";
    WriteHeader(out, "Content-Type", type);
    if (!multipart)
        WriteHeader(out, "Content-Transfer-Encoding", mTransferEncoding);
}

void LMailMessage::WriteMessageHeaders(std::string& out) const
{
    WriteContentHeaders(out, true);
    WriteHeader(out, "Message-Id", mMessageId);
    if (mHasDate)
        WriteHeader(out, "Date", FormatDate(mDateUTC, mDateOffset));
    WriteAddressList(out, "To", mTo);
    WriteAddressList(out, "CC", mCc);
    WriteHeader(out, "From", mFrom);
    WriteHeader(out, "Subject", mSubject);
    WriteHeader(out, "X-Priority", mPriority);
    WriteListHeader(out, "Disposition-Notification-To", mDispositionNotificationTo);
    WriteHeader(out, "Return-Path", mReturnPath);
    WriteListHeader(out, "Reply-To", mReplyTo);
    WriteHeader(out, "X-Mailer", mXMailer);
}

// The body after the blank line: the parts between their delimiters, or the body itself.
void LMailMessage::WriteContent(std::string& out) const
{
    if (mParts.empty()) {
        if (mSharedBody)
            out += *mSharedBody;
        else
            AppendCanonicalLineEnds(out, mBody);
        return;
    }
    for (const auto& part : mParts) {
        out += "\r\n--" + mBoundary + "\r\n";
        part->WritePart(out);
    }
    out += "\r\n--" + mBoundary + "--\r\n";
}

void LMailMessage::WritePart(std::string& out) const
{
    if (!mRawHeaders.empty()) {
        std::string block = CanonicalLineEnds(mRawHeaders);
        if (block.size() < 2 || block.compare(block.size() - 2, 2, "\r\n") != 0)
            block += "\r\n";
        out += block;
    } else {
        WriteContentHeaders(out, false);
    }
    out += "\r\n";
    WriteContent(out);
}

bool LMailMessage::SubtreeHolds(const std::string& needle) const
{
    if (GetBody().find(needle) != std::string::npos || mRawHeaders.find(needle) != std::string::npos)
        return true;
    for (const auto& part : mParts) {
        if (part->SubtreeHolds(needle))
            return true;
    }
    return false;
}

void LMailMessage::MakeBoundariesUnique()
{
    if (IsMultipart()) {
        while (SubtreeHolds("--" + mBoundary))
            mBoundary = MakeBoundary(gNextBoundaryNumber.fetch_add(1));
    }
    for (auto& part : mParts)
        part->MakeBoundariesUnique();
}

// About the size of the written source: bodies (a little more for line ends made CR LF), header
// blocks and room for each part's own headers and delimiters.
size_t LMailMessage::SizeHint() const
{
    size_t size = GetBody().size() + GetBody().size() / 32 + mRawHeaders.size() + 256;
    for (const auto& part : mParts)
        size += part->SizeHint();
    return size;
}

std::string LMailMessage::WriteSource()
{
    std::string out;
    WriteSource(out);
    return out;
}

void LMailMessage::WriteSource(std::string& out)
{
    MakeBoundariesUnique();
    out.clear();
    out.reserve(SizeHint() + 1024);
    WriteMessageHeaders(out);
    out += "\r\n";
    WriteContent(out);
    if (out.size() < 2 || out.compare(out.size() - 2, 2, "\r\n") != 0)
        out += "\r\n";
}
