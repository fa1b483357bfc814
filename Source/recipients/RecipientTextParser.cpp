#include "RecipientTextParser.h"

#include "MailboxIdentity.h"
#include "MailboxText.h"
#include "RecipientTextReader.h"

#include <QBuffer>
#include <QRegularExpression>
#include <QSet>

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

// A column name's letters written in more than one way, as one: the marks over and under Greek,
// Hebrew and Arabic letters (accents, vowel points, hamza), which exports write or leave out;
// Greek final sigma; Turkish dotted and dotless i ("İsim" and "ISIM" lower to "i̇sim" and "isim",
// "Adı" and "ADI" to "adı" and "adi"); the Arabic and Persian forms of alef, yeh, kaf and teh
// marbuta; and invisible marks (right-to-left, joiners), blanks of any width and tatweel.
QString FoldedLetters(const QString& inName)
{
    const QString decomposed = inName.normalized(QString::NormalizationForm_D);
    QString folded;
    folded.reserve(decomposed.size());
    QChar::Script base = QChar::Script_Common;
    for (const QChar letter : decomposed) {
        if (letter.category() == QChar::Mark_NonSpacing) {
            const bool marksScript = base == QChar::Script_Greek || base == QChar::Script_Hebrew || base == QChar::Script_Arabic;
            if (marksScript || (letter == QChar(0x0307) && folded.endsWith(u'i')))
                continue;
        } else {
            base = letter.script();
        }
        if (letter.category() == QChar::Other_Format || letter.isSpace() || letter == QChar(0x0640))
            continue;
        switch (letter.unicode()) {
        case 0x03C2: folded.append(QChar(0x03C3)); break; // ς: σ
        case 0x0131: folded.append(u'i'); break;           // ı
        case 0x0671: folded.append(QChar(0x0627)); break; // ٱ: ا
        case 0x0649:                                       // ى
        case 0x064A: folded.append(QChar(0x06CC)); break; // ي: ی
        case 0x0643: folded.append(QChar(0x06A9)); break; // ك: ک
        case 0x0629: folded.append(QChar(0x0647)); break; // ة: ه
        default: folded.append(letter);
        }
    }
    return folded.normalized(QString::NormalizationForm_C);
}

// A column name in lower case without blanks, hyphens, underscores, dots, apostrophes and words
// in brackets ("E-mail Address", "email_address" and "Email Address [Required]" alike; "Ім'я" and
// "Імʼя"; "דוא\"ל" and "דוא״ל"), its letters folded as above where it has any beyond ASCII.
QString PlainName(const QString& inName)
{
    static const QRegularExpression kBracketed(QStringLiteral("\\[[^\\]]*\\]"));
    static const QRegularExpression kLeftOut(QStringLiteral("[\\s\\-_.:*'\"\u2019\u02BC\u05F3\u05F4]"));
    QString name = inName.toLower();
    name.remove(kBracketed).remove(kLeftOut);
    const bool ascii = std::all_of(name.begin(), name.end(), [](QChar inLetter) { return inLetter.unicode() < 0x80; });
    return ascii ? name : FoldedLetters(name);
}

// The words as plain names: written as exports write them, compared as PlainName reads a header.
QStringList PlainNames(std::initializer_list<const char*> inWords)
{
    QStringList plain;
    for (const char* word : inWords)
        plain.append(PlainName(QString::fromUtf8(word)));
    return plain;
}

// "Address" alone is most often the postal address (a contact export's "Email Address,First
// Name,Last Name,Address"): it is read as the e-mail only on lines where no e-mail column holds one.
bool IsPostalAddressName(const QString& inName)
{
    static const QStringList kPostal = {"address", "adresse", "adres", "indirizzo", "dirección", "direccion"};
    return kPostal.contains(PlainName(inName));
}

