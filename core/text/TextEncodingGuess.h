// TextEncodingGuess: how to read a text file that is not UTF-8, told from its bytes as they are
// read (piece by piece, in file order), and whether the bytes are text at all.
//
// A file that is not UTF-8 was written in a single-byte encoding, and the one that turns its
// bytes above 127 into letters where letters stand (inside words, upper case where a word may
// hold it), and into quotes or dashes where punctuation stands, is the one it was written in:
// each candidate is scored over every such byte with the bytes beside it, and the best score wins
// (ties go to the earlier candidate: Windows-1252, then Mac OS Roman, ISO-8859-2, Windows-1250).
// Mac OS Roman writes "ö" where Windows-1252 has "š" and "ç" where it has no character at all.
//
// Bytes that are text in no encoding the import reads (control characters, a run of NULs as a
// picture, an archive or another program's document hold them) make the file no text, unless
// their NULs stand every other byte beside ASCII: that is UTF-16 written without its byte-order
// mark, whose byte order the NULs' side tells.
//
// Plain value; any thread, one at a time.
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <array>
#include <optional>

class TextEncodingGuess {
public:
    enum class EEncoding { windows1252, macRoman, iso8859_2, windows1250 };
    static constexpr size_t kCandidates = 4;

    // The next bytes of the file; inWeigh false: they count only towards whether the file is
    // text (bytes known to be in another encoding, UTF-8).
    void Add(QByteArrayView inBytes, bool inWeigh = true);
    // The next bytes of a file that may be UTF-8 in part: only the lines that are not UTF-8 are
    // weighed (a character written as UTF-8 writes it, read byte by byte, says nothing of the
    // encoding of the lines beside it); every byte counts towards whether the file is text.
    void AddBesideUtf8(QByteArrayView inBytes);

    // The single-byte encoding that reads the bytes seen most as text.
    EEncoding Likeliest() const;
    // False when the bytes seen are not text in any encoding the import reads.
    bool IsText() const;
    // Set when the bytes are UTF-16 without a byte-order mark: true for little-endian.
    std::optional<bool> Utf16LittleEndian() const;

    static QString Decode(QByteArrayView inBytes, EEncoding inEncoding);
    // The encoding's name as users know it ("Mac OS Roman").
    static QString Name(EEncoding inEncoding);

private:
    std::array<qint64, kCandidates> mScores{};
    qint64 mBytes = 0;
    qint64 mForeign = 0;  // control characters and NULs: no text in any encoding
    qint64 mNulsEven = 0; // NULs at even file offsets
    qint64 mNulsOdd = 0;
    qint64 mNulRun = 0;    // the NULs that end the bytes seen so far
    char mLast = '\n';     // the byte before the piece being added
};
