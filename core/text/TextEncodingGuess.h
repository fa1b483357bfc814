// TextEncodingGuess: how to read a text file that is not UTF-8, told from its bytes as they are
// read (piece by piece, in file order), and whether the bytes are text at all.
//
// The encoding is found by uchardet, a detector that knows the byte patterns of every script's
// encodings (Shift_JIS, GB18030, Big5, EUC-KR, Windows-1251, KOI8-R, Windows-1255, ...), fed the
// words that hold bytes above 127, each once, from wherever they stand in the lines that are not
// UTF-8, up to a sample big enough to decide: a note written on every line of a long list weighs
// no more than a name written once at its end. Where it names an encoding that has a superset
// (ISO-8859-9, EUC-KR, GB2312, TIS-620, ISO-8859-8, Big5; ISO-8859-13 where bytes 128-159 stand),
// the superset reads the file (Windows-1254, Windows-949, GB18030, Windows-874, Windows-1255,
// Big5-HKSCS; Windows-1257), as browsers do. Every encoding it names is read with its own
// converter (ICU's, else the C library's table for a single-byte one such as ISO-8859-16). Among
// close relatives it cannot tell apart on a short text the letter test chooses, a tie going to
// the one it named where the two read the text differently: ISO-8859-7 and Windows-1253 for
// Greek; for any Latin answer (or none) Windows-1252 (which ISO-8859-1 is read as), Mac OS Roman,
// ISO-8859-15, ISO-8859-2, Windows-1250 and Windows-1254, as it names ISO-8859-2 for Mac OS Roman
// and ISO-8859-15 texts and Windows-1252 for some Polish ones; a Latin encoding besides them that
// it names (Baltic, Romanian, DOS or Mac Central European) reads the text when the letter test
// finds it makes the bytes letters as well as the best of those. A short sample whose bytes are
// letters in no Latin encoding is given to the detector again and again, so that its statistics
// of Chinese, Japanese and Korean have enough characters to go by. A hand-made check never
// overrides the detector's script: the East Asian test reads a short sample the detector names a
// single-byte script for (Thai, Arabic, Cyrillic) only when that script's reading is no text of
// it (words of mixed scripts, signs, marks alone).
//
// The letter test: the encoding that turns the bytes above 127 into letters where letters stand
// (inside words, upper case where a word may hold it), and into quotes or dashes where
// punctuation stands, is the one the text was written in: each candidate is scored over every
// such byte with the bytes beside it, and the best score wins (else ties go to the earlier
// candidate: Windows-1252, then Mac OS Roman, ISO-8859-2, Windows-1250, ISO-8859-15, Windows-1254).
// Mac OS Roman writes "ö" where Windows-1252 has "š" and "ç" where it has no character at all.
// Where one candidate reads every word as letters of one language's alphabet (NameLetters), a
// word another reads as letters of none weighs against that one: Icelandic "Þórður" is no
// ISO-8859-2 "Ţórđur", Latin names after curly quotes are no Greek (where the detector names
// Greek, the Latin candidates are weighed too).
//
// Judged on the words (NameLetters): the detector's answer gives way to a close relative it
// confuses with it that reads more of the words as words (KOI8-U's ґ і ї є, which KOI8-R reads as
// box-drawing pieces; Mac OS Cyrillic; Windows-1252 for Windows-1254); a short sample whose
// reading still holds words that are no words is read in the first reading that makes every
// one a word (the short sample's East Asian reading, the letter test's tables, the Cyrillic
// encodings); a short sample whose first words are header words East Asian exports write
// (姓名, 電郵, メール, 이메일, ...) in one of their encodings is read in it.
//
// A file all of whose bytes are 7-bit may still not be ASCII: Japanese mail programs and some
// address books write ISO-2022-JP (ESC $ B ... ESC ( B), and Korean and Chinese ones ISO-2022-KR
// (ESC $ ) C, then SO and SI), ISO-2022-CN or HZ-GB-2312 ("~{" ... "~}"). Such a file is read in
// its encoding when the detector names it over the bytes from the first escape on, the converter
// reads them without a fault and, for HZ-GB-2312 (whose "~{" any text may hold), the characters
// read are mostly of GB2312's common level: a note's "~{ab~}" in a plain list leaves it plain. Its
// ESC, SO and SI are then no foreign control characters.
//
// Bytes that are text in no encoding the import reads (control characters, a run of NULs as a
// picture, an archive or another program's document hold them) make the file no text, unless
// their NULs stand every other byte beside ASCII: that is UTF-16 written without its byte-order
// mark, whose byte order the NULs' side tells.
//
// A NUL byte is counted apart from the other control characters: a few stray NULs in a text
// (a program's slip) leave it text, and the file's first NULs are noted so that what is told of
// them says where they stand.
//
// A value that owns its detector (movable, not copyable); any thread, one at a time.
#pragma once

#include "ByteDecoders.h"
#include "TextReading.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <array>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <unordered_set>
#include <vector>

struct uchardet;

class TextEncodingGuess {
public:
    using EEncoding = SingleByteEncoding;
    static constexpr size_t kCandidates = 8;

    TextEncodingGuess();
    ~TextEncodingGuess();
    TextEncodingGuess(TextEncodingGuess&&) noexcept;
    TextEncodingGuess& operator=(TextEncodingGuess&&) noexcept;

