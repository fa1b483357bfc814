// RecipientTextReader: a recipients text file read in pieces of about a megabyte, so a long list
// costs memory by its longest line, never by its size, and the thread reading it can yield
// between pieces.
//
// The bytes: UTF-16 by its byte-order mark, else UTF-8 when every byte of the file is (a
// byte-order mark dropped); a file that is UTF-8 but for some lines (it has a UTF-8 byte-order
// mark, or writes some character as UTF-8 does) reads those lines as Windows-1252 and notes
// their numbers; any other file is Windows-1252. A NUL is left out wherever it stands. The
// separator is the tab, comma or semicolon that splits the lines of the text's beginning into the
// same number of fields most often (SeparatorChoice). Examine reads the bytes once to choose
// both. Lines end with CR, LF or CR LF. A field that begins with a double quote runs to its
// closing quote: separators and line ends inside are data, and two quotes stand for one; any
// other quote is dropped. Lines without text are left out.
//
// The device must be open and seekable; every pass starts from its beginning. One thread.
#pragma once

#include "RecipientFields.h"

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

    // Chooses the encoding and the separator; false when the device fails.
    bool Examine();
    QChar Separator() const { return mSeparator; }
    // True when the first line holds no "@" and splits into as many fields as the lines with "@"
    // after it most often do: it names the columns.
    bool FirstLineHeadsAddresses() const { return mFirstLineHeads; }

    // Hands every line of the text to inLine in file order; false when the device fails.
    bool ForEachLine(const LineHandler& inLine);
    // While inLine runs: the file's line (1 for the first) that the line of fields begins on.
    qint64 LineNumber() const { return mLineNumber; }
    // After a pass: the numbers of the file's lines read as Windows-1252 in a UTF-8 file.
    const std::vector<qint64>& Windows1252Lines() const { return mWindows1252Lines; }

    // True when a line's fields make it the header; shown the first line and, until it answers
    // true, every line whose first field begins "!!" (no other line can be the header).
    using HeaderQuestion = std::function<bool(const RecipientFields& inFields)>;
    // The lines holding "@" that are not the header, counted exactly as ForEachLine splits them
    // but without making their fields; none when the device fails.
    std::optional<qint64> CountAddressLines(const HeaderQuestion& inIsHeader);

private:
    // utf8ByLine: UTF-8, a line that is not read as Windows-1252.
    enum class EEncoding { utf8, utf8ByLine, windows1252, utf16LE, utf16BE };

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
    static qsizetype KeepTail(QByteArray& ioPiece, qsizetype inFrom);
    void TakeShape(QString inText, bool inWhole);
    QString DecodeByLine(QByteArrayView inBytes);

    QIODevice& mDevice;
    Pause mPause;
    // The bytes read, kept from pass to pass: a megabyte of fresh memory costs a few hundred
    // page faults, dear where they are (virtual machines).
    QByteArray mPiece;
    EEncoding mEncoding = EEncoding::utf8;
    qsizetype mMarkLength = 0; // the byte-order mark's bytes, skipped by every pass
    QChar mSeparator = QLatin1Char(',');
    bool mFirstLineHeads = false;
    qint64 mLineNumber = 0;
    std::vector<qint64> mWindows1252Lines;
    qint64 mByteLine = 1;  // by line: the file's line being decoded
    bool mAfterCR = false; // by line: the bytes decoded so far end with CR
};
