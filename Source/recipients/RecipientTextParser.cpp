#include "RecipientTextParser.h"

#include "RecipientTextReader.h"

#include <QBuffer>

namespace {

constexpr qsizetype kLongestAddress = 255;
const QString kEmailColumn = QStringLiteral("Email Address");
// A line shown in a message is cut here: enough to recognise it.
constexpr qsizetype kShownLineLength = 200;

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

// A column name in lower case without blanks, hyphens and underscores ("E-mail Address" and
// "email_address" alike).
QString PlainName(const QString& inName)
{
    QString name = inName.trimmed().toLower();
    name.remove(QLatin1Char(' ')).remove(QLatin1Char('-')).remove(QLatin1Char('_'));
    return name;
}

// "Address" alone is most often the postal address (a contact export's "Email Address,First
// Name,Last Name,Address"): it is read as the e-mail only on lines where no e-mail column holds one.
bool IsPostalAddressName(const QString& inName) { return PlainName(inName) == QLatin1String("address"); }

// The column a first-line field names, in the header's own words ("First Name", "Last Name",
// "Email Address"); empty for a field that names none of them.
QString KnownColumn(const QString& inField)
{
    const QString name = PlainName(inField);
    static const QStringList kEmail = {"email",        "emailaddress", "mail",          "mailaddress", "emails",
                                       "emailaddresses", "email1",     "emailaddress1", "email1value"};
    static const QStringList kFirst = {"firstname", "first", "givenname", "forename"};
    static const QStringList kLast = {"lastname", "last", "surname", "familyname"};
    if (kEmail.contains(name))
        return kEmailColumn;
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

// The same for the comma-separated parts of one field. Most hold one address: the answer is then
// a view of the field itself; otherwise the list is made in ioStorage.
QStringView AddressesInField(QStringView inField, QString& ioStorage)
{
    if (!inField.contains(QLatin1Char(',')))
        return inField.contains(QLatin1Char('@')) ? inField.trimmed() : QStringView();
    QStringList parts;
    for (QStringView part : inField.split(QLatin1Char(',')))
        parts.append(part.toString());
    ioStorage = AddressesIn(parts);
    return ioStorage;
}

// True when the text's UTF-8 runs past the bytes; a UTF-16 unit is at most three of them.
bool LongerInUtf8(QStringView inText, qsizetype inBytes)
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
    reader.ForEachLine([this](RecipientFields& ioFields) {
        if (!TakeHeader(ioFields) && IsRecipientLine(ioFields))
            mLines.push_back(std::move(ioFields));
        return true;
    });
}

bool RecipientTextParser::BeginsHeader(const RecipientFields& inFields)
{
    return inFields.At(0).startsWith(QLatin1String("!!"));
}

bool RecipientTextParser::TakeHeader(const RecipientFields& inFields)
{
    const bool firstLine = !mSawLine;
    mSawLine = true;
    if (firstLine)
        mFirstLine = inFields.Joined(mSeparator).left(kShownLineLength);
    if (mHasHeader)
        return false;
    if (BeginsHeader(inFields)) {
        QStringList names = inFields.ToList();
        names.first().remove(0, 2);
        for (const QString& name : names)
            mColumns.append(CutTo255Bytes(name));
        mHasHeader = true;
        mHasMarkedHeader = true;
        mHeaderOnFirstLine = firstLine;
        FindEmailColumns();
        return true;
    }
    if (!firstLine || !NamesColumns(inFields))
        return false;
    // A spreadsheet's own header row: the columns it names are read by name, the others kept.
    for (const QString& name : inFields.ToList()) {
        const QString known = KnownColumn(name);
        mColumns.append(known.isEmpty() ? CutTo255Bytes(name.trimmed()) : known);
    }
    mHasHeader = true;
    mHeaderOnFirstLine = true;
    FindEmailColumns();
    return true;
}

// The columns that may hold a line's address, the first to hold an "@" winning: those named for
// e-mail (the later first, as a later column of one name always meant), then postal "Address".
void RecipientTextParser::FindEmailColumns()
{
    for (qsizetype index = mColumns.size() - 1; index >= 0; --index) {
        if (mColumns.at(index) == kEmailColumn)
            mEmailColumns.push_back(index);
    }
    for (qsizetype index = mColumns.size() - 1; index >= 0; --index) {
        if (IsPostalAddressName(mColumns.at(index)))
            mEmailColumns.push_back(index);
    }
}

QString RecipientTextParser::FirstLineProblem() const
{
    if (!mSawLine)
        return {};
    if (mHeaderOnFirstLine)
        return QStringLiteral("No line after the header holds an address: %1").arg(mFirstLine);
    return QStringLiteral("Import line 1 holds no address: %1").arg(mFirstLine);
}

bool RecipientTextParser::NamesColumns(const RecipientFields& inFields)
{
    if (IsRecipientLine(inFields))
        return false;
    for (const QString& field : inFields.ToList()) {
        if (KnownColumn(field) == kEmailColumn || IsPostalAddressName(field))
            return true;
    }
    return false;
}

bool RecipientTextParser::IsRecipientLine(const RecipientFields& inFields)
{
    return inFields.Contains(QLatin1Char('@'));
}

std::optional<Person> RecipientTextParser::RecordAt(SInt32 inIndex, QString* outProblem) const
{
    if (inIndex < 0 || size_t(inIndex) >= mLines.size())
        return std::nullopt;
    return RecordOf(mLines[size_t(inIndex)], inIndex + 1, outProblem);
}

std::optional<Person> RecipientTextParser::RecordOf(const RecipientFields& inFields, SInt32 inNumber,
                                                    QString* outProblem) const
{
    QStringView address; // whole, before the record cuts it
    QString storage;
    Person person = mHasHeader ? RecordWithHeader(inFields, address, storage)
                               : RecordWithoutHeader(inFields, storage);
    if (!mHasHeader)
        address = storage;
    if (address.isEmpty()) {
        if (outProblem)
            *outProblem = QStringLiteral("Import line %1 holds no address: %2").arg(inNumber).arg(inFields.Joined(mSeparator));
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

Person RecipientTextParser::RecordWithHeader(const RecipientFields& inFields, QStringView& outEmail,
                                             QString& ioStorage) const
{
    QStringView field;
    for (qsizetype index : mEmailColumns) {
        field = inFields.At(index);
        if (field.contains(QLatin1Char('@')))
            break;
    }
    RecipientColumns columns(mColumns, inFields);
    outEmail = AddressesInField(field, ioStorage);
    // A line without the column keeps none: it holds no address and makes no record.
    if (outEmail.isEmpty())
        return Person();
    columns.Set(kEmailColumn, outEmail);
    return Person(std::move(columns));
}

Person RecipientTextParser::RecordWithoutHeader(const RecipientFields& inLine, QString& outEmail)
{
    const QStringList inFields = inLine.ToList();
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
