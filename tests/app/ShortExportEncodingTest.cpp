// Contact exports that give the encoding little to go by, read through RecipientTextReader as
// the import reads them: files of one to three Chinese, Japanese or Korean people in their
// countries' encodings (generated, seeded), and files written in 7-bit encodings of escapes
// (ISO-2022-JP, ISO-2022-KR, ISO-2022-CN, HZ-GB-2312), which are valid ASCII, beside plain ASCII
// files that hold an escape or a "~{" without being written in one.
#include "RecipientTextReader.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QStringDecoder>
#include <QStringEncoder>
#include <QTemporaryDir>

#include <iostream>
#include <map>
#include <optional>
#include <random>
#include <vector>

namespace {

struct Language {
    const char* name;
    const char* header[3]; // first name, last name, e-mail, in the language
    std::vector<std::pair<const char*, const char*>> names; // first, last: common ones
    // ICU's names of the encodings its users' programs write, with the name the import tells.
    std::vector<std::pair<const char*, const char*>> encodings;
    std::vector<std::pair<const char*, const char*>> escaped; // the 7-bit ones
};

const std::vector<Language>& Languages()
{
    static const std::vector<Language> languages = {
        {"Japanese",
         {"名", "姓", "メールアドレス"},
         {{"太郎", "山田"}, {"一郎", "鈴木"}, {"花子", "佐藤"}, {"健太", "高橋"}, {"美咲", "田中"}, {"さくら", "伊藤"},
          {"大輔", "中村"}, {"陽子", "小林"}, {"翔", "加藤"}, {"愛", "吉田"}, {"直樹", "山本"}, {"由美", "渡辺"}},
         {{"Shift_JIS", "Shift_JIS"}, {"EUC-JP", "EUC-JP"}},
         {{"ISO-2022-JP", "ISO-2022-JP"}}},
        {"Chinese",
         {"名", "姓", "电子邮件"},
         {{"小明", "王"}, {"华", "李"}, {"伟", "张"}, {"洋", "刘"}, {"静", "陈"}, {"磊", "杨"}, {"秀英", "黄"}, {"强", "赵"},
          {"军", "周"}, {"敏", "吴"}, {"丽", "徐"}, {"杰", "孙"}},
         {{"GB18030", "GB18030"}},
         {{"HZ-GB-2312", "HZ-GB-2312"}, {"ISO-2022-CN", "ISO-2022-CN"}}},
        {"Chinese (Taiwan)",
         {"名", "姓", "電子郵件"},
         {{"一新", "陳"}, {"美玲", "林"}, {"大明", "王"}, {"志強", "黃"}, {"淑芬", "張"}, {"家豪", "許"}, {"怡君", "李"},
          {"俊傑", "吳"}, {"雅婷", "劉"}, {"建宏", "蔡"}},
         {{"Big5", "Big5-HKSCS"}},
         {}},
        {"Korean",
         {"이름", "성", "이메일"},
         {{"민준", "김"}, {"서연", "이"}, {"지훈", "박"}, {"수빈", "최"}, {"예준", "정"}, {"하은", "강"}, {"도윤", "조"},
          {"지우", "윤"}, {"서준", "장"}, {"민서", "임"}},
         {{"EUC-KR", "EUC-KR"}},
         {{"ISO-2022-KR", "ISO-2022-KR"}}},
    };
    return languages;
}

struct Export {
    QString text;
    std::vector<QStringList> lines; // the fields of each line as written
};

// One to three people of inLanguage, with a header in its language or none, the full name in one
// field or the names in two, separated by commas, semicolons or tabs, lines ending in CR LF or LF.
Export MakeExport(const Language& inLanguage, std::mt19937& ioRandom)
{
    const auto pick = [&](size_t inCount) { return size_t(ioRandom() % inCount); };
    const QString separator = QStringList{",", ";", "\t"}[qsizetype(pick(3))];
    const QString end = pick(2) == 0 ? QStringLiteral("\r\n") : QStringLiteral("\n");
    const bool header = pick(2) == 0;
    std::vector<std::pair<const char*, const char*>> names = inLanguage.names;
    std::shuffle(names.begin(), names.end(), ioRandom);
    names.resize(1 + pick(3));
    Export made;
    if (header)
        made.lines.push_back({QString::fromUtf8(inLanguage.header[0]), QString::fromUtf8(inLanguage.header[1]),
                              QString::fromUtf8(inLanguage.header[2])});
    for (size_t index = 0; index < names.size(); ++index) {
        const QString first = QString::fromUtf8(names[index].first);
        const QString last = QString::fromUtf8(names[index].second);
        const QString address = QStringLiteral("p%1@example.org").arg(index);
        made.lines.push_back(header || pick(2) == 0 ? QStringList{first, last, address} : QStringList{last + u' ' + first, address});
    }
    for (const QStringList& line : made.lines)
        made.text += line.join(separator) + end;
    return made;
}

struct Read {
    bool text = false;
    QString guessed;
    std::vector<QStringList> lines;
};

class ShortExportEncoding : public ::testing::Test {
protected:
    Read ReadBytes(const QByteArray& inBytes)
    {
        const QString path = mFolder.filePath(QStringLiteral("export.csv"));
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(inBytes);
        file.close();
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        RecipientTextReader reader(file);
        Read read;
        EXPECT_TRUE(reader.Examine());
        read.text = reader.IsText();
        reader.ForEachLine([&](RecipientFields& ioFields) {
            read.lines.push_back(ioFields.ToList());
            return true;
        });
        read.guessed = reader.GuessedEncoding();
        return read;
    }

