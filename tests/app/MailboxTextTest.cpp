// A field of one plain address (ASCII letters, digits, a local part's punctuation), read the
// quick way, reads exactly as the same field with blanks around it, which the walk over a field
// of mailboxes reads: the same kind, addresses and refused addresses. Over generated fields
// (seeded) near and across the plain form's edges, and a table of the edges themselves.
#include "MailboxText.h"

#include <gtest/gtest.h>

#include <random>
#include <tuple>

namespace {

auto Read(const QString& inField)
{
    const MailboxField field = ReadMailboxField(inField);
    QStringList addresses;
    QStringList names;
    for (const Mailbox& mailbox : field.mailboxes) {
        addresses.append(mailbox.address);
        names.append(mailbox.name);
    }
    return std::make_tuple(int(field.kind), addresses, names, field.unfit);
}

QString GeneratedField(std::mt19937& ioRandom)
{
    static const QString kCharacters = QStringLiteral("abcXYZ019._%+'-@@=é ,;<>\"():");
    static const QStringList kDomains = {"example.org", "x.co", "mail.example.com.", "xn--bcher-kva.example", "x", "-a.org", "a..b.org", ""};
    const auto pick = [&](int inCount) { return std::uniform_int_distribution<int>(0, inCount - 1)(ioRandom); };
    QString local;
    const int length = pick(12);
    for (int index = 0; index < length; ++index) {
        // Mostly a local part's own characters, now and then one of the others.
        const int limit = pick(6) == 0 ? int(kCharacters.size()) : 16;
        local.append(kCharacters.at(pick(limit)));
    }
    switch (pick(4)) {
    case 0: return local;
    case 1: return local + u'@';
    default: return local + u'@' + kDomains.at(pick(int(kDomains.size())));
    }
}

} // namespace

TEST(MailboxText, APlainAddressReadsAsTheWalkReadsIt)
{
    for (unsigned seed = 1; seed <= 3000; ++seed) {
        std::mt19937 random(seed);
        const QString field = GeneratedField(random);
        SCOPED_TRACE(testing::Message() << "seed " << seed << ": " << field.toStdString());
        EXPECT_EQ(Read(field), Read(QStringLiteral(" ") + field + QStringLiteral(" ")));
    }
}

TEST(MailboxText, ThePlainFormsEdges)
{
    struct Case {
        const char* field;
        QStringList addresses;
        QStringList unfit;
    };
    const Case cases[] = {
        {"ann@example.org", {"ann@example.org"}, {}},
        {"o'brien@example.org", {"o'brien@example.org"}, {}},
        {"'dan@example.org", {"dan@example.org"}, {}}, // a spreadsheet's mark
        {"ann@example.org.", {"ann@example.org"}, {}}, // a sentence's full stop
        {"ann%lists+x@example.org", {"ann%lists+x@example.org"}, {}},
        {"ann@xn--bcher-kva.example", {"ann@xn--bcher-kva.example"}, {}},
        {"Ann@Home", {}, {"Ann@Home"}},
        {"a@b@example.org", {}, {"a@b@example.org"}},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.field);
        const MailboxField read = ReadMailboxField(QString::fromUtf8(test.field));
        QStringList addresses;
        for (const Mailbox& mailbox : read.mailboxes)
            addresses.append(mailbox.address);
        EXPECT_EQ(addresses, test.addresses);
        EXPECT_EQ(read.unfit, test.unfit);
    }
    for (const char* text : {"@example.org", "ann@", "ann"}) {
        SCOPED_TRACE(text);
        EXPECT_EQ(ReadMailboxField(QString::fromUtf8(text)).kind, MailboxField::EKind::text);
    }
}
