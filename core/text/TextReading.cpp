#include "TextReading.h"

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
    if (!QStringDecoder(inConverter.constData()).isValid())
        return std::nullopt;
    TextReading reading;
    reading.mName = std::move(inName);
    reading.mConverter = inConverter;
    reading.mSeveralBytes = inSeveralBytes;
    return reading;
}

QString TextReading::Decode(QByteArrayView inBytes) const
{
    if (mTable)
        return TextEncodingGuess::Decode(inBytes, *mTable);
    QStringDecoder converter(mConverter.constData(), QStringDecoder::Flag::Stateless);
    return converter.decode(inBytes);
}

TextReading::Decoder TextReading::NewDecoder() const
{
    Decoder decoder;
    decoder.mTable = mTable;
    if (!mTable)
        decoder.mConverter = std::make_unique<QStringDecoder>(mConverter.constData());
    return decoder;
}

QString TextReading::Decoder::operator()(QByteArrayView inBytes)
{
    if (mTable)
        return TextEncodingGuess::Decode(inBytes, *mTable);
    return mConverter->decode(inBytes);
}
