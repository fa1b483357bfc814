#include "EastAsianReading.h"

#include "CharsetMatches.h"

#include <QStringDecoder>
#include <QStringEncoder>

#include <algorithm>
#include <array>
#include <cstring>

namespace {

// A range of a standard's two-byte codes, written as its EUC or Big5 bytes (lead, trail).
struct CodeRange {
    quint16 first;
    quint16 last;
};

struct Candidate {
    const char* converter; // ICU's name of the converter that reads it (a superset where one is written)
    const char* name;      // as ICU's detector names it
    const char* shown;     // as users know it: the superset's name where it reads more
    const char* standard;  // the converter whose codes the common ranges are written in
    std::array<CodeRange, 3> common;
};

// Punctuation and full-width forms head each standard (rows 1 to 3); kana are JIS X 0208's
// rows 4 and 5.
constexpr Candidate kCandidates[] = {
    {"windows-31j", "Shift_JIS", "Shift_JIS", "EUC-JP", {{{0xA1A1, 0xA5FE}, {0xB0A1, 0xCFD3}, {0, 0}}}},
    {"EUC-JP", "EUC-JP", "EUC-JP", "EUC-JP", {{{0xA1A1, 0xA5FE}, {0xB0A1, 0xCFD3}, {0, 0}}}},
    {"GB18030", "GB18030", "GB18030", "GB2312", {{{0xA1A1, 0xA3FE}, {0xB0A1, 0xD7F9}, {0, 0}}}},
    // Hong Kong's characters, which plain Big5 leaves to private use, are read too.
    {"Big5-HKSCS", "Big5", "Big5-HKSCS", "Big5", {{{0xA140, 0xA3FE}, {0xA440, 0xC67E}, {0, 0}}}},
    {"windows-949", "EUC-KR", "EUC-KR", "EUC-KR", {{{0xA1A1, 0xA3FE}, {0xB0A1, 0xC8FE}, {0, 0}}}},
};

// The share of inText's characters beyond ASCII that are of the standard's common ranges; none
// when it holds none.
std::optional<double> CommonShare(const QString& inText, const Candidate& inCandidate)
{
    QStringEncoder standard(inCandidate.standard);
    qsizetype wide = 0;
    qsizetype common = 0;
    for (const QChar character : inText) {
        if (character.unicode() < 0x80)
            continue;
        ++wide;
        const QByteArray bytes = standard.encode(QStringView(&character, 1));
        if (bytes.size() != 2 || standard.hasError()) {
            standard.resetState();
            continue;
        }
        const quint16 code = quint16(uchar(bytes[0]) << 8 | uchar(bytes[1]));
        common += std::any_of(inCandidate.common.begin(), inCandidate.common.end(),
                              [&](const CodeRange& inRange) { return code >= inRange.first && code <= inRange.last; })
                      ? 1
                      : 0;
    }
    if (wide == 0)
        return std::nullopt;
    return double(common) / double(wide);
}

// The first of the candidates that ICU's detector ranks, over the text given a few times (its
// statistics count the common characters it meets); none when it ranks none.
const Candidate* DetectorsFirst(QByteArrayView inText)
{
    constexpr int kCopies = 4;
    QByteArray text;
    for (int copy = 0; copy < kCopies; ++copy)
        text.append(inText);
    for (const QByteArray& name : CharsetMatches(text)) {
        for (const Candidate& candidate : kCandidates) {
            if (name == candidate.name)
                return &candidate;
        }
    }
    return nullptr;
}

} // namespace

std::optional<double> CommonShareOf(const QString& inText, const char* inEncoding)
{
    for (const Candidate& candidate : kCandidates) {
        if (std::strcmp(candidate.name, inEncoding) == 0)
            return CommonShare(inText, candidate);
    }
    return std::nullopt;
}

std::optional<TextReading> EastAsianReading(QByteArrayView inText, double inLeastShare)
{
    std::array<double, std::size(kCandidates)> shares{};
    double best = -1;
    for (size_t index = 0; index < std::size(kCandidates); ++index) {
        QStringDecoder converter(kCandidates[index].converter);
        const QString text = converter.decode(inText);
        const std::optional<double> share =
            converter.isValid() && !converter.hasError() ? CommonShare(text, kCandidates[index]) : std::nullopt;
        shares[index] = share.value_or(-1);
        best = std::max(best, shares[index]);
    }
    if (best < 0 || best < inLeastShare)
        return std::nullopt;
    const Candidate* chosen = nullptr;
    const Candidate* const ranked = DetectorsFirst(inText);
    for (size_t index = 0; index < std::size(kCandidates); ++index) {
        if (shares[index] == best && (chosen == nullptr || &kCandidates[index] == ranked))
            chosen = &kCandidates[index];
    }
    return TextReading::OfConverter(chosen->converter, QString::fromLatin1(chosen->shown), true);
}
