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

// The column a first-line field names, in the header's own words ("First Name", "Last Name",
// "Email Address"); empty for a field that names none of them.
QString KnownColumn(const QString& inField)
{
    QString name = inField.trimmed().toLower();
    name.remove(QLatin1Char(' ')).remove(QLatin1Char('-')).remove(QLatin1Char('_'));
    static const QStringList kEmail = {"email", "emailaddress", "mail", "address", "emails", "emailaddresses"};
    static const QStringList kFirst = {"firstname", "first", "givenname", "forename"};
    static const QStringList kLast = {"lastname", "last", "surname", "familyname"};
    if (kEmail.contains(name))
        return QStringLiteral("Email Address");
    if (kFirst.contains(name))
        return QStringLiteral("First Name");
    if (kLast.contains(name))
        return QStringLiteral("Last Name");
    return {};
}

// Only the parts that hold "@" can be addresses: a city or a note in the address's place, or
// an address column that reads "none", never becomes one. Several are one recipient's
// addresses, comma-separated as the rest of the program reads them.
QString AddressesIn(const QStringList& inParts)
{
    QStringList addresses;
    for (const QString& part : inParts) {
        if (part.contains(QLatin1Char('@')))
            addresses.append(part.trimmed());
    }
    return addresses.join(QStringLiteral(", "));
}

// The same for the comma-separated parts of one field (most hold one address: no list made).
QString AddressesInField(const QString& inField)
{
    if (!inField.contains(QLatin1Char(',')))
        return inField.contains(QLatin1Char('@')) ? inField.trimmed() : QString();
    return AddressesIn(inField.split(QLatin1Char(',')));
}

// True when the text's UTF-8 runs past the bytes; a UTF-16 unit is at most three of them.
bool LongerInUtf8(const QString& inText, qsizetype inBytes)
{
    return inText.size() * 3 > inBytes && inText.toUtf8().size() > inBytes;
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
    const bool firstLine = !mSawLine;
    mSawLine = true;
    if (mHasHeader)
        return false;
    if (BeginsHeader(inFields)) {
        QStringList names = inFields;
        names.first().remove(0, 2);
        for (const QString& name : names)
            mColumns.append(CutTo255Bytes(name));
        mHasHeader = true;
        mHasMarkedHeader = true;
        return true;
    }
    if (!firstLine || !NamesColumns(inFields))
        return false;
    // A spreadsheet's own header row: the columns it names are read by name, the others kept.
    for (const QString& name : inFields) {
        const QString known = KnownColumn(name);
        mColumns.append(known.isEmpty() ? CutTo255Bytes(name.trimmed()) : known);
    }
    mHasHeader = true;
    return true;
}

bool RecipientTextParser::NamesColumns(const QStringList& inFields)
{
    if (IsRecipientLine(inFields))
        return false;
    for (const QString& field : inFields) {
        if (KnownColumn(field) == QLatin1String("Email Address"))
            return true;
    }
    return false;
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
                               : RecordWithoutHeader(inFields, address);
    if (address.isEmpty()) {
        if (outProblem)
            *outProblem = QStringLiteral("Import line %1 holds no address: %2").arg(inNumber).arg(inFields.join(mSeparator));
        return std::nullopt;
    }
    if (LongerInUtf8(address, kLongestAddress)) {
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
    RecipientColumns columns(mColumns, inFields);
    outEmail = AddressesInField(columns.Value(QStringLiteral("Email Address")));
    columns.Set(QStringLiteral("Email Address"), outEmail);
    return Person(columns);
}

Person RecipientTextParser::RecordWithoutHeader(const QStringList& inFields, QString& outEmail)
{
    QString first;
    QString last;
    QString email;
    if (inFields.size() >= 3 && !inFields.at(1).isEmpty()) {
        first = inFields.at(0);
        last = inFields.at(1);
        email = AddressesIn(inFields.mid(2));
    } else if (inFields.size() >= 2) {
        QStringList present;
        for (const QString& field : inFields) {
            if (!field.isEmpty())
                present.append(field);
        }
        const QString lead = present.value(0);
        const QString next = present.value(1);
        const bool leadIsAddress = lead.contains(QLatin1Char('@'));
        email = AddressesIn({leadIsAddress ? lead : next});
        SplitName(leadIsAddress ? next : lead, first, last);
    } else {
        email = AddressesIn({inFields.value(0)});
    }
    outEmail = email;
    return Person(first.toUtf8().constData(), last.toUtf8().constData(), email.toUtf8().constData());
}
