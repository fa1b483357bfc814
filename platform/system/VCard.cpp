/*
 * Turns vCard bytes into cards and writes cards back as vCard 3.0. ParseVCards runs
 * VCardLineReader, which splits the bytes into physical lines, joins folded and quoted-printable
 * continuations into logical lines, and hands each one to ParseProperty. Each card's chunk keeps
 * its properties, its raw bytes, its first error and every skipped line. ParseProperty splits the
 * name, group and parameters outside quotes, undoes quoted-printable, decodes the charset with a
 * UTF-8 cross-check, and drops the parameters it consumed. Values stay escaped in VCardProperty,
 * and ToVCard30 writes each one through PropertyLine and FoldVCardLine.
 */
#include "VCard.h"

#include <QStringDecoder>

#include <algorithm>
#include <utility>

namespace {

// The most octets a written line holds, line end not counted; a continuation line's leading space
// counts among them.
constexpr int kFoldOctets = 75;

struct PhysicalLine {
    // Byte offsets into the input, used to cut each card's raw bytes.
    qsizetype start = 0; // of the line's first byte
    qsizetype end = 0;   // after its line end
    QByteArray text;     // without the line end
};

std::vector<PhysicalLine> SplitLines(const QByteArray& inBytes)
{
    std::vector<PhysicalLine> lines;
    // A UTF-8 byte-order mark, as some programs export cards, is no part of the first line.
    qsizetype start = inBytes.startsWith("\xEF\xBB\xBF") ? 3 : 0;
    const qsizetype size = inBytes.size();
    // A line ends at CRLF, a lone CR or a lone LF, and LF followed by CR counts as two ends. For
    // example, "A\r\nB" gives "A" (bytes 0 to 3) and "B" (3 to 4). A last line with no end runs to
    // the input's end, and a trailing line end adds no empty line.
    while (start < size) {
        qsizetype stop = start;
        while (stop < size && inBytes[stop] != '\r' && inBytes[stop] != '\n')
            ++stop;
        qsizetype next = stop;
        if (next < size && inBytes[next] == '\r')
            ++next;
        if (next < size && inBytes[next] == '\n' && (next == stop || inBytes[stop] == '\r'))
            ++next;
        if (next == stop)
            next = size;
        lines.push_back({start, next, inBytes.mid(start, stop - start)});
        start = next;
    }
    return lines;
}

// Splits at `separator` outside double quotes.
QList<QByteArray> SplitOutsideQuotes(const QByteArray& inText, char separator)
{
    // Quotes stay in the parts. An unclosed quote makes the rest of the text a single part.
    QList<QByteArray> parts;
    QByteArray current;
    bool quoted = false;
    for (char c : inText) {
        if (c == '"')
            quoted = !quoted;
        if (c == separator && !quoted) {
            parts.append(current);
            current.clear();
            continue;
        }
        current.append(c);
    }
    parts.append(current);
    return parts;
}

// The index of the first colon outside double quotes, so a quoted parameter value may hold a
// colon; -1 when there is none.
qsizetype FindColonOutsideQuotes(const QByteArray& inLine)
{
    bool quoted = false;
    for (qsizetype i = 0; i < inLine.size(); ++i) {
        if (inLine[i] == '"')
            quoted = !quoted;
        else if (inLine[i] == ':' && !quoted)
            return i;
    }
    return -1;
}

bool IsQuotedPrintableHeader(const QByteArray& inLine)
{
    // Only the head before the colon is searched, case-insensitively, so both a bare
    // QUOTED-PRINTABLE word and an ENCODING= value count.
    const qsizetype colon = FindColonOutsideQuotes(inLine);
    return colon > 0 && inLine.left(colon).toUpper().contains("QUOTED-PRINTABLE");
}

// The bytes of a QUOTED-PRINTABLE value; false when an "=" is followed by no two hexadecimal
// digits (the value was cut or was never encoded).
bool DecodeQuotedPrintable(const QByteArray& inText, QByteArray* outDecoded)
{
    // Appends to whatever outDecoded already holds. "=3D" yields one "=", while a trailing "=4"
    // lacks two digits and fails.
    QByteArray& decoded = *outDecoded;
    for (qsizetype i = 0; i < inText.size(); ++i) {
        if (inText[i] != '=') {
            decoded.append(inText[i]);
            continue;
        }
        bool ok = false;
        const int byte = i + 2 < inText.size() ? inText.mid(i + 1, 2).toInt(&ok, 16) : 0;
        if (!ok)
            return false;
        decoded.append(char(byte));
        i += 2;
    }
    return true;
}

// True when a reading in a charset of several bytes a character is unlikely text: it holds a
// sign, a control, private-use or unassigned character, a half-width kana beside a full-width
// character, or a word mixing Chinese characters or Hangul with other letters beyond ASCII, as
// UTF-8 read as Shift_JIS, GB2312, Big5 or EUC-KR reads ("蛛･螟ｪ").
bool IsUnlikelyText(const QString& inText)
{
    const QList<uint> characters = inText.toUcs4();
    const auto isHalfWidthKana = [](uint inCharacter) { return inCharacter >= 0xFF61 && inCharacter <= 0xFF9F; };
    int wordScripts = 0; // of the word so far: 1 Chinese characters and kana, 2 Hangul, 4 other letters beyond ASCII
    for (qsizetype at = 0; at < characters.size(); ++at) {
        const char32_t character = characters[at];
        switch (QChar::category(character)) {
        case QChar::Symbol_Math:
        case QChar::Symbol_Currency:
        case QChar::Symbol_Modifier:
        case QChar::Symbol_Other:
        case QChar::Other_Control:
        case QChar::Other_PrivateUse:
        case QChar::Other_NotAssigned: return true;
        default: break;
        }
        // Checks only half-width kana whose neighbour is a non-ASCII character that is not itself
        // half-width kana.
        if (isHalfWidthKana(character)) {
            const bool wideBefore = at > 0 && characters[at - 1] >= 0x80 && !isHalfWidthKana(characters[at - 1]);
            const bool wideAfter = at + 1 < characters.size() && characters[at + 1] >= 0x80 && !isHalfWidthKana(characters[at + 1]);
            if (wideBefore || wideAfter)
                return true;
        }
        // A non-letter ends the word; ASCII letters leave its scripts unchanged.
        if (!QChar::isLetter(character)) {
            wordScripts = 0;
            continue;
        }
        if (character < 0x80)
            continue;
        switch (QChar::script(character)) {
        case QChar::Script_Han:
        case QChar::Script_Hiragana:
        case QChar::Script_Katakana: wordScripts |= 1; break;
        case QChar::Script_Hangul: wordScripts |= 2; break;
        default: wordScripts |= 4; break;
        }
        // A mix sets two bits. A Han letter followed by a Latin-1 letter gives 1 | 4 = 5, which
        // returns true at once.
        if (wordScripts != 1 && wordScripts != 2 && wordScripts != 4)
            return true;
    }
    return false;
}

// True when the bytes a charset read are UTF-8 writing characters of several bytes, which the
// charset's reading does not make text: what phones and web services write under a CHARSET they
// never converted to. For a single-byte charset (one character a byte) such UTF-8 is no chance
// ("Ã¼" is no one's name); for one of several bytes a character (SHIFT_JIS, GB2312, BIG5,
// EUC-KR), its reading is unlikely text where UTF-8's is not.
bool ContradictsCharset(const QByteArray& inBytes, const QString& inReadAs)
{
    const bool ascii = std::all_of(inBytes.begin(), inBytes.end(), [](char inByte) { return uchar(inByte) < 0x80; });
    // Pure ASCII is never called a contradiction.
    if (ascii)
        return false;
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = utf8.decode(inBytes);
    // Bytes that are not valid UTF-8 cannot be UTF-8 mislabelled, so the charset's reading stands.
    if (utf8.hasError())
        return false;
    // Valid UTF-8 with a non-ASCII byte holds a sequence of two or more bytes. A reading with one
    // UTF-16 unit per byte has split that sequence into separate characters.
    if (inReadAs.size() == inBytes.size())
        return true;
    return IsUnlikelyText(inReadAs) && !IsUnlikelyText(text);
}

QString DecodeText(const QByteArray& inBytes, const QString& inCharset, const VCardFallbackDecoder& inFallback,
                   QString* outContradicted)
{
    bool labelFailed = false; // the CHARSET named cannot read the bytes, or its reading is unlikely
    // The order is: the named charset, kept unless it errs or is contradicted; then UTF-8; then
    // the fallback, or Latin-1 when there is none. A charset Qt does not know is passed over
    // without counting as failed.
    if (!inCharset.isEmpty()) {
        QStringDecoder decoder(inCharset.toLatin1().constData());
        if (decoder.isValid()) {
            QString text = decoder.decode(inBytes);
            if (!decoder.hasError() && !ContradictsCharset(inBytes, text))
                return text;
            labelFailed = true;
        }
    }
    QStringDecoder utf8(QStringDecoder::Utf8);
    QString text = utf8.decode(inBytes);
    if (!utf8.hasError()) {
        // The charset is reported as contradicted only when UTF-8 then reads the bytes.
        if (labelFailed)
            *outContradicted = inCharset;
        return text;
    }
    return inFallback ? inFallback(inBytes) : QString::fromLatin1(inBytes);
}

QString Unquote(const QByteArray& inValue)
{
    // Removes one pair of surrounding quotes after trimming; a lone quote stays.
    QByteArray value = inValue.trimmed();
    if (value.size() >= 2 && value.startsWith('"') && value.endsWith('"'))
        value = value.mid(1, value.size() - 2);
    return QString::fromUtf8(value);
}

bool IsEncodingWord(const QString& inWord)
{
    static const QStringList kEncodings{"QUOTED-PRINTABLE", "BASE64", "B", "8BIT", "7BIT"};
    // Compared exactly; the caller passes the word already upper-cased.
    return kEncodings.contains(inWord);
}

// Literal line ends (from a decoded QUOTED-PRINTABLE value) become the \n escape.
QString EscapeLineEnds(const QString& inText)
{
    QString text = inText;
    text.replace(QLatin1String("\r\n"), QLatin1String("\\n"));
    text.replace('\r', QLatin1String("\\n"));
    text.replace('\n', QLatin1String("\\n"));
    return text;
}

// A property or parameter name: letters, digits and hyphens.
bool IsName(const QByteArray& inName)
{
    return !inName.isEmpty() && std::all_of(inName.begin(), inName.end(), [](char inByte) {
        return (inByte >= 'A' && inByte <= 'Z') || (inByte >= 'a' && inByte <= 'z') || (inByte >= '0' && inByte <= '9') ||
               inByte == '-' || inByte == '_';
    });
}

bool ParseParameters(const QList<QByteArray>& inHead, VCardProperty* outProperty, QString* outError)
{
    // head[0] is the name, so parameters start at index 1. A bare word becomes ENCODING when it
    // names an encoding and TYPE otherwise, so "HOME" gives TYPE=HOME. A key=value list splits at
    // commas outside quotes into one entry each, so TYPE=home,work gives two TYPE entries. Keys
    // are upper-cased; values keep their case.
    for (qsizetype i = 1; i < inHead.size(); ++i) {
        const QByteArray parameter = inHead[i].trimmed();
        if (parameter.count('"') % 2 != 0) {
            *outError = QStringLiteral("a parameter whose quote is not closed");
            return false;
        }
        const qsizetype equals = parameter.indexOf('=');
        if (equals < 0) {
            // An empty parameter, as in ";;", is skipped.
            if (parameter.isEmpty())
                continue;
            if (!IsName(parameter)) {
                *outError = QStringLiteral("a parameter that is not one");
                return false;
            }
            const QString word = QString::fromUtf8(parameter).toUpper();
            outProperty->parameters.emplace_back(IsEncodingWord(word) ? "ENCODING" : "TYPE", word);
            continue;
        }
        const QByteArray key = parameter.left(equals).trimmed();
        if (!IsName(key)) {
            *outError = QStringLiteral("a parameter without a name");
            return false;
        }
        for (const QByteArray& value : SplitOutsideQuotes(parameter.mid(equals + 1), ','))
            outProperty->parameters.emplace_back(QString::fromUtf8(key).toUpper(), Unquote(value));
    }
    return true;
}

bool ParseProperty(const QByteArray& inLine, VCardProperty* outProperty, QString* outError,
                   const VCardFallbackDecoder& inFallback)
{
    const qsizetype colon = FindColonOutsideQuotes(inLine);
    // A colon at index 0 leaves no name.
    if (colon <= 0) {
        *outError = QStringLiteral("no property name and value");
        return false;
    }
    const QList<QByteArray> head = SplitOutsideQuotes(inLine.left(colon), ';');
    const QByteArray fullName = head.first().trimmed();
    // The group is whatever comes before the last dot: "item1.TEL" gives group "item1" and name
    // "TEL". Groups are stored lower-case and names upper-case, and Find and FindInGroup compare
    // against them exactly.
    const qsizetype dot = fullName.lastIndexOf('.');
    const QByteArray group = dot >= 0 ? fullName.left(dot) : QByteArray();
    const QByteArray name = fullName.mid(dot + 1);
    if (!IsName(name) || (dot >= 0 && !IsName(group))) {
        *outError = QStringLiteral("no property name");
        return false;
    }
    outProperty->group = QString::fromUtf8(group).toLower();
    outProperty->name = QString::fromUtf8(name).toUpper();
    if (!ParseParameters(head, outProperty, outError))
        return false;
    QByteArray valueBytes = inLine.mid(colon + 1);
    const bool quotedPrintable =
        outProperty->ParameterValues("ENCODING").contains("QUOTED-PRINTABLE", Qt::CaseInsensitive);
    if (quotedPrintable) {
        QByteArray decoded;
        if (!DecodeQuotedPrintable(valueBytes, &decoded)) {
            *outError = QStringLiteral("a quoted-printable value that is not");
            return false;
        }
        valueBytes = decoded;
    }
    // Only the first CHARSET is used.
    const QStringList charsets = outProperty->ParameterValues("CHARSET");
    QString value =
        DecodeText(valueBytes, charsets.isEmpty() ? QString() : charsets.first(), inFallback, &outProperty->contradictedCharset);
    // A decoded quoted-printable value may hold real line ends; they become the \n escape so the
    // value stays on one line.
    outProperty->value = quotedPrintable ? EscapeLineEnds(value) : value;
    // What was decoded here is written back as plain UTF-8.
    std::erase_if(outProperty->parameters, [&](const auto& parameter) {
        // Other ENCODING values, such as BASE64, are kept.
        return parameter.first == "CHARSET" ||
               (parameter.first == "ENCODING" && parameter.second.compare("QUOTED-PRINTABLE", Qt::CaseInsensitive) == 0);
    });
    return true;
}

// Splits at unescaped separators and unescapes as it goes. \n or \N becomes a line end, any other
// escaped character stands for itself, and a lone trailing backslash is kept.
QStringList SplitEscaped(const QString& inValue, QChar inSeparator)
{
    QStringList parts;
    QString current;
    for (qsizetype i = 0; i < inValue.size(); ++i) {
        const QChar c = inValue[i];
        if (c == '\\' && i + 1 < inValue.size()) {
            const QChar next = inValue[++i];
            current.append(next == 'n' || next == 'N' ? QChar('\n') : next);
            continue;
        }
        if (c == inSeparator) {
            parts.append(current);
            current.clear();
            continue;
        }
        current.append(c);
    }
    parts.append(current);
    return parts;
}

QString QuoteParameterValue(const QString& inValue)
{
    // A value holding a colon, semicolon or comma is quoted, and any quotes inside it are dropped.
    if (inValue.contains(':') || inValue.contains(';') || inValue.contains(','))
        return '"' + QString(inValue).remove('"') + '"';
    return inValue;
}

QByteArray PropertyLine(const VCardProperty& inProperty)
{
    // Parameters are grouped by name in first-seen order, so TYPE=home, X-A=1, TYPE=work are
    // written as ;TYPE=home,work;X-A=1. ENCODING=BASE64 is written as "b". The result is unfolded
    // UTF-8.
    QString line = inProperty.group.isEmpty() ? inProperty.name : inProperty.group + '.' + inProperty.name;
    std::vector<QString> names;
    for (const auto& parameter : inProperty.parameters) {
        if (std::find(names.begin(), names.end(), parameter.first) == names.end())
            names.push_back(parameter.first);
    }
    for (const QString& name : names) {
        QStringList values;
        for (const QString& value : inProperty.ParameterValues(name))
            values.append(QuoteParameterValue(name == "ENCODING" && value.compare("BASE64", Qt::CaseInsensitive) == 0
                                                  ? QStringLiteral("b")
                                                  : value));
        line += ';' + name + '=' + values.join(',');
    }
    line += ':' + EscapeLineEnds(inProperty.value);
    return line.toUtf8();
}

} // namespace

