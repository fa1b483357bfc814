#include "CFPropertyListWriter.h"

#include "CFPropertyListLimits.h"
#include "HugePages.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <memory>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define CF_BASE64_BLOCKS 1
#endif

namespace {

const char kHeader[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
    "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
    "<plist version=\"1.0\">\n";
const char kFooter[] = "</plist>\n";

// Base64 line width for data whose tag stands at the given level: what is left of 76 columns
// after the indentation (a tab counting 8), in whole groups of four, at least one group.
int Base64LineWidth(int level)
{
    const int width = (76 - 8 * level) / 4 * 4;
    return width < 4 ? 4 : width;
}

#if CF_BASE64_BLOCKS
// Twelve bytes at a time into sixteen symbols, while at least twelve are left before inEnd and
// sixteen can be read before inDataEnd; answers how many bytes were encoded (a multiple of 12).
// Muła's pshufb method ("Base64 encoding with SIMD instructions").
__attribute__((target("ssse3"))) qsizetype EncodeBase64Blocks(const unsigned char* in, const unsigned char* inEnd,
                                                             const unsigned char* inDataEnd, char* out)
{
    const __m128i spread = _mm_setr_epi8(1, 0, 2, 1, 4, 3, 5, 4, 7, 6, 8, 7, 10, 9, 11, 10);
    const __m128i shiftLetters = _mm_setr_epi8('a' - 26, '0' - 52, '0' - 52, '0' - 52, '0' - 52, '0' - 52, '0' - 52,
                                               '0' - 52, '0' - 52, '0' - 52, '0' - 52, '+' - 62, '/' - 63, 'A', 0, 0);
    const unsigned char* const start = in;
    for (; inEnd - in >= 12 && inDataEnd - in >= 16; in += 12, out += 16) {
        const __m128i bytes = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(in)), spread);
        const __m128i high = _mm_mulhi_epu16(_mm_and_si128(bytes, _mm_set1_epi32(0x0FC0FC00)), _mm_set1_epi32(0x04000040));
        const __m128i low = _mm_mullo_epi16(_mm_and_si128(bytes, _mm_set1_epi32(0x003F03F0)), _mm_set1_epi32(0x01000010));
        const __m128i values = _mm_or_si128(high, low);
        // 0-25 -> 13, 26-51 -> 0, 52-61 -> 1-10, 62 -> 11, 63 -> 12: the row of shiftLetters.
        __m128i row = _mm_subs_epu8(values, _mm_set1_epi8(51));
        row = _mm_or_si128(row, _mm_and_si128(_mm_cmpgt_epi8(_mm_set1_epi8(26), values), _mm_set1_epi8(13)));
        const __m128i symbols = _mm_add_epi8(values, _mm_shuffle_epi8(shiftLetters, row));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out), symbols);
    }
    return in - start;
}

bool HasBase64Blocks()
{
    static const bool has = __builtin_cpu_supports("ssse3");
    return has;
}
#else
qsizetype EncodeBase64Blocks(const unsigned char*, const unsigned char*, const unsigned char*, char*) { return 0; }
bool HasBase64Blocks() { return false; }
#endif

// Writes the value in one of three ways: counting its bytes only; into a buffer with room for
// all of them (the count taken first, so nothing grows or is copied on the way); or into a
// buffer of one piece that a sink takes whenever it is full.
class Writer {
public:
    Writer() = default;
    Writer(char* out, qsizetype room) : mBegin(out), mAt(out), mEnd(out + room) {}
    Writer(CFPropertyListSink& sink, char* piece, qsizetype room, const CFPropertyListStreamedData& streamed)
        : mSink(&sink), mStreamed(streamed), mBegin(piece), mAt(piece), mEnd(piece + room)
    {
        mLocatedKey = sink.LocatedKey();
    }

