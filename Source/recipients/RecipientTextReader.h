// RecipientTextReader: a recipients text file read in pieces of about a megabyte, so a long list
// costs memory by its longest line, never by its size, and the thread reading it can yield
// between pieces.
//
// The bytes: UTF-16 by its byte-order mark, or by the NULs beside every other byte when it has
// none; else UTF-8 when every byte of the file is (a byte-order mark dropped), unless its 7-bit
// bytes are written in an encoding of escapes (ISO-2022-JP, HZ-GB-2312), then read in it; a file that is
// UTF-8 but for some lines (it has a UTF-8 byte-order mark, or writes some character as UTF-8
// does) reads those lines in the encoding found for them and notes their numbers; any other file
// is read whole in the encoding TextEncodingGuess finds (its detector, its letter test among
// close relatives: Shift_JIS, Windows-1251, Windows-1252, Mac OS Roman, ...), which also tells a
// file that is no text at all, such as a picture or an archive. The text is decoded before it is
// split, so no byte inside a character of several bytes is ever a separator, a quote or an "@".
// A NUL is left out wherever it stands (the file's are counted, and the lines of the first
// noted). The separator is the tab, comma or semicolon that splits the lines of the text's
// beginning into the same number of fields most often (SeparatorChoice). Examine reads the bytes
// once to choose both. Lines end with CR, LF or CR LF. A field that begins with a double quote
// runs to its closing quote: separators and line ends inside are data, and two quotes stand for
// one; any other quote is dropped. Lines without text are left out.
//
// A file is read through its descriptor (DescriptorIO), so that a file cut short while it is read
// gives a prefix of what it held, never bytes past its new end; any other device is read as it
// reads. The device must be open and seekable; every pass starts from its beginning. One thread.
#pragma once

#include "RecipientFields.h"
#include "TextEncodingGuess.h"

#include <QChar>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

class QIODevice;

class RecipientTextReader {
public:
    // Called between pieces; a cooperative thread yields (and may stop by throwing) there.
    using Pause = std::function<void()>;
    // A line's fields; false ends the pass.
    using LineHandler = std::function<bool(RecipientFields& ioFields)>;

    explicit RecipientTextReader(QIODevice& inDevice, Pause inPause = {});
    ~RecipientTextReader();
    RecipientTextReader(const RecipientTextReader&) = delete;
    RecipientTextReader& operator=(const RecipientTextReader&) = delete;

    // Chooses the encoding and the separator; false when the device fails.
    bool Examine();
    QChar Separator() const { return mSeparator; }

    // Hands every line of the text to inLine in file order; false when the device fails.
    bool ForEachLine(const LineHandler& inLine);
    // While inLine runs: the file's line (1 for the first) that the line of fields begins on.
    qint64 LineNumber() const { return mLineNumber; }
    // False when Examine found bytes that are no text (a picture, an archive): not to be read.
    bool IsText() const { return mIsText; }
    // The encoding the file was read in where it was guessed (no byte-order mark, not UTF-8):
    // "Shift_JIS", "Mac OS Roman", "UTF-16"; empty when it was not guessed.
    QString GuessedEncoding() const;
    // After Examine: the NUL bytes of a file read as bytes (not UTF-16's), those that only pad
    // its end left out, and the lines the first few stand on; the bytes read, and the control
    // characters among them that no text holds (NULs not counted).
    qint64 Nuls() const { return mNuls; }
    const std::vector<qint64>& NulLines() const { return mNulLines; }
    qint64 Bytes() const { return mBytes; }
    qint64 ControlCharacters() const { return mControlCharacters; }
    // After CountAddressLines: false when the text holds nothing but blanks and line ends.
    bool HoldsText() const { return mHoldsText; }
    // True when the whole file is read in an encoding found for it (GuessedEncoding: not UTF-8
    // nor UTF-16).
    bool IsDecodedWhole() const { return mEncoding == EEncoding::decoded; }
    // After a pass: the numbers of the file's lines read in another encoding in a UTF-8 file
    // (that encoding is GuessedEncoding), in file order; during a pass, those read so far.
    const std::vector<qint64>& SingleByteLines() const { return mSingleByteLines; }

    // True when a line's fields make it the header; shown the first line and, until it answers
    // true, every line whose first field begins "!!" (no other line can be the header).
    using HeaderQuestion = std::function<bool(const RecipientFields& inFields)>;
    // The lines holding "@" that are not the header, counted exactly as ForEachLine splits them
    // but without making their fields; none when the device fails.
    std::optional<qint64> CountAddressLines(const HeaderQuestion& inIsHeader);

private:
    // utf8ByLine: UTF-8, a line that is not read in the encoding found; decoded: the encoding
    // found reads the whole file.
    enum class EEncoding { utf8, utf8ByLine, decoded, utf16LE, utf16BE };

    template <class Sink>
    class Splitter;
    class LineFields;
    class FieldSink;
    class CountSink;

    // Hands the text to inFeed piece by piece, its NULs left out: UTF-8 as its bytes
    // (std::string_view, whole characters), any other encoding decoded (std::u16string_view);
    // false when the device fails. inFeed's false ends the pass.
    template <class Feed>
    bool ForEachPiece(Feed&& inFeed);
    bool ReadPiece(QByteArray& ioPiece, qsizetype inKept);
    bool SeekTo(qint64 inPosition);
    qint64 ReadAt(char* outBytes, qint64 inCount);
    bool TakeUtf16WithoutMark(const QByteArray& inPiece, bool inWhole);
    static qsizetype KeepTail(QByteArray& ioPiece, qsizetype inFrom);
    void TakeShape(QString inText, bool inWhole);
    void TakeShapeOfUtf8(QByteArrayView inBytes, bool inWhole);
    QString DecodeByLine(QByteArrayView inBytes);

    QIODevice& mDevice;
    Pause mPause;
    // The bytes read, kept from pass to pass and then for the next reader (SparePiece): a
    // megabyte of fresh memory costs a few hundred page faults, dear where they are (virtual
    // machines).
    QByteArray mPiece;
    int mDescriptor = -1;  // a file's, read at mPosition; -1 for any other device
    qint64 mPosition = 0;
    EEncoding mEncoding = EEncoding::utf8;
    TextReading mReading = TextReading::OfSingleByte(SingleByteEncoding::windows1252, QString());
    bool mGuessed = false; // no byte-order mark told the encoding, nor was the file UTF-8
    bool mIsText = true;
    qint64 mNuls = 0;
    std::vector<qint64> mNulLines;
    qint64 mBytes = 0;
    qint64 mControlCharacters = 0;
    bool mHoldsText = true;
    qsizetype mMarkLength = 0; // the byte-order mark's bytes, skipped by every pass
    QChar mSeparator = QLatin1Char(',');
    qint64 mLineNumber = 0;
    std::vector<qint64> mSingleByteLines;
    qint64 mByteLine = 1;  // by line: the file's line being decoded
    bool mAfterCR = false; // by line: the bytes decoded so far end with CR
};
