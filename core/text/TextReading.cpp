/*
 * Turns non-UTF-8 bytes into text by one of three routes, chosen when a TextReading is made: the
 * letter test's single-byte table, a byte table from ReadByteTable when Qt has no converter of
 * that name, or a Qt converter. Decode and a Decoder try these routes in that order. Decode
 * converts each call on its own, while a Decoder keeps its converter's state between pieces.
 */
#include "TextReading.h"

#include "ByteDecoders.h"
#include "TextEncodingGuess.h"

TextReading TextReading::OfSingleByte(SingleByte inEncoding, QString inName)
{
    TextReading reading;
    reading.mName = std::move(inName);
    reading.mTable = inEncoding;
    return reading;
}

std::optional<TextReading> TextReading::OfConverter(const QByteArray& inConverter, QString inName, bool inSeveralBytes)
{
    TextReading reading;
    // The byte-table fallback applies only to single-byte encodings; a several-byte encoding
    // without a converter gives no reading.
    if (!QStringDecoder(inConverter.constData()).isValid()) {
        std::optional<ByteTable> table = inSeveralBytes ? std::nullopt : ReadByteTable(inConverter.constData());
        if (!table)
            return std::nullopt;
        // The table is shared, so copies of the reading and the decoders made from it all use one
        // table.
        reading.mBytes = std::make_shared<const ByteTable>(*table);
    }
    reading.mName = std::move(inName);
    reading.mConverter = inConverter;
    reading.mSeveralBytes = inSeveralBytes;
    return reading;
}

QString TextReading::Decode(QByteArrayView inBytes) const
{
    if (mTable)
        return TextEncodingGuess::Decode(inBytes, *mTable);
    if (mBytes)
        return DecodeByTable(inBytes, *mBytes);
    // Each call is stateless, so a character cut at the end of the input does not carry over into
    // the next call.
    QStringDecoder converter(mConverter.constData(), QStringDecoder::Flag::Stateless);
    return converter.decode(inBytes);
}

TextReading::Decoder TextReading::NewDecoder() const
{
    Decoder decoder;
    decoder.mTable = mTable;
    decoder.mBytes = mBytes;
    if (!mTable && !mBytes)
        decoder.mConverter = std::make_unique<QStringDecoder>(mConverter.constData());
    return decoder;
}

QString TextReading::Decoder::operator()(QByteArrayView inBytes)
{
    if (mTable)
        return TextEncodingGuess::Decode(inBytes, *mTable);
    if (mBytes)
        return DecodeByTable(inBytes, *mBytes);
    return mConverter->decode(inBytes);
}

QString DecodeByTable(QByteArrayView inBytes, const ByteTable& inTable)
{
    QString text;
    text.reserve(inBytes.size());
    for (const char byte : inBytes) {
        const char32_t character = inTable[uchar(byte)];
        // Code points above U+FFFF need a UTF-16 surrogate pair, which fromUcs4 builds.
        if (character <= 0xFFFF)
            text.append(QChar(char16_t(character)));
        else
            text.append(QString::fromUcs4(&character, 1));
    }
    return text;
}
