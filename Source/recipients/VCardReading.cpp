#include "VCardReading.h"

#include "ByteDecoders.h"
#include "ContactsStore.h"
#include "NameLetters.h"
#include "TextEncodingGuess.h"

namespace {

// The values of the card's bytes that are neither UTF-8 nor of a CHARSET, each ended by a line
// end: what its encoding is found from. Empty when it has none.
QByteArray ValuesToGuess(const QByteArray& inCard)
{
    QByteArray values;
    const VCardFallbackDecoder collect = [&](const QByteArray& inValue) {
        values.append(inValue).append('\n');
        return QString::fromLatin1(inValue);
    };
    ParseVCards(inCard, collect);
    return values;
}

struct CardAsRead {
    VCard card;
    int wordsNotRead = 0; // of its name
};

CardAsRead ReadCardIn(const QByteArray& inCard, const TextReading& inReading)
{
    std::vector<VCardChunk> chunks = ParseVCards(inCard, [&](const QByteArray& inValue) { return inReading.Decode(inValue); });
    CardAsRead read;
    if (!chunks.empty())
        read.card = std::move(chunks.front().card);
    read.wordsNotRead = WordsNotRead(VCardNameOf(read.card));
    return read;
}

// The readings a card's own bytes cannot tell from the one found: the East Asian encodings for
// one of them (a few characters read as characters in several), else the single-byte ones the
// letter test weighs (Latin, Greek) with the Baltic ones, KOI8-R beside KOI8-U, Windows-1251
// beside Mac OS Cyrillic; none for a script no other single-byte encoding reads as words.
std::vector<TextReading> RelativesOf(const TextReading& inReading)
{
    std::vector<TextReading> relatives;
    const auto add = [&](const char* inConverter, const char* inName, bool inSeveralBytes) {
        if (std::optional<TextReading> reading = TextReading::OfConverter(inConverter, QString::fromLatin1(inName), inSeveralBytes))
            relatives.push_back(*reading);
    };
    if (inReading.IsSeveralBytes()) {
        for (const auto& [converter, name] : {std::pair{"windows-31j", "Shift_JIS"}, std::pair{"EUC-JP", "EUC-JP"}, std::pair{"GB18030", "GB18030"},
                                              std::pair{"Big5-HKSCS", "Big5-HKSCS"}, std::pair{"windows-949", "EUC-KR"}})
            add(converter, name, true);
        return relatives;
    }
    const QString name = inReading.Name();
    if (name.startsWith(QLatin1String("KOI8-"))) {
        add("KOI8-R", "KOI8-R", false);
        add("KOI8-U", "KOI8-U", false);
    } else if (name == QLatin1String("Windows-1251") || name == QLatin1String("Mac OS Cyrillic")) {
        add("windows-1251", "Windows-1251", false);
        add("x-mac-cyrillic", "Mac OS Cyrillic", false);
    } else if (inReading.Table() || name == QLatin1String("ISO-8859-13") || name == QLatin1String("Windows-1257") ||
               name == QLatin1String("ISO-8859-4")) {
        // The Latin and Greek ones, and the Baltic ones beside them.
        for (int candidate = 0; candidate < int(TextEncodingGuess::kCandidates); ++candidate) {
            const auto encoding = SingleByteEncoding(candidate);
            relatives.push_back(TextReading::OfSingleByte(encoding, TextEncodingGuess::Name(encoding)));
        }
        add("ISO-8859-13", "ISO-8859-13", false);
        add("windows-1257", "Windows-1257", false);
        add("ISO-8859-4", "ISO-8859-4", false);
    }
    return relatives;
}

// True when a relative of the reading found reads the card's name otherwise, and as words too:
// the card alone cannot tell which it was written in.
bool IsAmbiguous(const QByteArray& inCard, const TextReading& inReading, const VCard& inRead)
{
    const QString name = VCardNameOf(inRead);
    for (const TextReading& relative : RelativesOf(inReading)) {
        if (relative.Name() == inReading.Name())
            continue;
        const CardAsRead other = ReadCardIn(inCard, relative);
        if (other.wordsNotRead == 0 && VCardNameOf(other.card) != name)
            return true;
    }
    return false;
}

// True when the card has to be read again: bytes that are not UTF-8, or quoted-printable values
// that may hold such bytes.
bool MayHoldOtherBytes(const QByteArray& inCard)
{
    return !IsValidUtf8(inCard) || inCard.toUpper().contains("QUOTED-PRINTABLE");
}

} // namespace

