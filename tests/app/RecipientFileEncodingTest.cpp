// Contact exports in the encodings spreadsheets and address books write outside UTF-8, imported
// as a user imports them (Import File on a window): generated files of names from many scripts,
// each written in every encoding that holds them (by Qt's encoders over ICU, as the exporting
// programs' converters write them), with and without a header in the file's language, give every
// person once with the name as written, and the note names the encoding and shows the names as
// read. Beside them: the exports of the "Why" of the encoding work read in their own encoding,
// and files with NUL bytes or no text told what they hold.
#include "MailingWindowFixture.h"

#include "CFileImporterThread.h"
#include "LThread.h"
#include "RecipientTextReader.h"

#include <QFile>
#include <QStringEncoder>

#include <chrono>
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

// The file's bytes as the exporting program writes them in inEncoding; none when it cannot hold
// the text.
std::optional<QByteArray> Written(const QString& inText, const char* inEncoding)
{
    if (QByteArray(inEncoding) == "UTF-16LE") {
        QStringEncoder encoder(QStringEncoder::Utf16LE);
        return QByteArray(encoder(inText));
    }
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
                if (!named && asWritten)
                    EXPECT_TRUE(imported.told.contains(QString::fromUtf8(script.header[0]))) << imported.told.toStdString();
                if (detected) {
                    // The names as read: as written, or (a few names being too little for the
                    // detector to know the script by) shown so that the user sees they are not.
                    const Person& first = imported.people[0];
                    EXPECT_TRUE(imported.told.contains(QStringLiteral("was read as "))) << imported.told.toStdString();
                    if (named)
                        EXPECT_TRUE(imported.told.contains(first.CopyFullName())) << imported.told.toStdString();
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