QStringList VCardProperty::ParameterValues(const QString& inName) const
{
    // Names match exactly and case-sensitively; parsed keys are upper-case.
    QStringList values;
    for (const auto& [name, value] : parameters) {
        if (name == inName)
            values.append(value);
    }
    return values;
}

QStringList VCardProperty::Types() const
{
    QStringList types;
    for (const QString& type : ParameterValues("TYPE"))
        types.append(type.toLower());
    return types;
}

QString VCardProperty::Text() const
{
    // With the null character as separator and an empty join, the result is the whole value
    // unescaped.
    return SplitEscaped(value, QChar()).join(QString());
}

QStringList VCardProperty::Components() const { return SplitEscaped(value, ';'); }

QStringList VCardProperty::ListItems() const { return SplitEscaped(value, ','); }

void VCardProperty::SetText(const QString& inText) { value = EscapeVCardText(inText); }

// The setters escape and the getters unescape, so a ";" inside a part survives a round trip.
void VCardProperty::SetComponents(const QStringList& inParts)
{
    QStringList escaped;
    for (const QString& part : inParts)
        escaped.append(EscapeVCardText(part));
    value = escaped.join(';');
}

const VCardProperty* VCard::Find(const QString& inName) const
{
    // Returns the first property of that name, compared case-sensitively.
    for (const VCardProperty& property : properties) {
        if (property.name == inName)
            return &property;
    }
    return nullptr;
}