    QTemporaryDir mFolder;
};

QByteArray Written(const QString& inText, const char* inEncoding)
{
    QStringEncoder encoder(inEncoding);
    EXPECT_TRUE(encoder.isValid()) << inEncoding;
    const QByteArray bytes = encoder(inText);
    EXPECT_FALSE(encoder.hasError()) << inEncoding;
    EXPECT_EQ(QStringDecoder(inEncoding)(bytes), inText) << inEncoding;
    return bytes;
}

} // namespace

// Files of one to three people: each is read in the encoding it was written in, or else the
// import names the encoding it read (its note then shows the names as read). The detector has
// few characters to go by in such a file; the share read as written is measured (the table of
// what each encoding was read as is printed) and kept: 88% of these files, against 71% when the
// detector alone chose.
TEST_F(ShortExportEncoding, AFewPeopleInTheirCountrysEncodingAreReadAsWritten)
{
    constexpr int kFiles = 200; // of each encoding
    std::map<std::string, std::map<std::string, int>> found; // written in -> read as -> files
    int asWritten = 0;
    int files = 0;
    for (const Language& language : Languages()) {
        for (const auto& [encoding, told] : language.encodings) {
            for (int seed = 0; seed < kFiles; ++seed) {
                std::mt19937 random{unsigned(seed)};
                const Export made = MakeExport(language, random);
                const QByteArray bytes = Written(made.text, encoding);
                const Read read = ReadBytes(bytes);
                SCOPED_TRACE(testing::Message() << language.name << " in " << encoding << ", seed " << seed << ": "
                                                << bytes.toHex(' ').toStdString());
                ASSERT_TRUE(read.text);
                ASSERT_EQ(read.lines.size(), made.lines.size());
                // Valid UTF-8 by chance, a short file is read so and names no encoding.
                const std::string readAs = read.guessed.isEmpty() ? std::string("UTF-8") : read.guessed.toStdString();
                ++found[encoding][readAs];
                const bool right = read.lines == made.lines;
                EXPECT_EQ(right, read.guessed == QLatin1String(told)) << readAs;
                asWritten += right ? 1 : 0;
                ++files;
            }
        }
    }
    for (const auto& [encoding, reads] : found) {
        std::cout << encoding << ":";
        for (const auto& [readAs, count] : reads)
            std::cout << " " << readAs << " " << count;
        std::cout << "\n";
    }
    EXPECT_GE(asWritten * 100, files * 85) << asWritten << " of " << files << " files read as written";
}

