// TextReading: how the bytes of a text that is not UTF-8 are turned into characters: a
// single-byte encoding of the letter test's (TextEncodingGuess), read through its own table, or
// a converter of the system's character-set library (Qt's, over ICU) named as ICU names it
// ("windows-31j", "GB18030"); a single-byte encoding ICU has no converter for (ISO-8859-16) is
// read through the table the C library's converter of that name gives. Its name is the
// encoding's as users know it ("Shift_JIS").
//
// A Decoder reads one pass over a text piece by piece: a character cut between two pieces is
// kept for the next, so no byte inside a character of several bytes is ever read on its own.
//
// Plain value; any thread. A Decoder is used by one thread at a time.
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringDecoder>

#include <array>
#include <memory>
#include <optional>

// The single-byte encodings the letter test chooses among (TextEncodingGuess), in the order that
// breaks its ties.
enum class SingleByteEncoding {
    windows1252, macRoman, iso8859_2, windows1250, iso8859_15, iso8859_7, windows1253, windows1254
};

// The character of each byte of a single-byte encoding (U+FFFD where it defines none).
using ByteTable = std::array<char32_t, 256>;
// Every byte as its character in inTable.
QString DecodeByTable(QByteArrayView inBytes, const ByteTable& inTable);

class TextReading {
public:
    using SingleByte = SingleByteEncoding;

    // Read through the letter test's table of inEncoding.
    static TextReading OfSingleByte(SingleByte inEncoding, QString inName);
    // Read through the converter inConverter (for a single-byte encoding, ICU's or else the C
    // library's); none when the system has no such converter.
    // inSeveralBytes: the encoding writes a character in several bytes (Shift_JIS, Big5, ...).
    static std::optional<TextReading> OfConverter(const QByteArray& inConverter, QString inName, bool inSeveralBytes);

    const QString& Name() const { return mName; }
    std::optional<SingleByte> Table() const { return mTable; }
    bool IsSeveralBytes() const { return mSeveralBytes; }

    // The characters of whole bytes (a character cut at their end reads as U+FFFD).
    QString Decode(QByteArrayView inBytes) const;

    class Decoder {
    public:
        QString operator()(QByteArrayView inBytes);

    private:
        friend class TextReading;
        std::optional<SingleByte> mTable;
        std::shared_ptr<const ByteTable> mBytes;
        std::unique_ptr<QStringDecoder> mConverter;
    };
    // A decoder for one pass, from the text's beginning.
    Decoder NewDecoder() const;

private:
    QString mName;
    std::optional<SingleByte> mTable;
    std::shared_ptr<const ByteTable> mBytes; // a single-byte encoding ICU does not read
    QByteArray mConverter;
    bool mSeveralBytes = false;
};
