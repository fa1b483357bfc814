/*
 * Makes a text's invisible or ambiguous characters visible: each code point is either kept as
 * itself or written out as "<U+XXXX>". Kept characters are printable ASCII, single spaces between
 * two non-spaces, non-ASCII letters and decimal digits, and up to two combining marks in a row.
 * Everything else is written out, including controls, lone surrogates, default-ignorable code
 * points and non-ASCII punctuation or symbols.
 */
#include "VisibleText.h"

#include <QChar>

#include <vector>

namespace {

// Unicode's Default_Ignorable_Code_Point ranges (DerivedCoreProperties): some are letters
// (the Hangul fillers) or marks (variation selectors, the grapheme joiner) by category, yet
// draw nothing.
constexpr char32_t kIgnorable[][2] = {
    {0x00AD, 0x00AD},   {0x034F, 0x034F},   {0x061C, 0x061C},   {0x115F, 0x1160},   {0x17B4, 0x17B5},
    {0x180B, 0x180F},   {0x200B, 0x200F},   {0x202A, 0x202E},   {0x2060, 0x206F},   {0x3164, 0x3164},
    {0xFE00, 0xFE0F},   {0xFEFF, 0xFEFF},   {0xFFA0, 0xFFA0},   {0xFFF0, 0xFFF8},   {0x1BCA0, 0x1BCA3},
    {0x1D173, 0x1D17A}, {0xE0000, 0xE0FFF},
};

bool IsASCIIKept(char32_t c)
{
    // Space (0x20) is handled separately by the caller, and DEL (0x7F) falls outside this range,
    // so it is written out.
    return c > 0x20 && c < 0x7F; // letters, digits and punctuation
}

bool IsLetterOrDigit(QChar::Category inCategory)
{
    switch (inCategory) {
    case QChar::Letter_Uppercase:
    case QChar::Letter_Lowercase:
    case QChar::Letter_Titlecase:
    case QChar::Letter_Modifier:
    case QChar::Letter_Other:
    case QChar::Number_DecimalDigit: return true;
    default: return false;
    }
}

bool IsMark(QChar::Category inCategory)
{
    return inCategory == QChar::Mark_NonSpacing || inCategory == QChar::Mark_SpacingCombining ||
           inCategory == QChar::Mark_Enclosing;
}

QString WrittenOut(char32_t c)
{
    // The hex is upper-case and padded to at least four digits: 0xAD gives "<U+00AD>" and 0x1F600
    // gives "<U+1F600>".
    return QStringLiteral("<U+%1>").arg(QString::number(uint(c), 16).toUpper().rightJustified(4, QLatin1Char('0')));
}

// The text's code points; a lone surrogate stays as itself (it is no character and is written out).
std::vector<char32_t> CodePoints(const QString& inText)
{
    std::vector<char32_t> points;
    points.reserve(size_t(inText.size()));
    for (qsizetype i = 0; i < inText.size(); ++i) {
        const QChar unit = inText[i];
        // Only a high surrogate directly followed by a low one forms a pair. VisibleText writes
        // out any lone unit, since isSurrogate is true for it.
        if (unit.isHighSurrogate() && i + 1 < inText.size() && inText[i + 1].isLowSurrogate()) {
            points.push_back(QChar::surrogateToUcs4(unit, inText[i + 1]));
            ++i;
        } else {
            points.push_back(unit.unicode());
        }
    }
    return points;
}

} // namespace

bool IsDefaultIgnorable(char32_t inCodePoint)
{
    // This is a linear scan over 17 ranges, so the ranges need not be sorted.
    for (const auto& range : kIgnorable) {
        if (inCodePoint >= range[0] && inCodePoint <= range[1])
            return true;
    }
    return false;
}

QString VisibleText(const QString& inText)
{
    const std::vector<char32_t> points = CodePoints(inText);
    QString shown;
    shown.reserve(inText.size());
    int marksInRow = 0;
    for (size_t i = 0; i < points.size(); ++i) {
        const char32_t c = points[i];
        bool kept = false;
        bool mark = false;
        if (c == U' ') {
            // A space is kept only between two non-spaces. In "a  b" both spaces are written out,
            // and a leading or trailing space is written out too.
            kept = i > 0 && i + 1 < points.size() && points[i - 1] != U' ' && points[i + 1] != U' ';
        } else if (c < 0x80) {
            kept = IsASCIIKept(c);
        } else if (!QChar::isSurrogate(c) && !IsDefaultIgnorable(c)) {
            const QChar::Category category = QChar::category(c);
            mark = IsMark(category);
            kept = IsLetterOrDigit(category) || (mark && marksInRow < 2);
        }
        // A written-out third mark still counts toward the run, so a fourth or later mark in the
        // same run is also written out; any non-mark resets the count to zero.
        marksInRow = mark ? marksInRow + 1 : 0;
        if (kept)
            shown += QString::fromUcs4(&c, 1);
        else
            shown += WrittenOut(c);
    }
    return shown;
}