// True for the name of a column of e-mail addresses, in the forms contact exports write and in
// the common languages; not for the columns beside them that say of what kind an address is or
// how it is shown ("E-mail Type", "E-mail Display Name", "Τύπος ηλεκτρονικού ταχυδρομείου"), nor
// a "Mailing Address" or a postal code ("الرمز البريدي"). Matched within the name, so each word
// is one no other column's name holds: the Greek "ταχυδρομ" alone is also the post's, the Hebrew
// "אלקטרוני" alone any electronic thing, the Arabic "الكتروني" alone a web site's.
bool IsEmailName(const QString& inPlainName)
{
    static const QStringList kWords = PlainNames(
        {"mail", "courriel", "correo", "correio", "messagerie", "électroni", "electroni", "elettroni", "eletrôni", "eletroni",
         "electróni", "epost", "sähköposti", "почта", "электронн", "електронн", "ел. пошта", "メール", "邮件", "邮箱", "郵件",
         "郵箱", "電郵", "电邮", "이메일", "메일", "البريد", "بريد إلكتروني", "إيميل", "ηλεκτρονικό ταχυδρομ",
         "ηλεκτρονικού ταχυδρομ", "ηλ. ταχυδρομ", "e-posta", "דואר אלקטרוני", "דוא\"ל", "מייל", "อีเมล", "thư điện tử",
         "ایمیل", "پست الکترونیک", "ईमेल"});
    static const QStringList kBeside = PlainNames(
        {"type", "typ", "tipo", "display", "name", "nom", "naam", "mostrar", "angezeigt", "label", "mailing", "format", "τύπο",
         "εμφανιζ", "όνομα", "türü", "görünen", "סוג", "תצוגה", "نوع", "عرض", "اسم", "بريدي", "صندوق", "ประเภท", "ชื่อ"});
    const auto holds = [&](const QString& inWord) { return inPlainName.contains(inWord); };
    return std::any_of(kWords.begin(), kWords.end(), holds) && std::none_of(kBeside.begin(), kBeside.end(), holds);
}

// First, last and whole names are known by the whole plain name, never by a word within it: a
// "name" word alone is a column of names, beside another ("Όνομα εταιρείας", "שם החברה",
// "اسم الشركة", "ชื่อบริษัท", "Şirket Adı": a company's) it names something else. A language's
// word for "name" that its exports write for the first name ("Όνομα", "Ad", "ชื่อ", "Tên",
// "نام", as "이름" and "Имя") is a first name; where they write another for it ("שם פרטי",
// "الاسم الأول", "Nama depan", "पहला नाम"), the bare word is the whole name, as "Name" is.
bool IsFirstName(const QString& inPlainName)
{
    static const QStringList kFirst = PlainNames(
        {"firstname", "first", "givenname", "given", "forename", "vorname", "prénom", "prenom", "nombre", "nome", "voornaam",
         "förnamn", "fornamn", "fornavn", "etunimi", "imię", "imie", "jméno", "имя", "名", "名字", "이름", "ime", "keresztnév",
         "Όνομα", "Μικρό όνομα", "Ad", "Adı", "İsim", "İlk ad", "שם פרטי", "الاسم الأول", "الاسم الشخصي", "ชื่อ", "ชื่อจริง",
         "Tên", "Nama depan", "Nama pertama", "نام", "نام کوچک", "Ім'я", "पहला नाम", "प्रथम नाम", "Křestní jméno", "utónév",
         "primeiro nome", "primer nombre"});
    return kFirst.contains(inPlainName);
}

bool IsLastName(const QString& inPlainName)
{
    static const QStringList kLast = PlainNames(
        {"lastname", "last", "surname", "familyname", "family", "nachname", "familienname", "nom", "nomdefamille", "apellido",
         "apellidos", "cognome", "achternaam", "efternamn", "etternavn", "efternavn", "sukunimi", "nazwisko", "příjmení",
         "фамилия", "姓", "姓氏", "성", "prezime", "vezetéknév", "sobrenome", "Επώνυμο", "Επίθετο", "Soyad", "Soyadı",
         "Soyisim", "שם משפחה", "اسم العائلة", "الاسم الأخير", "اسم الأسرة", "นามสกุล", "Họ", "Nama belakang", "Nama akhir",
         "Nama keluarga", "نام خانوادگی", "Прізвище", "अंतिम नाम", "कुलनाम"});
    return kLast.contains(inPlainName);
}

// True for a column that holds a whole name ("Name", "Full Name", "Display Name", "氏名").
bool IsFullNameColumn(const QString& inField)
{
    static const QStringList kFullName = PlainNames(
        {"name", "fullname", "displayname", "contactname", "nomcomplet", "nombrecompleto", "nomecompleto", "naam", "氏名",
         "姓名", "名前", "полноеимя", "imięinazwisko", "Ονοματεπώνυμο", "Πλήρες όνομα", "Ad Soyad", "Ad Soyadı", "Adı Soyadı",
         "İsim Soyisim", "İsim Soyad", "Tam ad", "Tam adı", "שם", "שם מלא", "الاسم", "اسم", "الاسم الكامل", "الاسم بالكامل",
         "ชื่อ-นามสกุล", "ชื่อเต็ม", "Họ và tên", "Họ tên", "Tên đầy đủ", "Nama", "Nama lengkap", "Nama penuh", "نام کامل",
         "نام و نام خانوادگی", "Повне ім'я", "नाम", "पूरा नाम"});
    return kFullName.contains(PlainName(inField));
}