VCardProperty* VCard::Find(const QString& inName)
{
    return const_cast<VCardProperty*>(std::as_const(*this).Find(inName));
}

std::vector<const VCardProperty*> VCard::FindAll(const QString& inName) const
{
    std::vector<const VCardProperty*> found;
    for (const VCardProperty& property : properties) {
        if (property.name == inName)
            found.push_back(&property);
    }
    return found;
}

const VCardProperty* VCard::FindInGroup(const QString& inGroup, const QString& inName) const
{
    // An empty group never matches, so ungrouped properties are never found here.
    if (inGroup.isEmpty())
        return nullptr;
    for (const VCardProperty& property : properties) {
        if (property.name == inName && property.group == inGroup)
            return &property;
    }
    return nullptr;
}

VCardProperty& VCard::Obtain(const QString& inName)
{
    // When no property has the name, an empty ungrouped one is appended for the caller to fill.
    if (VCardProperty* property = Find(inName))
        return *property;
    properties.push_back(VCardProperty{{}, inName, {}, {}, {}});
    return properties.back();
}

QByteArray VCard::ToVCard30() const
{
    QByteArray text = "BEGIN:VCARD\r\nVERSION:3.0\r\n";
    for (const VCardProperty& property : properties) {
        // BEGIN, END and VERSION are written here, so properties with those names are left out.
        if (property.name == "BEGIN" || property.name == "END" || property.name == "VERSION")
            continue;
        text += FoldVCardLine(PropertyLine(property));
    }
    return text + "END:VCARD\r\n";
}

