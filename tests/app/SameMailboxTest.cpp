// One mailbox is one address wherever two addresses are compared: generated people, each
// address written in another form (a domain in its own letters, in its xn-- form, in other
// letter case, decomposed, with ideographic or fullwidth dots, a final dot, blanks around), are
// held to be one person by every comparison the program makes, and people of another mailbox
// never are. The expected mailbox is the ASCII form Python's idna codec gives each domain.
#include "MailingWindowFixture.h"

#include "CFPreferenceDomain.h"
#include "CommandRouter.h"
#include "CFPropertyList.h"
#include "ImportedRecipients.h"
#include "MailboxIdentity.h"
#include "NetworkChecks.h"
#include "RecipientBlacklist.h"
#include "SendFlagsByPerson.h"

#include <QSet>

#include <random>
#include <vector>

namespace {

struct Domain {
    const char16_t* own;
    const char* ace; // "domain".encode("idna")
};

// Latin with diacritics, Cyrillic, Greek, CJK, Arabic, and plain ASCII.
constexpr Domain kDomains[] = {
    {u"müller.example", "xn--mller-kva.example"},
    {u"dürr.example", "xn--drr-hoa.example"},
    {u"café.example", "xn--caf-dma.example"},
    {u"łódź.example", "xn--d-uga0v4h.example"},
    {u"ñandú.example", "xn--and-6ma2c.example"},
    {u"пример.рф", "xn--e1afmkfd.xn--p1ai"},
    {u"почта.example", "xn--80a1acny.example"},
    {u"παράδειγμα.δοκιμή", "xn--hxajbheg2az3al.xn--jxalpdlp"},
    {u"例子.测试", "xn--fsqu00a.xn--0zwm56d"},
    {u"bücher.例え", "xn--bcher-kva.xn--r8jz45g"},
    {u"مثال.إختبار", "xn--mgbh0fb.xn--kgbechtv"},
    {u"example.org", "example.org"},
};

constexpr const char* kLocals[] = {"joerg", "dora", "cara", "eve.lee", "o'brien+news", "x_1"};

// One person of the generated population: a local part and a domain.
struct Mailbox {
    int local;
    int domain;
    bool operator==(const Mailbox&) const = default;
    // What the send mails: the local part in small letters at the domain's ASCII form.
    QString Expected() const
    {
        return QString::fromLatin1(kLocals[local]).toLower() + u'@' + QString::fromLatin1(kDomains[domain].ace);
    }
};

class Forms {
public:
    explicit Forms(unsigned inSeed) : mRandom(inSeed) {}

    Mailbox AnyMailbox() { return {Pick(std::size(kLocals)), Pick(std::size(kDomains))}; }

    // The mailbox written in one of the forms people and programs write it in.
    QString AnyForm(const Mailbox& inMailbox)
    {
        const QString own = QString::fromUtf16(kDomains[inMailbox.domain].own);
        const QString ace = QString::fromLatin1(kDomains[inMailbox.domain].ace);
        QString domain;
        switch (Pick(9)) {
        case 0: domain = own; break;
        case 1: domain = own.toUpper(); break;
        case 2: domain = own.normalized(QString::NormalizationForm_D); break;
        case 3: domain = QString(own).replace(u'.', QChar(0x3002)); break;     // ideographic full stop
        case 4: domain = QString(own).replace(u'.', QChar(0xFF0E)); break;     // fullwidth full stop
        case 5: domain = ace; break;
        case 6: domain = ace.toUpper(); break;
        case 7: domain = MixedCase(ace); break;
        case 8: domain = MixedCase(own) + u'.'; break;                        // a final dot
        }
        QString address = MixedCase(QString::fromLatin1(kLocals[inMailbox.local])) + u'@' + domain;
        if (Pick(6) == 0)
            address = u' ' + address + u' ';
        return address;
    }

    // A form a user writes a pattern for: the domain in its own letters or its ASCII form.
    QString AnyPatternForm(const Mailbox& inMailbox)
    {
        const QString domain = Pick(2) ? QString::fromUtf16(kDomains[inMailbox.domain].own)
                                       : QString::fromLatin1(kDomains[inMailbox.domain].ace);
        return MixedCase(QString::fromLatin1(kLocals[inMailbox.local]) + u'@' + domain);
    }

    // The same as a pattern, its dots and plus signs taken literally, as people write one.
    QString AnyPattern(const Mailbox& inMailbox)
    {
        return AnyPatternForm(inMailbox).replace(u'.', QLatin1String("\\.")).replace(u'+', QLatin1String("\\+"));
    }

    int Pick(size_t inCount) { return int(std::uniform_int_distribution<size_t>(0, inCount - 1)(mRandom)); }

private:
    QString MixedCase(QString inText)
    {
        for (QChar& c : inText)
            c = Pick(2) ? c.toUpper() : c.toLower();
        return inText;
    }