// The column a header field names, in the header's own words ("First Name", "Last Name",
// "Email Address"); empty for a field that names none of them.
QString KnownColumn(const QString& inField)
{
    const QString name = PlainName(inField);
    if (IsEmailName(name))
        return kEmailColumn;
    if (IsFirstName(name))
        return kFirstColumn;
    if (IsLastName(name))
        return kLastColumn;
    return {};
}

// True for a line without "@" whose fields name an e-mail column.
bool NamesEmailColumn(const RecipientFields& inFields)
{
    if (RecipientTextParser::IsRecipientLine(inFields))
        return false;
    for (qsizetype index = 0; index < inFields.Count(); ++index) {
        if (IsEmailName(PlainName(inFields.At(index).toString())))
            return true;
    }
    return false;
}

MailboxField::EKind KindOf(QStringView inField)
{
    return HoldsAtSign(inField) ? ReadMailboxField(inField).kind : MailboxField::EKind::text;
}

// True for a line with a field that is wholly addresses: a person's, never a header's.
bool HoldsAddressField(const RecipientFields& inFields)
{
    for (qsizetype index = 0; index < inFields.Count(); ++index) {
        if (KindOf(inFields.At(index)) == MailboxField::EKind::addresses)
            return true;
    }
    return false;
}

// A line beginning "!!" without its marker: what a person's line that begins so holds.
RecipientFields WithoutMarker(const RecipientFields& inFields)
{
    return inFields.Replaced(0, inFields.At(0).mid(2));
}

// The count of fields up to the last that holds text.
qsizetype FieldsWithText(const RecipientFields& inFields)
{
    qsizetype count = inFields.Count();
    while (count > 0 && inFields.At(count - 1).trimmed().isEmpty())
        --count;
    return count;
}

// True when the text's UTF-8 runs past the bytes; a UTF-16 unit is at most three of them.
bool LongerInUtf8(QStringView inText, qsizetype inBytes)
{
    return inText.size() * 3 > inBytes && inText.toUtf8().size() > inBytes;
}

QString Addresses(const std::vector<Mailbox>& inMailboxes)
{
    // Nearly every person has one: the address itself, shared, not a list joined.
    if (inMailboxes.size() == 1)
        return inMailboxes.front().address;
    QStringList addresses;
    for (const Mailbox& mailbox : inMailboxes)
        addresses.append(mailbox.address);
    return addresses.join(QStringLiteral(", "));
}

// The first and last name of a whole name, unless it holds "@" (an address is never a name).
void NamesFromWhole(const QString& inName, QString& outFirst, QString& outLast)
{
    if (!HoldsAtSign(inName))
        SplitWholeName(inName, outFirst, outLast);
}

Person PersonOf(const QString& inFirst, const QString& inLast, const QString& inEmail)
{
    return Person(inFirst.toUtf8().constData(), inLast.toUtf8().constData(), inEmail.toUtf8().constData());
}

// A line as it is shown in a message: enough to recognise it, never the whole of a long one.
QString ShownLine(const RecipientFields& inFields, QChar inSeparator)
{
    QString shown;
    for (qsizetype index = 0; index < inFields.Count() && shown.size() <= kShownLineLength; ++index) {
        if (index > 0)
            shown.append(inSeparator);
        shown.append(inFields.At(index).first(std::min(inFields.At(index).size(), kShownLineLength + 1)));
    }
    return shown.size() > kShownLineLength ? shown.left(kShownLineLength) + QStringLiteral("\u2026") : shown;
}

// True for the first line of an LDIF record ("dn: cn=Ann Archer,mail=ann@x.org"), which an
// address book's LDIF export begins with (after a "version: 1" line).
bool BeginsLdifRecord(const RecipientFields& inFields)
{
    QStringView field = inFields.At(0);
    if (!field.startsWith(u"dn:", Qt::CaseInsensitive))
        return false;
    field = field.sliced(3);
    if (field.startsWith(u':')) // a base-64 name
        field = field.sliced(1);
    return field.startsWith(u' ');
}