// A file in an encoding of escapes is valid ASCII: it is read in its encoding, its escapes and
// shifts no sign of another kind of file, and the import names the encoding. A plain ASCII or
// UTF-8 file whose note holds a "~{", a "+...-", an ESC of a terminal's colours or a stray
// ISO-2022 escape is read as written.
TEST_F(ShortExportEncoding, EncodingsOfEscapesAreReadInThemAndPlainTextIsNot)
{
    for (const Language& language : Languages()) {
        for (const auto& [encoding, told] : language.escaped) {
            for (int seed = 0; seed < 40; ++seed) {
                std::mt19937 random{unsigned(seed)};
                const Export made = MakeExport(language, random);
                const QByteArray bytes = Written(made.text, encoding);
                SCOPED_TRACE(testing::Message() << language.name << " in " << encoding << ", seed " << seed << ": "
                                                << bytes.toStdString());
                ASSERT_TRUE(std::all_of(bytes.begin(), bytes.end(), [](char inByte) { return uchar(inByte) < 0x80; }));
                const Read read = ReadBytes(bytes);
                EXPECT_TRUE(read.text);
                EXPECT_EQ(read.lines, made.lines);
                EXPECT_EQ(read.guessed, QLatin1String(told));
            }
        }
    }
    // Many people, over more than one of the pieces the file is read in: every escape of a long
    // file stands for names (a name cut between two pieces read whole), never for a foreign byte.
    QString many = QStringLiteral("氏名,メールアドレス\r\n");
    for (int person = 0; person < 40000; ++person)
        many += QStringLiteral("山田　太郎%1,p%1@example.jp\r\n").arg(person);
    const Read manyRead = ReadBytes(Written(many, "ISO-2022-JP"));
    EXPECT_TRUE(manyRead.text);
    EXPECT_EQ(manyRead.guessed, QStringLiteral("ISO-2022-JP"));
    ASSERT_EQ(manyRead.lines.size(), 40001u);
    for (int person = 0; person < 40000; ++person) {
        ASSERT_EQ(manyRead.lines[size_t(person) + 1],
                  (QStringList{QStringLiteral("山田　太郎%1").arg(person), QStringLiteral("p%1@example.jp").arg(person)}));
    }

    const struct {
        const char* what;
        QByteArray bytes;
        std::vector<QStringList> lines;
    } plain[] = {
        {"a note's ~{ and ~}", "Name,Email,Note\r\nAnn Lee,ann@example.org,~{ab~}\r\nBo Ng,bo@example.org,x ~{HELLO~} y\r\n",
         {{"Name", "Email", "Note"}, {"Ann Lee", "ann@example.org", "~{ab~}"}, {"Bo Ng", "bo@example.org", "x ~{HELLO~} y"}}},
        {"a telephone number's + and -", "Name,Email,Phone\nAnn Lee,ann@example.org,+1-555-0100\nBo Ng,bo@example.org,+ZeVnLIqe-\n",
         {{"Name", "Email", "Phone"}, {"Ann Lee", "ann@example.org", "+1-555-0100"}, {"Bo Ng", "bo@example.org", "+ZeVnLIqe-"}}},
        {"UTF-8 with a ~{", "Name,Email,Note\nRené Lefèvre,rene@example.fr,~{;3ED~}\n",
         {{"Name", "Email", "Note"}, {"René Lefèvre", "rene@example.fr", "~{;3ED~}"}}},
        {"a terminal's colours", "Name,Email\n\x1B[1mAnn\x1B[0m,ann@example.org\n",
         {{"Name", "Email"}, {"\x1B[1mAnn\x1B[0m", "ann@example.org"}}},
    };
    for (const auto& c : plain) {
        SCOPED_TRACE(c.what);
        const Read read = ReadBytes(c.bytes);
        EXPECT_TRUE(read.text);
        EXPECT_EQ(read.guessed, QString());
        EXPECT_EQ(read.lines, c.lines);
    }

    // A stray ISO-2022 escape that the converter cannot read leaves the file plain, and its
    // escapes are foreign bytes as they were.
    QByteArray stray = "Name,Email\n";
    for (int person = 0; person < 5; ++person)
        stray += "\x1B$BAnn,ann@example.org\n";
    const Read strayRead = ReadBytes(stray);
    EXPECT_EQ(strayRead.guessed, QString());
    EXPECT_FALSE(strayRead.text);
}