    // False, with mError set, when the value cannot be written; false with no error when the
    // sink stopped the writing.
    bool WriteValue(const CFPropertyList& value, int level);
    void Put(const char* bytes, qsizetype count)
    {
        mSize += count;
        if (!mAt)
            return;
        while (count > mEnd - mAt) { // only ever with a sink: the other buffer has room for all
            const qsizetype part = mEnd - mAt;
            std::memcpy(mAt, bytes, size_t(part));
            mAt += part;
            bytes += part;
            count -= part;
            Flush();
        }
        std::memcpy(mAt, bytes, size_t(count));
        mAt += count;
    }
    void Put(QByteArrayView bytes) { Put(bytes.data(), bytes.size()); }
    // Hands what the piece holds to the sink.
    void Flush()
    {
        if (mSink && mAt != mBegin && !mStopped)
            mStopped = !mSink->Take(QByteArrayView(mBegin, mAt - mBegin));
        if (mSink)
            mAt = mBegin;
    }
    bool Stopped() const { return mStopped; }
    qsizetype Size() const { return mSize; }
    QString mError;

private:
    void Indent(int level)
    {
        static const char kTabs[] = "\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t";
        for (int left = level; left > 0; left -= 16)
            Put(kTabs, std::min(left, 16));
    }
    // Room for count more bytes in one run at mAt.
    void MakeRoom(qsizetype count)
    {
        if (mAt && count > mEnd - mAt)
            Flush();
        Q_ASSERT(!mAt || count <= mEnd - mAt);
    }
    void AppendEscaped(const QString& text);
    void SimpleElement(const char* tag, QByteArrayView text, int level);
    void WriteString(const char* tag, const QString& text, int level, bool locate = false);
    void WriteReal(double real, int level);
    bool WriteDate(double seconds, int level);
    void WriteData(const QByteArray& data, int level);
    void WriteStreamedData(const CFPropertyListDataSource& source, int level);
    void WriteBase64Lines(const char* data, qsizetype size, int level);
    bool WriteArray(const CFPropertyList::Array& array, int level);
    bool WriteDictionary(const CFPropertyList::Dictionary& dictionary, int level);
    bool EnterContainer(int level);

    CFPropertyListSink* mSink = nullptr;
    QString mLocatedKey;
    CFPropertyListStreamedData mStreamed;
    char* mBegin = nullptr;
    char* mAt = nullptr; // null when counting only
    char* mEnd = nullptr;
    qsizetype mSize = 0; // every byte so far: the offset of the next one
    bool mStopped = false;
};

// The size of text with '&', '<' and '>' written as entities.
qsizetype EscapedSize(QByteArrayView utf8)
{
    qsizetype size = utf8.size();
    for (const char c : utf8)
        size += c == '&' ? 4 : c == '<' || c == '>' ? 3 : 0;
    return size;
}

void Writer::AppendEscaped(const QString& text)
{
    const QByteArray utf8 = text.toUtf8();
    qsizetype plain = 0; // start of the run of bytes that need no escape
    for (qsizetype at = 0; at < utf8.size(); ++at) {
        const char c = utf8[at];
        const char* entity = c == '&' ? "&amp;" : c == '<' ? "&lt;" : c == '>' ? "&gt;" : nullptr;
        if (!entity)
            continue;
        Put(utf8.constData() + plain, at - plain);
        Put(entity);
        plain = at + 1;
    }
    Put(utf8.constData() + plain, utf8.size() - plain);
}

void Writer::SimpleElement(const char* tag, QByteArrayView text, int level)
{
    Indent(level);
    Put("<");
    Put(tag);
    Put(">");
    Put(text);
    Put("</");
    Put(tag);
    Put(">\n");
}

void Writer::WriteString(const char* tag, const QString& text, int level, bool locate)
{
    Indent(level);
    Put("<");
    Put(tag);
    Put(">");
    if (locate && mSink)
        mSink->Located(mSize, mSize + EscapedSize(text.toUtf8()));
    AppendEscaped(text);
    Put("</");
    Put(tag);
    Put(">\n");
}

void Writer::WriteReal(double real, int level)
{
    if (std::isnan(real))
        return SimpleElement("real", "nan", level);
    if (std::isinf(real))
        return SimpleElement("real", real > 0 ? "+infinity" : "-infinity", level);
    // to_chars, unlike printf, never takes the locale's decimal comma.
    char text[40];
    const auto result = std::to_chars(text, text + sizeof text, real, std::chars_format::general, 17);
    SimpleElement("real", QByteArrayView(text, result.ptr - text), level);
}