// True for a field that is an address but for blanks in its local part ("john smith@example.org",
// as a quoted local part reads once the file's quotes are taken off): words and then one word
// holding "@" between its two halves, nothing that marks a note (brackets, colons).
bool IsAddressWithBlanks(QStringView inField)
{
    const QStringView field = inField.trimmed();
    const qsizetype at = field.indexOf(u'@');
    if (at <= 0 || at == field.size() - 1 || field.indexOf(u'@', at + 1) >= 0)
        return false;
    if (field[at - 1].isSpace() || field[at + 1].isSpace())
        return false;
    const QStringView domain = field.sliced(at + 1);
    const QStringView local = field.first(at);
    const auto marks = [](QChar inChar) { return inChar == u'(' || inChar == u')' || inChar == u':' || inChar == u'<' || inChar == u'>'; };
    return std::none_of(domain.begin(), domain.end(), [](QChar inChar) { return inChar.isSpace(); }) &&
           std::none_of(local.begin(), local.end(), marks) && local.contains(u' ');
}

// Which column of a file's lines holds their addresses: the one whose field is wholly addresses
// the send takes on most of the lines holding "@" (more than half); -1 when none is.
class ColumnJudge {
public:
    void Add(const RecipientFields& inFields)
    {
        if (!RecipientTextParser::IsRecipientLine(inFields))
            return;
        ++mLines;
        for (qsizetype index = 0; index < inFields.Count(); ++index) {
            if (!HoldsAtSign(inFields.At(index)))
                continue;
            const MailboxField read = ReadMailboxField(inFields.At(index));
            if (read.kind != MailboxField::EKind::addresses || read.mailboxes.empty())
                continue;
            if (size_t(index) >= mAddresses.size())
                mAddresses.resize(size_t(index) + 1);
            ++mAddresses[size_t(index)];
        }
    }
    qint64 Lines() const { return mLines; }
    qsizetype AddressColumn() const
    {
        const auto most = std::max_element(mAddresses.begin(), mAddresses.end());
        if (most == mAddresses.end() || *most * 2 <= mLines)
            return -1;
        return most - mAddresses.begin();
    }

private:
    qint64 mLines = 0;
    std::vector<qint64> mAddresses; // by column: the lines whose field there is addresses
};

// The lines that show which column holds the addresses: enough to see a file's shape.
constexpr qint64 kJudgedLines = 1000;

QString UnfitProblem(qint64 inLine, const QStringList& inUnfit)
{
    return QStringLiteral("Import line %1 holds an address that cannot be sent to: %2")
        .arg(inLine)
        .arg(inUnfit.join(QStringLiteral(", ")));
}

} // namespace

RecipientTextParser::RecipientTextParser(const QByteArray& inBytes)
{
    QBuffer buffer;
    buffer.setData(inBytes);
    buffer.open(QIODevice::ReadOnly);
    RecipientTextReader reader(buffer);
    if (!Survey(reader))
        return;
    Walk(reader, [this](LineOutcome& ioOutcome) {
        mOutcomes.push_back(std::move(ioOutcome));
        return true;
    });
}

bool RecipientTextParser::BeginsHeader(const RecipientFields& inFields)
{
    return inFields.At(0).startsWith(QLatin1String("!!"));
}

bool RecipientTextParser::IsRecipientLine(const RecipientFields& inFields)
{
    return inFields.Contains(QLatin1Char('@'));
}

bool RecipientTextParser::Survey(RecipientTextReader& ioReader)
{
    if (!ioReader.Examine())
        return false;
    mSeparator = ioReader.Separator();
    bool first = true;
    // The counting pass makes the fields of the first line and of those beginning "!!" only.
    const std::optional<qint64> count = ioReader.CountAddressLines([&](const RecipientFields& inFields) {
        if (first)
            mFirstLine = inFields.Joined(mSeparator).left(kShownLineLength);
        first = false;
        // A line beginning "!!" that holds an address is a person's: no column is named so.
        if (mHasHeader || !BeginsHeader(inFields) || HoldsAddressField(WithoutMarker(inFields)))
            return false;
        TakeMarkedHeader(inFields);
        return true;
    });
    if (!count)
        return false;
    mAddressLines = *count;
    return mHasMarkedHeader || FindHeaderRow(ioReader);
}

void RecipientTextParser::TakeMarkedHeader(const RecipientFields& inFields)
{
    QStringList names = inFields.ToList();
    names.first().remove(0, 2);
    for (const QString& name : names)
        mColumns.append(CutTo255Bytes(name));
    mHasHeader = true;
    mHasMarkedHeader = true;
    FindEmailColumns();
}

