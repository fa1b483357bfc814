#include "VCardRecipients.h"

#include "AddressBookAccess.h"
#include "ContactsRecord.h"
#include "FileErrors.h"
#include "ScriptResultLists.h"
#include "VCard.h"
#include "WholeFileWrite.h"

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

} // namespace

Person VCardRecipients::PersonOf(const VCard& inCard)
{
    const ContactsRecord card(inCard);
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
    bool anyCard = false;
    for (const VCardChunk& chunk : ParseVCards(inBytes)) {
        if (!chunk.parsed)
            continue;
        anyCard = true;
        Person person = PersonOf(chunk.card);
        if (person.EmailBytes().Length() == 0) {
            const QString name = person.CopyFullName();
            result.mWithoutAddress.append(name.isEmpty() ? QStringLiteral("(no name)") : name);
        }
        result.mPeople.push_back(std::move(person));
    }
    if (!anyCard)
        result.mUnreadable = ImportMessage{QStringLiteral("No card could be read from the vCard file."), QString()};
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
    if (mWithoutAddress.isEmpty() || Refusal())
        return {};
    return {mWithoutAddress.size() == 1 ? QStringLiteral("1 card holds no e-mail address.")
                                        : QStringLiteral("%1 cards hold no e-mail address.").arg(mWithoutAddress.size()),
            QStringLiteral("%1: listed unticked, so that no message is sent to them.").arg(SomeNames(mWithoutAddress))};
}

QString VCardRecipients::SomeNames(const QStringList& inNames)
{
    constexpr qsizetype kShown = 5;
    QString text = inNames.mid(0, kShown).join(QStringLiteral(", "));
    if (inNames.size() > kShown)
        text += QStringLiteral(" and %1 more").arg(inNames.size() - kShown);
    return text;
}