bool Writer::WriteDate(double seconds, int level)
{
    // Years 0000 to 9999: the four digits the format has room for.
    if (!std::isfinite(seconds) || seconds < -62167219200.0 || seconds >= 253402300800.0) {
        mError = QStringLiteral("a date outside the years 0000 to 9999 cannot be written");
        return false;
    }
    const std::time_t whole = std::time_t(std::floor(seconds));
    std::tm parts{};
    gmtime_r(&whole, &parts);
    char text[64];
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02dZ", parts.tm_year + 1900,
                  parts.tm_mon + 1, parts.tm_mday, parts.tm_hour, parts.tm_min, parts.tm_sec);
    SimpleElement("date", QByteArrayView(text, qsizetype(std::strlen(text))), level);
    return true;
}

void Writer::WriteData(const QByteArray& data, int level)
{
    Indent(level);
    Put("<data>\n");
    WriteBase64Lines(data.constData(), data.size(), level);
    Indent(level);
    Put("</data>\n");
}

// The source's bytes are fetched in runs of whole lines, each encoded while it is in the cache.
void Writer::WriteStreamedData(const CFPropertyListDataSource& source, int level)
{
    constexpr qsizetype kLinesPerRun = 1024;
    Indent(level);
    Put("<data>\n");
    const qsizetype size = source.Size();
    if (!mAt) {
        WriteBase64Lines(nullptr, size, level);
    } else {
        const qsizetype runBytes = Base64LineWidth(level) / 4 * 3 * kLinesPerRun;
        const std::unique_ptr<char[]> run(new char[size_t(std::min(runBytes, size))]);
        for (qsizetype at = 0; at < size && !mStopped; at += runBytes) {
            const qsizetype count = std::min(runBytes, size - at);
            source.Read(at, run.get(), count);
            WriteBase64Lines(run.get(), count, level);
        }
    }
    Indent(level);
    Put("</data>\n");
}

// The data's base64, encoded straight into place a line at a time; a line holds a whole number
// of groups, so every line but the last encodes the same count of bytes.
void Writer::WriteBase64Lines(const char* data, qsizetype size, int level)
{
    static const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    const int width = Base64LineWidth(level);
    const qsizetype encodedSize = (size + 2) / 3 * 4;
    if (!mAt) {
        mSize += encodedSize + (encodedSize + width - 1) / width * (level + 1);
        return;
    }
    const auto* in = reinterpret_cast<const unsigned char*>(data);
    const unsigned char* const end = in + size;
    const qsizetype lineBytes = width / 4 * 3;
    const bool blocks = HasBase64Blocks();
    while (in < end) {
        const qsizetype lineIn = std::min<qsizetype>(lineBytes, end - in);
        // The last line is shorter: a buffer made to the document's exact size holds no more.
        MakeRoom(level + (lineIn + 2) / 3 * 4 + 1);
        Indent(level);
        const unsigned char* const lineEnd = in + lineIn;
        char* out = mAt;
        if (blocks) {
            const qsizetype encoded = EncodeBase64Blocks(in, lineEnd, end, out);
            in += encoded;
            out += encoded / 3 * 4;
        }
        for (; lineEnd - in >= 3; in += 3) {
            const uint32_t group = uint32_t(in[0]) << 16 | uint32_t(in[1]) << 8 | in[2];
            *out++ = kAlphabet[group >> 18];
            *out++ = kAlphabet[(group >> 12) & 63];
            *out++ = kAlphabet[(group >> 6) & 63];
            *out++ = kAlphabet[group & 63];
        }
        if (in < lineEnd) {
            const bool two = lineEnd - in == 2;
            const uint32_t group = uint32_t(in[0]) << 16 | (two ? uint32_t(in[1]) << 8 : 0);
            *out++ = kAlphabet[group >> 18];
            *out++ = kAlphabet[(group >> 12) & 63];
            *out++ = two ? kAlphabet[(group >> 6) & 63] : '=';
            *out++ = '=';
            in = lineEnd;
        }
        mSize += out - mAt;
        mAt = out;
        Put("\n");
    }
}