// The lines down to the first with an address: the last of them naming an e-mail column is the
// header, else the one just above it when it has a column for each of its fields. The lines
// holding "@" from there on, to a thousand, show which column holds the addresses.
bool RecipientTextParser::FindHeaderRow(RecipientTextReader& ioReader)
{
    std::optional<std::pair<RecipientFields, qint64>> naming;
    std::optional<std::pair<RecipientFields, qint64>> above;
    std::optional<RecipientFields> firstWithAddress;
    ColumnJudge judge;
    qint64 textLines = 0;
    const bool read = ioReader.ForEachLine([&](RecipientFields& ioFields) {
        if (ioFields.Text().trimmed().isEmpty())
            return true;
        const qint64 line = ioReader.LineNumber();
        // An LDIF export begins with its first record, or with "version: 1" and then that record.
        if (++textLines == 1) {
            mFirstTextLine = line;
            mFirstText = ShownLine(ioFields, mSeparator);
            mLdif = BeginsLdifRecord(ioFields);
        } else if (textLines == 2 && mFirstText.startsWith(QLatin1String("version:"), Qt::CaseInsensitive)) {
            mLdif = BeginsLdifRecord(ioFields);
        }
        if (firstWithAddress) {
            judge.Add(ioFields);
            return judge.Lines() < kJudgedLines;
        }
        if (HoldsAddressField(ioFields)) {
            firstWithAddress = ioFields;
            judge.Add(ioFields);
            return judge.Lines() < kJudgedLines;
        }
        if (NamesEmailColumn(ioFields))
            naming.emplace(ioFields, line);
        above.emplace(std::move(ioFields), line);
        return true;
    });
    if (!read)
        return false;
    if (!naming && above && firstWithAddress && !IsRecipientLine(above->first)) {
        const qsizetype fields = FieldsWithText(*firstWithAddress);
        if (fields > 1 && above->first.Count() >= fields)
            naming = std::move(above);
    }
    mJudgedColumn = judge.AddressColumn();
    if (naming) {
        mHeaderLine = naming->second;
        TakeHeaderRow(naming->first);
    }
    return true;
}

// A spreadsheet's own header row: the columns it names are read by name, the others kept.
void RecipientTextParser::TakeHeaderRow(const RecipientFields& inFields)
{
    mHeaderText = inFields.Joined(mSeparator).left(kShownLineLength);
    bool first = false;
    bool last = false;
    for (const QString& name : inFields.ToList()) {
        const QString known = KnownColumn(name);
        first = first || known == kFirstColumn;
        last = last || known == kLastColumn;
        if (mFullNameColumn < 0 && IsFullNameColumn(name))
            mFullNameColumn = mColumns.size();
        mColumns.append(known.isEmpty() ? CutTo255Bytes(name.trimmed()) : known);
    }
    // "Vorname;Name": beside a first name, "Name" is the family name.
    if (first && !last && mFullNameColumn >= 0 && PlainName(mColumns.at(mFullNameColumn)) == QLatin1String("name")) {
        mColumns[mFullNameColumn] = kLastColumn;
        mFullNameColumn = -1;
    }
    mHasHeader = true;
    FindEmailColumns();
}

// The columns that may hold a line's address, the first to hold an "@" winning. Under a line
// beginning "!!" the later e-mail column comes first, as a later column of one name always
// meant; under a spreadsheet's header row they come in the file's order, as exports put the
// primary address before the others. A spreadsheet's header naming none is looked through whole.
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
            mPostalColumns.push_back(index);
    }
    mEveryField = mEmailColumns.empty() && mPostalColumns.empty() && !mHasMarkedHeader;
    // A header naming no e-mail column: the column that holds addresses on most lines is the one.
    if (mEveryField && mJudgedColumn >= 0) {
        mEmailColumns.push_back(mJudgedColumn);
        mEveryField = false;
    }
    mAddressColumn.assign(size_t(std::max(count, mJudgedColumn + 1)), false);
    for (const std::vector<qsizetype>* columns : {&mEmailColumns, &mPostalColumns}) {
        for (const qsizetype index : *columns)
            mAddressColumn[size_t(index)] = true;
    }
}

bool RecipientTextParser::IsEmailColumn(qsizetype inIndex) const
{
    return inIndex >= 0 && size_t(inIndex) < mAddressColumn.size() && mAddressColumn[size_t(inIndex)];
}

QString RecipientTextParser::FirstLineProblem() const
{
    if (!mHeaderText.isEmpty() && mHeaderLine == mFirstTextLine)
        return QStringLiteral("No line after the header holds an address: %1").arg(mHeaderText);
    if (mFirstLine.isEmpty())
        return {};
    if (mHasMarkedHeader)
        return QStringLiteral("Import line 1 holds no address: %1").arg(mFirstLine);
    if (mFirstTextLine == 0)
        return QStringLiteral("The file holds no people: its lines are blank.");
    return QStringLiteral("Import line %1 holds no address: %2").arg(mFirstTextLine).arg(mFirstText);
}