QString VCardNameOf(const VCard& inCard)
{
    if (const VCardProperty* names = inCard.Find(QStringLiteral("N"))) {
        const QStringList parts = names->Components();
        QStringList shown;
        if (parts.size() > 1 && !parts[1].trimmed().isEmpty())
            shown.append(parts[1].trimmed());
        if (!parts.isEmpty() && !parts[0].trimmed().isEmpty())
            shown.append(parts[0].trimmed());
        if (!shown.isEmpty())
            return shown.join(QLatin1Char(' '));
    }
    for (const char* property : {"FN", "ORG"}) {
        if (const VCardProperty* found = inCard.Find(QLatin1String(property))) {
            const QString text = found->Components().join(QLatin1Char(' ')).simplified();
            if (!text.isEmpty())
                return text;
        }
    }
    return {};
}

std::vector<ReadVCard> ReadVCards(const QByteArray& inBytes, const std::optional<TextReading>& inWhole,
                                  std::vector<VCardSkippedLine>* outOutside)
{
    std::vector<ReadVCard> cards;
    std::vector<std::optional<TextReading>> used; // the reading of each card's values, where one was found
    bool mixed = !inWhole; // the cards come from different programs (or stand alone)
    for (VCardChunk& chunk : ParseVCards(inBytes, {}, outOutside)) {
        ReadVCard read{std::move(chunk), {}, false};
        std::optional<TextReading> reading;
        const QByteArray values = MayHoldOtherBytes(read.chunk.raw) ? ValuesToGuess(read.chunk.raw) : QByteArray();
        if (!values.isEmpty()) {
            TextEncodingGuess guess;
            guess.Add(values);
            const TextReading own = guess.Conclude();
            reading = inWhole ? *inWhole : own;
            CardAsRead chosen = ReadCardIn(read.chunk.raw, *reading);
            if (inWhole && own.Name() != inWhole->Name()) {
                CardAsRead byOwn = ReadCardIn(read.chunk.raw, own);
                if (byOwn.wordsNotRead < chosen.wordsNotRead) {
                    chosen = std::move(byOwn);
                    reading = own;
                    mixed = true;
                } else if (byOwn.wordsNotRead == 0 && VCardNameOf(byOwn.card) != VCardNameOf(chosen.card)) {
                    // The file's and the card's own read its name as words, differently.
                    read.doubtful = true;
                    mixed = true;
                }
            }
            read.doubtful = read.doubtful || chosen.wordsNotRead > 0;
            read.chunk.card = std::move(chosen.card);
            read.readAs = reading->Name();
        }
        cards.push_back(std::move(read));
        used.push_back(std::move(reading));
    }
    // A card read alone (the address book's, a dropped one), or in a file whose cards came from
    // different programs, is doubtful too where a close relative reads its name as well: its own
    // bytes decided. In a file of one program's cards, the whole file's bytes decided.
    if (mixed) {
        for (size_t index = 0; index < cards.size(); ++index) {
            if (used[index] && !cards[index].doubtful)
                cards[index].doubtful = IsAmbiguous(cards[index].chunk.raw, *used[index], cards[index].chunk.card);
        }
    }
    return cards;
}

void InstallAddressBookCardReader()
{
    ContactsStore::InstallCardReader([](const QByteArray& inBytes) {
        std::vector<std::pair<VCardChunk, ContactsCardReading>> cards;
        for (ReadVCard& read : ReadVCards(inBytes))
            cards.emplace_back(std::move(read.chunk), ContactsCardReading{read.readAs, read.doubtful});
        return cards;
    });
}

QString CardReadingText(const QString& inName, const QString& inEncoding, bool inDoubtful, const QString& inWhose)
{
    const QString name = inName.isEmpty() ? QStringLiteral("(no name)") : inName;
    const QString card = inWhose == QLatin1String("The card of") ? inWhose + u' ' + name : inWhose + QStringLiteral(" (") + name + u')';
    QString text = QStringLiteral("%1 was not UTF-8 and was read as %2").arg(card, inEncoding);
    if (inDoubtful)
        text += QStringLiteral(", but its name may not read as written: check it (the bytes allow other readings)");
    return text + u'.';
}

QString AddressBookReadingText(const ContactsRecord* inRecord)
{
    if (!inRecord)
        return {};
    const ContactsCardReading& reading = inRecord->Reading();
    const QString name = VCardNameOf(inRecord->Card());
    if (!reading.encoding.isEmpty())
        return CardReadingText(name, reading.encoding, reading.doubtful);
    const QString contradicted = inRecord->ContradictedCharset();
    if (!contradicted.isEmpty())
        return QStringLiteral("The card of %1 named the charset %2, but was written in UTF-8 and was read as UTF-8.")
            .arg(name.isEmpty() ? QStringLiteral("(no name)") : name, contradicted);
    return {};
}

bool IsDoubtfulAddressBookReading(const ContactsRecord* inRecord)
{
    return inRecord && inRecord->Reading().doubtful;
}
