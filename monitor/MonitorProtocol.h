// MonitorProtocol: the Message Monitor's HTTP/1.0 dialect, as pure functions of the bytes a peer
// sent. A MonitorRequest takes the request chunk by chunk and says whether it is still
// incomplete, refused (over a limit, or not a request this server speaks) or complete, and which
// reply a complete one gets; MonitorReplies holds the four replies, made once when the listener
// starts; DecodeMonitorHit takes the recipient key, subject and mailing identifier out of a
// tracking request. Any thread; no state is shared. Kept to the standard library so the fuzz
// harness builds it alone.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

struct MonitorLimits {
    std::size_t maxRequestBytes = 16384; // body included
    int maxHeaderLines = 100;            // lines after the request line, before the blank line
};

enum class MonitorVerdict { Incomplete, Refused, Complete };
// Why a request was refused, as the status of its short reply.
enum class MonitorRefusal {
    None,
    BadRequest = 400,         // not HTTP, a NUL, a bad Content-Length
    MethodNotAllowed = 405,   // an HTTP method this server does not serve
    RequestTimeout = 408,     // a head still unfinished at its deadline
    PayloadTooLarge = 413,    // a body over the byte cap
    URITooLong = 414,         // a request line over the byte cap
    HeadersTooLarge = 431,    // a head over the byte cap or with too many lines
    NotImplemented = 501,     // a method token no HTTP server is expected to know
    ServiceUnavailable = 503, // a hit that can't be recorded now (a full disk): fetch it again later
};
enum class MonitorReplyKind { Hello, Icon, Hit, Unrecognized };

// One request as it arrives. Each chunk costs time in proportion to its size; the verdict after
// any split equals the verdict of Classify over the same bytes at once.
class MonitorRequest {
public:
    explicit MonitorRequest(MonitorLimits limits = {});

    MonitorVerdict Append(std::string_view chunk);
    MonitorVerdict Verdict() const { return mVerdict; }
    // Set once the verdict is Refused.
    MonitorRefusal Refusal() const { return mRefusal; }
    // The reply a complete request gets.
    MonitorReplyKind Kind() const;
    // The request as text: the bytes up to the first NUL.
    const std::string& Text() const { return mText; }
    std::size_t ReceivedBytes() const { return mReceived; }

    static MonitorVerdict Classify(std::string_view bytes, MonitorLimits limits = {});

private:
    enum class Method { Unknown, Get, Head, Post, Other };

    void ScanNewText(std::size_t from);
    void FindMethod();
    MonitorVerdict Judge();
    MonitorVerdict JudgePost();
    MonitorRefusal RefusalOfOtherMethod() const;
    MonitorRefusal RefusalOfSize() const;

    MonitorLimits mLimits;
    std::string mText;
    std::size_t mReceived = 0;
    bool mTextCut = false;            // a NUL ended the text
    Method mMethod = Method::Unknown;
    std::size_t mHeadEnd = std::string::npos; // offset of the first "\r\n\r\n"
    int mLines = 0;                   // non-empty lines ended before mHeadEnd
    std::size_t mLineStart = 0;
    std::optional<std::size_t> mContentLength; // POST: the valid declared body length
    bool mContentLengthBad = false;
    bool mContentLengthOverCap = false;
    MonitorVerdict mVerdict = MonitorVerdict::Incomplete;
    MonitorRefusal mRefusal = MonitorRefusal::None;
};

// The reply kind of a complete request's text.
MonitorReplyKind MonitorReplyKindOf(std::string_view text);

struct MonitorHit {
    std::string name;
    std::string subject;
    std::string mailerID;
};

// The three values of a tracking request; only a request line that begins with the exact
// marker carries any. Each value is percent-decoded, emptied when it is not UTF-8, and its
// control characters become spaces.
MonitorHit DecodeMonitorHit(std::string_view text);

// "%" and two hex digits become that byte; any other "%" stays as it stands.
std::string PercentDecodedBytes(std::string_view text);

// The four replies, byte for byte. An image that could not be read leaves its reply empty: the
// connection is then closed without one.
class MonitorReplies {
public:
    MonitorReplies(std::string_view version, std::optional<std::string> jpeg, std::optional<std::string> png);

    // Null when that reply could not be made.
    const std::string* ReplyFor(MonitorReplyKind kind) const;

    static std::string TextReply(std::string_view body);
    // "HTTP/1.0 <status> <reason>" with the reason as its short text body; empty for None. 503
    // carries "Retry-After", which mail programs follow to fetch an image again.
    static std::string RefusalReply(MonitorRefusal refusal);
    static std::string ImageReply(std::string_view version, std::string_view mimeType, std::string_view bytes);

private:
    std::string mHello;
    std::string mUnrecognized;
    std::optional<std::string> mIcon;
    std::optional<std::string> mHit;
};

// How long a mail program is asked to wait before it fetches a hit's image again.
inline constexpr int kMonitorRetryAfterSeconds = 120;

inline constexpr char kMonitorHitMarker[] = "GET /Brevanto.bvto?MessageMonitor=";