QString RecipientTextParser::MissingName() const
{
    if (!mHasHeader || mHasMarkedHeader || mFullNameColumn >= 0)
        return {};
    const bool first = mColumns.contains(kFirstColumn);
    const bool last = mColumns.contains(kLastColumn);
    return first && last ? QString()
           : first       ? QStringLiteral("a last name")
           : last        ? QStringLiteral("a first name")
                         : QStringLiteral("a name");
}

QStringList RecipientTextParser::UnreadNameColumns() const
{
    if (MissingName().isEmpty())
        return {};
    QStringList unread;
    for (qsizetype index = 0; index < mColumns.size(); ++index) {
        const QString& column = mColumns.at(index);
        if (!IsEmailColumn(index) && column != kFirstColumn && column != kLastColumn && !column.trimmed().isEmpty())
            unread.append(column);
    }
    return unread;
}

bool RecipientTextParser::Walk(RecipientTextReader& ioReader, const OutcomeHandler& inOutcome) const
{
    // Only the first line beginning "!!" is the marked header: a later one is a person's.
    bool headerPassed = !mHasHeader;
    return ioReader.ForEachLine([&](RecipientFields& ioFields) {
        const qint64 line = ioReader.LineNumber();
        if (!headerPassed && (mHasMarkedHeader ? BeginsHeader(ioFields) : line == mHeaderLine)) {
            headerPassed = true;
            return true;
        }
        // A line of empty fields (a spreadsheet's empty row) is no line of a person.
        if (ioFields.Text().trimmed().isEmpty())
            return true;
        if (BeginsHeader(ioFields))
            ioFields = WithoutMarker(ioFields);
        const bool counted = IsRecipientLine(ioFields);
        // Under a header every row is a person's, and one without an address is told; a file
        // without one (or the lines above it) may hold titles and notes between its people.
        if (!counted && !(mHasHeader && headerPassed))
            return true;
        LineOutcome outcome;
        if (!mHasMarkedHeader && mHasHeader && !headerPassed) {
            // A note above the header row.
            outcome.line = line;
            outcome.problem = QStringLiteral("Import line %1 is above the header and holds no address: %2")
                                  .arg(line)
                                  .arg(ShownLine(ioFields, mSeparator));
        } else {
            outcome = OutcomeOf(ioFields, line);
        }
        outcome.counted = counted;
        return inOutcome(outcome);
    });
}

RecipientTextParser::LineOutcome RecipientTextParser::OutcomeOf(const RecipientFields& inFields, qint64 inLine) const
{
    LineOutcome outcome;
    outcome.line = inLine;
    if (mHasHeader)
        PeopleWithHeader(inFields, outcome);
    else
        PeopleWithoutHeader(inFields, outcome);
    if (!outcome.people.empty() || !outcome.problem.isEmpty())
        return outcome;
    // "john smith@example.org": an address the send refuses (its quotes read off), not none.
    for (qsizetype index = 0; index < inFields.Count(); ++index) {
        if ((!mHasHeader || IsEmailColumn(index)) && IsAddressWithBlanks(inFields.At(index))) {
            outcome.problem = UnfitProblem(inLine, {inFields.At(index).trimmed().toString()});
            return outcome;
        }
    }
    outcome.problem = QStringLiteral("Import line %1 holds no address: %2").arg(inLine).arg(ShownLine(inFields, mSeparator));
    return outcome;
}

// False (the line told) when the person's addresses are longer than a record holds.
bool RecipientTextParser::Fits(const QString& inEmail, LineOutcome& ioOutcome)
{
    if (!LongerInUtf8(inEmail, kLongestAddress))
        return true;
    ioOutcome.problem = QStringLiteral("The address of import line %1 is longer than %2 bytes: %3")
                            .arg(ioOutcome.line)
                            .arg(kLongestAddress)
                            .arg(inEmail);
    return false;
}

