// The contacts store: vCards of three versions read, cards written as 3.0 that Debian's
// python3-vobject reads back, and the folder kept as a vdir (changed cards only, other cards and
// bad ones left as they were).
#include "ContactsStore.h"
#include "VCard.h"

#include "FileTestFolder.h"
#include "PythonPeer.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

// Expects exactly one chunk, and expects it to be parsed. On no chunks it returns an empty card,
// so the test goes on to fail its expectations instead of indexing past the end.
VCard ParseOne(const QByteArray& inText)
{
    std::vector<VCardChunk> chunks = ParseVCards(inText);
    EXPECT_EQ(chunks.size(), 1u);
    if (chunks.empty())
        return VCard();
    EXPECT_TRUE(chunks[0].parsed) << chunks[0].error.toStdString();
    return chunks[0].card;
}

// Flattens values to "label=value", so one comparison checks order, labels and values together.
QStringList Labels(const ContactsMultiValue& inValues)
{
    QStringList labels;
    for (const ContactsValue& value : inValues.values)
        labels.append(value.label + "=" + value.value);
    return labels;
}

} // namespace

TEST(VCardTest, ReadsThreeVersions)
{
    // 2.1: bare parameters, QUOTED-PRINTABLE with a soft line break, a CHARSET other than UTF-8.
    const ContactsRecord old(ParseOne("BEGIN:VCARD\nVERSION:2.1\n"
                                      "N;CHARSET=ISO-8859-1:M\xFCller;J\xFCrgen\n"
                                      "NOTE;ENCODING=QUOTED-PRINTABLE:first line=0D=0Asecond =\n"
                                      "half\n"
                                      "EMAIL;INTERNET;HOME:j@home.example\n"
                                      "TEL;CELL:+49 1\nTEL;WORK;FAX:+49 2\n"
                                      "END:VCARD\n"));
    // The N line's bytes are read in the CHARSET it names, not as UTF-8.
    EXPECT_EQ(old.LastName(), QString::fromUtf8("Müller"));
    EXPECT_EQ(old.FirstName(), QString::fromUtf8("Jürgen"));
    // The quoted-printable line ends in "=", a soft break that joins "second " to "half". The
    // encoded CR LF comes back as a single "\n".
    EXPECT_EQ(old.Text("NOTE"), "first line\nsecond half");
    EXPECT_EQ(Labels(old.MultiValue("EMAIL")), QStringList{"home=j@home.example"});
    // Bare 2.1 parameters become labels: CELL gives "mobile", and WORK with FAX gives "work fax".
    EXPECT_EQ(Labels(old.MultiValue("TEL")), (QStringList{"mobile=+49 1", "work fax=+49 2"}));

    // 3.0: folded lines (one split inside a UTF-8 character's neighbourhood), escapes, ORG parts.
    const ContactsRecord three(ParseOne("BEGIN:VCARD\r\nVERSION:3.0\r\nN:Doe\\, Jr.;Jane;;;\r\n"
                                        "ORG:Acme\\; Sons;Sales\r\nNOTE:a\\nb\\\\c,\r\n  d\r\n"
                                        "ADR;TYPE=work;X-COUNTRYCODE=us:;;1 Main St;Springfield;IL;62701;USA\r\n"
                                        "END:VCARD\r\n"));
    // An escaped comma is kept as text. The unescaped ";" still splits N into family and given
    // names.
    EXPECT_EQ(three.LastName(), "Doe, Jr.");
    EXPECT_EQ(three.Organization(), "Acme; Sons");
    // The folded line's continuation starts with two spaces. Only the first is the fold marker, so
    // "c," and "d" are joined as "c, d"; "\\\\" becomes one backslash.
    EXPECT_EQ(three.Text("NOTE"), "a\nb\\c, d");
    const ContactsMultiValue addresses = three.MultiValue("ADR");
    ASSERT_EQ(addresses.values.size(), 1u);
    EXPECT_EQ(addresses.values[0].label, "work");
    // The two leading empty ADR fields are not in addressParts. The parts run from street to
    // country, with the X-COUNTRYCODE value appended last.
    EXPECT_EQ(addresses.values[0].addressParts,
              (QStringList{"1 Main St", "Springfield", "IL", "62701", "USA", "us"}));

    // 4.0: grouped properties with a custom label, PREF, KIND:group.
    const ContactsRecord four(ParseOne("BEGIN:VCARD\nVERSION:4.0\nKIND:group\nFN:Friends\n"
                                       "item1.EMAIL:a@x.example\nitem1.X-ABLabel:Club\n"
                                       "EMAIL;TYPE=work:b@x.example\nEMAIL;TYPE=work;PREF=1:c@x.example\n"
                                       "EMAIL:d@x.example\nEND:VCARD\n"));
    EXPECT_TRUE(four.IsGroup());
    EXPECT_EQ(four.GroupName(), "Friends");
    const ContactsMultiValue emails = four.MultiValue("EMAIL");
    // The item1 group ties the first email to its X-ABLabel, giving "Club". An email with no TYPE
    // is labelled "other".
    EXPECT_EQ(Labels(emails), (QStringList{"Club=a@x.example", "work=b@x.example", "work=c@x.example",
                                           "other=d@x.example"}));
    EXPECT_EQ(emails.primaryIdentifier, 2);
}

