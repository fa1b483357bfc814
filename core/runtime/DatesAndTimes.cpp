/*
 * Converts between Mac time, Qt date-times and text. RFC 5322 dates are written from a GMT record
 * and read by a small tokenizer. Locale dates are read by trying a list of format strings over
 * token prefixes, and locale captions are built from the system QLocale. Mac time is local
 * wall-clock seconds since 1904, so conversions add the UTC offset going in and reinterpret the
 * wall fields coming out. One atomic generator, seeded once, numbers the time-stamp IDs, and the
 * power calls pass through to Power.
 */
#include "DatesAndTimes.h"

#include "Power.h"
#include "TextHelpers.h"

#include <QLocale>
#include <QRegularExpression>
#include <QTimeZone>

#include <atomic>
#include <chrono>
#include <ctime>
#include <cstdio>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

constexpr qint64 kMacEpochOffset = 2082844800;  // seconds from 1904-01-01 to 1970-01-01

// Index 0 is empty so that a day of week 1-7 or a month 1-12 indexes directly, and an out-of-range
// value shows as nothing.
constexpr const char* kWeekdayNames[8] = {"", "Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
constexpr const char* kMonthNames[13] = {"",    "Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                         "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
constexpr const char* kLowerMonthNames[12] = {"jan", "feb", "mar", "apr", "may", "jun",
                                              "jul", "aug", "sep", "oct", "nov", "dec"};

// Splits on space, tab, CR and LF only, and runs of blanks give no empty tokens: " 5  Mar\t2024"
// gives "5", "Mar", "2024".
std::vector<std::string> SplitOnBlanks(const char* text)
{
    std::vector<std::string> tokens;
    std::string current;
    for (const char* p = text; *p != 0; ++p) {
        if (*p == ' ' || *p == '\t' || *p == '\r' || *p == '\n') {
            if (!current.empty())
                tokens.push_back(current);
            current.clear();
            continue;
        }
        current.push_back(*p);
    }
    if (!current.empty())
        tokens.push_back(current);
    return tokens;
}

// A whole decimal number, or -1 when the token holds anything else.
long WholeNumber(const std::string& token)
{
    // Nine digits at most keeps the value below 10^9, so it fits even a 32-bit long; a sign or an
    // empty token is rejected as well.
    if (token.empty() || token.size() > 9)
        return -1;
    long value = 0;
    for (char c : token) {
        if (c < '0' || c > '9')
            return -1;
        value = value * 10 + (c - '0');
    }
    return value;
}

// Compares case-insensitively against the three-letter English names and needs an exact match, so
// "March" gives 0.
int MonthFromName(std::string token)
{
    for (char& c : token)
        c = LowerAscii(c);
    for (int i = 0; i < 12; ++i) {
        if (token == kLowerMonthNames[i])
            return i + 1;
    }
    return 0;
}

// Seconds east of Greenwich of a zone token; GMT for anything not understood.
int ZoneOffsetSeconds(const std::string& zone)
{
    // Only the signed four-digit form is read: "+0530" gives 5*3600 + 30*60 = 19800, and "-0800"
    // gives -28800.
    if (zone.size() != 5 || (zone[0] != '+' && zone[0] != '-'))
        return 0;
    const long digits = WholeNumber(zone.substr(1));
    if (digits < 0)
        return 0;
    const int seconds = int(digits / 100) * 3600 + int(digits % 100) * 60;
    return zone[0] == '-' ? -seconds : seconds;
}

bool ParseClock(const std::string& token, int& hour, int& minute, int& second)
{
    // Fields missing from the end stay 0, so "14:07" gives 14, 7, 0. An empty field, as in "14:"
    // or "14::07", fails. Ranges are not checked here; QTime checks them later.
    hour = minute = second = 0;
    long parts[3] = {0, 0, 0};
    size_t start = 0;
    for (int i = 0; i < 3 && start <= token.size(); ++i) {
        const size_t colon = token.find(':', start);
        const std::string part = token.substr(start, colon == std::string::npos ? std::string::npos : colon - start);
        parts[i] = WholeNumber(part);
        if (parts[i] < 0)
            return false;
        if (colon == std::string::npos)
            break;
        start = colon + 1;
    }
    hour = int(parts[0]);
    minute = int(parts[1]);
    second = int(parts[2]);
    return true;
}

int WindowedYear(const std::string& token)
{
    const long year = WholeNumber(token);
    if (year < 0)
        return -1;
    // Only a two-digit token is windowed: "49" is 2049 and "50" is 1950, while "049" stays year
    // 49.
    if (token.size() == 2)
        return int(year < 50 ? 2000 + year : 1900 + year);
    return int(year);
}

// The seed: the clock and the process, mixed once.
uint32_t InitialSeed()
{
    // Mixes steady-clock ticks, the process ID and the calendar time, so processes started
    // together get different seeds.
    const auto now = std::chrono::steady_clock::now().time_since_epoch().count();
    uint64_t mixed = uint64_t(now) ^ (uint64_t(getpid()) << 32) ^ uint64_t(std::time(nullptr));
    mixed ^= mixed >> 33;
    mixed *= 0xff51afd7ed558ccdULL;
    mixed ^= mixed >> 33;
    return uint32_t(mixed);
}

// A full-period generator modulo 2^32: no value repeats within 2^32 draws of one process.
uint32_t NextStampNumber()
{
    // The state is seeded on the first call, and the compare-exchange loop gives each concurrent
    // caller its own step of the sequence.
    static std::atomic<uint32_t> state{InitialSeed()};
    uint32_t current = state.load(std::memory_order_relaxed);
    uint32_t next;
    do {
        next = current * 1664525u + 1013904223u;
    } while (!state.compare_exchange_weak(current, next, std::memory_order_relaxed));
    return next;
}

QString WithSecondsFormat(QString format)
{
    // Any 's' counts as seconds already present. Otherwise ":ss" goes right after the first "mm",
    // so "h:mm AP" becomes "h:mm:ss AP"; a format without "mm" gets ":ss" appended.
    if (format.contains(QLatin1Char('s')))
        return format;
    const qsizetype minutes = format.indexOf(QLatin1String("mm"));
    if (minutes < 0)
        return format + QLatin1String(":ss");
    format.insert(minutes + 2, QLatin1String(":ss"));
    return format;
}

QString AbbreviatedFormat(QString format)
{
    // Example: "dddd, MMMM d, yyyy" becomes "ddd, MMM d, yyyy".
    format.replace(QLatin1String("dddd"), QLatin1String("ddd"));
    format.replace(QLatin1String("MMMM"), QLatin1String("MMM"));
    return format;
}

void AppendQString(CText& out, const QString& text)
{
    const QByteArray bytes = text.toUtf8();
    out.AppendBytes(bytes.constData(), bytes.size());
}

QDate ReadLocaleDate(const QLocale& locale, const QString& text)
{
    // The formats are tried in order and the first valid date wins: the locale's short form, its
    // long form, the long form with abbreviated names, then ISO.
    const QString formats[] = {locale.dateFormat(QLocale::ShortFormat), locale.dateFormat(QLocale::LongFormat),
                               AbbreviatedFormat(locale.dateFormat(QLocale::LongFormat)),
                               QStringLiteral("yyyy-MM-dd")};
    for (const QString& format : formats) {
        const QDate date = locale.toDate(text, format);
        if (date.isValid())
            return date;
    }
    return {};
}

QTime ReadLocaleTime(const QLocale& locale, const QString& text)
{
    // The seconds variant comes first so that text with seconds keeps them; the plain short form
    // then reads text without seconds, and the fixed 24-hour forms read text typed that way.
    const QString formats[] = {WithSecondsFormat(locale.timeFormat(QLocale::ShortFormat)),
                               locale.timeFormat(QLocale::ShortFormat), QStringLiteral("HH:mm:ss"),
                               QStringLiteral("HH:mm")};
    for (const QString& format : formats) {
        const QTime time = locale.toTime(text, format);
        if (time.isValid())
            return time;
    }
    return {};
}

}  // namespace

UInt32 MacTimeFromDateTime(const QDateTime& dateTime)
{
    // An invalid date-time, or a moment outside the 32-bit range (before 1904 or more than about
    // 136 years after), gives 0, the no-date value.
    if (!dateTime.isValid())
        return 0;
    // The offset turns UTC seconds into local wall seconds: 12:00 UTC in a zone at +3600 counts as
    // 13:00.
    const qint64 local = dateTime.toSecsSinceEpoch() + dateTime.offsetFromUtc() + kMacEpochOffset;
    if (local < 0 || local > qint64(UINT32_MAX))
        return 0;
    return UInt32(local);
}

QDateTime DateTimeFromMacTime(UInt32 macTime)
{
    // Adds the seconds in UTC so that no zone shift applies, then rebuilds the same wall fields as
    // a local date-time; 0 reads as 1904-01-01 00:00 local.
    const QDateTime wall = QDateTime(QDate(1904, 1, 1), QTime(0, 0), Qt::UTC).addSecs(macTime);
    return QDateTime(wall.date(), wall.time());
}

DateTimeRec GMTDateTimeRec(const QDateTime& moment)
{
    const QDateTime utc = moment.toUTC();
    DateTimeRec record;
    record.year = SInt16(utc.date().year());
    record.month = SInt16(utc.date().month());
    record.day = SInt16(utc.date().day());
    record.hour = SInt16(utc.time().hour());
    record.minute = SInt16(utc.time().minute());
    record.second = SInt16(utc.time().second());
    // Sunday (7) becomes 1, Monday (1) becomes 2 and Saturday (6) becomes 7.
    record.dayOfWeek = SInt16(utc.date().dayOfWeek() % 7 + 1);  // Qt: Monday 1 ... Sunday 7
    return record;
}

void FormatMessageDate(const DateTimeRec& gmt, CString256& out)
{
    // An out-of-range weekday or month falls to the empty name at index 0 instead of indexing past
    // the tables.
    const int weekday = (gmt.dayOfWeek >= 1 && gmt.dayOfWeek <= 7) ? gmt.dayOfWeek : 0;
    const int month = (gmt.month >= 1 && gmt.month <= 12) ? gmt.month : 0;
    char text[CString256::kCapacity];
    // Example: year 2024, month 3, day 5, 14:07:09 and weekday 3 give "Tue, 5 Mar 2024 14:07:09
    // GMT".
    std::snprintf(text, sizeof text, "%s, %u %s %u %02u:%02u:%02u GMT", kWeekdayNames[weekday],
                  unsigned(UInt16(gmt.day)), kMonthNames[month], unsigned(UInt16(gmt.year)),
                  unsigned(UInt16(gmt.hour)), unsigned(UInt16(gmt.minute)), unsigned(UInt16(gmt.second)));
    out.Assign(text);
}

UInt32 ParseMessageDate(const char* text, UInt32& macTime)
{
    macTime = 0;
    if (text == nullptr)
        return 0;
    // Everything up to the comma, the weekday, is skipped unread, so a wrong weekday does not stop
    // the parse.
    const char* comma = std::strchr(text, ',');
    const std::vector<std::string> tokens = SplitOnBlanks(comma != nullptr ? comma + 1 : text);
    if (tokens.size() < 3)
        return 0;
    const long day = WholeNumber(tokens[0]);
    const int month = MonthFromName(tokens[1]);
    const int year = WindowedYear(tokens[2]);
    int hour = 0, minute = 0, second = 0;
    // A time that does not split into numbers rejects the whole date, while a missing time means
    // midnight.
    if (tokens.size() > 3 && !ParseClock(tokens[3], hour, minute, second))
        return 0;
    const int zoneOffset = tokens.size() > 4 ? ZoneOffsetSeconds(tokens[4]) : 0;
    if (day < 1 || month == 0 || year < 0)
        return 0;

    // QDate and QTime reject values such as 31 February or hour 24, and either one gives 0.
    const QDate date(year, month, int(day));
    const QTime time(hour, minute, second);
    if (!date.isValid() || !time.isValid())
        return 0;
    // Example: "Tue, 5 Mar 2024 14:07:09 +0100" reads 14:07:09 as UTC and subtracts 3600 seconds
    // to get 13:07:09 UTC; its local wall time then becomes the Mac time.
    const QDateTime moment = QDateTime(date, time, Qt::UTC).addSecs(-zoneOffset);
    macTime = MacTimeFromDateTime(moment.toLocalTime());
    // The same value is stored and returned: 0 on every failure, and also when the moment falls
    // outside Mac time.
    return macTime;
}

void MakeTimeStampID(CString256& out)
{
    const QDateTime now = QDateTime::currentDateTime();
    char text[CString256::kCapacity];
    // The year prints four digits despite %02u, month through second print two digits each, and
    // the stamp number prints at least six digits.
    std::snprintf(text, sizeof text, "%02u%02u%02u%02u%02u%02u.%06u", unsigned(now.date().year()),
                  unsigned(now.date().month()), unsigned(now.date().day()), unsigned(now.time().hour()),
                  unsigned(now.time().minute()), unsigned(now.time().second()), unsigned(NextStampNumber()));
    out.Assign(text);
}

SInt32 ParseDateTime(const char* text, UInt32& macTime, CText& message)
{
    const QLocale locale = QLocale::system();
    const QString whole = QString::fromUtf8(text != nullptr ? text : "");
    // Splits on any run of whitespace and drops empty parts, so the first token, when there is
    // one, is not empty.
    const QStringList tokens = whole.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
    SInt32 result = kDateParseNoDate;
    // A leading digit turns a failed parse into a date that began but could not be read, instead
    // of no date at all.
    if (!tokens.isEmpty() && tokens.first().front().isDigit())
        result = kDateParseStartedButFailed;

    // Tries at most the first eight tokens, the longest run first. Each run is split into leading
    // date tokens and trailing time tokens, with the longest date part tried first, and the first
    // split that reads wins.
    const qsizetype most = std::min<qsizetype>(tokens.size(), 8);
    for (qsizetype taken = most; taken >= 1 && result < 0; --taken) {
        for (qsizetype dateTokens = taken; dateTokens >= 1; --dateTokens) {
            const QDate date = ReadLocaleDate(locale, tokens.mid(0, dateTokens).join(QLatin1Char(' ')));
            if (!date.isValid())
                continue;
            QTime time(0, 0);
            // When every token of the run belongs to the date, the time stays midnight.
            if (dateTokens < taken) {
                time = ReadLocaleTime(locale, tokens.mid(dateTokens, taken - dateTokens).join(QLatin1Char(' ')));
                if (!time.isValid())
                    continue;
            }
            macTime = MacTimeFromDateTime(QDateTime(date, time));
            // Example: "3/5/24 2:07 PM later" fails with all four tokens. With three tokens, given
            // a locale that reads them, it gets the date "3/5/24" and the time "2:07 PM", and it
            // reports left-over characters.
            result = taken == tokens.size() ? kDateParseValidDate : kDateParseLeftOverChars;
            break;
        }
    }
    // The message is set for every result, success included.
    DescribeDateParseResult(result, message);
    return result;
}

void DescribeDateParseResult(SInt32 result, CText& out)
{
    // Any code not listed, such as a sum of several flags, gets this message.
    const char* text = "An unknown error occurred while parsing the date string.";
    switch (result) {
    case kDateParseShortDate: text = "A valid \"short\" date was found."; break;
    case kDateParseValidDate: text = "A valid date was found."; break;
    case kDateParseLeftOverChars:
        text = "A valid date or time value was found, and there were characters remaining in the input string";
        break;
    case kDateParseSeparatorWarning:
        text = "A valid date or time value was found; however, one or more of the separator characters in the "
               "string was not expected for the script system in use.";
        break;
    case kDateParseFieldOrderWarning:
        text = "A valid date or time value was found; however, the order of the fields did not match the expected "
               "order for the script system in use.";
        break;
    case kDateParseSkippedStringWarning:
        text = "A valid date or time value was found; however, one or more unparsable strings was encountered and "
               "skipped while parsing.";
        break;
    case kDateParseExtraSeparatorWarning:
        text = "A valid date or time value was found; however, one or more extra separator characters was "
               "encountered and skipped while parsing.";
        break;
    case kDateParseInconsistentSeparators:
        text = "A valid date or time value was found; however, the separator characters did not consistently "
               "match the expected separators for the script system in use.";
        break;
    case kDateParseFatalError: text = "A fatal error occurred during the date parse."; break;
    case kDateParseNoToken: text = "The token processing software could not find a token."; break;
    case kDateParseResourceError: text = "The resources needed to parse the date could not be read."; break;
    case kDateParseNoDate: text = "A valid date or time value could not be found."; break;
    case kDateParseStartedButFailed:
        text = "The start of a valid date or time value was found, but a valid date or time could not be parsed "
               "from the string.";
        break;
    default: break;
    }
    out.Assign(text);
}

QString LongDateText(const QDate& date)
{
    return QLocale::system().toString(date, QLocale::LongFormat);
}

QString AbbreviatedDateText(const QDate& date)
{
    const QLocale locale = QLocale::system();
    return locale.toString(date, AbbreviatedFormat(locale.dateFormat(QLocale::LongFormat)));
}

QString TimeTextWithSeconds(const QTime& time)
{
    const QLocale locale = QLocale::system();
    return locale.toString(time, WithSecondsFormat(locale.timeFormat(QLocale::ShortFormat)));
}

void TimeOnDate(UInt32 macTime, CText& out)
{
    const QDateTime moment = DateTimeFromMacTime(macTime);
    // Assigning "" first makes the text replace what out held, whereas FormatDuration appends to
    // it.
    out.Assign("");
    AppendQString(out, TimeTextWithSeconds(moment.time()));
    out.Append(" on ");
    AppendQString(out, LongDateText(moment.date()));
}

void DateCommaTime(UInt32 macTime, CText& out)
{
    const QDateTime moment = DateTimeFromMacTime(macTime);
    out.Assign("");
    AppendQString(out, AbbreviatedDateText(moment.date()));
    out.Append(", ");
    AppendQString(out, TimeTextWithSeconds(moment.time()));
}

void DateTimeString(CText& out)
{
    const QDateTime now = QDateTime::currentDateTime();
    out.Assign("");
    AppendQString(out, LongDateText(now.date()));
    out.Append(", ");
    AppendQString(out, TimeTextWithSeconds(now.time()));
}

UInt32 CurrentLocalMacTime(UInt32& out)
{
    out = MacTimeFromDateTime(QDateTime::currentDateTime());
    return out;
}

void CurrentDateTimeText(char* buffer, size_t size)
{
    if (buffer == nullptr || size == 0)
        return;
    const QByteArray text = QLocale::system().toString(QDateTime::currentDateTime(), QLocale::LongFormat).toUtf8();
    // Passing size - 1 leaves room for the terminating NUL.
    CopyCut(buffer, text.constData(), size_t(text.size()), size - 1);
}

QString CurrentDateDescription()
{
    const QDateTime now = QDateTime::currentDateTime();
    // Example: an offset of -18000 seconds prints "-0500", and 19800 prints "+0530".
    const int offset = now.offsetFromUtc();
    const int magnitude = offset < 0 ? -offset : offset;
    return now.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss "))
           + QString::asprintf("%c%02d%02d", offset < 0 ? '-' : '+', magnitude / 3600, (magnitude % 3600) / 60);
}

QString FormatDate(double utcSeconds)
{
    // The milliseconds value is truncated before conversion, and the text is month-day-year
    // without padding, such as "3-5-2024".
    const QDate date = QDateTime::fromMSecsSinceEpoch(qint64(utcSeconds * 1000.0)).toLocalTime().date();
    return QString::asprintf("%d-%d-%d", date.month(), date.day(), date.year());
}

void FormatDuration(UInt32 seconds, CText& out)
{
    // Appends without clearing out. Example: 3725 gives "1 hr 2 mins 5 secs " with a trailing
    // space, and 7200 gives "2 hrs ".
    if (seconds == 0) {
        out.Append("0");
        return;
    }
    if (seconds >= 3600) {
        out.AppendNumber(long(seconds / 3600));
        // The hour count is exactly 1 up to 7199 seconds, so that bound picks the singular.
        out.Append(seconds <= 7199 ? " hr " : " hrs ");
    }
    const UInt32 minutes = (seconds % 3600) / 60;
    if (minutes >= 1) {
        out.AppendNumber(long(minutes));
        out.Append(minutes == 1 ? " min " : " mins ");
    }
    const UInt32 rest = seconds % 60;
    if (rest != 0) {
        out.AppendNumber(long(rest));
        out.Append(rest == 1 ? " sec " : " secs ");
    }
}

bool ScheduleWake(SInt64 longDateTime, UInt32 leadSeconds)
{
    if (!Power::CanSleep())
        return false;
    // As in DateTimeFromMacTime, the 1904-based seconds minus the lead are laid out in UTC and
    // read back as local wall time, then handed to Power as seconds since 1970.
    const QDateTime wall = QDateTime(QDate(1904, 1, 1), QTime(0, 0), Qt::UTC).addSecs(longDateTime - leadSeconds);
    const QDateTime local(wall.date(), wall.time());
    if (!local.isValid())
        return false;
    return Power::ScheduleWake(local.toSecsSinceEpoch());
}

OSStatus SleepNow()
{
    // Maps Power's success to noErr and any refusal to kPowerNotAvailableErr.
    return Power::SleepNow() ? OSStatus(noErr) : kPowerNotAvailableErr;
}
