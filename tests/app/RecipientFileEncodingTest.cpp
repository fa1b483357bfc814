// Contact exports in the encodings spreadsheets and address books write outside UTF-8, imported
// as a user imports them (Import File on a window): generated files of names from many scripts,
// each written in every encoding that holds them (by Qt's encoders over ICU, as the exporting
// programs' converters write them, else the C library's), with and without a header in the
// file's language, short or after thousands of rows of ASCII or of text with curly quotes, give
// every person once with the name as written, and the note names the encoding and shows the
// names as read; no listed name holds a private-use character or U+FFFD that the note does not
// name. Beside them: the exports of the "Why" of the encoding work read in their own encoding,
// vCards whose CHARSET their bytes contradict, and files with NUL bytes or no text told what
// they hold. The address book's cards, and a file of cards from different programs, are read by
// the same rule, each card on its own: every name reads as written, or the user is told it may
// not.
#include "MailingWindowFixture.h"

#include "AddressBookAccess.h"
#include "ByteDecoders.h"
#include "CFileImporterThread.h"
#include "ContactsFolder.h"
#include "ContactsStore.h"
#include "ImportNotes.h"
#include "LThread.h"
#include "RecipientTextReader.h"
#include "VCardReading.h"
#include "VCardRecipients.h"

#include <QDir>
#include <QFile>
#include <QStringEncoder>

#include <iconv.h>

#include <chrono>
#include <iostream>
#include <random>