QString EscapeVCardText(const QString& inText)
{
    QString escaped;
    escaped.reserve(inText.size());
    // CRLF, a lone CR and a lone LF each become one \n escape; backslash, comma and semicolon are
    // each preceded by a backslash.
    for (qsizetype i = 0; i < inText.size(); ++i) {
        const QChar c = inText[i];
        if (c == '\\' || c == ',' || c == ';') {
            escaped += '\\';
            escaped += c;
        } else if (c == '\r') {
            escaped += QLatin1String("\\n");
            if (i + 1 < inText.size() && inText[i + 1] == '\n')
                ++i;
        } else if (c == '\n') {
            escaped += QLatin1String("\\n");
        } else {
            escaped += c;
        }
    }
    return escaped;
}

QByteArray FoldVCardLine(const QByteArray& inLine)
{
    QByteArray folded;
    qsizetype start = 0;
    // The first line takes 75 octets and each later one a space plus 74 more, so a 160-byte ASCII
    // line gives 75, 74 and 11. An empty line still gives one CRLF.
    int room = kFoldOctets;
    do {
        // The cut is first placed `room` bytes on; a UTF-8 continuation byte (10xxxxxx) there
        // moves it back to that character's first byte.
        qsizetype stop = std::min(inLine.size(), start + room);
        // Never between the bytes of one character.
        while (stop < inLine.size() && stop > start && (static_cast<unsigned char>(inLine[stop]) & 0xC0) == 0x80)
            --stop;
        if (start > 0)
            folded += ' ';
        folded += inLine.mid(start, stop - start) + "\r\n";
        start = stop;
        room = kFoldOctets - 1;
    } while (start < inLine.size());
    return folded;
}

