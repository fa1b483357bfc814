#include "VCardRecipients.h"

#include "AddressBookAccess.h"
#include "ContactsRecord.h"
#include "FileErrors.h"
#include "ImportNotes.h"
#include "ByteDecoders.h"
#include "Person.h"
#include "ScriptResultLists.h"
#include "TextEncodingGuess.h"
#include "VCardReading.h"
#include "WholeFileWrite.h"

#include <algorithm>

namespace {

// The names an FN gives when the card has no N names: none when it only repeats the
// organization or holds an address.
void NamesFromFormattedName(const ContactsRecord& inCard, QString* outFirst, QString* outLast)
{
    const QString formatted = inCard.Text("FN").simplified();
    if (formatted.isEmpty() || formatted.contains(u'@') ||
        formatted.compare(inCard.Organization().simplified(), Qt::CaseInsensitive) == 0)
        return;
    SplitNameAtLastBlank(formatted, outFirst, outLast);
}

// The card without its empty addresses: a preferred address left empty gives way to the next.
VCard WithoutEmptyAddresses(const VCard& inCard)
{
    VCard card = inCard;
    std::erase_if(card.properties, [](const VCardProperty& inProperty) {
        return inProperty.name == QLatin1String("EMAIL") && inProperty.Text().trimmed().isEmpty();
    });
    return card;
}

// True when a line of the card besides its version parsed: the card says something of someone.
bool SaysAnything(const VCard& inCard)
{
    return std::any_of(inCard.properties.begin(), inCard.properties.end(),
                       [](const VCardProperty& inProperty) { return inProperty.name != QLatin1String("VERSION"); });
}

constexpr qsizetype kShownLines = 5;

} // namespace

Person VCardRecipients::PersonOf(const VCard& inCard)
{
    const ContactsRecord card(WithoutEmptyAddresses(inCard));
    QString first = GetRecordFirstName(&card);
    QString last = GetRecordLastName(&card);
    if (first.isEmpty() && last.isEmpty())
        NamesFromFormattedName(card, &first, &last);
    return Person(first.toUtf8().constData(), last.toUtf8().constData(),
                  GetRecordEmailForType(nullptr, &card, kAddressTypePrimary).toUtf8().constData());
}

VCardRecipients VCardRecipients::FromBytes(const QByteArray& inBytes)
{
    VCardRecipients result;
    // Values that are not UTF-8 and name no CHARSET are read as the file's bytes make letters.
    TextEncodingGuess guess;
    const bool utf8 = IsValidUtf8(inBytes);
    if (utf8)
        guess.Add(inBytes, false);
    else
        guess.AddBesideUtf8(inBytes);
    const TextReading reading = guess.Conclude();
    // Cards of 7-bit bytes written in escapes (ISO-2022-JP, as Japanese phones and mail programs
    // wrote them) are read in them whole, unless a card names its own CHARSET.
    const bool escaped = utf8 && guess.IsEscapedEncoding() && !inBytes.toUpper().contains("CHARSET=");
    const QByteArray bytes = escaped ? reading.Decode(inBytes).toUtf8() : inBytes;
    bool anyCard = false;
    std::vector<VCardSkippedLine> outside;
    // Each card whose values need an encoding found is read in its own where the file's reads
    // its name no better (cards of one file may come from different programs).
    for (ReadVCard& read : ReadVCards(bytes, reading, &outside)) {
        VCardChunk& chunk = read.chunk;
        result.mSkipped.insert(result.mSkipped.end(), chunk.skipped.begin(), chunk.skipped.end());
        if (!SaysAnything(chunk.card))
            continue;
        anyCard = true;
        Person person = PersonOf(chunk.card);
        result.NoteNameOf(chunk.card, person);
        if (!read.readAs.isEmpty())
            result.NoteReadingOf(person, read.readAs, read.doubtful);
        if (person.EmailBytes().empty()) {
            const QString name = person.CopyFullName();
            result.mWithoutAddress.append(name.isEmpty() ? QStringLiteral("(no name)") : name);
        }
        result.mPeople.push_back(std::move(person));
    }
    result.mSkipped.insert(result.mSkipped.end(), outside.begin(), outside.end());
    std::stable_sort(result.mSkipped.begin(), result.mSkipped.end(),
                     [](const VCardSkippedLine& inOne, const VCardSkippedLine& inOther) { return inOne.line < inOther.line; });
    if (escaped)
        result.mGuessedEncoding = reading.Name();
    else if (!result.mReadAs.empty())
        result.mGuessedEncoding = result.mReadAs.front().encoding;
    if (!anyCard)
        result.mUnreadable = ImportMessage{QStringLiteral("No card could be read from the vCard file."), result.SkippedLinesText()};
    return result;
}