bool Writer::EnterContainer(int level)
{
    if (level < kCFPropertyListMaxDepth)
        return true;
    mError = QStringLiteral("containers nested deeper than %1").arg(kCFPropertyListMaxDepth);
    return false;
}

bool Writer::WriteArray(const CFPropertyList::Array& array, int level)
{
    if (!EnterContainer(level))
        return false;
    Indent(level);
    if (array.isEmpty()) {
        Put("<array/>\n");
        return true;
    }
    Put("<array>\n");
    for (const CFPropertyList& member : array) {
        if (!WriteValue(member, level + 1) || mStopped)
            return false;
    }
    Indent(level);
    Put("</array>\n");
    return true;
}

bool Writer::WriteDictionary(const CFPropertyList::Dictionary& dictionary, int level)
{
    if (!EnterContainer(level))
        return false;
    Indent(level);
    if (dictionary.isEmpty()) {
        Put("<dict/>\n");
        return true;
    }
    Put("<dict>\n");
    for (auto entry = dictionary.cbegin(); entry != dictionary.cend(); ++entry) {
        WriteString("key", entry.key(), level + 1);
        const bool located = level == 0 && entry.value().IsString() && !mLocatedKey.isEmpty() && entry.key() == mLocatedKey;
        const bool streamed = level == 0 && mStreamed.source && entry.key() == mStreamed.key;
        if (located)
            WriteString("string", entry.value().ToString(), level + 1, true);
        else if (streamed)
            WriteStreamedData(*mStreamed.source, level + 1);
        else if (!WriteValue(entry.value(), level + 1))
            return false;
        if (mStopped)
            return false;
    }
    Indent(level);
    Put("</dict>\n");
    return true;
}

bool Writer::WriteValue(const CFPropertyList& value, int level)
{
    switch (value.GetType()) {
    case CFPropertyList::Type::Null:
        mError = QStringLiteral("a null value cannot be written");
        return false;
    case CFPropertyList::Type::Boolean:
        Indent(level);
        Put(value.ToBool() ? "<true/>\n" : "<false/>\n");
        return true;
    case CFPropertyList::Type::Integer:
        SimpleElement("integer", QByteArray::number(qint64(value.ToInteger())), level);
        return true;
    case CFPropertyList::Type::Real:
        WriteReal(value.ToReal(), level);
        return true;
    case CFPropertyList::Type::String:
        WriteString("string", value.ToString(), level);
        return true;
    case CFPropertyList::Type::Date:
        return WriteDate(value.ToDate(), level);
    case CFPropertyList::Type::Data:
        WriteData(value.ToData(), level);
        return true;
    case CFPropertyList::Type::Array:
        return WriteArray(value.ToArray(), level);
    case CFPropertyList::Type::Dictionary:
        return WriteDictionary(value.ToDictionary(), level);
    }
    return false;
}

} // namespace

QByteArray CFPropertyListWriter::Write(const CFPropertyList& value, QString* error)
{
    Writer counter;
    if (!counter.WriteValue(value, 0)) {
        if (error)
            *error = counter.mError;
        return {};
    }
    const QByteArrayView header(kHeader);
    const QByteArrayView footer(kFooter);
    QByteArray out(header.size() + counter.Size() + footer.size(), Qt::Uninitialized);
    AdviseHugePages(out.data(), size_t(out.size()));
    Writer writer(out.data(), out.size());
    writer.Put(header);
    writer.WriteValue(value, 0);
    writer.Put(footer);
    Q_ASSERT(writer.Size() == out.size());
    if (error)
        error->clear();
    return out;
}

bool CFPropertyListWriter::Write(const CFPropertyList& value, CFPropertyListSink& sink, QString* error,
                                 const CFPropertyListStreamedData& streamed)
{
    const std::unique_ptr<char[]> piece(new char[size_t(CFPropertyListSink::kPieceBytes)]);
    Writer writer(sink, piece.get(), CFPropertyListSink::kPieceBytes, streamed);
    writer.Put(QByteArrayView(kHeader));
    const bool written = writer.WriteValue(value, 0);
    if (written) {
        writer.Put(QByteArrayView(kFooter));
        writer.Flush();
    }
    if (error)
        *error = writer.mError;
    return written && !writer.Stopped();
}