// The primary address is the most preferred one, whatever the order the card lists them in:
// vCard 4.0's lowest PREF, 2.1's and 3.0's TYPE=pref as PREF=1, the first of equals; a PREF that
// is no number from 1 to 100 marks its value as the least preferred of the marked ones.
TEST(VCardTest, ThePrimaryAddressIsTheMostPreferred)
{
    // primary is the expected index of the primary EMAIL, counted in the order the card lists
    // them. By these cases, a PREF that is no number from 1 to 100 ranks like PREF=100. So
    // "PREF=abc" ties with PREF=100 and the first of the two wins (index 0), while PREF=0 loses to
    // PREF=2 (index 1).
    const struct {
        const char* what;
        const char* emails; // the EMAIL lines of a card
        int primary;
    } cases[] = {
        {"none marked: the first", "EMAIL:a@x.example\nEMAIL:b@x.example\n", 0},
        {"4.0: PREF=2 before PREF=1", "EMAIL;PREF=2:a@x.example\nEMAIL;PREF=1:b@x.example\n", 1},
        {"4.0: PREF=1 before PREF=2", "EMAIL;PREF=1:a@x.example\nEMAIL;PREF=2:b@x.example\n", 0},
        {"4.0: a marked one after an unmarked one", "EMAIL:a@x.example\nEMAIL;PREF=50:b@x.example\n", 1},
        {"4.0: PREF=10 after PREF=9", "EMAIL;PREF=10:a@x.example\nEMAIL;PREF=9:b@x.example\n", 1},
        {"4.0: equals, the first", "EMAIL;PREF=3:a@x.example\nEMAIL;PREF=3:b@x.example\n", 0},
        {"3.0: type=pref second", "EMAIL;type=INTERNET:a@x.example\nitem1.EMAIL;type=INTERNET;type=pref:b@x.example\n", 1},
        {"3.0: TYPE=INTERNET,PREF", "EMAIL;TYPE=HOME:a@x.example\nEMAIL;TYPE=INTERNET,PREF:b@x.example\n", 1},
        {"2.1: a bare PREF", "EMAIL;INTERNET:a@x.example\nEMAIL;INTERNET;PREF:b@x.example\n", 1},
        {"type=pref beats PREF=2", "EMAIL;PREF=2:a@x.example\nEMAIL;TYPE=pref:b@x.example\n", 1},
        {"both marks on one value", "EMAIL;PREF=1:a@x.example\nEMAIL;TYPE=pref;PREF=5:b@x.example\n", 0},
        {"PREF=0 is out of range", "EMAIL;PREF=0:a@x.example\nEMAIL;PREF=2:b@x.example\n", 1},
        {"PREF=abc", "EMAIL;PREF=abc:a@x.example\nEMAIL:b@x.example\nEMAIL;PREF=100:c@x.example\n", 0},
        {"PREF=abc after a number", "EMAIL;PREF=99:a@x.example\nEMAIL;PREF=abc:b@x.example\n", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case's EMAIL lines are wrapped in one 4.0 card with an FN.
        const ContactsRecord card(ParseOne(QByteArray("BEGIN:VCARD\nVERSION:4.0\nFN:A\n") + c.emails + "END:VCARD\n"));
        EXPECT_EQ(card.MultiValue("EMAIL").primaryIdentifier, c.primary);
    }
}

TEST(VCardTest, BadCardsAreSkippedAndEveryCardOfAFileIsRead)
{
    // Four chunks come back. A card with a line lacking a colon, and one with no END, still count
    // as chunks but are not parsed, so one bad card does not hide the others.
    const std::vector<VCardChunk> chunks = ParseVCards("BEGIN:VCARD\nVERSION:3.0\nFN:One\nEND:VCARD\n"
                                                       "BEGIN:VCARD\nVERSION:3.0\nthis line has no colon\nEND:VCARD\n"
                                                       "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Three\r\nEND:VCARD\r\n"
                                                       "BEGIN:VCARD\nFN:Unfinished\n");
    ASSERT_EQ(chunks.size(), 4u);
    EXPECT_TRUE(chunks[0].parsed);
    EXPECT_FALSE(chunks[1].parsed);
    EXPECT_TRUE(chunks[2].parsed);
    EXPECT_EQ(chunks[2].card.Find("FN")->Text(), "Three");
    // raw keeps the card's bytes exactly, CR LF included. This is what lets a save leave unchanged
    // cards as they were.
    EXPECT_EQ(chunks[2].raw, "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Three\r\nEND:VCARD\r\n");
    EXPECT_FALSE(chunks[3].parsed);
}

TEST(VCardTest, LongLinesFoldAt75OctetsOnCharacterBoundaries)
{
    // The three characters take 2, 3 and 4 bytes in UTF-8. Forty of them plus "NOTE:" far exceed
    // 75 octets, so the line must fold many times, at uneven offsets.
    const QByteArray line = "NOTE:" + QString::fromUtf8("ä€😀").repeated(40).toUtf8();
    const QByteArray folded = FoldVCardLine(line);
    QByteArray unfolded;
    for (const QByteArray& piece : folded.split('\n')) {
        if (piece.isEmpty())
            continue;
        EXPECT_TRUE(piece.endsWith('\r'));
        // Each folded piece, without its CR, holds at most 75 octets.
        EXPECT_LE(piece.size() - 1, 75);
        const QByteArray text = piece.chopped(1);
        // A piece that ends inside a character does not survive a round trip through QString
        // unchanged.
        EXPECT_TRUE(QString::fromUtf8(text).toUtf8() == text) << "a piece ends inside a character";
        // Every piece after the first begins with the fold space. Dropping it must rebuild the
        // original line exactly.
        unfolded += unfolded.isEmpty() ? text : text.mid(1);
    }
    EXPECT_EQ(unfolded, line);
}

// What we write, read by python3-vobject: names with separators, non-ASCII text, a long note,
// labelled values and categories.
TEST(ContactsStoreTest, CardsWeWriteReadBackInVobject)
{
    FileTestFolder folder;
    ContactsStore store(QString::fromStdString(folder.Path()));
    ASSERT_TRUE(store.IsAvailable());
    // AddRecord returns a pointer to the record held by the store, and the later setters change it
    // through that pointer.
    ContactsRecord* group = store.AddRecord(ContactsStore::CreateGroup("Friends, Old"));
    ContactsRecord* person = store.AddRecord(ContactsStore::CreatePerson());
    store.SetName(person, QString::fromUtf8("Zoë"), "O'Neil; Sr.");
    store.SetText(person, "NOTE", QString::fromUtf8("line one\nline two with ünïcödé ") + QString("x").repeated(200));
    store.AddLabelledValue(person, "EMAIL", "work", "zoe@work.example");
    store.AddLabelledValue(person, "EMAIL", "Chess club", "zoe@club.example");
    store.AddToGroup(person, *group);
    ASSERT_TRUE(store.Save());
    // A successful Save leaves nothing unsaved.
    ASSERT_FALSE(store.HasUnsavedChanges());

    // Prints one JSON object keyed by FN. For each email it gives its value, TYPE list and group;
    // for each X-ABLabel it gives its group and value.
    const char* script = R"(
import glob, json, os, sys, vobject
out = {}
for path in sorted(glob.glob(os.path.join(sys.argv[1], '*.vcf'))):
    card = vobject.readOne(open(path, encoding='utf-8').read())
    entry = {'file': os.path.basename(path), 'fn': card.fn.value, 'uid': card.uid.value}
    if hasattr(card, 'n'):
        entry['n'] = [card.n.value.family, card.n.value.given]
    if hasattr(card, 'note'):
        entry['note'] = card.note.value
    if hasattr(card, 'categories'):
        entry['categories'] = card.categories.value
    entry['emails'] = [[e.value, e.params.get('TYPE', []), e.group] for e in card.contents.get('email', [])]
    entry['labels'] = [[l.group, l.value] for l in card.contents.get('x-ablabel', [])]
    out[entry['fn']] = entry
print(json.dumps(out))
)";
    const auto output = RunPythonPeer(script, {QString::fromStdString(folder.Path())});
    ASSERT_TRUE(output);
    const QJsonObject cards = QJsonDocument::fromJson(*output).object();
    ASSERT_EQ(cards.size(), 2);
    const QJsonObject friends = cards["Friends, Old"].toObject();
    // Each card is written to a file of its own, named by its UID.
    EXPECT_EQ(friends["file"].toString(), group->UID() + ".vcf");
    // FN is built as given name, a space, then family name. The ";" inside the family name
    // survives as text.
    const QJsonObject zoe = cards[QString::fromUtf8("Zoë O'Neil; Sr.")].toObject();
    EXPECT_EQ(zoe["uid"].toString(), person->UID());
    // vobject reports the family name first, then the given name.
    EXPECT_EQ(zoe["n"].toArray(), (QJsonArray{"O'Neil; Sr.", QString::fromUtf8("Zoë")}));
    EXPECT_EQ(zoe["note"].toString(), person->Text("NOTE"));
    EXPECT_EQ(zoe["categories"].toArray(), QJsonArray{"Friends, Old"});
    const QJsonArray emails = zoe["emails"].toArray();
    ASSERT_EQ(emails.size(), 2);
    EXPECT_EQ(emails[0].toArray()[0].toString(), "zoe@work.example");
    // The label "work" is written as TYPE=WORK.
    EXPECT_EQ(emails[0].toArray()[1].toArray(), QJsonArray{"WORK"});
    // The custom label "Chess club" is no TYPE. It is written as an X-ABLabel that shares a group
    // with the second email.
    EXPECT_EQ(emails[1].toArray()[2].toString(), zoe["labels"].toArray()[0].toArray()[0].toString());
    EXPECT_EQ(zoe["labels"].toArray()[0].toArray()[1].toString(), "Chess club");

    // Read again from the folder, the same values come back.
    ContactsStore again(QString::fromStdString(folder.Path()));
    // Name lookup ignores case, including non-ASCII letters, in both the given and family names.
    ContactsRecord* reread = again.FindPersonNamed(QString::fromUtf8("ZOË"), "o'neil; sr.");
    ASSERT_NE(reread, nullptr);
    EXPECT_EQ(Labels(reread->MultiValue("EMAIL")), (QStringList{"work=zoe@work.example", "Chess club=zoe@club.example"}));
    EXPECT_EQ(reread->Categories(), QStringList{"Friends, Old"});
    // Group lookup also ignores case. Membership read back from the files gives just the one
    // person.
    EXPECT_EQ(again.Members(*again.FindGroupNamed("friends, old")), std::vector<ContactsRecord*>{reread});
}