VCardRecipients VCardRecipients::FromFile(const QString& inPath)
{
    QByteArray bytes;
    if (const OSErr error = ReadWholeFileBytes(inPath.toStdString(), &bytes, kLargestListFile); error != noErr) {
        VCardRecipients result;
        result.mUnreadable = ImportMessage::CouldNotOpen(QString::fromStdString(FileErrorText(error, inPath.toStdString())));
        return result;
    }
    VCardRecipients result = FromBytes(bytes);
    if (result.mUnreadable && result.mUnreadable->explanation.isEmpty())
        result.mUnreadable->explanation = inPath;
    return result;
}

std::optional<ImportMessage> VCardRecipients::Refusal() const
{
    if (mUnreadable)
        return mUnreadable;
    if (mWithoutAddress.size() < qsizetype(mPeople.size()))
        return std::nullopt;
    if (mWithoutAddress.size() == 1)
        return ImportMessage::NobodyWithAddress(
            QStringLiteral("Its one card (%1) holds no e-mail address.").arg(mWithoutAddress.first()));
    return ImportMessage::NobodyWithAddress(QStringLiteral("None of its %1 cards holds an e-mail address: %2.")
                                                .arg(mWithoutAddress.size())
                                                .arg(SomeNames(mWithoutAddress)));
}

ImportMessage VCardRecipients::Note() const
{
    if (Refusal())
        return {};
    if (mSkipped.empty() && mGuessedEncoding.isEmpty() && NameTexts().isEmpty()) {
        if (mWithoutAddress.isEmpty())
            return {};
        return {WithoutAddressText(), QStringLiteral("%1: listed unticked, so that no message is sent to them.")
                                          .arg(SomeNames(mWithoutAddress))};
    }
    QStringList told;
    if (!mSkipped.empty())
        told.append(SkippedLinesText());
    if (mReadAs.size() > 1) {
        QStringList readings;
        for (const ReadAs& one : mReadAs)
            readings.append(QStringLiteral("%1 (%2)").arg(one.encoding, SomeNames(one.names)));
        told.append(QStringLiteral("The file was not UTF-8; its cards were read each in its own encoding: %1.")
                        .arg(readings.join(QStringLiteral("; "))));
    } else if (!mGuessedEncoding.isEmpty()) {
        const QStringList names = NamesAsRead();
        const QString readAs = ImportNotes::FileReadAs(mGuessedEncoding);
        told.append(names.isEmpty() ? readAs + QLatin1Char('.') : QStringLiteral("%1: %2.").arg(readAs, SomeNames(names)));
    }
    if (!mDoubtful.isEmpty())
        told.append(DoubtfulNamesText(mDoubtful));
    told += NameTexts();
    if (!mWithoutAddress.isEmpty())
        told.append(QStringLiteral("%1 %2: listed unticked, so that no message is sent to them.")
                        .arg(WithoutAddressText(), SomeNames(mWithoutAddress)));
    return {QStringLiteral("Not every line of the vCard file was read as it stands."), told.join(QLatin1Char('\n'))};
}

// What the card's person's name says of how it was read: a CHARSET its bytes contradicted, a
// character no encoding reads, a name cut to fit.
void VCardRecipients::NoteNameOf(const VCard& inCard, const Person& inPerson)
{
    const QString name = inPerson.CopyFullName();
    const auto contradicted = std::find_if(inCard.properties.begin(), inCard.properties.end(), [](const VCardProperty& inProperty) {
        return !inProperty.contradictedCharset.isEmpty();
    });
    if (contradicted != inCard.properties.end()) {
        mContradicted.append(name.isEmpty() ? QStringLiteral("(no name)") : name);
        if (mContradictedCharset.isEmpty())
            mContradictedCharset = contradicted->contradictedCharset;
    }
    if (HoldsUnreadableCharacter(inPerson.FirstNameBytes()) || HoldsUnreadableCharacter(inPerson.LastNameBytes()))
        mUnreadableNames.append(ImportNotes::ShownName(name));
    if (inPerson.NameWasCut())
        mCut.append(QStringLiteral("%1…: its %2 cut after %3 characters").arg(name.left(12), inPerson.CutName()).arg(inPerson.CutNameLength()));
}

