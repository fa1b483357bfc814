#include "RecipientTextParser.h"

#include "RecipientTextReader.h"

#include <QBuffer>

namespace {

constexpr qsizetype kLongestAddress = 255;

// The text cut to 255 bytes of UTF-8 on a character boundary.
QString CutTo255Bytes(const QString& inText)
{
    return QString::fromUtf8(CString256(inText.toUtf8().constData()).text);
}

// A headerless name: the part before its last blank is the first name.
void SplitName(const QString& inName, QString& outFirst, QString& outLast)
{
    const qsizetype blank = inName.lastIndexOf(QLatin1Char(' '));
    if (blank < 0) {
        outFirst = inName;
        return;
    }
    outFirst = inName.left(blank);
    outLast = inName.mid(blank + 1);
}

} // namespace

RecipientTextParser::RecipientTextParser(const QByteArray& inBytes)
{
    QBuffer buffer;
    buffer.setData(inBytes);
    buffer.open(QIODevice::ReadOnly);
    RecipientTextReader reader(buffer);
    reader.Examine();
    mSeparator = reader.Separator();
    reader.ForEachLine([this](QStringList& ioFields) {
        if (!TakeHeader(ioFields) && IsRecipientLine(ioFields))
            mLines.push_back(std::move(ioFields));
        return true;
    });
}

bool RecipientTextParser::BeginsHeader(const QStringList& inFields)
{
    return !inFields.isEmpty() && inFields.first().startsWith(QLatin1String("!!"));
}

bool RecipientTextParser::TakeHeader(const QStringList& inFields)
{
    if (mHasHeader || !BeginsHeader(inFields))
        return false;
    QStringList names = inFields;
    names.first().remove(0, 2);
    for (const QString& name : names)
        mColumns.append(CutTo255Bytes(name));
    mHasHeader = true;
    return true;
}

bool RecipientTextParser::IsRecipientLine(const QStringList& inFields)
{
    for (const QString& field : inFields) {
        if (field.contains(QLatin1Char('@')))
            return true;
    }
    return false;
}

std::optional<Person> RecipientTextParser::RecordAt(SInt32 inIndex, QString* outProblem) const
{
    if (inIndex < 0 || size_t(inIndex) >= mLines.size())
        return std::nullopt;
    return RecordOf(mLines[size_t(inIndex)], inIndex + 1, outProblem);
}

std::optional<Person> RecipientTextParser::RecordOf(const QStringList& inFields, SInt32 inNumber,
                                                    QString* outProblem) const
{
    QString address; // whole, before the record cuts it
    Person person = mHasHeader ? RecordWithHeader(inFields, address)
                               : RecordWithoutHeader(inFields, mSeparator, address);
    if (address.toUtf8().size() > kLongestAddress) {
        if (outProblem)
            *outProblem = QStringLiteral("The address of import line %1 is longer than %2 bytes: %3")
                              .arg(inNumber)
                              .arg(kLongestAddress)
                              .arg(address);
        return std::nullopt;
    }
    return person;
}

Person RecipientTextParser::RecordWithHeader(const QStringList& inFields, QString& outEmail) const
{
    Person::Columns columns;
    const qsizetype count = std::min(inFields.size(), mColumns.size());
    for (qsizetype column = 0; column < count; ++column) {
        if (!mColumns.at(column).isEmpty())
            columns.insert(mColumns.at(column), inFields.at(column));
    }
    outEmail = columns.value(QStringLiteral("Email Address"));
    return Person(columns);
}

Person RecipientTextParser::RecordWithoutHeader(const QStringList& inFields, QChar inSeparator, QString& outEmail)
{
    QString first;
    QString last;
    QString email;
    if (inFields.size() >= 3 && !inFields.at(1).isEmpty()) {
        first = inFields.at(0);
        last = inFields.at(1);
        email = inFields.mid(2).join(inSeparator);
    } else if (inFields.size() >= 2) {
        QStringList present;
        for (const QString& field : inFields) {
            if (!field.isEmpty())
                present.append(field);
        }
        const QString lead = present.value(0);
        const QString next = present.value(1);
        const bool leadIsAddress = lead.contains(QLatin1Char('@'));
        email = leadIsAddress ? lead : next;
        SplitName(leadIsAddress ? next : lead, first, last);
    } else {
        email = inFields.value(0);
    }
    outEmail = email;
    return Person(first.toUtf8().constData(), last.toUtf8().constData(), email.toUtf8().constData());
}