bool StartsAsVCard(QByteArrayView inStart)
{
    // A byte-order mark and surrounding whitespace are allowed, and the comparison ignores case.
    if (inStart.startsWith("\xEF\xBB\xBF"))
        inStart = inStart.sliced(3);
    inStart = inStart.trimmed();
    constexpr QByteArrayView kBegin("BEGIN:VCARD");
    return inStart.size() >= kBegin.size() && inStart.first(kBegin.size()).compare(kBegin, Qt::CaseInsensitive) == 0;
}

namespace {

// Reads the cards line by line. Every line that does not parse is skipped and noted with its
// reason, and the card goes on with its other lines: a line break typed into a NOTE loses that
// note's second line, not the person.
class VCardLineReader {
public:
    VCardLineReader(const QByteArray& inBytes, const VCardFallbackDecoder& inFallback)
        : mBytes(inBytes)
        , mFallback(inFallback)
        , mLines(SplitLines(inBytes))
    {
    }

    std::vector<VCardChunk> Read();
    // The lines with text outside every card.
    std::vector<VCardSkippedLine> TakeOutside() { return std::move(mOutside); }

private:
    static QByteArray Upper(const QByteArray& inText) { return inText.trimmed().toUpper(); }
    bool JoinsLogical(const QByteArray& inText) const;
    void FinishLogical();
    void Skip(qsizetype inLine, const QByteArray& inText, const QString& inWhy);
    void Open(size_t inLine);
    // Ends the open card: with its END:VCARD at inLine, or (inEnded false) without one, before
    // inLine (the file's end when past its last line).
    void Close(size_t inLine, bool inEnded);
    // A block of another kind inside a card (BEGIN:VCALENDAR ... END:VCALENDAR); the line after it.
    size_t SkipBlock(size_t inLine, const QByteArray& inKind);
    // 2.1 writes an agent's card inside the person's, after an empty AGENT value.
    bool OpensAgentCard() const;
    size_t SkipAgentCard(size_t inLine);

