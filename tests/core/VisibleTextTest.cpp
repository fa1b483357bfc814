// VisibleText: what a value from outside looks like inside the program's own form.
#include "VisibleText.h"

#include <QChar>
#include <QList>

#include <gtest/gtest.h>

#include <random>
#include <string>

namespace {

using namespace std::string_literals;

TEST(VisibleTextTest, KeepsLettersDigitsMarksASCIIPunctuationAndSingleSpacesOnly)
{
    const std::pair<std::u16string, std::u16string> cases[] = {
        {u"smtp.example.org", u"smtp.example.org"},
        {u"J\u00FCrgen <b>bold</b> & co", u"J\u00FCrgen <b>bold</b> & co"}, // markup stays text
        {u"\u0416\u0443\u043A \u5317\u4EAC \u0627\u0644\u0639\u0631\u0628\u064A\u0629 \u0967\u0968", // other scripts, digits
         u"\u0416\u0443\u043A \u5317\u4EAC \u0627\u0644\u0639\u0631\u0628\u064A\u0629 \u0967\u0968"},
        {u"e\u0301\u0302\u0303\u0304", u"e\u0301\u0302<U+0303><U+0304>"}, // a third mark in a row
        {u"user\u202E54321", u"user<U+202E>54321"},                      // right-to-left override
        {u"smtp\u200B.example", u"smtp<U+200B>.example"},                  // zero-width space
        {u"line one\nServer: fake", u"line one<U+000A>Server: fake"},
        {u"a\r\nb\tc", u"a<U+000D><U+000A>b<U+0009>c"},
        {u"\u2066x\u2069 \u2028 \uFEFF \u00AD", u"<U+2066>x<U+2069> <U+2028> <U+FEFF> <U+00AD>"},
        {u"nul\0byte"s, u"nul<U+0000>byte"},
        {u"tag\U000E0041", u"tag<U+E0041>"},
        {u"lone\xD800surrogate", u"lone<U+D800>surrogate"},
        // Blanks of every kind, and spaces that are not single ones between characters.
        {u"a\u00A0b\u2003c\u3000d\u2800e\u3164f\u115Fg\uFFA0h", u"a<U+00A0>b<U+2003>c<U+3000>d<U+2800>e<U+3164>f<U+115F>g<U+FFA0>h"},
        {u" lead trail ", u"<U+0020>lead trail<U+0020>"},
        {u"two  spaces", u"two<U+0020><U+0020>spaces"},
        // Quotes and primes that are not ASCII, symbols, other numbers, private use, unassigned.
        {u"\u201Cq\u201D \u2018s\u2019 \u2032\u2033 \u00AB\u00BB", u"<U+201C>q<U+201D> <U+2018>s<U+2019> <U+2032><U+2033> <U+00AB><U+00BB>"},
        {u"\U0001F600 \u00BD \u2167 \uE000 \U000EFFFF", u"<U+1F600> <U+00BD> <U+2167> <U+E000> <U+EFFFF>"},
    };
    for (const auto& [in, shown] : cases) {
        const QString text = QString::fromStdU16String(in);
        EXPECT_EQ(VisibleText(text), QString::fromStdU16String(shown)) << text.toStdString();
    }
}

// Over random text from every plane: what stays is only what the rule keeps, and writing it out
// loses nothing (every code point can be read back, in order).
TEST(VisibleTextTest, WhatStaysIsOnlyWhatTheRuleKeepsAndNothingIsLost)
{
    std::mt19937 random(20261213);
    std::uniform_int_distribution<uint32_t> anyPoint(0, 0x10FFFF);
    std::uniform_int_distribution<int> length(0, 40);
    for (int round = 0; round < 3000; ++round) {
        std::u32string points;
        for (int n = length(random); n > 0; --n)
            points += random() % 3 == 0 ? char32_t(U" \u00A0a\u0301\"\n"[random() % 6]) : char32_t(anyPoint(random));
        QString text;
        for (char32_t& c : points) {
            if (c >= 0xD800 && c <= 0xDFFF)
                c = 0x2800; // two lone surrogates side by side could make a pair (the table above has one)
            text += QString::fromUcs4(&c, 1);
        }
        const QString shown = VisibleText(text);
        std::u32string back;
        int marks = 0;
        const QList<uint> shownPoints = shown.toUcs4();
        for (qsizetype i = 0; i < shownPoints.size(); ++i) {
            char32_t c = shownPoints[i];
            if (c == U'<' && i + 2 < shownPoints.size() && shownPoints[i + 1] == U'U' && shownPoints[i + 2] == U'+') {
                const qsizetype close = shownPoints.indexOf(U'>', i);
                bool ok = false;
                // Cheap enough for these lengths: read the hexadecimal between "<U+" and ">".
                QString hex;
                for (qsizetype j = i + 3; j < close; ++j)
                    hex += QChar(char16_t(shownPoints[j]));
                c = char32_t(hex.toUInt(&ok, 16));
                ASSERT_TRUE(ok) << shown.toStdString();
                i = close;
                back += c;
                marks = 0;
                continue;
            }
            const QChar::Category category = QChar::category(c);
            const bool mark = category == QChar::Mark_NonSpacing || category == QChar::Mark_SpacingCombining ||
                              category == QChar::Mark_Enclosing;
            marks = mark ? marks + 1 : 0;
            EXPECT_TRUE(c == U' ' || (c > 0x20 && c < 0x7F) || QChar::isLetterOrNumber(c) || mark)
                << "kept U+" << std::hex << unsigned(c);
            EXPECT_FALSE(IsDefaultIgnorable(c)) << "kept U+" << std::hex << unsigned(c);
            EXPECT_LE(marks, 2);
            if (c >= 0x80 && !mark) {
                EXPECT_TRUE(QChar::isLetter(c) || category == QChar::Number_DecimalDigit) << std::hex << unsigned(c);
            }
            back += c;
        }
        EXPECT_EQ(back, points) << text.toStdString();
        EXPECT_FALSE(shown.startsWith(' ') || shown.endsWith(' ') || shown.contains("  "));
    }
}

} // namespace
