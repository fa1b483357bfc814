// What the encoding guess counts of a file's bytes (NULs and the lines they stand on, control
// characters, whether it is text) does not depend on how the file was cut into pieces: bytes fed
// whole, which the guess goes through a block at a time, count as the same bytes fed one by one.
// Over generated texts (seeded): mostly letters, blanks and every kind of line end, with NULs,
// control characters, DEL and bytes above 127 strewn among them.
#include "TextEncodingGuess.h"

#include <gtest/gtest.h>

#include <random>
#include <tuple>
#include <vector>

namespace {

QByteArray GeneratedText(std::mt19937& ioRandom)
{
    static const QByteArray kPlain = "abcdefghij KLMNOP,;\"@.-0123456789\t";
    static const QByteArray kRare("\0\x01\x1B\x7F\x80\xC3\xA9\xFF\x0B\x0C\x1A", 12);
    static const std::vector<QByteArray> kLineEnds = {"\r\n", "\n", "\r", "\n\r"};
    const int length = std::uniform_int_distribution<int>(0, 700)(ioRandom);
    const int rareOneIn = std::uniform_int_distribution<int>(2, 400)(ioRandom);
    QByteArray text;
    while (text.size() < length) {
        const int pick = std::uniform_int_distribution<int>(0, rareOneIn + 40)(ioRandom);
        if (pick == 0)
            text.append(kRare.at(std::uniform_int_distribution<int>(0, int(kRare.size()) - 1)(ioRandom)));
        else if (pick <= 3)
            text.append(kLineEnds[size_t(std::uniform_int_distribution<int>(0, 3)(ioRandom))]);
        else
            text.append(kPlain.at(std::uniform_int_distribution<int>(0, int(kPlain.size()) - 1)(ioRandom)));
    }
    return text;
}

auto Counted(const TextEncodingGuess& inGuess)
{
    return std::make_tuple(inGuess.Nuls(), inGuess.FirstNulLines(), inGuess.ControlCharacters(), inGuess.Bytes(),
                           inGuess.IsText(), inGuess.IsEscapedEncoding());
}

} // namespace

TEST(TextEncodingGuessCounting, PiecesOfAnySizeCountAsTheBytesOneByOne)
{
    for (unsigned seed = 1; seed <= 400; ++seed) {
        SCOPED_TRACE(testing::Message() << "seed " << seed);
        std::mt19937 random(seed);
        const QByteArray text = GeneratedText(random);
        TextEncodingGuess oneByOne;
        for (const char byte : text)
            oneByOne.Add(QByteArrayView(&byte, 1), false);
        TextEncodingGuess whole;
        whole.Add(text, false);
        TextEncodingGuess pieces;
        for (qsizetype at = 0; at < text.size();) {
            const qsizetype size = std::min<qsizetype>(std::uniform_int_distribution<int>(1, 200)(random), text.size() - at);
            pieces.Add(QByteArrayView(text).sliced(at, size), false);
            at += size;
        }
        EXPECT_EQ(Counted(whole), Counted(oneByOne));
        EXPECT_EQ(Counted(pieces), Counted(oneByOne));
    }
}
