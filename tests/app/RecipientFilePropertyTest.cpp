// Generated contact files read back as the people written in them. Each file is made from a seed:
// its separator, quoting, encoding, header (in the forms and languages exports write, with lines
// of notes above it) or none, one to three addresses per person or per line, the forms people
// write addresses in, notes and titles holding "@", people without an address and addresses
// the send would refuse. Every person written is listed exactly once with their addresses and
// name, or the line they stand on is told; nobody else is listed.
#include "RecipientTextParser.h"

#include <gtest/gtest.h>

#include <QStringEncoder>

#include <map>
#include <random>
#include <set>
#include <string>
#include <tuple>
#include <vector>

namespace {

struct Written {
    QString first;
    QString last;
    QStringList addresses; // as the send takes them
    bool told = false;     // no address the send takes: the line is told
};

// "first|last|addresses", as a failure shows it.
using Listed = std::string;
Listed ListedAs(const QString& inFirst, const QString& inLast, const QString& inEmail)
{
    return (inFirst + u'|' + inLast + u'|' + inEmail).toStdString();
}

class FileMaker {
public:
    explicit FileMaker(unsigned inSeed) : mRandom(inSeed) {}

    // The file's bytes; outPeople: who it holds, by the line each stands on.
    QByteArray Make(std::multimap<qint64, Written>& outPeople, std::string& outShape);

private:
    int Pick(int inCount) { return std::uniform_int_distribution<int>(0, inCount - 1)(mRandom); }
    template <class T>
    const T& Any(const std::vector<T>& inItems) { return inItems[size_t(Pick(int(inItems.size())))]; }
    bool Chance(int inPercent) { return Pick(100) < inPercent; }

    // A field as a spreadsheet writes it: quoted when it must be, or always.
    QString Field(const QString& inText) const
    {
        const bool must = inText.contains(mSeparator) || inText.contains(u'"') || inText.contains(u'\n') ||
                          inText.startsWith(u' ');
        if (!must && !mQuoteAll)
            return inText;
        return u'"' + QString(inText).replace(QStringLiteral("\""), QStringLiteral("\"\"")) + u'"';
    }
    QString Line(const QStringList& inFields) const
    {
        QStringList fields;
        for (const QString& field : inFields)
            fields.append(Field(field));
        return fields.join(mSeparator) + (mTrailingSeparator ? QString(mSeparator) : QString()) + mEnd;
    }
    // One address in a form people write, with the name or without one.
    QString AddressForm(const QString& inAddress, const QString& inName, bool inWithName);
    Written NewPerson();

