#include "RecipientTextParser.h"

#include "MailboxText.h"
#include "RecipientTextReader.h"
#include "ScriptResultLists.h"

#include <QBuffer>

#include <algorithm>

namespace {

constexpr qsizetype kLongestAddress = 255;
const QString kEmailColumn = QStringLiteral("Email Address");
const QString kFirstColumn = QStringLiteral("First Name");
const QString kLastColumn = QStringLiteral("Last Name");
// A line shown in a message is cut here: enough to recognise it.
constexpr qsizetype kShownLineLength = 200;

// The text cut to 255 bytes of UTF-8 on a character boundary.
QString CutTo255Bytes(const QString& inText)
{
    return QString::fromUtf8(CString256(inText.toUtf8().constData()).text);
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

// True for the name of a column of e-mail addresses, in the forms contact exports write and in
// the common languages ("E-mail 1 - Value", "Primary Email", "E-Mail-Adresse", "Courriel",
// "Correo electrónico"); not for the columns beside them that say of what kind an address is
// or how it is shown ("E-mail Type", "E-mail Display Name"), nor a "Mailing Address".
bool IsEmailName(const QString& inPlainName)
{
    static const QStringList kWords = {"mail", "courriel", "correo"};
    static const QStringList kBeside = {"type", "display", "name", "label", "mailing"};
    const auto holds = [&](const QString& inWord) { return inPlainName.contains(inWord); };
    return std::any_of(kWords.begin(), kWords.end(), holds) && std::none_of(kBeside.begin(), kBeside.end(), holds);
}

// The column a first-line field names, in the header's own words ("First Name", "Last Name",
// "Email Address"); empty for a field that names none of them.
QString KnownColumn(const QString& inField)
{
    const QString name = PlainName(inField);
    static const QStringList kFirst = {"firstname", "first", "givenname", "forename", "vorname", "prénom",
                                       "prenom",    "nombre", "nome",     "voornaam"};
    static const QStringList kLast = {"lastname", "last",     "surname",   "familyname", "nachname", "nom",
                                      "nomdefamille", "apellido", "apellidos", "cognome", "achternaam", "sobrenome"};
    if (IsEmailName(name))
        return kEmailColumn;
    if (kFirst.contains(name))
        return kFirstColumn;
    if (kLast.contains(name))
        return kLastColumn;
    return {};
}

// True for a column that holds a whole name ("Name", "Full Name", "Display Name").
bool IsFullNameColumn(const QString& inField)
{
    static const QStringList kFullName = {"name", "fullname", "displayname", "contactname", "nomcomplet",
                                          "nombrecompleto"};
    return kFullName.contains(PlainName(inField));
}

// The addresses of the parts, comma-separated as the rest of the program reads a person's
// addresses; only what holds "@" is an address (a city or a note in the address's place, or an
// address column that reads "none", never becomes one), a mailbox's name is not part of it.
// outName, when given: the first mailbox's name.
QString AddressesIn(const QStringList& inParts, QString* outName = nullptr)
{
    QStringList addresses;
    for (const QString& part : inParts) {
        for (const Mailbox& mailbox : MailboxesIn(part)) {
            addresses.append(mailbox.address);
            if (outName && outName->isEmpty())
                *outName = mailbox.name;
        }
    }
    return addresses.join(QStringLiteral(", "));
}

// The same for one field. Most hold one bare address: the answer is then a view of the field
// itself; otherwise the list is made in ioStorage.
QStringView AddressesInField(QStringView inField, QString& ioStorage, QString& outName)
{
    const bool plain = !inField.contains(u',') && !inField.contains(u'<') && !inField.contains(u':');
    if (plain)
        return inField.contains(QLatin1Char('@')) ? inField.trimmed() : QStringView();
    ioStorage = AddressesIn({inField.toString()}, &outName);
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
    mFirstLineHeads = reader.FirstLineHeadsAddresses();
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
    const bool heads = mFirstLineHeads && !IsRecipientLine(inFields) && !inFields.Text().trimmed().isEmpty();
    if (!firstLine || !(NamesColumns(inFields) || heads))
        return false;
    // A spreadsheet's own header row: the columns it names are read by name, the others kept.
    for (const QString& name : inFields.ToList()) {
        const QString known = KnownColumn(name);
        if (mFullNameColumn < 0 && IsFullNameColumn(name))
            mFullNameColumn = mColumns.size();
        mColumns.append(known.isEmpty() ? CutTo255Bytes(name.trimmed()) : known);
    }
    mHasHeader = true;
    mHeaderOnFirstLine = true;
    FindEmailColumns();
    return true;
}

// The columns that may hold a line's address, the first to hold an "@" winning: those named for
// e-mail, then postal "Address". Under a line beginning "!!" the later e-mail column comes first,
// as a later column of one name always meant; under a spreadsheet's header row they come in the
// file's order, as exports put the primary address before the others. A spreadsheet's header
// naming none of them is looked through whole.
void RecipientTextParser::FindEmailColumns()
{
    const qsizetype count = mColumns.size();
    for (qsizetype step = 0; step < count; ++step) {
        const qsizetype index = mHasMarkedHeader ? count - 1 - step : step;
        if (mColumns.at(index) == kEmailColumn)
            mEmailColumns.push_back(index);
    }
    for (qsizetype index = count - 1; index >= 0; --index) {
        if (IsPostalAddressName(mColumns.at(index)))
            mEmailColumns.push_back(index);
    }
    mEveryField = mEmailColumns.empty() && !mHasMarkedHeader;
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

std::optional<Person> RecipientTextParser::RecordOf(const RecipientFields& inFields, qint64 inNumber,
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
    const qsizetype looked = mEveryField ? inFields.Count() : qsizetype(mEmailColumns.size());
    for (qsizetype step = 0; step < looked; ++step) {
        field = inFields.At(mEveryField ? step : mEmailColumns[size_t(step)]);
        if (field.contains(QLatin1Char('@')))
            break;
    }
    RecipientColumns columns(mColumns, inFields);
    QString mailboxName;
    outEmail = AddressesInField(field, ioStorage, mailboxName);
    // A line without the column keeps none: it holds no address and makes no record.
    if (outEmail.isEmpty())
        return Person();
    columns.Set(kEmailColumn, outEmail);
    if (columns.Value(kFirstColumn).isEmpty() && columns.Value(kLastColumn).isEmpty())
        NameFromWhole(columns, mFullNameColumn < 0 ? QString() : inFields.At(mFullNameColumn).trimmed().toString(),
                      mailboxName);
    return Person(std::move(columns));
}

// A line without a first or a last name takes them from its whole name, else from the name
// written with its address.
void RecipientTextParser::NameFromWhole(RecipientColumns& ioColumns, const QString& inWholeName,
                                        const QString& inMailboxName)
{
    QString first;
    QString last;
    if (!inWholeName.isEmpty())
        SplitNameAtLastBlank(inWholeName, &first, &last);
    else if (!inMailboxName.isEmpty())
        SplitMailboxName(inMailboxName, first, last);
    else
        return;
    ioColumns.Set(kFirstColumn, first);
    ioColumns.Set(kLastColumn, last);
}

Person RecipientTextParser::RecordWithoutHeader(const RecipientFields& inLine, QString& outEmail)
{
    const QStringList inFields = inLine.ToList();
    QString first;
    QString last;
    QString email;
    QString mailboxName;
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
        email = AddressesIn({leadIsAddress ? lead : next}, &mailboxName);
        const QString name = leadIsAddress ? next : lead;
        if (!name.isEmpty() || mailboxName.isEmpty())
            SplitNameAtLastBlank(name, &first, &last);
        else
            SplitMailboxName(mailboxName, first, last);
    } else {
        email = AddressesIn({inFields.value(0)}, &mailboxName);
        SplitMailboxName(mailboxName, first, last);
    }
    outEmail = email;
    return Person(first.toUtf8().constData(), last.toUtf8().constData(), email.toUtf8().constData());
}