    // The input is referenced, not copied, so it must outlive the reader, as it does inside
    // ParseVCards.
    const QByteArray& mBytes;
    const VCardFallbackDecoder& mFallback;
    std::vector<PhysicalLine> mLines;
    std::vector<VCardChunk> mChunks;
    // mOpen is set while a card is begun; mOpenStart is the byte offset of its BEGIN line.
    bool mOpen = false;
    qsizetype mOpenStart = 0;
    // The logical line being gathered, empty when none is pending.
    QByteArray mLogical;
    qsizetype mLogicalLine = 0; // the file's line the logical line began on (1 for the first)
    QByteArray mLastName;       // of the last property the card took
    // The raw value before decoding, trimmed; when it is empty after AGENT, the agent's card
    // follows.
    QByteArray mLastValue;
    std::vector<VCardSkippedLine> mOutside;
};

bool VCardLineReader::JoinsLogical(const QByteArray& inText) const
{
    // Nothing joins without a pending line. After a quoted-printable soft break the next line
    // joins whatever it starts with; otherwise only a folded line, starting with a space or tab,
    // joins.
    if (mLogical.isEmpty())
        return false;
    // A soft line break: the value goes on on the next line, unless a card ends or begins there.
    if (mLogical.endsWith('=') && IsQuotedPrintableHeader(mLogical))
        return Upper(inText) != "END:VCARD" && Upper(inText) != "BEGIN:VCARD";
    return inText.startsWith(' ') || inText.startsWith('\t');
}

void VCardLineReader::FinishLogical()
{
    if (mLogical.isEmpty())
        return;
    // mLogical is filled only while a card is open, so mChunks.back() is that card.
    QByteArray logical = std::exchange(mLogical, QByteArray());
    if (logical.endsWith('=') && IsQuotedPrintableHeader(logical))
        logical.chop(1); // a soft break before the card's end breaks nothing
    VCardProperty property;
    QString why;
    if (!ParseProperty(logical, &property, &why, mFallback)) {
        Skip(mLogicalLine, logical, why);
        return;
    }
    // The raw value is kept for OpensAgentCard.
    const qsizetype colon = FindColonOutsideQuotes(logical);
    mLastName = property.name.toUtf8();
    mLastValue = logical.mid(colon + 1).trimmed();
    mChunks.back().card.properties.push_back(std::move(property));
}

void VCardLineReader::Skip(qsizetype inLine, const QByteArray& inText, const QString& inWhy)
{
    // Line numbers are 1-based and the text is cut to 60 bytes. Inside a card the first reason
    // becomes the card's error, which leaves it unparsed at Close; outside a card the line goes to
    // mOutside.
    VCardSkippedLine skipped{inLine, QString::fromUtf8(inText.left(60)).trimmed(), inWhy};
    if (mOpen) {
        VCardChunk& chunk = mChunks.back();
        if (chunk.error.isEmpty())
            chunk.error = QStringLiteral("line %1: %2").arg(inLine).arg(inWhy);
        chunk.skipped.push_back(std::move(skipped));
    } else {
        mOutside.push_back(std::move(skipped));
    }
}

void VCardLineReader::Open(size_t inLine)
{
    mChunks.emplace_back();
    mOpen = true;
    mOpenStart = mLines[inLine].start;
    // Nothing pending carries over from the card before.
    mLogical.clear();
    mLastName.clear();
    mLastValue.clear();
}

void VCardLineReader::Close(size_t inLine, bool inEnded)
{
    // The pending line belongs to this card and is parsed before the raw bytes are cut.
    FinishLogical();
    VCardChunk& chunk = mChunks.back();
    // The raw bytes run from the BEGIN line to just after the END line's line end. An unended card
    // runs instead to the start of line inLine (the next BEGIN) or to the input's end.
    const qsizetype end = inEnded ? mLines[inLine].end : inLine < mLines.size() ? mLines[inLine].start : mBytes.size();
    chunk.raw = mBytes.mid(mOpenStart, end - mOpenStart);
    if (!inEnded) {
        const QString why = QStringLiteral("the card has no END:VCARD");
        if (chunk.error.isEmpty())
            chunk.error = why;
        // inLine, read as a 1-based number, is the 0-based line just before it.
        chunk.skipped.push_back({qsizetype(inLine), QString(), why}); // the card's last line
    }
    chunk.parsed = chunk.error.isEmpty();
    mOpen = false;
}

size_t VCardLineReader::SkipBlock(size_t inLine, const QByteArray& inKind)
{
    // The scan also stops at END:VCARD, so an unended inner block cannot swallow the card's end;
    // that line is then returned for Read to close the card. A closed block returns the line after
    // its END, and the reported numbers are 1-based.
    size_t line = inLine + 1;
    while (line < mLines.size() && Upper(mLines[line].text) != "END:" + inKind && Upper(mLines[line].text) != "END:VCARD")
        ++line;
    const bool closed = line < mLines.size() && Upper(mLines[line].text) == "END:" + inKind;
    Skip(qsizetype(inLine) + 1, mLines[inLine].text,
         closed ? QStringLiteral("a block of another kind inside the card (to line %1)").arg(line + 1)
                : QStringLiteral("a block of another kind that is not ended"));
    return closed ? line + 1 : line;
}

bool VCardLineReader::OpensAgentCard() const { return mLastName == "AGENT" && mLastValue.isEmpty(); }

size_t VCardLineReader::SkipAgentCard(size_t inLine)
{
    // Starting at the inner BEGIN:VCARD makes the depth 1 at once, and the line after its matching
    // END:VCARD is returned; none of the agent's lines are kept. Without a match the line count is
    // returned, and Read closes the person's card as unended.
    int depth = 0;
    size_t line = inLine;
    for (; line < mLines.size(); ++line) {
        const QByteArray upper = Upper(mLines[line].text);
        depth += upper == "BEGIN:VCARD" ? 1 : upper == "END:VCARD" ? -1 : 0;
        if (depth == 0)
            return line + 1;
    }
    return line;
}

std::vector<VCardChunk> VCardLineReader::Read()
{
    size_t i = 0;
    while (i < mLines.size()) {
        const QByteArray& text = mLines[i].text;
        // Joining is tried first, and only inside a card.
        if (mOpen && JoinsLogical(text)) {
            // A soft break drops the "=" and appends the next line whole; a fold drops only its
            // single leading space or tab.
            if (mLogical.endsWith('=') && IsQuotedPrintableHeader(mLogical)) {
                mLogical.chop(1);
                mLogical += text;
            } else {
                mLogical += text.mid(1);
            }
            ++i;
            continue;
        }
        const QByteArray upper = Upper(text);
        if (upper == "BEGIN:VCARD") {
            if (mOpen) {
                // The pending line is parsed first so that an empty AGENT just before this line is
                // seen.
                FinishLogical();
                if (OpensAgentCard()) {
                    i = SkipAgentCard(i);
                    continue;
                }
                Close(i, false); // the card before had no end: this line begins the next
            }
            Open(i++);
            continue;
        }
        if (!mOpen) {
            // Blank lines outside cards pass silently.
            if (!upper.isEmpty())
                Skip(qsizetype(i) + 1, text, QStringLiteral("a line outside any card"));
            ++i;
            continue;
        }
        if (upper == "END:VCARD") {
            Close(i++, true);
            continue;
        }
        // Every other line ends the pending logical line.
        FinishLogical();
        if (upper.startsWith("BEGIN:")) {
            i = SkipBlock(i, upper.mid(6));
            continue;
        }
        if (upper.startsWith("END:")) {
            Skip(qsizetype(i) + 1, text, QStringLiteral("the end of a block that was not begun"));
            ++i;
            continue;
        }
        // An indented line that was not joined has no pending line before it, as after a blank
        // line; a blank indented line is ignored.
        if (text.startsWith(' ') || text.startsWith('\t')) {
            if (!text.trimmed().isEmpty())
                Skip(qsizetype(i) + 1, text, QStringLiteral("the continuation of no line"));
            ++i;
            continue;
        }
        // A blank line inside a card is ignored. Any other line becomes the pending line, parsed
        // once the next line does not join it.
        if (!upper.isEmpty()) {
            mLogical = text;
            mLogicalLine = qsizetype(i) + 1;
        }
        ++i;
    }
    // A card still open at the input's end is closed as unended.
    if (mOpen)
        Close(mLines.size(), false);
    return std::move(mChunks);
}

} // namespace

std::vector<VCardChunk> ParseVCards(const QByteArray& inBytes, const VCardFallbackDecoder& inFallback,
                                    std::vector<VCardSkippedLine>* outOutside)
{
    VCardLineReader reader(inBytes, inFallback);
    std::vector<VCardChunk> chunks = reader.Read();
    // outOutside may be null when the lines outside cards are not wanted.
    if (outOutside)
        *outOutside = reader.TakeOutside();
    return chunks;
}