    std::mt19937 mRandom;
    QChar mSeparator = u',';
    bool mQuoteAll = false;
    bool mTrailingSeparator = false;
    QString mEnd = QStringLiteral("\r\n");
    bool mLatinOnly = true;
    int mNext = 0;
};

const std::vector<std::pair<QString, QString>> kLatinNames = {
    {"Ann", "Archer"}, {"Jürgen", "Jäger"}, {"Renée", "Costa"}, {"José", "Muñoz"}, {"Zoë", "Berg"},
    {"Paul", "Pike"},  {"Chloé", "Durand"}, {"Bjørn", "Dahl"},  {"Ines", "Ortiz"}, {"Luc", "Petit"}};
const std::vector<std::pair<QString, QString>> kOtherNames = {{"太郎", "山田"}, {"Ólafur", "Þórsson"}, {"Дмитрий", "Иванов"}};

Written FileMaker::NewPerson()
{
    const auto& [first, last] = mLatinOnly ? Any(kLatinNames) : (Chance(70) ? Any(kLatinNames) : Any(kOtherNames));
    Written person{first, last, {}, false};
    const int count = 1 + Pick(3);
    for (int index = 0; index < count; ++index)
        person.addresses.append(QStringLiteral("person%1.%2@example.org").arg(mNext++).arg(index));
    return person;
}

QString FileMaker::AddressForm(const QString& inAddress, const QString& inName, bool inWithName)
{
    if (inWithName) {
        switch (Pick(4)) {
        case 0: return u'"' + inName + QStringLiteral("\" <") + inAddress + u'>';
        case 1: return inName + QStringLiteral(" <") + inAddress + u'>';
        case 2: return inName + QStringLiteral(" <mailto:") + inAddress + u'>';
        default: return inAddress + QStringLiteral(" (") + inName + u')';
        }
    }
    switch (Pick(6)) {
    case 0: return inAddress;
    case 1: return QStringLiteral("<mailto:") + inAddress + u'>';
    case 2: return QStringLiteral("mailto:") + inAddress;
    case 3: return inAddress + u'.';
    case 4: return QStringLiteral("  ") + inAddress + u' ';
    default: return u'<' + inAddress + u'>';
    }
}

QByteArray FileMaker::Make(std::multimap<qint64, Written>& outPeople, std::string& outShape)
{
    mSeparator = Any(std::vector<QChar>{u',', u';', u'\t'});
    mQuoteAll = Chance(30);
    mTrailingSeparator = Chance(15);
    mEnd = Any(std::vector<QString>{"\r\n", "\n", "\r"});
    const int encoding = Pick(4); // UTF-8, UTF-8 with its mark, UTF-16 LE with its mark, Windows-1252
    mLatinOnly = encoding == 3;
    int header = Pick(9);         // 0: none
    if (mLatinOnly && header == 4)
        header = 1; // its Japanese header has no Windows-1252
    outShape = std::string("separator ") + (mSeparator == u'\t' ? "tab" : QString(mSeparator).toStdString()) +
               " quoted " + std::to_string(mQuoteAll) + " trailing " + std::to_string(mTrailingSeparator) +
               " encoding " + std::to_string(encoding) + " header " + std::to_string(header);
    QString text;
    qint64 line = 1;
    const auto add = [&](const QString& inLine) {
        text += inLine;
        ++line;
    };
    // Without a header, a tab file whose lines hold more commas than tabs reads as comma-separated
    // (the separator is judged by the lines' shape): its names and cells are written without commas.
    const bool commas = !(header == 0 && mSeparator == u'\t');
    const auto wholeName = [&](const Written& inPerson) {
        return commas && Chance(50) ? inPerson.last + QStringLiteral(", ") + inPerson.first
                                    : inPerson.first + u' ' + inPerson.last;
    };
    const auto joiner = [&] {
        return commas ? Any(std::vector<QString>{"; ", " ::: ", ", "}) : Any(std::vector<QString>{"; ", " ::: "});
    };
    if (header == 0) {
        if (Chance(30))
            add(QStringLiteral("Our customers") + mEnd);
        const int lines = 3 + Pick(5);
        for (int index = 0; index < lines; ++index) {
            const int shape = Pick(4);
            if (shape == 0) {
                // A list of people pasted from a message's To field: one to three on the line.
                const int count = 1 + Pick(3);
                QStringList parts;
                const QString between = mSeparator == u'\t' ? QString(u'\t') : QString(mSeparator) + u' ';
                for (int person = 0; person < count; ++person) {
                    Written written = NewPerson();
                    written.addresses = written.addresses.mid(0, 1);
                    const bool named = Chance(60);
                    if (!named)
                        written.first = written.last = QString();
                    const QString name = wholeName(written);
                    parts.append(AddressForm(written.addresses.front(), name, named));
                    outPeople.emplace(line, written);
                }
                // Quotes around a name with a comma keep it whole where the comma separates.
                add(parts.join(between) + mEnd);
                continue;
            }
            Written written = NewPerson();
            QStringList addresses;
            for (const QString& address : written.addresses)
                addresses.append(AddressForm(address, QString(), false));
            const QString cell = addresses.join(joiner());
            QStringList fields;
            if (shape == 1)
                fields = QStringList{written.first, written.last} + (Chance(50) ? QStringList{cell} : addresses);
            else if (shape == 2)
                fields = QStringList{wholeName(written), cell};
            else
                fields = QStringList{cell, written.first + u' ' + written.last};
            if (Chance(20)) {
                // An address the send would refuse, and no other: the person is told.
                written.told = true;
                const QString bad = QStringLiteral("person%1@@bad..example").arg(mNext++);
                fields = shape == 1 ? QStringList{written.first, written.last, bad}
                         : shape == 2 ? QStringList{wholeName(written), bad}
                                      : QStringList{bad, written.first + u' ' + written.last};
            }
            outPeople.emplace(line, written);
            add(Line(fields));
        }
    } else {
        struct Form {
            QStringList notes;
            std::vector<QString> columns; // "F", "L", "W" (whole name), "E", "X:<value>" (other)
            QStringList names;
        };
        const std::vector<Form> forms = {
            {{}, {"F", "L", "E"}, {"First Name", "Last Name", "Email Address"}},
            {{}, {"F", "L", "E"}, {"First Name [Required]", "Last Name [Required]", "Email Address [Required]"}},
            {{"Notes:", "\"When exporting your connection data, you may notice that some addresses are missing.\"", ""},
             {"F", "L", "X:https://www.example.com/in/x", "E", "X:Beta", "X:Founder @ Beta", "X:01 Jan 2024"},
             {"First Name", "Last Name", "URL", "Email Address", "Company", "Position", "Connected On"}},
            {{}, {"L", "F", "E"}, {"姓", "名", "メールアドレス"}},
            {{}, {"F", "L", "E", "X:ancienne adresse : z@old.example (ne plus utiliser)"},
             {"Prénom", "Nom", "Première adresse électronique", "Notes"}},
            {{}, {"W", "E", "X:12,50"}, {"Name", "E-Mail-Adresse", "Betrag"}},
            {{"Exported 2026-01-02", "by admin@example.com for the club"}, {"X:Member", "W", "E"},
             {"Kind", "Nom complet", "Courriel"}},
            {{}, {"F", "X:", "L", "X:CTO @ Gamma", "E"}, {"Nombre", "Segundo nombre", "Apellidos", "Cargo", "Correo electrónico"}},
        };
        const Form& form = forms[size_t(header - 1)];
        for (const QString& note : form.notes) {
            // A note holding "@" above the header is told; none gives a person.
            add(note + mEnd);
        }
        add(Line(form.names));
        const int rows = 3 + Pick(6);
        for (int row = 0; row < rows; ++row) {
            Written written = NewPerson();
            QStringList addresses;
            for (const QString& address : written.addresses)
                addresses.append(AddressForm(address, QString(), false));
            QString cell = addresses.join(joiner());
            if (Chance(15)) {
                // Nobody's address: the line is told.
                cell = Chance(50) ? QString() : QStringLiteral("none");
                written.told = true;
            }
            QStringList fields;
            for (const QString& column : form.columns) {
                if (column == QStringLiteral("F"))
                    fields.append(written.first);
                else if (column == QStringLiteral("L"))
                    fields.append(written.last);
                else if (column == QStringLiteral("W"))
                    fields.append(wholeName(written));
                else if (column == QStringLiteral("E"))
                    fields.append(cell);
                else
                    fields.append(column.mid(2));
            }
            outPeople.emplace(line, written);
            add(Line(fields));
            if (Chance(10))
                add(Line(QStringList(fields.size(), QString())));
        }
    }
    if (encoding == 1)
        return "\xEF\xBB\xBF" + text.toUtf8();
    if (encoding == 2)
        return QByteArray("\xFF\xFE") + QByteArray(reinterpret_cast<const char*>(text.utf16()), text.size() * 2);
    if (encoding == 3)
        return text.toLatin1();
    return text.toUtf8();
}

} // namespace

