// A text's set as its readers find it: a byte-order mark, then the label it came with, then a
// page's own declarations read as a browser's prescan reads them.
#include "HTMLCharset.h"

#include <gtest/gtest.h>

#include <cctype>
#include <string>

namespace {

TEST(HTMLCharsetTest, APageDeclarationIsReadInEveryFormABrowserReads)
{
    const std::string later = "<!-- " + std::string(1500, 'x') + " -->";
    struct Case {
        std::string page;
        const char* expected;
    } cases[] = {
        {"<html><head><meta charset=\"iso-8859-5\"></head>", "iso-8859-5"},
        {"<meta charset=iso-8859-5>", "iso-8859-5"},
        {"<meta charset='KOI8-R'/>", "koi8-r"},
        {"<META CHARSET = \" windows-1251 \">", "windows-1251"},
        {"<meta http-equiv=\"Content-Type\" content=\"text/html; charset=iso-8859-7\">", "iso-8859-7"},
        {"<meta content='text/html;charset=\"big5\"' http-equiv=content-type>", "big5"},
        // A content without http-equiv names nothing; a comment hides what it holds.
        {"<meta content=\"text/html; charset=koi8-r\"><meta charset=utf-8>", "utf-8"},
        {"<!-- <meta charset=koi8-r> --><meta charset=iso-8859-2>", "iso-8859-2"},
        // An attribute value holding a declaration is no declaration.
        {"<p title='<meta charset=koi8-r>'></p><meta charset=shift_jis>", "shift_jis"},
        // Past the first 1024 bytes, as a page's reader finds it when it meets the element.
        {later + "<meta charset=euc-jp>", "euc-jp"},
        // A name the converters do not know is passed over; UTF-16 declared by ASCII bytes is UTF-8.
        {"<meta charset=no-such-set><meta charset=iso-8859-15>", "iso-8859-15"},
        {"<meta charset=utf-16le>", "utf-8"},
        {"<html><body>no declaration</body></html>", ""},
        {"<meta name=description content=\"charset=koi8-r\">", ""},
    };
    for (const Case& c : cases) {
        std::string found = DeclaredHTMLCharset(c.page);
        for (char& ch : found)
            ch = char(std::tolower(static_cast<unsigned char>(ch)));
        EXPECT_EQ(found, c.expected) << c.page.substr(0, 120);
    }
}

TEST(HTMLCharsetTest, AByteOrderMarkThenTheLabelThenThePage)
{
    const std::string meta = "<meta charset=iso-8859-5>";
    EXPECT_EQ(FindTextCharset("text/html", "\xEF\xBB\xBF" + meta), "UTF-8");
    EXPECT_EQ(FindTextCharset("text/html; charset=koi8-r", "\xFF\xFE<"), "UTF-16LE");
    EXPECT_EQ(FindTextCharset("text/html; charset=\"koi8-r\"", meta), "koi8-r");
    EXPECT_EQ(FindTextCharset("text/html", meta), "iso-8859-5");
    EXPECT_EQ(FindTextCharset("TEXT/HTML", meta), "iso-8859-5");
    EXPECT_EQ(FindTextCharset("text/plain", meta), "");
    EXPECT_EQ(FindTextCharset("text/html; charset=bogus", meta), "iso-8859-5");
}

TEST(HTMLCharsetTest, TheLabelIsSetInAContentType)
{
    EXPECT_EQ(ContentTypeWithCharset("text/html", "iso-8859-5"), "text/html; charset=iso-8859-5");
    EXPECT_EQ(ContentTypeWithCharset("text/html;", "koi8-r"), "text/html; charset=koi8-r");
    EXPECT_EQ(ContentTypeWithCharset("text/html; charset=\"koi8-r\"; format=flowed", "UTF-8"),
              "text/html; charset=UTF-8; format=flowed");
    EXPECT_EQ(ContentTypeWithCharset("text/plain; Charset=us-ascii", "UTF-8"), "text/plain; charset=UTF-8");
}

} // namespace