    std::mt19937 mRandom;
};

// People of the population, each written in a form of their own (some mailboxes more than once).
struct Written {
    std::vector<Mailbox> mailboxes;
    QStringList addresses;
};

Written WriteSome(Forms& ioForms, int inCount)
{
    Written written;
    for (int i = 0; i < inCount; ++i) {
        written.mailboxes.push_back(ioForms.AnyMailbox());
        written.addresses.append(ioForms.AnyForm(written.mailboxes.back()));
    }
    return written;
}

std::vector<Person> PeopleOf(const Written& inWritten, const char* inFirstName = "P")
{
    std::vector<Person> people;
    for (const QString& address : inWritten.addresses)
        people.emplace_back(inFirstName, "Q", address.toUtf8().constData());
    return people;
}

constexpr unsigned kSeeds = 40;

} // namespace

// The one identity is what the send mails, and two addresses are the same mailbox exactly when
// their identities are; the plain and pattern matches of the blacklist agree.
TEST(SameMailbox, TheIdentityIsTheMailboxTheSendMailsWhateverTheForm)
{
    for (unsigned seed = 0; seed < kSeeds * 10; ++seed) {
        Forms forms(seed);
        const Mailbox one = forms.AnyMailbox();
        const Mailbox other = forms.AnyMailbox();
        const QString a = forms.AnyForm(one);
        const QString b = forms.AnyForm(one);
        const QString c = forms.AnyForm(other);
        SCOPED_TRACE((a + " | " + b + " | " + c).toStdString());
        EXPECT_EQ(MailboxIdentity(a), one.Expected());
        EXPECT_EQ(MailboxIdentity(c), other.Expected());
        EXPECT_TRUE(IsSameMailbox(a, b));
        EXPECT_EQ(IsSameMailbox(a, c), one == other);
        EXPECT_TRUE(MatchesAnyPattern({a}, b, false));
        EXPECT_EQ(MatchesAnyPattern({a}, c, false), one == other);
        EXPECT_TRUE(MailboxSet({c, a}).Contains(b));
        // A pattern written for the address (either form of its domain) finds it in every form.
        const QString pattern = forms.AnyPattern(one);
        EXPECT_TRUE(MatchesAnyPattern({pattern}, b, true)) << pattern.toStdString();
        EXPECT_EQ(MatchesAnyPattern({pattern}, c, true), one == other) << pattern.toStdString();
    }
}

// The imported list finds a repeat of a mailbox (Eliminate Duplicates) and a person listed
// already (Add Recipient, a card imported again) whatever form either was written in.
TEST(SameMailbox, TheImportedListKnowsAMailboxInEveryForm)
{
    for (unsigned seed = 0; seed < kSeeds; ++seed) {
        Forms forms(seed);
        const Written held = WriteSome(forms, 30);
        ImportedRecipients list;
        for (const Person& person : PeopleOf(held))
            list.Append(person);
        for (int ask = 0; ask < 30; ++ask) {
            const Mailbox mailbox = forms.AnyMailbox();
            const QString address = forms.AnyForm(mailbox);
            SCOPED_TRACE(address.toStdString());
            const bool listed = std::find(held.mailboxes.begin(), held.mailboxes.end(), mailbox) != held.mailboxes.end();
            EXPECT_EQ(list.ContainsAddress(Person("", "", address.toUtf8().constData())), listed);
            EXPECT_EQ(list.Contains(Person("P", "Q", address.toUtf8().constData())), listed);
            EXPECT_FALSE(list.Contains(Person("Other", "Q", address.toUtf8().constData())));
        }
    }
}

// A list read again with its addresses written otherwise (the file saved by another program)
// gives each row the tick it had.
TEST(SameMailbox, TicksFollowThePersonAcrossForms)
{
    for (unsigned seed = 0; seed < kSeeds; ++seed) {
        Forms forms(seed);
        const Written before = WriteSome(forms, 25);
        std::vector<bool> ticks;
        ImportedRecipients first;
        for (const Person& person : PeopleOf(before)) {
            first.Append(person);
            ticks.push_back(forms.Pick(2) == 1);
        }
        Written again;
        again.mailboxes = before.mailboxes;
        for (const Mailbox& mailbox : before.mailboxes)
            again.addresses.append(forms.AnyForm(mailbox));
        ImportedRecipients second;
        for (const Person& person : PeopleOf(again))
            second.Append(person);
        EXPECT_EQ(SendFlagsByPerson::Of(first, ticks).For(second), ticks) << seed;
    }
}

