// Text to and from named character sets: exact both ways, failing (never substituting) for a
// character the set lacks, bytes the set does not allow, or a set nobody knows.
#include "CharsetConversion.h"

#include <gtest/gtest.h>

TEST(CharsetConversionTest, EncodesExactlyOrNotAtAll)
{
    const struct {
        const char* charset;
        QString text;
        std::optional<QByteArray> bytes;
    } cases[] = {
        {"ISO-8859-7", QStringLiteral("Καλή"), QByteArray("\xca\xe1\xeb\xde")},
        {"ISO-8859-1", QStringLiteral("café"), QByteArray("caf\xe9")},
        {"", QStringLiteral("café"), QByteArray("caf\xc3\xa9")}, // no name: UTF-8
        // A stateful set ends in its initial shift state.
        {"ISO-2022-JP", QStringLiteral("日本"), QByteArray("\x1b$BF|K\\\x1b(B")},
        {"ISO-8859-1", QStringLiteral("€5"), std::nullopt},
        {"US-ASCII", QStringLiteral("naïve"), std::nullopt},
        {"NO-SUCH-SET", QStringLiteral("x"), std::nullopt},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.charset);
        EXPECT_EQ(EncodeInCharset(test.text, test.charset), test.bytes);
        if (test.bytes) {
            EXPECT_EQ(DecodeFromCharset(*test.bytes, test.charset), test.text);
        }
    }
}

TEST(CharsetConversionTest, DecodingRefusesBytesTheSetDoesNotAllow)
{
    EXPECT_EQ(DecodeFromCharset(QByteArray("ok \xff"), "UTF-8"), std::nullopt);
    EXPECT_EQ(DecodeFromCharset(QByteArray("\x80"), "US-ASCII"), std::nullopt);
    EXPECT_EQ(DecodeFromCharset(QByteArray(), "ISO-8859-7"), QString(""));
    // A text long enough to need the converter's buffer more than once.
    const QString long_text = QString(10000, QChar(0x3b1));
    const std::optional<QByteArray> bytes = EncodeInCharset(long_text, "ISO-8859-7");
    ASSERT_TRUE(bytes);
    EXPECT_EQ(bytes->size(), 10000);
    EXPECT_EQ(DecodeFromCharset(*bytes, "ISO-8859-7"), long_text);
}

// What a set cannot hold is told as whole characters, each once: an emoji with its joiners,
// a flag, a letter with its combining accent (which a set holding the composed letter takes).
TEST(CharsetConversionTest, UnheldCharactersAreWholeAndTold)
{
    const struct {
        const char* charset;
        QString text;
        QStringList unheld;
    } cases[] = {
        {"ISO-8859-1", QStringLiteral("Jörg Müller"), {}},
        {"ISO-8859-1", QString::fromUtf8("Jo\xCC\x88rg"), {}}, // decomposed: held composed
        {"ISO-8859-5", QStringLiteral("Иван 王 Петров 王 伟"), {QStringLiteral("王"), QStringLiteral("伟")}},
        {"US-ASCII", QStringLiteral("👨‍👩‍👧 and 🇯🇵"), {QStringLiteral("👨‍👩‍👧"), QStringLiteral("🇯🇵")}},
        {"ISO-8859-7", QString::fromUtf8("a\xCC\x81"), {QString::fromUtf8("a\xCC\x81")}},
        {"UTF-8", QStringLiteral("王"), {}},
        {"NO-SUCH-SET", QStringLiteral("ab"), {QStringLiteral("a"), QStringLiteral("b")}},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.text.toStdString() + " in " + test.charset);
        EXPECT_EQ(UnheldCharacters(test.text, test.charset), test.unheld);
        EXPECT_EQ(EncodeInCharset(test.text, test.charset).has_value(), test.unheld.isEmpty());
    }
    EXPECT_EQ(EncodeInCharset(QString::fromUtf8("Jo\xCC\x88rg"), "ISO-8859-1"), QByteArray("J\xf6rg"));
}

TEST(CharsetConversionTest, TranscodesBetweenSetsOnlyWhenTheyDiffer)
{
    const QByteArray koi8 = *EncodeInCharset(QStringLiteral("Привет"), "KOI8-R");
    EXPECT_EQ(TranscodeCharset(koi8, "KOI8-R", "ISO-8859-5"), EncodeInCharset(QStringLiteral("Привет"), "ISO-8859-5"));
    EXPECT_EQ(TranscodeCharset(koi8, "koi8-r", "KOI8-R"), koi8); // the same set: the bytes as they are
    EXPECT_EQ(TranscodeCharset(QByteArray("\xff\xfe"), "utf8", "UTF-8"), QByteArray("\xff\xfe"));
    EXPECT_EQ(TranscodeCharset(koi8, "KOI8-R", "ISO-8859-1"), std::nullopt);
    EXPECT_EQ(TranscodeCharset(QByteArray("\xff"), "UTF-8", "ISO-8859-1"), std::nullopt);
    EXPECT_TRUE(IsSameCharset("", "utf-8"));
    EXPECT_FALSE(IsSameCharset("ISO-8859-1", "UTF-8"));
}
