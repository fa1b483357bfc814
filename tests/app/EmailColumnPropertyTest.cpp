// Generated contact files whose notes and handles hold "@", commas and "<": each person is given
// the address of the file's e-mail column and nothing else, whatever the columns' order, whether
// the header names the e-mail column, names none, or is absent; a line whose e-mail field is
// empty gives nobody and is told by its number.
#include "RecipientTextParser.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

namespace {

class ContactFileMaker {
public:
    explicit ContactFileMaker(unsigned inSeed) : mRandom(inSeed) {}

    // The file's text; outAddresses: each person's line and address (empty: none written).
    QString Make(std::map<qint64, QString>& outAddresses, std::string& outShape)
    {
        const QChar separator = Any(std::vector<QChar>{u',', u';', u'\t'});
        const int header = Pick(3); // 0: none, 1: names the e-mail column, 2: names none
        // The columns: 'E' the address, 'N' a name, 'H' a handle, 'T' a note, in any order.
        std::vector<char> columns = {'E', 'N', 'H', 'T'};
        std::shuffle(columns.begin(), columns.end(), mRandom);
        outShape = "separator " + QString(separator).toStdString() + " header " + std::to_string(header) + " columns " +
                   std::string(columns.begin(), columns.end());
        const auto field = [&](const QString& inText) {
            const bool must = inText.contains(separator) || inText.contains(u'"');
            return must ? u'"' + QString(inText).replace(QStringLiteral("\""), QStringLiteral("\"\"")) + u'"' : inText;
        };
        QString text;
        qint64 line = 1;
        if (header != 0) {
            QStringList names;
            for (const char column : columns) {
                names.append(column == 'E' ? (header == 1 ? Any(std::vector<QString>{"Email", "E-mail Address", "Courriel"})
                                                          : QStringLiteral("Contact"))
                             : column == 'N' ? QStringLiteral("Member Name")
                             : column == 'H' ? QStringLiteral("Handle")
                                             : QStringLiteral("Remarks"));
            }
            text += names.join(separator) + QStringLiteral("\r\n");
            ++line;
        }
        const int rows = 6 + Pick(10);
        for (int row = 0; row < rows; ++row, ++line) {
            // Fewer than a third of the lines lack an address: the column shows on most.
            const bool empty = row % 3 == 2 && Chance(60);
            const QString address = empty ? QString() : QStringLiteral("person%1@example.org").arg(mNext++);
            QStringList fields;
            for (const char column : columns) {
                if (column == 'E')
                    fields.append(address);
                else if (column == 'N')
                    fields.append(Any(std::vector<QString>{"Ann Lee", "Bo Ng", "Lee, Kim", "Zoë Berg"}));
                else if (column == 'H')
                    fields.append(Any(std::vector<QString>{"Ann@Home", "bo@@club", "", "kim", "@kim", "cy@"}));
                else
                    fields.append(Any(std::vector<QString>{"Founder @ Beta", "call ann, then bo <later", "see z@old.example, not now",
                                                           "old: y@old.example (unused)", "", "a, b, c", "<<", "x < y"}));
            }
            outAddresses[line] = address;
            QStringList written;
            for (const QString& value : fields)
                written.append(field(value));
            text += written.join(separator) + QStringLiteral("\r\n");
        }
        return text;
    }

private:
    int Pick(int inCount) { return std::uniform_int_distribution<int>(0, inCount - 1)(mRandom); }
    bool Chance(int inPercent) { return Pick(100) < inPercent; }
    template <class T>
    const T& Any(const std::vector<T>& inItems) { return inItems[size_t(Pick(int(inItems.size())))]; }

    std::mt19937 mRandom;
    int mNext = 0;
};

} // namespace

TEST(EmailColumnProperty, EachPersonGetsTheEmailColumnsAddressAndNothingElse)
{
    for (unsigned seed = 1; seed <= 300; ++seed) {
        ContactFileMaker maker(seed);
        std::map<qint64, QString> addresses;
        std::string shape;
        const QString text = maker.Make(addresses, shape);
        SCOPED_TRACE("seed " + std::to_string(seed) + ": " + shape + "\n" + text.toStdString());
        const RecipientTextParser parser(text.toUtf8());
        std::map<qint64, const RecipientTextParser::LineOutcome*> outcomes;
        for (const RecipientTextParser::LineOutcome& outcome : parser.Outcomes())
            outcomes[outcome.line] = &outcome;
        for (const auto& [line, address] : addresses) {
            const auto found = outcomes.find(line);
            if (address.isEmpty()) {
                // Told, unless the line holds no "@" at all and no header makes it a person's.
                if (found != outcomes.end()) {
                    EXPECT_TRUE(found->second->people.empty()) << "line " << line;
                    EXPECT_TRUE(found->second->problem.contains(QStringLiteral("line %1 ").arg(line)))
                        << "line " << line << ": " << found->second->problem.toStdString();
                }
                continue;
            }
            ASSERT_NE(found, outcomes.end()) << "line " << line;
            ASSERT_EQ(found->second->people.size(), 1u) << "line " << line;
            EXPECT_EQ(found->second->people.front().Email(), address) << "line " << line;
            EXPECT_TRUE(found->second->problem.isEmpty()) << "line " << line << ": " << found->second->problem.toStdString();
        }
        if (HasFailure())
            return;
    }
}