// The window's comparisons: the blacklist (plain and as patterns) at Send and Apply Blacklist,
// unflagging from a log, and Find Duplicates.
TEST_F(MailingWindowTest, EveryComparisonOfTheWindowHoldsOneMailboxOneAddress)
{
    CFPreferenceDomain preferences = CFPreferenceDomain::Application();
    for (unsigned seed = 0; seed < kSeeds / 4; ++seed) {
        Forms forms(seed);
        const Written listed = WriteSome(forms, 40);
        CBrevantoWindow* window = WindowWithImported(PeopleOf(listed));

        const Written entries = WriteSome(forms, 8);
        std::vector<bool> expected;
        for (const Mailbox& mailbox : listed.mailboxes)
            expected.push_back(std::find(entries.mailboxes.begin(), entries.mailboxes.end(), mailbox) ==
                               entries.mailboxes.end());
        CFPropertyList::Array stored;
        for (const QString& entry : entries.addresses)
            stored.append(CFPropertyList(entry));
        preferences.SetValue(QString::fromUtf8(kBlacklistKey), CFPropertyList(stored));
        SetPreference("false", CString256(kRegularExpressionKey));
        window->SetAllSendFlags(true);
        window->ApplyBlacklist();
        EXPECT_EQ(*window->mImportSendFlags, expected) << seed;

        // The same entries as patterns, each written for its domain in one form.
        CFPropertyList::Array patterns;
        for (const Mailbox& mailbox : entries.mailboxes)
            patterns.append(CFPropertyList(forms.AnyPattern(mailbox)));
        preferences.SetValue(QString::fromUtf8(kBlacklistKey), CFPropertyList(patterns));
        SetPreference("true", CString256(kRegularExpressionKey));
        window->SetAllSendFlags(true);
        window->ApplyBlacklist();
        EXPECT_EQ(*window->mImportSendFlags, expected) << seed;

        window->SetAllSendFlags(true);
        mPresenter->QueueAlert(1);
        window->UnflagRecipientsFromLog(entries.addresses);
        EXPECT_EQ(*window->mImportSendFlags, expected) << seed;

        // Find Duplicates names every row whose mailbox an earlier row has.
        std::vector<SInt32> repeats;
        QSet<QString> seen;
        for (SInt32 row = 0; row < SInt32(listed.mailboxes.size()); ++row) {
            const QString mailbox = listed.mailboxes[size_t(row)].Expected();
            if (seen.contains(mailbox))
                repeats.push_back(row);
            seen.insert(mailbox);
        }
        EXPECT_EQ(window->CheckDuplicateAddresses(), repeats) << seed;
    }
    preferences.SetValue(QString::fromUtf8(kBlacklistKey), CFPropertyList());
    SetPreference(nullptr, CString256(kRegularExpressionKey));
}

// The cases people met: a blacklist entry in one form and the list in the other; one mailbox
// twice in the user's own list; an address that has no ASCII form still compares as written.
TEST_F(MailingWindowTest, TheBlacklistAndFindDuplicatesMeetTheFormsPeopleWrite)
{
    CBrevantoWindow* window = WindowWithImported({
        Person("Joerg", "Müller", "joerg@xn--mller-kva.example"),
        Person("Dora", "Dürr", "dora@dürr.example"),
        Person("Cara", "Café", "cara@café.example"),
        Person("Ann", "Lee", "ann@example.org"),
        Person("Dora", "Again", "dora@xn--drr-hoa.example"),
        Person("Odd", "One", "odd@exa mple.例え"),
        Person("Odd", "Two", "ODD@EXA MPLE.例え"),
    });
    CFPreferenceDomain preferences = CFPreferenceDomain::Application();
    CFPropertyList::Array entries;
    for (const char* entry : {"joerg@müller.example", "DORA@XN--DRR-HOA.EXAMPLE", "cara@xn--caf-dma.example"})
        entries.append(CFPropertyList(QString::fromUtf8(entry)));
    preferences.SetValue(QString::fromUtf8(kBlacklistKey), CFPropertyList(entries));
    SetPreference("false", CString256(kRegularExpressionKey));
    window->SetAllSendFlags(true);
    window->ApplyBlacklist();
    EXPECT_EQ(*window->mImportSendFlags, (std::vector<bool>{false, false, false, true, false, true, true}));
    EXPECT_EQ(window->CheckDuplicateAddresses(), (std::vector<SInt32>{4, 6}));

    mPresenter->QueueAlert(1);
    CommandRouter::Get().SendWindowCommand(window->Window(CBrevantoWindow::ENibWindow::recipients), 'DUPL');
    EXPECT_EQ(mPresenter->Requests().back().message, "Some email addresses had duplicates.");
    EXPECT_EQ(RecipientsList(window)->GetSelectedItems(), (std::vector<DataBrowserItemID>{5, 7}));
    // What the list shows is each address as it was written.
    EXPECT_EQ(window->GetRecipientEmail(1), QString::fromUtf8("dora@dürr.example"));
    preferences.SetValue(QString::fromUtf8(kBlacklistKey), CFPropertyList());
    SetPreference(nullptr, CString256(kRegularExpressionKey));
}