    // The next bytes of the file; inWeigh false: they count only towards whether the file is
    // text (bytes known to be in another encoding, UTF-8).
    void Add(QByteArrayView inBytes, bool inWeigh = true);
    // The next bytes of a file that may be UTF-8 in part: only the lines that are not UTF-8 are
    // weighed (a character written as UTF-8 writes it, read byte by byte, says nothing of the
    // encoding of the lines beside it); every byte counts towards whether the file is text.
    void AddBesideUtf8(QByteArrayView inBytes);

    // True when the bytes, all of them 7-bit, are written in a stateful encoding of escapes
    // (ISO-2022-JP, ISO-2022-KR, ISO-2022-CN, HZ-GB-2312): valid UTF-8 that is to be read in it.
    // Once all the bytes were added; Conclude then gives that encoding.
    bool IsEscapedEncoding() const;
    // True for the name of such an encoding, as GuessedEncoding and the notes give it.
    static bool IsEscapedEncodingName(const QString& inName);
    // The Western or Central European single-byte encoding that reads the bytes seen most as text
    // (by the letter test alone: Windows-1252, Mac OS Roman, ISO-8859-2 or Windows-1250).
    EEncoding Likeliest() const;
    // How the bytes weighed are best read: the detector's answer, the letter test choosing among
    // its close relatives. Once all the bytes were added.
    TextReading Conclude();
    // False when the bytes seen are not text in any encoding the import reads.
    bool IsText() const;
    // The NUL bytes seen, those that only pad the end left out, and the lines (1 for the first)
    // the first few stand on.
    qint64 Nuls() const { return mNulsEven + mNulsOdd - mNulRun; }
    std::vector<qint64> FirstNulLines() const;
    // The bytes seen.
    qint64 Bytes() const { return mBytes; }
    // Of the lines AddBesideUtf8 weighed one by one (those of pieces that are not all UTF-8):
    // the lines that write a character as UTF-8 does, and those that are not UTF-8.
    qint64 Utf8Lines() const { return mUtf8Lines; }
    qint64 OtherLines() const { return mOtherLines; }
    // The control characters seen that no text holds, NULs not counted (nor the escapes and
    // shifts of an encoding of escapes).
    qint64 ControlCharacters() const;
    // Set when the bytes are UTF-16 without a byte-order mark: true for little-endian.
    std::optional<bool> Utf16LittleEndian() const;

    static QString Decode(QByteArrayView inBytes, EEncoding inEncoding);
    // The encoding's name as users know it ("Mac OS Roman").
    static QString Name(EEncoding inEncoding);

private:
    struct DetectorDelete {
        void operator()(uchardet* inDetector) const;
    };
    EEncoding LikeliestOf(std::span<const EEncoding> inCandidates, std::optional<EEncoding> inNamed = {}) const;
    qint64 ScoreOf(EEncoding inCandidate, std::span<const EEncoding> inCandidates) const;
    bool LooksLikeLetters(std::span<const EEncoding> inCandidates) const;
    std::optional<TextReading> SeveralBytesReading();
    // The converter reading the detector's answer inDetected (one of those it names);
    // inScriptOfItsOwn: a single-byte script's encoding (not Latin or Greek).
    std::optional<TextReading> ConverterReading(const char* inDetected, bool inScriptOfItsOwn) const;
    static HighHalfTable HighHalfOf(const TextReading& inReading);
    static QByteArray Detected(QByteArrayView inSample, int inCopies);
    bool IsShortSample() const;
    void SampleWords(QByteArrayView inBytes);
    void SampleEscapes(QByteArrayView inBytes);
    std::optional<TextReading> EscapedReading() const;
    TextReading ReadingOfSample();
    TextReading JudgedOnWords(TextReading inReading);
    TextReading RelativeReading(const char* inDetected, TextReading inReading) const;
    std::optional<TextReading> HeaderWordsReading() const;

    // The words holding bytes above 127, each once, each ended by a line end: what the detector
    // and the letter test judge (SampleWords).
    QByteArray mWords;
    std::unordered_set<std::string> mSeenWords;
    qint64 mWeighed = 0;   // the bytes above 127 the letter test weighed
    qint64 mC1Bytes = 0;   // those of them from 128 to 159
    qint64 mUtf8Lines = 0;
    qint64 mOtherLines = 0;
    std::vector<std::pair<qint64, qint64>> mFirstNuls; // the first NULs' offsets and lines
    qint64 mLine = 1;         // the line of the next byte
    qint64 mPairedNuls = 0;   // NULs right after a NUL
    std::array<qint64, kCandidates> mScores{};
    // What the words' alphabets weigh against each candidate, and its words of no one alphabet
    // (where another candidate reads them as one's).
    std::array<qint64, kCandidates> mMixed{};
    std::array<qint64, kCandidates> mMixedWords{};
    qint64 mBytes = 0;
    qint64 mForeign = 0;  // control characters other than NUL: no text in any encoding
    qint64 mNulsEven = 0; // NULs at even file offsets
    qint64 mNulsOdd = 0;
    qint64 mNulRun = 0;    // the NULs that end the bytes seen so far
    char mLast = '\n';     // the byte before the piece being added
    qint64 mHighBytes = 0;  // bytes above 127, weighed or not
    qint64 mShifts = 0;     // ESC, SO and SI: foreign unless an encoding of escapes writes them
    QByteArray mEscapedSample; // the lines from the first escape on, while every byte is 7-bit
    bool mEscapedSampleFull = false; // no more is taken into it
    // The encoding of escapes found over mEscapedSample, once asked (the bytes all added).
    mutable std::optional<std::optional<TextReading>> mEscaped;
};