namespace {

struct Script {
    const char* language;
    // The header's first-name, last-name and e-mail columns, in the file's language.
    const char* header[3];
    // True when the import knows the header's name columns (else its people are listed by address
    // alone, and the note shows the columns as read).
    bool namesKnown;
    std::vector<std::pair<QString, QString>> names; // first, last
    std::vector<const char*> encodings;             // ICU's names; "UTF-16LE" is written without its mark
};

const std::vector<Script>& Scripts()
{
    static const std::vector<Script> scripts = {
        {"Japanese", {"名", "姓", "メールアドレス"}, true,
         {{"太郎", "山田"}, {"一郎", "鈴木"}, {"花子", "佐藤"}, {"健太", "高橋"}, {"美咲", "田中"}, {"さくら", "伊藤"}, {"大輔", "中村"}},
         {"Shift_JIS", "EUC-JP", "UTF-8", "UTF-16LE"}},
        {"Chinese", {"名", "姓", "电子邮件"}, true,
         {{"小明", "王"}, {"华", "李"}, {"伟", "张"}, {"洋", "刘"}, {"静", "陈"}, {"磊", "杨"}, {"秀英", "黄"}},
         {"GB18030", "UTF-8"}},
        {"Chinese (Taiwan)", {"名", "姓", "電子郵件"}, true,
         {{"一新", "陳"}, {"美玲", "林"}, {"大明", "王"}, {"志強", "黃"}, {"淑芬", "張"}, {"家豪", "許"}},
         {"Big5", "UTF-8"}},
        {"Korean", {"이름", "성", "이메일"}, true,
         {{"민준", "김"}, {"서연", "이"}, {"지훈", "박"}, {"수빈", "최"}, {"예준", "정"}, {"하은", "강"}},
         {"EUC-KR", "UTF-8"}},
        {"Russian", {"Имя", "Фамилия", "Электронная почта"}, true,
         {{"Иван", "Петров"}, {"Мария", "Смирнова"}, {"Алексей", "Кузнецов"}, {"Ольга", "Попова"}, {"Дмитрий", "Соколов"},
          {"Юлия", "Фёдорова"}},
         {"windows-1251", "KOI8-R", "IBM866", "UTF-8"}},
        {"Greek", {"Όνομα", "Επώνυμο", "Ηλεκτρονικό ταχυδρομείο"}, true,
         {{"Γιώργος", "Παπαδόπουλος"}, {"Άννα", "Νικολάου"}, {"Δημήτρης", "Γεωργίου"}, {"Ελένη", "Οικονόμου"}, {"Νίκος", "Αθανασίου"}},
         {"windows-1253", "ISO-8859-7", "UTF-8"}},
        {"Turkish", {"Ad", "Soyad", "E-posta"}, true,
         {{"Ayşe", "Yılmaz"}, {"Mehmet", "Öztürk"}, {"Fatma", "Şahin"}, {"Ömer", "Çelik"}, {"Zeynep", "Doğan"}, {"İbrahim", "Güneş"}},
         {"windows-1254", "ISO-8859-9", "UTF-8"}},
        {"Hebrew", {"שם פרטי", "שם משפחה", "דואר אלקטרוני"}, true,
         {{"דוד", "כהן"}, {"שרה", "לוי"}, {"משה", "מזרחי"}, {"רחל", "פרץ"}, {"יוסף", "ביטון"}},
         {"windows-1255", "UTF-8"}},
        {"Arabic", {"الاسم الأول", "اسم العائلة", "البريد الإلكتروني"}, true,
         {{"محمد", "أحمد"}, {"فاطمة", "علي"}, {"أحمد", "حسن"}, {"مريم", "خالد"}, {"يوسف", "إبراهيم"}},
         {"windows-1256", "UTF-8"}},
        // As a Persian Windows spreadsheet writes it: its code page has the Arabic yeh and kaf.
        {"Persian", {"نام", "نام خانوادگي", "ايميل"}, true,
         {{"علي", "رضايي"}, {"زهرا", "كريمي"}, {"محمد", "حسيني"}, {"مريم", "احمدي"}, {"پريسا", "گلزار"}},
         {"windows-1256", "UTF-8"}},
        {"Thai", {"ชื่อ", "นามสกุล", "อีเมล"}, true,
         {{"สมชาย", "ใจดี"}, {"สมหญิง", "รักไทย"}, {"ประเสริฐ", "วงศ์สวัสดิ์"}, {"วิไล", "ศรีสุข"}, {"อนุชา", "บุญมา"}},
         {"windows-874", "UTF-8"}},
        {"Ukrainian", {"Ім'я", "Прізвище", "Електронна пошта"}, true,
         {{"Олена", "Шевченко"}, {"Тарас", "Ґудзь"}, {"Євген", "Їжакевич"}, {"Ірина", "Коваленко"}, {"Андрій", "Мельник"}},
         {"windows-1251", "KOI8-U", "UTF-8"}},
        {"Vietnamese", {"Tên", "Họ", "Email"}, true,
         {{"An", "Nguyễn"}, {"Bình", "Trần"}, {"Cường", "Lê"}, {"Dũng", "Phạm"}, {"Hương", "Hoàng"}},
         {"UTF-8"}},
        {"Hindi", {"पहला नाम", "अंतिम नाम", "ईमेल"}, true,
         {{"राहुल", "शर्मा"}, {"प्रिया", "वर्मा"}, {"अमित", "गुप्ता"}, {"सुनीता", "सिंह"}},
         {"UTF-8"}},
        {"Indonesian", {"Nama Depan", "Nama Belakang", "Alamat Email"}, true,
         {{"Budi", "Santoso"}, {"Siti", "Rahayu"}, {"Agus", "Wijaya"}, {"Dewi", "Lestari"}},
         {"UTF-8"}},
        // A language whose header words the import does not know.
        {"Icelandic", {"Nafn", "Eftirnafn", "Netfang"}, false,
         {{"Jón", "Guðmundsson"}, {"Sigríður", "Þórsdóttir"}, {"Guðrún", "Ólafsdóttir"}, {"Þórður", "Ævarsson"}},
         {"windows-1252", "UTF-8"}},
        {"French", {"Prénom", "Nom", "Courriel"}, true,
         {{"René", "Lefèvre"}, {"Joël", "Cœur"}, {"Hélène", "Dubois"}, {"Françoise", "Bœuf"}, {"Zoë", "Mercier"}, {"Cécile", "Gérard"}},
         {"windows-1252", "ISO-8859-15", "macintosh", "UTF-8"}},
        {"German", {"Vorname", "Nachname", "E-Mail"}, true,
         {{"Jürgen", "Müller"}, {"Günther", "Weiß"}, {"Käthe", "Schäfer"}, {"Jörg", "Böhm"}, {"Ursula", "Krüger"}},
         {"windows-1252", "macintosh", "UTF-8"}},
        {"Czech", {"Jméno", "Příjmení", "Email"}, true,
         {{"Štěpán", "Růžička"}, {"Žofie", "Dvořáková"}, {"Jiří", "Čapek"}, {"Tereza", "Nováková"}, {"Lukáš", "Černý"}},
         {"windows-1250", "ISO-8859-2", "UTF-8"}},
        {"Polish", {"Imię", "Nazwisko", "Email"}, true,
         {{"Łukasz", "Wąsik"}, {"Agnieszka", "Żółć"}, {"Małgorzata", "Wiśniewska"}, {"Paweł", "Dąbrowski"}, {"Jolanta", "Kępa"}},
         {"windows-1250", "ISO-8859-2", "UTF-8"}},
    };
    return scripts;
}

// The scripts and encodings the detector names beside those above: each is read with its own
// converter. Headers in languages whose words the import does not know are listed by address.
const std::vector<Script>& MoreScripts()
{
    static const std::vector<Script> scripts = {
        {"Lithuanian", {"Vardas", "Pavardė", "El. paštas"}, false,
         {{"Rūta", "Žemaitytė"}, {"Jonas", "Žukauskas"}, {"Žaneta", "Šimkutė"}, {"Aušra", "Kęstutienė"}, {"Mindaugas", "Jurgėla"}},
         {"ISO-8859-13", "windows-1257"}},
        {"Latvian", {"First Name", "Last Name", "Email"}, true,
         {{"Kārlis", "Bērziņš"}, {"Līga", "Kalniņa"}, {"Jānis", "Ozoliņš"}, {"Ilze", "Krūmiņa"}, {"Māris", "Ķeniņš"}},
         {"ISO-8859-13", "windows-1257", "ISO-8859-4"}},
        {"Romanian", {"Prenume", "Nume", "Email"}, false,
         {{"Ștefan", "Țăranu"}, {"Ana", "Mărgărit"}, {"Ioana", "Bălan"}, {"Mihai", "Țurcanu"}, {"Elena", "Ștefănescu"}},
         {"ISO-8859-16"}},
        {"Chinese (Hong Kong)", {"名", "姓", "電郵"}, true,
         {{"栢芝", "張"}, {"喆", "陶"}, {"嘉誠", "李"}, {"德華", "劉"}, {"學友", "張"}, {"慧琳", "鄭"}},
         {"Big5-HKSCS"}},
        {"Thai (short names)", {"ชื่อ", "นามสกุล", "อีเมล"}, true,
         {{"สุดา", "สมบัติ"}, {"มานี", "ศิริ"}, {"ชูใจ", "ใจดี"}, {"ปิติ", "มีสุข"}},
         {"windows-874"}},
        {"Russian (more encodings)", {"Имя", "Фамилия", "Электронная почта"}, true,
         {{"Наталья", "Соколова"}, {"Иван", "Петров"}, {"Ольга", "Смирнова"}, {"Сергей", "Волков"}, {"Татьяна", "Морозова"}},
         {"ISO-8859-5", "x-mac-cyrillic", "IBM855"}},
        {"Hebrew (ISO)", {"שם פרטי", "שם משפחה", "דואר אלקטרוני"}, true,
         {{"דוד", "כהן"}, {"שרה", "לוי"}, {"משה", "מזרחי"}, {"רחל", "פרץ"}, {"יוסף", "ביטון"}},
         {"ISO-8859-8"}},
        {"Czech (DOS and Mac)", {"Jméno", "Příjmení", "Email"}, true,
         {{"Štěpán", "Růžička"}, {"Žofie", "Dvořáková"}, {"Jiří", "Čapek"}, {"Tereza", "Nováková"}, {"Lukáš", "Černý"}},
         {"IBM852", "x-mac-centraleurroman"}},
    };
    return scripts;
}

// The text written by the C library's converter of inEncoding; none when it cannot hold it.
std::optional<QByteArray> WrittenByIconv(const QString& inText, const char* inEncoding)
{
    iconv_t converter = iconv_open(inEncoding, "UTF-8");
    EXPECT_NE(converter, iconv_t(-1)) << inEncoding;
    if (converter == iconv_t(-1))
        return std::nullopt;
    QByteArray in = inText.toUtf8();
    QByteArray out(in.size() * 4 + 16, '\0');
    char* inPointer = in.data();
    char* outPointer = out.data();
    size_t inLeft = size_t(in.size()), outLeft = size_t(out.size());
    const bool ok = iconv(converter, &inPointer, &inLeft, &outPointer, &outLeft) != size_t(-1);
    iconv_close(converter);
    if (!ok)
        return std::nullopt;
    out.resize(out.size() - qsizetype(outLeft));
    return out;
}

// The file's bytes as the exporting program writes them in inEncoding; none when it cannot hold
// the text.
std::optional<QByteArray> Written(const QString& inText, const char* inEncoding)
{
    if (QByteArray(inEncoding) == "UTF-16LE") {
        QStringEncoder encoder(QStringEncoder::Utf16LE);
        return QByteArray(encoder(inText));
    }
    if (!QStringEncoder(inEncoding).isValid())
        return WrittenByIconv(inText, inEncoding);
    QStringEncoder encoder(inEncoding);
    EXPECT_TRUE(encoder.isValid()) << inEncoding;
    const QByteArray bytes = encoder(inText);
    if (encoder.hasError() || QStringDecoder(inEncoding)(bytes) != inText)
        return std::nullopt;
    return bytes;
}

class RecipientFileEncoding : public MailingWindowTest {
protected:
    struct Imported {
        std::vector<Person> people;
        QString told; // the note's or refusal's headline and explanation
    };