// A line that is a list of addresses or mailboxes (a To field copied from a message): one person
// per address, named as written with it. False when the line is anything else.
bool RecipientTextParser::ListLine(const RecipientFields& inFields, LineOutcome& ioOutcome) const
{
    MailboxField list;
    for (qsizetype index = 0; index < inFields.Count() && list.kind != MailboxField::EKind::text; ++index) {
        if (inFields.At(index).trimmed().isEmpty())
            continue;
        const MailboxField read = ReadMailboxField(inFields.At(index));
        if (read.kind == MailboxField::EKind::empty)
            continue;
        list.kind = read.kind;
        list.mailboxes.insert(list.mailboxes.end(), read.mailboxes.begin(), read.mailboxes.end());
        list.unfit += read.unfit;
    }
    // Read again whole, so that a name with a comma in it that split the line ("Doe, John
    // <john@x.org>, ann@x.org") reads as written.
    if (list.kind == MailboxField::EKind::text && mSeparator != QLatin1Char('\t'))
        list = ReadMailboxField(inFields.Joined(mSeparator));
    if (list.kind != MailboxField::EKind::addresses)
        return false;
    // An address written twice on the line (as its own display name, or its domain in another
    // form) is one person.
    QSet<QString> seen;
    for (const Mailbox& mailbox : list.mailboxes) {
        QString identity = MailboxIdentity(mailbox.address);
        if (seen.contains(identity))
            continue;
        seen.insert(std::move(identity));
        QString first;
        QString last;
        NamesFromWhole(mailbox.name, first, last);
        if (Fits(mailbox.address, ioOutcome))
            ioOutcome.people.push_back(PersonOf(first, last, mailbox.address));
    }
    if (!list.unfit.isEmpty())
        ioOutcome.problem = UnfitProblem(ioOutcome.line, list.unfit);
    return true;
}

void RecipientTextParser::PeopleWithHeader(const RecipientFields& inFields, LineOutcome& ioOutcome) const
{
    // Addresses standing where the header names no e-mail column, and nothing else on the line:
    // a list of people pasted below the header.
    bool outside = false;
    for (qsizetype index = 0; index < inFields.Count() && !outside; ++index)
        outside = !IsEmailColumn(index) && KindOf(inFields.At(index)) == MailboxField::EKind::addresses;
    const auto onlyAddresses = [&inFields] {
        for (qsizetype index = 0; index < inFields.Count(); ++index) {
            if (!inFields.At(index).trimmed().isEmpty() && KindOf(inFields.At(index)) == MailboxField::EKind::text)
                return false;
        }
        return true;
    };
    if (outside && onlyAddresses() && ListLine(inFields, ioOutcome))
        return;
    // The field that gives the person's addresses: the first e-mail column holding "@", else the
    // first postal column holding one, else (no such column) the first field of addresses.
    std::optional<MailboxField> read;
    for (const std::vector<qsizetype>* columns : {&mEmailColumns, &mPostalColumns}) {
        for (const qsizetype index : *columns) {
            if (!read && HoldsAtSign(inFields.At(index)))
                read = ReadMailboxField(inFields.At(index));
        }
    }
    for (qsizetype index = 0; mEveryField && !read && index < inFields.Count(); ++index) {
        if (KindOf(inFields.At(index)) == MailboxField::EKind::addresses)
            read = ReadMailboxField(inFields.At(index));
    }
    if (!read || read->mailboxes.empty()) {
        if (read && !read->unfit.isEmpty())
            ioOutcome.problem = UnfitProblem(ioOutcome.line, read->unfit);
        return;
    }
    if (!read->unfit.isEmpty())
        ioOutcome.problem = UnfitProblem(ioOutcome.line, read->unfit);
    const QString email = Addresses(read->mailboxes);
    if (!Fits(email, ioOutcome))
        return;
    RecipientColumns columns(mColumns, inFields);
    columns.Set(kEmailColumn, email);
    // An address is never part of a name.
    bool named = false;
    for (const QString* name : {&kFirstColumn, &kLastColumn}) {
        const QStringView value = columns.View(*name);
        if (HoldsAtSign(value))
            columns.Set(*name, QString());
        else
            named = named || !value.isEmpty();
    }
    if (!named) {
        const QString whole = mFullNameColumn < 0 ? QString() : inFields.At(mFullNameColumn).toString();
        QString first;
        QString last;
        NamesFromWhole(whole.trimmed().isEmpty() ? read->mailboxes.front().name : whole, first, last);
        if (!first.isEmpty() || !last.isEmpty()) {
            columns.Set(kFirstColumn, first);
            columns.Set(kLastColumn, last);
        }
    }
    ioOutcome.people.push_back(Person(std::move(columns)));
}