// The sentences of what NoteNameOf found; empty when it found nothing.
QStringList VCardRecipients::NameTexts() const
{
    QStringList told;
    if (!mContradicted.isEmpty())
        told.append(QStringLiteral("%1 named the charset %2, but %3 written in UTF-8 and %4 read as UTF-8: %5.")
                        .arg(mContradicted.size() == 1 ? QStringLiteral("1 card") : QStringLiteral("%1 cards").arg(mContradicted.size()),
                             mContradictedCharset, mContradicted.size() == 1 ? QStringLiteral("was") : QStringLiteral("were"),
                             mContradicted.size() == 1 ? QStringLiteral("was") : QStringLiteral("were"), SomeNames(mContradicted)));
    if (!mUnreadableNames.isEmpty())
        told.append(QStringLiteral("%1 a character the file's encoding could not read (shown as its code), and will be sent so: %2.")
                        .arg(mUnreadableNames.size() == 1 ? QStringLiteral("1 name holds")
                                                          : QStringLiteral("%1 names hold").arg(mUnreadableNames.size()),
                             SomeNames(mUnreadableNames)));
    if (!mCut.isEmpty())
        told.append(QStringLiteral("%1 longer than the 255 bytes a recipient's name holds, and cut: %2.")
                        .arg(mCut.size() == 1 ? QStringLiteral("1 name was") : QStringLiteral("%1 names were").arg(mCut.size()),
                             SomeNames(mCut)));
    return told;
}

// A card whose values were read in an encoding found for them: its name as read, by encoding.
void VCardRecipients::NoteReadingOf(const Person& inPerson, const QString& inEncoding, bool inDoubtful)
{
    const QString name = inPerson.CopyFullName().trimmed();
    auto one = std::find_if(mReadAs.begin(), mReadAs.end(), [&](const ReadAs& inOne) { return inOne.encoding == inEncoding; });
    if (one == mReadAs.end())
        one = mReadAs.insert(mReadAs.end(), ReadAs{inEncoding, {}});
    if (name.isEmpty())
        return;
    // The doubtful first: they are the ones to look at.
    if (inDoubtful) {
        mDoubtful.append(name);
        one->names.insert(std::count_if(one->names.begin(), one->names.end(),
                                        [&](const QString& inName) { return mDoubtful.contains(inName); }),
                          name);
    } else {
        one->names.append(name);
    }
}

QString VCardRecipients::DoubtfulNamesText(const QStringList& inNames)
{
    return QStringLiteral("%1 may not read as written (the bytes allow other readings); check %2: %3.")
        .arg(inNames.size() == 1 ? QStringLiteral("1 name") : QStringLiteral("%1 names").arg(inNames.size()),
             inNames.size() == 1 ? QStringLiteral("it") : QStringLiteral("them"), inNames.join(QStringLiteral(", ")));
}

// The people's names as read, those without one left out: whether they are right shows whether
// the encoding found is the file's. The names the encoding found decided come first.
QStringList VCardRecipients::NamesAsRead() const
{
    QStringList names;
    for (const ReadAs& one : mReadAs)
        names += one.names;
    for (const Person& person : mPeople) {
        const QString name = person.CopyFullName().trimmed();
        if (!name.isEmpty() && !names.contains(name))
            names.append(name);
    }
    return names;
}

QString VCardRecipients::WithoutAddressText() const
{
    return mWithoutAddress.size() == 1 ? QStringLiteral("1 card holds no e-mail address.")
                                       : QStringLiteral("%1 cards hold no e-mail address.").arg(mWithoutAddress.size());
}

// "Line 7 was skipped: wants prices (no property name and value)", the first few, then how many
// more (the log names each).
QString VCardRecipients::SkippedLinesText() const
{
    if (mSkipped.empty())
        return {};
    QStringList lines;
    for (qsizetype index = 0; index < qsizetype(mSkipped.size()) && index < kShownLines; ++index)
        lines.append(SkippedText(mSkipped[size_t(index)]));
    QString text = (mSkipped.size() == 1 ? QStringLiteral("1 line was skipped: ")
                                         : QStringLiteral("%1 lines were skipped: ").arg(mSkipped.size())) +
                   lines.join(QStringLiteral("; "));
    if (qsizetype(mSkipped.size()) > kShownLines)
        text += QStringLiteral("; and %1 more — see the log").arg(qsizetype(mSkipped.size()) - kShownLines);
    return text + QLatin1Char('.');
}

QString VCardRecipients::SkippedText(const VCardSkippedLine& inLine)
{
    return inLine.text.isEmpty() ? QStringLiteral("line %1 (%2)").arg(inLine.line).arg(inLine.why)
                                 : QStringLiteral("line %1 \u201C%2\u201D (%3)").arg(inLine.line).arg(inLine.text, inLine.why);
}

QString VCardRecipients::SomeNames(const QStringList& inNames)
{
    constexpr qsizetype kShown = 5;
    QString text = inNames.mid(0, kShown).join(QStringLiteral(", "));
    if (inNames.size() > kShown)
        text += QStringLiteral(" and %1 more").arg(inNames.size() - kShown);
    return text;
}