    Imported Import(const QString& inName, const QByteArray& inBytes)
    {
        const QString path = FolderPath(inName);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(inBytes);
        file.close();
        if (!mWindow)
            mWindow = new CBrevantoWindow();
        const size_t requests = mPresenter->Requests().size();
        mWindow->StartFileImport(path, false, true);
        EXPECT_TRUE(LThread::WaitUntil([] { return gThreadList.Count() == 0; }, DeadlineAfter(std::chrono::minutes(1))));
        Imported imported;
        for (SInt32 index = 0; index < mWindow->mImported.Count(); ++index)
            imported.people.push_back(*mWindow->mImported.At(index));
        for (size_t index = requests; index < mPresenter->Requests().size(); ++index)
            imported.told += mPresenter->Requests()[index].message + u'\n' + mPresenter->Requests()[index].explanation;
        // A name holding a character no encoding reads is never listed without a word.
        for (const Person& person : imported.people) {
            if (HoldsUnreadableCharacter(person.FirstNameBytes()) || HoldsUnreadableCharacter(person.LastNameBytes())) {
                EXPECT_TRUE(imported.told.contains(ImportNotes::ShownName(person.CopyFullName())))
                    << person.CopyFullName().toStdString() << " is listed without a word: " << imported.told.toStdString();
            }
        }
        return imported;
    }

    void SetUp() override
    {
        MailingWindowTest::SetUp();
        SetPreference("false", CString256(kEliminateDuplicatesKey));
        // Whether a note is shown is what these tests read; each one is answered.
        mPresenter->SetFailureHandler([](const QString&) {});
    }

    CBrevantoWindow* mWindow = nullptr;
};

} // namespace

// Every script in every encoding that holds it, with its header or none, with any line end and
// separator: each person is listed once, at the address written, with the name as written (a
// header whose name columns the import does not know lists them by address, and the note shows
// those columns as read: as written); where the encoding was found, the note names it and shows
// the names as read.
TEST_F(RecipientFileEncoding, NamesInEveryScriptAndEncodingAreReadAsWritten)
{
    unsigned seed = 0;
    int files = 0;
    int misread = 0; // files whose names were shown as read, not as written
    for (const Script& script : Scripts()) {
        for (const char* encoding : script.encodings) {
            for (const bool withHeader : {true, false}) {
                ++seed;
                std::mt19937 random(seed);
                const QString separator = random() % 4 == 0 ? QStringLiteral(";") : QStringLiteral(",");
                const QString end = random() % 3 == 0 ? QStringLiteral("\n") : QStringLiteral("\r\n");
                const QString lineEnd = QByteArray(encoding) == "macintosh" ? QStringLiteral("\r") : end;
                SCOPED_TRACE(testing::Message() << script.language << " in " << encoding << (withHeader ? ", header" : ", no header")
                                                << ", seed " << seed);
                std::vector<std::pair<QString, QString>> people = script.names;
                std::shuffle(people.begin(), people.end(), random);
                people.resize(3 + random() % (people.size() - 2));
                QString text;
                if (withHeader)
                    text += QString::fromUtf8(script.header[0]) + separator + QString::fromUtf8(script.header[1]) + separator +
                            QString::fromUtf8(script.header[2]) + lineEnd;
                for (size_t index = 0; index < people.size(); ++index) {
                    const QString address = QStringLiteral("p%1@example.org").arg(index);
                    text += withHeader ? people[index].first + separator + people[index].second + separator + address
                                       : people[index].first + u' ' + people[index].second + separator + address;
                    text += lineEnd;
                }
                const std::optional<QByteArray> bytes = Written(text, encoding);
                ASSERT_TRUE(bytes) << "the names are written in an encoding that holds them";
                const Imported imported = Import(QStringLiteral("export.csv"), *bytes);
                ASSERT_EQ(imported.people.size(), people.size()) << imported.told.toStdString();
                const bool detected = !QByteArray(encoding).startsWith("UTF-");
                const bool named = !withHeader || script.namesKnown;
                bool asWritten = true;
                for (size_t index = 0; index < people.size(); ++index) {
                    const Person& person = imported.people[index];
                    EXPECT_EQ(person.Email(), QStringLiteral("p%1@example.org").arg(index));
                    if (named)
                        asWritten = asWritten && person.FirstName() == people[index].first && person.LastName() == people[index].second;
                    else
                        EXPECT_TRUE(person.CopyFullName().trimmed().isEmpty());
                }
                if (!named && asWritten) {
                    EXPECT_TRUE(imported.told.contains(QString::fromUtf8(script.header[0]))) << imported.told.toStdString();
                }
                if (detected) {
                    // The names as read: as written, or (a few names being too little for the
                    // detector to know the script by) shown so that the user sees they are not.
                    const Person& first = imported.people[0];
                    EXPECT_TRUE(imported.told.contains(QStringLiteral("was read as "))) << imported.told.toStdString();
                    if (named) {
                        EXPECT_TRUE(imported.told.contains(first.CopyFullName())) << imported.told.toStdString();
                    }
                    misread += asWritten ? 0 : 1;
                } else {
                    EXPECT_TRUE(asWritten) << imported.told.toStdString();
                }
                ++files;
            }
        }
    }
    // Only short files of a few Chinese or Japanese names are too little for the detector.
    EXPECT_LE(misread * 10, files) << misread << " of " << files << " files read otherwise than written";
}

