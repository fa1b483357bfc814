#include "VisibleText.h"

bool IsHiddenCodePoint(char32_t inCodePoint)
{
    const char32_t c = inCodePoint;
    return c < 0x20 || (c >= 0x7F && c <= 0x9F)     // C0 and C1 controls, DEL; line breaks and tabs
           || c == 0x00AD                           // soft hyphen
           || c == 0x034F                           // combining grapheme joiner
           || c == 0x061C                           // Arabic letter mark
           || c == 0x115F || c == 0x1160            // Hangul fillers
           || c == 0x17B4 || c == 0x17B5            // Khmer inherent vowels
           || c == 0x180E                           // Mongolian vowel separator
           || (c >= 0x200B && c <= 0x200F)          // zero-width space, joiners, LRM, RLM
           || (c >= 0x2028 && c <= 0x202E)          // line and paragraph separators, embeddings, overrides
           || (c >= 0x2060 && c <= 0x206F)          // word joiner, invisible operators, isolates
           || c == 0x3164 || c == 0xFFA0            // Hangul fillers
           || (c >= 0xFE00 && c <= 0xFE0F)          // variation selectors
           || c == 0xFEFF                           // byte-order mark
           || (c >= 0xFFF9 && c <= 0xFFFB)          // interlinear annotation
           || (c >= 0x1BCA0 && c <= 0x1BCA3)        // shorthand format controls
           || (c >= 0x1D173 && c <= 0x1D17A)        // musical formatting
           || (c >= 0xE0000 && c <= 0xE0FFF);       // tags and variation selectors supplement
}

QString VisibleText(const QString& inText)
{
    QString shown;
    shown.reserve(inText.size());
    for (qsizetype i = 0; i < inText.size(); ++i) {
        char32_t c = inText[i].unicode();
        const bool pair = QChar::isHighSurrogate(c) && i + 1 < inText.size() && inText[i + 1].isLowSurrogate();
        if (pair)
            c = QChar::surrogateToUcs4(inText[i], inText[i + 1]);
        // A lone surrogate is no character at all: written out like the hidden ones.
        if (IsHiddenCodePoint(c) || (!pair && QChar::isSurrogate(c)))
            shown += QStringLiteral("<U+%1>").arg(QString::number(uint(c), 16).toUpper().rightJustified(4, QLatin1Char('0')));
        else
            shown += pair ? inText.mid(i, 2) : QString(inText[i]);
        if (pair)
            ++i;
    }
    return shown;
}