TEST(RecipientFileProperty, EveryPersonWrittenIsListedOnceOrTold)
{
    for (unsigned seed = 1; seed <= 400; ++seed) {
        FileMaker maker(seed);
        std::multimap<qint64, Written> written;
        std::string shape;
        const QByteArray bytes = maker.Make(written, shape);
        SCOPED_TRACE("seed " + std::to_string(seed) + ": " + shape + "\n" + bytes.toStdString());
        const RecipientTextParser parser(bytes);
        std::multiset<Listed> expected;
        std::set<qint64> toldLines;
        for (const auto& [line, person] : written) {
            if (person.told)
                toldLines.insert(line);
            else
                expected.insert(ListedAs(person.first, person.last, person.addresses.join(QStringLiteral(", "))));
        }
        std::multiset<Listed> listed;
        std::set<qint64> told;
        for (const RecipientTextParser::LineOutcome& outcome : parser.Outcomes()) {
            for (const Person& person : outcome.people)
                listed.insert(ListedAs(person.FirstName(), person.LastName(), person.Email()));
            if (!outcome.problem.isEmpty())
                told.insert(outcome.line);
        }
        EXPECT_EQ(listed, expected);
        for (const qint64 line : toldLines)
            EXPECT_TRUE(told.count(line)) << "line " << line << " is not told";
        if (HasFailure())
            return;
    }
}