// Every script in every encoding the detector names that holds it (beside those above, the
// Baltic, Romanian, Hong Kong, DOS and Mac ones), short, or after thousands of rows of ASCII or of
// notes with curly quotes (which many encodings write in the bytes a script's letters use too):
// the names are read as written wherever they stand, and the note's names as read are the
// script's, not the rows' before them that no encoding changes.
TEST_F(RecipientFileEncoding, NamesAreReadAsWrittenInEveryEncodingTheDetectorNamesWhereverTheyStand)
{
    enum class EBefore { nothing, ascii, quotes };
    constexpr int kRowsBefore = 2000;
    unsigned seed = 1000;
    int files = 0;
    int shortMisread = 0;
    int shortFiles = 0;
    std::vector<std::string> misread;
    std::vector<const Script*> scripts;
    for (const std::vector<Script>* list : {&Scripts(), &MoreScripts()}) {
        for (const Script& script : *list)
            scripts.push_back(&script);
    }
    for (const Script* script : scripts) {
        for (const char* encoding : script->encodings) {
            if (QByteArray(encoding).startsWith("UTF-"))
                continue;
            for (const EBefore before : {EBefore::nothing, EBefore::ascii, EBefore::quotes}) {
                ++seed;
                std::mt19937 random(seed);
                const bool withHeader = random() % 2 == 0;
                const QString end = QByteArray(encoding) == "macintosh" ? QStringLiteral("\r") : QStringLiteral("\r\n");
                const QString note = before == EBefore::quotes ? QStringLiteral("\"\u201Cmaybe\u201D, it\u2019s fine\"")
                                                               : QStringLiteral("call back later");
                std::vector<std::pair<QString, QString>> people = script->names;
                std::shuffle(people.begin(), people.end(), random);
                people.resize(2 + random() % (people.size() - 1));
                QString text;
                if (withHeader)
                    text += QString::fromUtf8(script->header[0]) + u',' + QString::fromUtf8(script->header[1]) + u',' +
                            QString::fromUtf8(script->header[2]) + (before == EBefore::nothing ? QString() : QStringLiteral(",Notes")) + end;
                const int rowsBefore = before == EBefore::nothing ? 0 : kRowsBefore;
                for (int row = 0; row < rowsBefore; ++row) {
                    text += withHeader ? QStringLiteral("Pat%1,Person%1,pat%1@example.org,").arg(row)
                                       : QStringLiteral("Pat%1 Person%1,pat%1@example.org,").arg(row);
                    text += note + end;
                }
                for (size_t index = 0; index < people.size(); ++index) {
                    const QString address = QStringLiteral("p%1@example.org").arg(index);
                    text += withHeader ? people[index].first + u',' + people[index].second + u',' + address
                                       : people[index].first + u' ' + people[index].second + u',' + address;
                    text += (before == EBefore::nothing ? QString() : QStringLiteral(",")) + end;
                }
                const std::optional<QByteArray> bytes = Written(text, encoding);
                if (!bytes) {
                    ASSERT_EQ(before, EBefore::quotes) << script->language << " in " << encoding << " holds its names";
                    continue; // the encoding has no curly quotes
                }
                SCOPED_TRACE(testing::Message() << script->language << " in " << encoding << (withHeader ? ", header" : ", no header")
                                                << ", " << rowsBefore << " rows before, seed " << seed);
                const Imported imported = Import(QStringLiteral("export.csv"), *bytes);
                ASSERT_EQ(imported.people.size(), people.size() + size_t(rowsBefore)) << imported.told.toStdString();
                const bool named = !withHeader || script->namesKnown;
                bool asWritten = true;
                for (size_t index = 0; index < people.size(); ++index) {
                    const Person& person = imported.people[size_t(rowsBefore) + index];
                    EXPECT_EQ(person.Email(), QStringLiteral("p%1@example.org").arg(index));
                    if (named)
                        asWritten = asWritten && person.FirstName() == people[index].first && person.LastName() == people[index].second;
                }
                EXPECT_TRUE(imported.told.contains(QStringLiteral("was read as "))) << imported.told.toStdString();
                if (named) {
                    // The note shows the script's names as read, not the rows' before them.
                    EXPECT_TRUE(imported.told.contains(imported.people[size_t(rowsBefore)].CopyFullName())) << imported.told.toStdString();
                    EXPECT_FALSE(imported.told.contains(QStringLiteral("Pat0 Person0"))) << imported.told.toStdString();
                }
                ++files;
                const bool isShort = script->names.size() < 8 && before != EBefore::quotes;
                shortFiles += isShort ? 1 : 0;
                if (!asWritten) {
                    shortMisread += isShort ? 1 : 0;
                    misread.push_back(std::string(script->language) + " in " + encoding + ", " + std::to_string(rowsBefore) +
                                      " rows before: " + imported.people[size_t(rowsBefore)].CopyFullName().toStdString() + " | " +
                                      imported.told.toStdString());
                }
            }
        }
    }
    for (const std::string& one : misread)
        std::cout << "read otherwise than written: " << one << "\n";
    EXPECT_GT(files, 100);
    // Only a few East Asian names, read on their own, may be too little for the detector.
    EXPECT_LE(shortMisread * 10, shortFiles) << shortMisread << " of " << shortFiles << " files read otherwise than written";
}