// A file of several cards, one of them bad: changing one card rewrites that card only.
TEST(ContactsStoreTest, SavingKeepsOtherCardsOfAFileAsTheyWere)
{
    FileTestFolder folder;
    const QByteArray first = "BEGIN:VCARD\nVERSION:2.1\nN:Ant;Adam\nEMAIL;HOME:adam@x.example\nEND:VCARD\n";
    const QByteArray bad = "BEGIN:VCARD\nVERSION:3.0\nnot a property\nEND:VCARD\n";
    const QByteArray third = "BEGIN:VCARD\r\nVERSION:3.0\r\nN:Bee;Bea;;;\r\nFN:Bea Bee\r\nEND:VCARD\r\n";
    folder.Put("several.vcf", first + bad + third);
    ContactsStore store(QString::fromStdString(folder.Path()));
    // Two people, not three: the bad card is skipped when read.
    ASSERT_EQ(store.People().size(), 2u);
    store.AddToGroup(store.FindPersonNamed("bea", "BEE"), *ContactsStore::CreateGroup("Team"));
    ASSERT_TRUE(store.Save());

    const QByteArray written = folder.Read("several.vcf");
    // The first card, in 2.1 with LF endings, and the bad card are kept byte for byte. Only the
    // changed card is rewritten.
    EXPECT_TRUE(written.startsWith(first + bad)) << written.toStdString();
    // The rewritten card uses CR LF line ends.
    EXPECT_TRUE(written.contains("CATEGORIES:Team\r\n"));
    // Still only several.vcf. The Team group was made with CreateGroup but never passed to
    // AddRecord, and it gets no file.
    EXPECT_EQ(QDir(QString::fromStdString(folder.Path())).entryList(QDir::Files), QStringList{"several.vcf"});
    ContactsStore again(QString::fromStdString(folder.Path()));
    EXPECT_EQ(again.People().size(), 2u);
    EXPECT_EQ(again.FindPersonNamed("Bea", "Bee")->Categories(), QStringList{"Team"});
}