// Without a header: a line of addresses alone is a list of people; otherwise its fields without
// "@" name the one person and every field of addresses gives them its addresses.
void RecipientTextParser::PeopleWithoutHeader(const RecipientFields& inFields, LineOutcome& ioOutcome) const
{
    if (ListLine(inFields, ioOutcome))
        return;
    std::vector<Mailbox> mailboxes;
    QStringList unfit;
    QStringList namesBefore; // the fields without "@" before the first of addresses
    QStringList namesAfter;
    bool sawAddresses = false;
    const auto take = [&](const QString& inPiece) {
        if (!HoldsAtSign(inPiece)) {
            (sawAddresses ? namesAfter : namesBefore).append(inPiece);
            return;
        }
        const MailboxField read = ReadMailboxField(inPiece);
        if (read.kind != MailboxField::EKind::addresses)
            return; // a note holding "@" is neither a name nor an address
        sawAddresses = true;
        mailboxes.insert(mailboxes.end(), read.mailboxes.begin(), read.mailboxes.end());
        unfit += read.unfit;
    };
    // A field of addresses and a name where another separator was meant ("ann@x.org;Ann Lee" in
    // a comma file) is read part by part, the whole line so where commas and semicolons both
    // separate; a note holding "@" stays whole.
    const auto mixedParts = [](const QString& inField) {
        const bool text = HoldsAtSign(inField) && ReadMailboxField(inField).kind == MailboxField::EKind::text;
        const QStringList parts = text ? MailboxParts(inField) : QStringList();
        const bool mixed = parts.size() > 1 && std::any_of(parts.begin(), parts.end(), [](const QString& inPart) {
                               return ReadMailboxField(inPart).kind == MailboxField::EKind::addresses;
                           });
        return mixed ? parts : QStringList();
    };
    // Beside the column that holds the file's addresses, a field that only looks like an address
    // no send takes ("Ann@Home", a member's handle) is a note: it neither gives nor spoils one;
    // nor is a note with an address in it read part by part.
    const bool judged = mJudgedColumn >= 0 && KindOf(inFields.At(mJudgedColumn)) == MailboxField::EKind::addresses;
    QStringList fields;
    bool mixed = false;
    for (qsizetype index = 0; index < inFields.Count(); ++index) {
        fields.append(inFields.At(index).trimmed().toString());
        mixed = mixed || (!judged && !mixedParts(fields.back()).isEmpty());
    }
    std::vector<bool> notes(size_t(fields.size()), false);
    for (qsizetype index = 0; judged && index < fields.size(); ++index) {
        if (index == mJudgedColumn || !HoldsAtSign(fields.at(index)))
            continue;
        const MailboxField read = ReadMailboxField(fields.at(index));
        notes[size_t(index)] = read.kind == MailboxField::EKind::addresses && read.mailboxes.empty();
    }
    bool noteBefore = false; // a note stands where the name would, before the addresses
    if (mixed && mSeparator != QLatin1Char('\t')) {
        fields = MailboxParts(inFields.Joined(mSeparator));
        notes.assign(size_t(fields.size()), false);
    }
    for (qsizetype index = 0; index < fields.size(); ++index) {
        const QString& field = fields.at(index);
        if (field.isEmpty())
            continue;
        if (notes[size_t(index)]) {
            noteBefore = noteBefore || !sawAddresses;
            continue;
        }
        const QStringList parts = judged ? QStringList() : mixedParts(field);
        for (const QString& piece : parts.isEmpty() ? QStringList{field} : parts)
            take(piece);
    }
    if (!unfit.isEmpty())
        ioOutcome.problem = UnfitProblem(ioOutcome.line, unfit);
    if (mailboxes.empty())
        return;
    const QStringList& names = namesBefore.isEmpty() && !noteBefore ? namesAfter : namesBefore;
    QString first;
    QString last;
    // First name, last name and addresses, as the program's own lines are written: the first
    // name may be empty.
    const bool positional = !mixed && inFields.Count() >= 3 && !HoldsAtSign(inFields.At(0)) &&
                            !inFields.At(1).trimmed().isEmpty() && !HoldsAtSign(inFields.At(1));
    if (positional) {
        first = inFields.At(0).trimmed().toString();
        last = inFields.At(1).trimmed().toString();
    } else if (names.size() >= 2) {
        first = names.at(0);
        last = names.at(1);
    } else {
        NamesFromWhole(names.isEmpty() ? mailboxes.front().name : names.front(), first, last);
    }
    const QString email = Addresses(mailboxes);
    if (Fits(email, ioOutcome))
        ioOutcome.people.push_back(PersonOf(first, last, email));
}

std::vector<Person> RecipientTextParser::People() const
{
    std::vector<Person> people;
    for (const LineOutcome& outcome : mOutcomes)
        people.insert(people.end(), outcome.people.begin(), outcome.people.end());
    return people;
}

std::optional<Person> RecipientTextParser::RecordAt(SInt32 inIndex, QString* outProblem) const
{
    if (inIndex < 0 || size_t(inIndex) >= mOutcomes.size())
        return std::nullopt;
    const LineOutcome& outcome = mOutcomes[size_t(inIndex)];
    if (outcome.people.empty()) {
        if (outProblem)
            *outProblem = outcome.problem;
        return std::nullopt;
    }
    return outcome.people.front();
}