// The exports of the "Why", each read in its own encoding and the note naming it with the names
// as read; a vCard's own CHARSET comes before the encoding found for the file.
TEST_F(RecipientFileEncoding, EachExportIsReadInItsOwnEncodingAndTheNoteSaysWhich)
{
    const struct {
        const char* what;
        const char* encoding; // ICU's name, to write it
        const char* text;
        const char* firstName;
        const char* lastName;
        const char* told; // in the note
    } cases[] = {
        {"Shift_JIS, a full name with an ideographic space (81 40)", "Shift_JIS",
         "氏名,メールアドレス\r\n山田　太郎,taro@example.jp\r\n鈴木　一郎,ichiro@example.jp\r\n", "山田　太郎", "",
         "read as Shift_JIS: 山田　太郎, 鈴木　一郎."},
        {"Big5 一 (A4 40)", "Big5", "姓名,電子郵件\r\n陳 一新,chen@example.tw\r\n林 美玲,lin@example.tw\r\n", "陳", "一新", "read as Big5"},
        {"GBK", "GBK", "姓,名,电子邮件\r\n王,小明,wang@example.cn\r\n李,华,li@example.cn\r\n", "小明", "王", "read as GB18030"},
        {"EUC-KR", "EUC-KR", "성,이름,이메일\r\n김,민준,kim@example.kr\r\n이,서연,lee@example.kr\r\n", "민준", "김", "read as EUC-KR"},
        {"KOI8-R", "KOI8-R", "Имя,Фамилия,Почта\nИван,Петров,ivan@example.ru\nМария,Смирнова,maria@example.ru\n", "Иван", "Петров",
         "read as KOI8-R"},
        {"Windows-1252 French with one œ", "windows-1252",
         "Prénom,Nom,Courriel\r\nRené,Lefèvre,rene@example.fr\r\nJoël,Cœur,joel@example.fr\r\n", "René", "Lefèvre",
         "read as Windows-1252: René Lefèvre, Joël Cœur."},
        {"ISO-8859-15 L'œillet", "ISO-8859-15", "Prénom,Nom,Courriel\nAnne,L'œillet,a@example.fr\nJosé,Müller,j@example.fr\n", "Anne",
         "L'œillet", "read as ISO-8859-15"},
        {"Greek Windows-1253 under an English header", "windows-1253",
         "First Name,Last Name,Email\r\nΓιώργος,Παπαδόπουλος,g@example.gr\r\nΆννα,Νικολάου,a@example.gr\r\n", "Γιώργος", "Παπαδόπουλος",
         "read as Windows-1253"},
        {"Turkish Windows-1254", "windows-1254", "First Name,Last Name,Email\r\nAyşe,Yılmaz,ayse@example.com.tr\r\nMehmet,Öztürk,m@example.com.tr\r\n",
         "Ayşe", "Yılmaz", "read as Windows-1254"},
        {"Japanese names under an English header", "Shift_JIS", "First Name,Last Name,Email\r\n太郎,山田,taro@example.jp\r\n一郎,鈴木,ichiro@example.jp\r\n",
         "太郎", "山田", "read as Shift_JIS"},
        {"ISO-2022-JP, all 7-bit", "ISO-2022-JP", "名,姓,メールアドレス\r\n太郎,山田,taro@example.jp\r\n花子,佐藤,hanako@example.jp\r\n", "太郎",
         "山田", "read as ISO-2022-JP: 太郎 山田, 花子 佐藤."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::optional<QByteArray> bytes = Written(QString::fromUtf8(c.text), c.encoding);
        ASSERT_TRUE(bytes);
        const Imported imported = Import(QStringLiteral("export.csv"), *bytes);
        ASSERT_EQ(imported.people.size(), 2u) << imported.told.toStdString();
        EXPECT_EQ(imported.people[0].FirstName(), QString::fromUtf8(c.firstName));
        EXPECT_EQ(imported.people[0].LastName(), QString::fromUtf8(c.lastName));
        EXPECT_TRUE(imported.told.contains(QString::fromUtf8(c.told))) << imported.told.toStdString();
    }

    // A vCard in Shift_JIS whose one card names its CHARSET as Windows-1251: that card is read so.
    QByteArray cards = *Written(QStringLiteral("BEGIN:VCARD\r\nVERSION:2.1\r\nN:山田;太郎\r\nEMAIL:taro@example.jp\r\nEND:VCARD\r\n"
                                               "BEGIN:VCARD\r\nVERSION:2.1\r\nN:鈴木;一郎\r\nEMAIL:ichiro@example.jp\r\nEND:VCARD\r\n"),
                                "Shift_JIS");
    cards += "BEGIN:VCARD\r\nVERSION:2.1\r\nN;CHARSET=WINDOWS-1251:" + *Written(QStringLiteral("Петров;Иван"), "windows-1251") +
             "\r\nEMAIL:ivan@example.ru\r\nEND:VCARD\r\n";
    const Imported imported = Import(QStringLiteral("cards.vcf"), cards);
    ASSERT_EQ(imported.people.size(), 3u) << imported.told.toStdString();
    EXPECT_EQ(imported.people[0].CopyFullName(), QStringLiteral("太郎 山田"));
    EXPECT_EQ(imported.people[2].CopyFullName(), QStringLiteral("Иван Петров"));
    EXPECT_TRUE(imported.told.contains(QStringLiteral("read as Shift_JIS: 太郎 山田, 一郎 鈴木"))) << imported.told.toStdString();

    // The same cards in ISO-2022-JP (7-bit, no CHARSET), as Japanese phones wrote them.
    const QByteArray escaped = *Written(QStringLiteral("BEGIN:VCARD\r\nVERSION:2.1\r\nN:山田;太郎\r\nEMAIL:taro@example.jp\r\nEND:VCARD\r\n"
                                                       "BEGIN:VCARD\r\nVERSION:2.1\r\nN:鈴木;一郎\r\nEMAIL:ichiro@example.jp\r\nEND:VCARD\r\n"),
                                        "ISO-2022-JP");
    const Imported phone = Import(QStringLiteral("phone.vcf"), escaped);
    ASSERT_EQ(phone.people.size(), 2u) << phone.told.toStdString();
    EXPECT_EQ(phone.people[0].CopyFullName(), QStringLiteral("太郎 山田"));
    EXPECT_EQ(phone.people[1].CopyFullName(), QStringLiteral("一郎 鈴木"));
    EXPECT_TRUE(phone.told.contains(QStringLiteral("The file was read as ISO-2022-JP: 太郎 山田, 一郎 鈴木."))) << phone.told.toStdString();
}

// The "Why" of the import's names, each tried as a user's file: the file's own word checked
// against its bytes, Hong Kong characters read in Big5-HKSCS and a character no encoding reads
// named, names far into a file read in their own encoding, the detector's Thai and Baltic kept,
// a name column the import does not know told, several addresses of one person, repeats left
// out and a name cut to fit each told.
TEST_F(RecipientFileEncoding, WhatTheFileAndTheDetectorSayIsKeptAndWhatCannotBeIsTold)
{
    const auto bytesOf = [](const char* inText, const char* inEncoding) { return *Written(QString::fromUtf8(inText), inEncoding); };
    QByteArray curlyRows = "First Name,Last Name,Email,Notes\r\n";
    for (int row = 0; row < 5000; ++row)
        curlyRows += QStringLiteral("Pat%1,Person%1,pat%1@example.org,\"\u201Cmaybe\u201D, it\u2019s fine\"\r\n").arg(row).toUtf8();
    const QByteArray curly = *Written(QString::fromUtf8(curlyRows), "windows-1251") +
                             bytesOf("Наталья,Соколова,n@example.ru,\r\nИван,Петров,i@example.ru,\r\nОльга,Смирнова,o@example.ru,\r\n",
                                     "windows-1251");
    const QString longName = QString(100, QChar(u'外'));
    const struct {
        const char* what;
        const char* file;
        QByteArray bytes;
        std::vector<std::pair<QString, QString>> names; // the last people listed, first and last name
        std::vector<QString> told;                      // in the note
    } cases[] = {
        {"a vCard's CHARSET its UTF-8 bytes contradict", "phone.vcf",
         "BEGIN:VCARD\r\nVERSION:2.1\r\nN;CHARSET=ISO-8859-1:M\xC3\xBCller;J\xC3\xBCrgen;;;\r\nEMAIL:j@example.de\r\nEND:VCARD\r\n"
         "BEGIN:VCARD\r\nVERSION:2.1\r\nN;CHARSET=ISO-8859-1:Wei\xDF;G\xFCnther;;;\r\nEMAIL:g@example.de\r\nEND:VCARD\r\n",
         {{"Jürgen", "Müller"}, {"Günther", "Weiß"}},
         {"1 card named the charset ISO-8859-1, but was written in UTF-8 and was read as UTF-8: Jürgen Müller."}},
        {"a vCard of Cyrillic UTF-8 under Windows-1252", "cards.vcf",
         "BEGIN:VCARD\r\nVERSION:2.1\r\nN;CHARSET=WINDOWS-1252;ENCODING=QUOTED-PRINTABLE:=D0=9F=D0=B5=D1=82=D1=80=D0=BE=D0=B2;=D0=98=D0=B2=D0=B0=D0=BD\r\n"
         "EMAIL:ivan@example.ru\r\nEND:VCARD\r\n",
         {{"Иван", "Петров"}},
         {"named the charset WINDOWS-1252, but was written in UTF-8"}},
        {"Big5-HKSCS", "hk.csv", bytesOf("姓名,電郵\r\n張 栢芝,cecilia@example.hk\r\n陶 喆,david@example.hk\r\n李 嘉誠,li@example.hk\r\n", "Big5-HKSCS"),
         {{"張", "栢芝"}, {"陶", "喆"}, {"李", "嘉誠"}},
         {"read as Big5-HKSCS: 張 栢芝, 陶 喆, 李 嘉誠."}},
        {"a Big5 code of private use", "user.csv", "\xa9\x6d\xa6\x57,\xb9\x71\xb6\x6c\r\n\xb3\xaf \x81\x40,chen@example.tw\r\n\xaa\x4c \xac\xfc,lin@example.tw\r\n",
         {{"林", "美"}},
         {"1 name holds a character the file's encoding could not read (shown as its code), and will be sent so: 陳 [U+"}},
        {"Russian names after 5,000 rows of curly quotes", "long.csv", curly,
         {{"Наталья", "Соколова"}, {"Иван", "Петров"}, {"Ольга", "Смирнова"}},
         {"was not UTF-8 and was read as Windows-1251: Наталья Соколова, Иван Петров, Ольга Смирнова."}},
        {"Thai in Windows-874", "thai.csv", bytesOf("สุดา สมบัติ,suda@example.th\r\nมานี ศิริ,manee@example.th\r\n", "windows-874"),
         {{"สุดา", "สมบัติ"}, {"มานี", "ศิริ"}},
         {"read as TIS-620: สุดา สมบัติ, มานี ศิริ."}},
        {"Baltic in ISO-8859-13", "lt.csv", bytesOf("Rūta Žemaitytė,ruta@example.lt\r\nKārlis Bērziņš,karlis@example.lv\r\n", "ISO-8859-13"),
         {{"Rūta", "Žemaitytė"}, {"Kārlis", "Bērziņš"}},
         {"read as ISO-8859-13: Rūta Žemaitytė, Kārlis Bērziņš."}},
        {"Baltic in Windows-1257 with its quotes", "lv.csv",
         bytesOf("Kārlis Bērziņš,karlis@example.lv,„labi”\r\nLīga Kalniņa,liga@example.lv,„jā”\r\n", "windows-1257"),
         {{"Kārlis", "Bērziņš"}, {"Līga", "Kalniņa"}},
         {"read as Windows-1257"}},
        {"a Hindi header", "hi.csv", "प्रथम नाम,अंतिम नाम,ईमेल पता\r\nराहुल,शर्मा,rahul@example.in\r\n", {{"राहुल", "शर्मा"}}, {}},
        {"a first-name column the import does not know", "first.csv",
         "Given-ish,Last Name,Email\r\nAnn,Lee,ann@example.org\r\nBo,Ng,bo@example.org\r\n", {{"", "Ng"}},
         {"2 people were listed without a first name: no column of the file (Given-ish) was read as one."}},
        {"a name longer than a record holds", "long-name.csv",
         ("First Name,Last Name,Email\r\n" + longName + ",Wong,w@example.org\r\n").toUtf8(),
         {{QString(85, QChar(u'外')), "Wong"}},
         {"1 name was longer than the 255 bytes a recipient's name holds, and cut: 外外外外外外外外外外外外…: its first name cut after 85 characters (line 2)."}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        mWindow = nullptr;
        const Imported imported = Import(QString::fromLatin1(c.file), c.bytes);
        ASSERT_GE(imported.people.size(), c.names.size()) << imported.told.toStdString();
        const size_t first = imported.people.size() - c.names.size();
        for (size_t index = 0; index < c.names.size(); ++index) {
            EXPECT_EQ(imported.people[first + index].FirstName(), c.names[index].first) << imported.told.toStdString();
            EXPECT_EQ(imported.people[first + index].LastName(), c.names[index].second) << imported.told.toStdString();
        }
        for (const QString& told : c.told)
            EXPECT_TRUE(imported.told.contains(told)) << imported.told.toStdString();
    }
}

// NUL bytes are told by how many and where: a few standing alone among text are left out and
// the file read; runs of them (another kind of file) refuse it, saying so. A file of no text is
// told so.
TEST_F(RecipientFileEncoding, NulBytesAndFilesOfNoTextAreToldAsTheyAre)
{
    QByteArray stray = "First Name,Last Name,Email\nAnn,Lee,ann@example.org\nBo,Ng,bo@example.org\nCy,Orr,cy@example.org\n"
                       "Di,Ash,di@example.org\n";
    for (const qsizetype at : {30, 58, 59 + 20, 110})
        stray.insert(at, '\0');
    const Imported read = Import(QStringLiteral("stray.csv"), stray);
    EXPECT_EQ(read.people.size(), 4u);
    EXPECT_TRUE(read.told.contains(QStringLiteral("The file held 4 NUL bytes (on lines 2, 3, 4, 5): they were left out.")))
        << read.told.toStdString();

    QByteArray runs = "Email\nann@example.org\n" + QByteArray(8, '\0') + "bo@example.org\n" + QByteArray(6, '\0') + "\n";
    mWindow = nullptr; // a refused file leaves a window's list as it was: a new window shows it gave nobody
    const Imported refused = Import(QStringLiteral("runs.csv"), runs);
    EXPECT_TRUE(refused.people.empty());
    EXPECT_TRUE(refused.told.contains(QStringLiteral("The import file is not a text file.\nIts 52 bytes hold 14 NUL bytes (the first on line 3)")))
        << refused.told.toStdString();

    const struct {
        QByteArray bytes;
        const char* told;
    } empty[] = {
        {"", "The file holds no text."},
        {"\xEF\xBB\xBF\r\n  \r\n\t\r\n", "The file holds no text: its 9 bytes are blanks and line ends."},
        {"\xFF\xFE \0\r\0\n\0", "The file holds no text"},
    };
    for (const auto& c : empty) {
        mWindow = nullptr;
        const Imported blank = Import(QStringLiteral("blank.csv"), c.bytes);
        EXPECT_TRUE(blank.people.empty());
        EXPECT_TRUE(blank.told.contains(QString::fromUtf8(c.told))) << blank.told.toStdString();
    }
    EXPECT_EQ(CFileImporterThread::TextFileRefusal(FolderPath("runs.csv"))->message, "The import file is not a text file.");
}

namespace {

// A card of vCard 2.1 as phones and old address books write it: no CHARSET.
QString LegacyCard(const QString& inFirst, const QString& inLast, const QString& inAddress, const QString& inGroup)
{
    return QStringLiteral("BEGIN:VCARD\r\nVERSION:2.1\r\nN:%2;%1;;;\r\nFN:%1 %2\r\nEMAIL;INTERNET:%3\r\nCATEGORIES:%4\r\nEND:VCARD\r\n")
        .arg(inFirst, inLast, inAddress, inGroup);
}

struct WrittenCard {
    QString first;
    QString last;
    QString address;
    const char* encoding;
    QByteArray bytes;
};

// One card of each script's names in each encoding that holds them, and one in UTF-8.
std::vector<WrittenCard> CardsOfEveryScript()
{
    std::vector<WrittenCard> cards;
    unsigned seed = 7;
    for (const std::vector<Script>* list : {&Scripts(), &MoreScripts()}) {
        for (const Script& script : *list) {
            for (const char* encoding : script.encodings) {
                if (QByteArray(encoding).startsWith("UTF-16"))
                    continue;
                std::mt19937 random(++seed);
                const auto& [first, last] = script.names[random() % script.names.size()];
                const QString address = QStringLiteral("card%1@example.org").arg(cards.size());
                const std::optional<QByteArray> bytes = Written(LegacyCard(first, last, address, QStringLiteral("Legacy")), encoding);
                if (bytes)
                    cards.push_back({first, last, address, encoding, *bytes});
            }
        }
    }
    return cards;
}

} // namespace

// The address book's folder of cards, each from its own program: in every script's legacy
// encodings without a CHARSET, and in UTF-8. Each card is read on its own by the rule of every
// import: its name reads as written, or the card is held doubtful (and told before a mailing);
// a UTF-8 card reads as it stands, with nothing found for it. The same cards in one file, as an
// address book exports them, read alike, and the note names every doubtful one.
TEST_F(RecipientFileEncoding, AddressBookCardsAreEachReadAsWrittenOrToldAsDoubtful)
{
    const std::vector<WrittenCard> cards = CardsOfEveryScript();
    ASSERT_GT(cards.size(), 50u);
    QDir().mkpath(ContactsFolder::Path());
    QByteArray oneFile;
    for (size_t index = 0; index < cards.size(); ++index) {
        QFile file(ContactsFolder::Path() + QStringLiteral("/card%1.vcf").arg(index));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(cards[index].bytes);
        oneFile += cards[index].bytes;
    }
    ContactsStore::Shared().Reload();
    int misread = 0;
    int guessed = 0;
    for (const WrittenCard& card : cards) {
        SCOPED_TRACE(testing::Message() << card.first.toStdString() << " " << card.last.toStdString() << " in " << card.encoding);
        const auto people = ContactsStore::Shared().People();
        const auto found = std::find_if(people.begin(), people.end(), [&](const ContactsRecord* inRecord) {
            return inRecord->MultiValue(QStringLiteral("EMAIL")).values.front().value == card.address;
        });
        ASSERT_NE(found, people.end());
        const ContactsRecord& record = **found;
        const bool asWritten = record.FirstName() == card.first && record.LastName() == card.last;
        const bool utf8 = QByteArray(card.encoding) == "UTF-8";
        if (utf8) {
            EXPECT_TRUE(asWritten) << record.FirstName().toStdString() << " " << record.LastName().toStdString();
            EXPECT_TRUE(record.Reading().encoding.isEmpty());
            continue;
        }
        const bool ascii = IsAscii(card.bytes);
        if (!ascii) {
            ++guessed;
            EXPECT_FALSE(record.Reading().encoding.isEmpty());
            EXPECT_FALSE(AddressBookReadingText(&record).isEmpty());
        }
        if (!asWritten) {
            ++misread;
            EXPECT_TRUE(record.Reading().doubtful) << "misread untold: " << record.FirstName().toStdString() << " "
                                                   << record.LastName().toStdString() << " as " << record.Reading().encoding.toStdString();
        }
    }
    // A card alone holds a name or two: too little, at times, to know the encoding by (East Asian
    // names, a Turkish "Ş" that ISO-8859-2 reads "Ţ"), and those are told.
    EXPECT_LE(misread * 3, guessed) << misread << " of " << guessed << " cards read otherwise than written";

    // The same cards exported as one file: each card judged on its own, and every name that may
    // not read as written is in the note.
    const Imported imported = Import(QStringLiteral("address-book.vcf"), oneFile);
    ASSERT_EQ(imported.people.size(), cards.size()) << imported.told.toStdString();
    int fileMisread = 0;
    for (size_t index = 0; index < cards.size(); ++index) {
        const Person& person = imported.people[index];
        if (person.FirstName() == cards[index].first && person.LastName() == cards[index].last)
            continue;
        ++fileMisread;
        EXPECT_TRUE(imported.told.contains(person.CopyFullName())) << "misread untold: " << person.CopyFullName().toStdString() << " in "
                                                                 << cards[index].encoding << ": " << imported.told.toStdString();
    }
    // One file of some sixty encodings is read as the file's first where that reads a card's name as
    // words: such cards are told.
    EXPECT_LE(fileMisread * 2, guessed) << imported.told.toStdString();
}

// A card's CHARSET checked against its bytes, whatever the label: UTF-8 of several bytes a
// character under a label of several bytes a character (as phones export) reads as UTF-8 and is
// told, on the import's path and the address book's; a card really written in its label reads in
// it; labels written otherwise ("utf8", quoted, unknown) never lose the name.
TEST_F(RecipientFileEncoding, ACharsetOfSeveralBytesTheBytesContradictGivesWayToUtf8AndIsTold)
{
    const auto card = [](const QByteArray& inLabel, const QByteArray& inNames) {
        return "BEGIN:VCARD\r\nVERSION:2.1\r\nN;CHARSET=" + inLabel + ":" + inNames + "\r\nEMAIL:p@example.org\r\nEND:VCARD\r\n";
    };
    const struct {
        const char* label;
        const char* names; // last;first
    } overUtf8[] = {
        {"SHIFT_JIS", "渡辺;健太"}, {"Shift_JIS", "山田;太郎"}, {"CP932", "佐藤;花子"}, {"EUC-JP", "鈴木;一郎"},
        {"GB2312", "王;小明"},      {"GBK", "张;伟"},         {"GB18030", "李;华"},   {"BIG5", "陳;一新"},
        {"BIG5-HKSCS", "張;栢芝"},  {"EUC-KR", "김;민준"},    {"KS_C_5601-1987", "이;서연"},
    };
    for (const auto& c : overUtf8) {
        SCOPED_TRACE(c.label);
        const QStringList names = QString::fromUtf8(c.names).split(u';');
        const VCardRecipients read = VCardRecipients::FromBytes(card(c.label, c.names));
        ASSERT_EQ(read.People().size(), 1u);
        EXPECT_EQ(read.People()[0].LastName(), names[0]);
        EXPECT_EQ(read.People()[0].FirstName(), names[1]);
        EXPECT_TRUE(read.Note().explanation.contains(QStringLiteral("named the charset %1, but was written in UTF-8").arg(c.label)))
            << read.Note().explanation.toStdString();
        // Written in its label, the card reads in it, untold.
        const std::optional<QByteArray> inLabel = Written(QString::fromUtf8(c.names), c.label);
        if (inLabel) {
            const VCardRecipients own = VCardRecipients::FromBytes(card(c.label, *inLabel));
            ASSERT_EQ(own.People().size(), 1u);
            EXPECT_EQ(own.People()[0].LastName(), names[0]);
            EXPECT_FALSE(own.Note().explanation.contains(QStringLiteral("named the charset"))) << own.Note().explanation.toStdString();
        }
    }

    // The address book's card says so in the log, and reads its name as written.
    QDir().mkpath(ContactsFolder::Path());
    QFile file(ContactsFolder::Path() + QStringLiteral("/phone.vcf"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(card("SHIFT_JIS", "渡辺;健太"));
    file.close();
    ContactsStore::Shared().Reload();
    ASSERT_EQ(ContactsStore::Shared().People().size(), 1u);
    const ContactsRecord* person = ContactsStore::Shared().People().front();
    EXPECT_EQ(GetRecordFirstLastName(person), QStringLiteral("健太 渡辺"));
    EXPECT_EQ(AddressBookReadingText(person),
              QStringLiteral("The card of 健太 渡辺 named the charset SHIFT_JIS, but was written in UTF-8 and was read as UTF-8."));

    // Labels as exports write them.
    const QByteArray cyrillic = *Written(QStringLiteral("Соколова;Наталья"), "windows-1251");
    const struct {
        QByteArray label;
        QByteArray names;
        const char* name;
        bool told; // the note says how the card was read
    } labels[] = {
        {"utf8", "Müller;Jürgen", "Jürgen Müller", false},
        {"\"UTF-8\"", "Müller;Jürgen", "Jürgen Müller", false},
        {"X-UNKNOWN", "Müller;Jürgen", "Jürgen Müller", false},
        {"X-UNKNOWN", cyrillic, "Наталья Соколова", true},
        {"WINDOWS-1251", cyrillic, "Наталья Соколова", false},
    };
    for (const auto& c : labels) {
        SCOPED_TRACE(c.label.toStdString());
        const VCardRecipients read = VCardRecipients::FromBytes(card(c.label, c.names));
        ASSERT_EQ(read.People().size(), 1u);
        EXPECT_EQ(read.People()[0].CopyFullName(), QString::fromUtf8(c.name));
        EXPECT_EQ(read.Note().explanation.contains(QStringLiteral("read as")), c.told) << read.Note().explanation.toStdString();
    }
}

// The close relatives the detector names or confuses, each in a short file of its own and after
// thousands of rows of curly quotes: the letters of the names choose, never across scripts, and
// the header words of a short East Asian file read as such. The note shows the names a guess
// decided first, and every name the reader doubts.
TEST_F(RecipientFileEncoding, CloseRelativesAreToldApartByTheirNames)
{
    QString curly = QStringLiteral("First Name,Last Name,Email,Notes\r\n");
    for (int row = 0; row < 2000; ++row)
        curly += QStringLiteral("Pat%1,Person%1,,\"\u201Cmaybe\u201D, it\u2019s fine\"\r\n").arg(row);
    const struct {
        const char* what;
        const char* encoding;
        QString text;
        std::vector<std::pair<QString, QString>> names; // the last people listed, first and last name
        const char* told;
    } cases[] = {
        {"KOI8-U with a Ukrainian header", "KOI8-U", QStringLiteral("Ім'я,Прізвище,Email\r\nЄвген,Коваль,y@example.ua\r\nТарас,Ґудзь,t@example.ua\r\n"),
         {{"Євген", "Коваль"}, {"Тарас", "Ґудзь"}}, "read as KOI8-U: Євген Коваль, Тарас Ґудзь."},
        {"KOI8-U, one name", "KOI8-U", QStringLiteral("Їжакевич Ірина,i@example.ua\r\n"), {{"Їжакевич", "Ірина"}}, "read as KOI8-U"},
        {"KOI8-R stays KOI8-R", "KOI8-R", QStringLiteral("Имя,Фамилия,Email\r\nИван,Петров,i@example.ru\r\n"), {{"Иван", "Петров"}},
         "read as KOI8-R: Иван Петров."},
        {"Icelandic in Windows-1252", "windows-1252",
         QStringLiteral("Guðrún Þórsdóttir,g@example.is\r\nÞórður Ævarsson,t@example.is\r\n"),
         {{"Guðrún", "Þórsdóttir"}, {"Þórður", "Ævarsson"}}, "read as Windows-1252: Guðrún Þórsdóttir, Þórður Ævarsson."},
        {"Icelandic in ISO-8859-1 after curly quotes", "windows-1252",
         curly + QStringLiteral("Guðrún,Þórsdóttir,g@example.is,\r\nSigríður,Jónsdóttir,s@example.is,\r\n"),
         {{"Guðrún", "Þórsdóttir"}, {"Sigríður", "Jónsdóttir"}}, "Guðrún Þórsdóttir, Sigríður Jónsdóttir"},
        {"Danish in ISO-8859-15", "ISO-8859-15", QStringLiteral("Søren Kjærgaard,s@example.dk\r\nÅse Østergård,a@example.dk\r\n"),
         {{"Søren", "Kjærgaard"}, {"Åse", "Østergård"}}, "Søren Kjærgaard"},
        {"Big5-HKSCS under 姓名,電郵", "Big5-HKSCS",
         QStringLiteral("姓名,電郵\r\n張栢芝,a@example.hk\r\n陶喆,b@example.hk\r\n李嘉誠,c@example.hk\r\n劉德華,d@example.hk\r\n"),
         {{"", "張栢芝"}, {"", "陶喆"}, {"", "李嘉誠"}, {"", "劉德華"}}, "read as Big5-HKSCS"},
        {"GB18030 under 姓名,邮箱", "GB18030", QStringLiteral("姓名,邮箱\r\n王小明,a@example.cn\r\n李华,b@example.cn\r\n"),
         {{"", "王小明"}, {"", "李华"}}, "read as GB18030"},
        {"EUC-KR under 이름,이메일", "EUC-KR", QStringLiteral("이름,이메일\r\n김민준,a@example.kr\r\n이서연,b@example.kr\r\n"),
         {{"", "김민준"}, {"", "이서연"}}, "read as EUC-KR"},
        {"Turkish stays Turkish", "windows-1254", QStringLiteral("Ayşe Yılmaz,a@example.tr\r\nİbrahim Güneş,i@example.tr\r\n"),
         {{"Ayşe", "Yılmaz"}, {"İbrahim", "Güneş"}}, "read as Windows-1254"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        mWindow = nullptr;
        const std::optional<QByteArray> bytes = Written(c.text, c.encoding);
        ASSERT_TRUE(bytes);
        const Imported imported = Import(QStringLiteral("relatives.csv"), *bytes);
        ASSERT_GE(imported.people.size(), c.names.size()) << imported.told.toStdString();
        const size_t first = imported.people.size() - c.names.size();
        for (size_t index = 0; index < c.names.size(); ++index) {
            const Person& person = imported.people[first + index];
            if (c.names[index].first.isEmpty()) {
                EXPECT_EQ(person.CopyFullName().remove(u' '), c.names[index].second) << imported.told.toStdString();
            } else {
                EXPECT_EQ(person.FirstName(), c.names[index].first) << imported.told.toStdString();
                EXPECT_EQ(person.LastName(), c.names[index].second) << imported.told.toStdString();
            }
        }
        EXPECT_TRUE(imported.told.contains(QString::fromUtf8(c.told))) << imported.told.toStdString();
    }

    // An address book exported as one file: UTF-8 cards first, then cards a guess read. The note
    // shows the names the guess decided before the others.
    QByteArray book;
    for (int card = 0; card < 6; ++card)
        book += LegacyCard(QStringLiteral("Ann%1").arg(card), QStringLiteral("Ünal"), QStringLiteral("a%1@example.org").arg(card), {}).toUtf8();
    book += *Written(LegacyCard(QStringLiteral("Євген"), QStringLiteral("Коваль"), QStringLiteral("y@example.ua"), {}), "windows-1251");
    const Imported exported = Import(QStringLiteral("book.vcf"), book);
    ASSERT_EQ(exported.people.size(), 7u) << exported.told.toStdString();
    EXPECT_EQ(exported.people[6].CopyFullName(), QStringLiteral("Євген Коваль"));
    EXPECT_TRUE(exported.told.contains(QStringLiteral("read as Windows-1251: Євген Коваль, Ann0 Ünal"))) << exported.told.toStdString();
}
