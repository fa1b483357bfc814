// VisibleText: what a field from outside looks like inside the program's own sentences.
#include "VisibleText.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace std::string_literals;

TEST(VisibleTextTest, WritesOutWhatWouldChangeHowTheSentenceReads)
{
    const std::pair<std::u16string, std::u16string> cases[] = {
        {u"smtp.example.org", u"smtp.example.org"},
        {u"J\u00FCrgen <b>bold</b> & co", u"J\u00FCrgen <b>bold</b> & co"}, // markup stays text
        {u"user\u202E54321", u"user<U+202E>54321"},                          // right-to-left override
        {u"smtp\u200B.example", u"smtp<U+200B>.example"},                      // zero-width space
        {u"line one\nServer: fake", u"line one<U+000A>Server: fake"},
        {u"a\r\nb\tc", u"a<U+000D><U+000A>b<U+0009>c"},
        {u"\u2066x\u2069 \u2028 \uFEFF \u00AD", u"<U+2066>x<U+2069> <U+2028> <U+FEFF> <U+00AD>"},
        {u"nul\0byte"s, u"nul<U+0000>byte"},
        {u"tag\U000E0041", u"tag<U+E0041>"},
        {u"emoji \U0001F600 stays", u"emoji \U0001F600 stays"},
        {u"lone\xD800surrogate", u"lone<U+D800>surrogate"},
    };
    for (const auto& [in, shown] : cases) {
        const QString text = QString::fromStdU16String(in);
        EXPECT_EQ(VisibleText(text), QString::fromStdU16String(shown)) << text.toStdString();
    }
}

} // namespace