TEST(ContactsStoreTest, FolderIsMadeWhenMissingAndAFileInItsPlaceMakesItUnavailable)
{
    FileTestFolder folder;
    // Missing parent folders are made along with the store's folder.
    ContactsStore made(QString::fromStdString(folder.PathOf("deep/Contacts")));
    EXPECT_TRUE(made.IsAvailable());
    EXPECT_TRUE(QFileInfo(QString::fromStdString(folder.PathOf("deep/Contacts"))).isDir());

    folder.Put("Contacts", "not a folder");
    // A plain file where the folder should be makes the store unavailable. The checks below show
    // that every use then fails quietly: no people, AddRecord gives nullptr, and Save gives false.
    ContactsStore blocked(QString::fromStdString(folder.PathOf("Contacts")));
    EXPECT_FALSE(blocked.IsAvailable());
    EXPECT_TRUE(blocked.People().empty());
    EXPECT_EQ(blocked.AddRecord(ContactsStore::CreatePerson()), nullptr);
    EXPECT_FALSE(blocked.Save());
}

// The first of two same-named people is found, also after one of them is renamed.
TEST(ContactsStoreTest, PersonLookupFindsTheFirstAndFollowsRenames)
{
    FileTestFolder folder;
    folder.Put("a.vcf", "BEGIN:VCARD\nVERSION:3.0\nUID:a\nN:Smith;Ann;;;\nEND:VCARD\n");
    folder.Put("b.vcf", "BEGIN:VCARD\nVERSION:3.0\nUID:b\nN:Smith;Ann;;;\nEND:VCARD\n");
    ContactsStore store(QString::fromStdString(folder.Path()));
    // Of two people with the same name, lookup gives the first in the store's order, here "a".
    EXPECT_EQ(store.FindPersonNamed("ann", "smith")->UID(), "a");
    store.SetName(store.FindByUID("a"), "Anne", "Smith");
    // After the rename, lookup goes by the current names, so "Ann Smith" now finds "b" and "Anne
    // Smith" finds "a".
    EXPECT_EQ(store.FindPersonNamed("Ann", "Smith")->UID(), "b");
    EXPECT_EQ(store.FindPersonNamed("Anne", "Smith")->UID(), "a");
    EXPECT_EQ(store.FindPersonNamed("Nobody", "Smith"), nullptr);
}
