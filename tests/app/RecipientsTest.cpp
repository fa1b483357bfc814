// Imported recipients: the record and its flat form, the indexed list, the window's accessors,
// send flags with their operations and captions, and the recipients list's cells.
#include "MailingWindowFixture.h"

#include "CFPreferenceDomain.h"
#include "CFPropertyList.h"
#include "ControlValues.h"
#include "DataBrowser.h"
#include "ImportedRecipients.h"
#include "RecipientColumns.h"

#include <cstring>
#include <thread>
#include <utility>
#include <vector>

namespace {

QByteArray FlatRecord(const char* inFirst, const char* inLast, const char* inEmail)
{
    QByteArray record(768, 'x');
    std::memcpy(record.data(), inFirst, std::strlen(inFirst) + 1);
    std::memcpy(record.data() + 256, inLast, std::strlen(inLast) + 1);
    std::memcpy(record.data() + 512, inEmail, std::strlen(inEmail) + 1);
    return record;
}

} // namespace

TEST(Person, FlatRecordsReadAndWrite)
{
    ImportedRecipients list;
    // Whole records only; the bytes after a NUL mean nothing.
    list.AppendFromData(FlatRecord("Ann", "Lee", "ann@x.org") + QByteArray(232, 'z'));
    ASSERT_EQ(list.Count(), 1);
    EXPECT_EQ(*list.At(0), Person("Ann", "Lee", "ann@x.org"));
    list.AppendFromData(QByteArray(767, 'a'));
    EXPECT_EQ(list.Count(), 1);

    // A field without a NUL gives 255 bytes; one that is not UTF-8 is Mac OS Roman.
    QByteArray record = FlatRecord("", "Lee", "a@x.org");
    std::memset(record.data(), 'f', 256);
    std::memcpy(record.data() + 256, "Gr\x9f" "n\0", 5);
    const Person read = Person::FromFlatRecord(record.constData());
    EXPECT_EQ(read.FirstName(), QString(255, 'f'));
    EXPECT_EQ(read.LastName(), QString::fromUtf8("Grün"));

    // Written back: three NUL-terminated fields at 0, 256 and 512; an empty list is no data.
    EXPECT_TRUE(ImportedRecipients().ToData().isEmpty());
    const QByteArray data = list.ToData();
    ASSERT_EQ(data.size(), 768);
    EXPECT_STREQ(data.constData() + 256, "Lee");
    EXPECT_STREQ(data.constData() + 512, "ann@x.org");
}

TEST(Person, EqualityAndFullName)
{
    EXPECT_FALSE(Person("Ann", "Lee", "a@x.org") == Person("ann", "Lee", "a@x.org"));
    EXPECT_TRUE(Person("Ann", "Lee", "a@x.org") ==
                Person(Person::Columns{{"First Name", "Ann"}, {"Last Name", "Lee"}, {"Email Address", "a@x.org"},
                                       {"Company", "Acme"}}));
    const Person lowerCaseColumn(Person::Columns{{"First Name", "Ann"}, {"email address", "a@x.org"}});
    EXPECT_TRUE(lowerCaseColumn.Email().isEmpty());
    EXPECT_EQ(Person("", "Smith", "").CopyFullName(), "Smith");
    EXPECT_EQ(Person("", "", "").CopyFullName(), "");
    EXPECT_EQ(Person("Ann", "", "").CopyFullName(), "Ann");
    EXPECT_EQ(Person("Ann", "Lee", "").CopyFullName(), "Ann Lee");
}

// A line's columns by the header's names, as the import reads them.
TEST(RecipientColumns, NamesMeetTheLinesFields)
{
    const QStringList header{"Company", "", "Email Address", "Company", "City"};
    const RecipientColumns line(header, {"Acme", "dropped", "a@x.org", "Beta"});
    EXPECT_EQ(line.Find("Company"), "Beta") << "a name given twice means its later column";
    EXPECT_EQ(line.Find(""), std::nullopt);
    EXPECT_EQ(line.Find("City"), std::nullopt) << "no field for it: absent, not empty";
    EXPECT_EQ(line.Value("City"), "");
    EXPECT_EQ(line.ByName(), (QMap<QString, QString>{{"Company", "Beta"}, {"Email Address", "a@x.org"}}));

    RecipientColumns changed = line;
    changed.Set("Email Address", "b@x.org");
    changed.Set("City", "Springfield");
    EXPECT_EQ(changed.ByName(), (QMap<QString, QString>{
                                    {"City", "Springfield"}, {"Company", "Beta"}, {"Email Address", "b@x.org"}}));
    EXPECT_EQ(line.Value("Email Address"), "a@x.org") << "a copy changes alone";

    const RecipientColumns longLine(header, {"Acme", "x", "c@x.org", "Beta", "Rome", "past the names"});
    EXPECT_EQ(longLine.ByName().size(), 3);
    EXPECT_EQ(RecipientColumns({{"A", "1"}, {"B", "2"}, {"A", "3"}}).ByName(), (QMap<QString, QString>{{"A", "3"}, {"B", "2"}}));
}

// A line's fields packed in one block: empty fields keep their places, a line of one empty
// field is not a line of none, and a changed copy leaves the original as it was.
TEST(RecipientFields, PackedFieldsReadAsTheyWereSplit)
{
    const QStringList split{"", "Lee, Ann", "", "a@x.org", ""};
    const RecipientFields fields(split);
    EXPECT_EQ(fields.Count(), 5);
    EXPECT_EQ(fields.ToList(), split);
    EXPECT_EQ(fields.At(1), u"Lee, Ann");
    EXPECT_TRUE(fields.At(5).isEmpty() && fields.At(-1).isEmpty());
    EXPECT_EQ(fields.Joined(QLatin1Char(',')), ",Lee, Ann,,a@x.org,");
    EXPECT_TRUE(fields.Contains(QLatin1Char('@')));
    EXPECT_EQ(RecipientFields(QStringList{""}).Count(), 1);
    EXPECT_EQ(RecipientFields().Count(), 0);

    const RecipientFields changed = fields.Replaced(3, u"b@x.org").Replaced(5, u"Rome");
    EXPECT_EQ(changed.ToList(), (QStringList{"", "Lee, Ann", "", "b@x.org", "", "Rome"}));
    EXPECT_EQ(fields.At(3), u"a@x.org");
}

// Lines share the memory they are cut from: however copies come and go (dropped in any order,
// the newest line given up and its room cut again, a copy let go on another thread, a line too
// long to share a chunk), every line still alive reads as it was made.
TEST(RecipientFields, LinesKeepTheirTextWhileCopiesComeAndGo)
{
    const auto line = [](int inNumber) {
        return QStringList{QStringLiteral("Ann%1").arg(inNumber), "", QStringLiteral("a%1@x.org").arg(inNumber)};
    };
    std::vector<std::pair<int, RecipientFields>> kept;
    for (int number = 0; number < 60000; ++number) {
        RecipientFields fields(line(number));
        const RecipientFields copy = fields; // the same block: dropping one keeps it for the other
        if (number % 3 == 0)
            kept.emplace_back(number, copy);
        else if (number % 3 == 1)
            kept.emplace_back(number, std::move(fields));
        // every third line is dropped as soon as it was made, as a line without "@" is
    }
    // The oldest half goes, partly from another thread.
    std::vector<RecipientFields> elsewhere;
    for (size_t index = 0; index < kept.size() / 2; index += 2)
        elsewhere.push_back(std::move(kept[index].second));
    std::thread([moved = std::move(elsewhere)]() mutable { moved.clear(); }).join();
    for (size_t index = 1; index < kept.size() / 2; index += 2)
        kept[index].second = RecipientFields();
    // A line longer than a thread's first chunk (made on a thread of its own, which cuts from
    // its own chunks), and a line longer than any chunk.
    const QString longField(200000, QLatin1Char('y'));
    const QString longerField(600000, QLatin1Char('z'));
    RecipientFields longLine;
    std::thread([&] { longLine = RecipientFields(QStringList{longField, "b@x.org"}); }).join();
    kept.emplace_back(-1, std::move(longLine));
    kept.emplace_back(-2, RecipientFields(QStringList{longerField, "c@x.org"}));
    kept.emplace_back(60000, RecipientFields(line(60000)));
    for (const auto& [number, fields] : kept) {
        if (fields.Count() == 0)
            continue;
        const QStringList expected = number == -1 ? QStringList{longField, "b@x.org"}
            : number == -2                        ? QStringList{longerField, "c@x.org"}
                                                  : line(number);
        ASSERT_EQ(fields.ToList(), expected) << number;
    }
}

// A long list's 4 MB chunks, once their lines are all gone (here or on another thread), are cut
// again for the next lines: lines of either kind read as they were made while the others come
// and go.
TEST(RecipientFields, ChunksOfLinesAllGoneServeTheNextLines)
{
    RecipientFields::Expect(qint64(16) << 20);
    const auto line = [](int inGeneration, int inNumber) {
        return QStringList{QString(500, QLatin1Char(char('a' + inGeneration))), QString::number(inNumber)};
    };
    std::vector<RecipientFields> older; // the last generation's odd lines
    for (int generation = 0; generation < 4; ++generation) {
        std::vector<RecipientFields> lines;
        for (int number = 0; number < 10000; ++number) // 10 MB of lines
            lines.emplace_back(line(generation, number));
        for (size_t number = 1; number < older.size(); number += 2)
            ASSERT_EQ(older[number].ToList(), line(generation - 1, int(number))) << generation;
        std::thread([gone = std::move(older)]() mutable { gone.clear(); }).join();
        for (size_t number = 0; number < lines.size(); number += 2)
            lines[number] = RecipientFields();
        older = std::move(lines);
    }
    for (size_t number = 1; number < older.size(); number += 2)
        ASSERT_EQ(older[number].ToList(), line(3, int(number)));
}

TEST(ImportedRecipients, IndexAndDuplicatesFollowEveryChange)
{
    ImportedRecipients list;
    for (int i = 0; i < 6; ++i)
        list.Append(Person("F", QByteArray::number(i).constData(), "a@x.org"));
    EXPECT_TRUE(list.Contains(Person("F", "3", "a@x.org")));
    EXPECT_TRUE(list.Contains(Person("F", "3", "A@x.org"))) << "one mailbox, letter case aside";
    EXPECT_FALSE(list.Contains(Person("f", "3", "a@x.org"))) << "names count as written";

    list.RemoveAt({4, 1, 99, -1, 1});
    ASSERT_EQ(list.Count(), 4);
    EXPECT_EQ(list.At(1)->LastName(), "2");
    EXPECT_EQ(list.At(3)->LastName(), "5");
    EXPECT_FALSE(list.Contains(Person("F", "1", "a@x.org")));
    EXPECT_EQ(list.At(4), nullptr);

    ASSERT_TRUE(list.SetField(0, ImportedRecipients::EField::email, "b@x.org"));
    EXPECT_FALSE(list.Contains(Person("F", "0", "a@x.org")));
    EXPECT_TRUE(list.Contains(Person("F", "0", "b@x.org")));
    list.Append(Person("G", "9", "c@x.org"));
    EXPECT_TRUE(list.ContainsAddress(Person("", "", "C@X.org")));

    // Changes made before anyone asks about duplicates count as well.
    list.RemoveAll();
    list.Append(Person("H", "1", "d@x.org"));
    ASSERT_TRUE(list.SetField(0, ImportedRecipients::EField::email, "e@x.org"));
    list.Append(Person("H", "2", "f@x.org"));
    EXPECT_FALSE(list.ContainsAddress(Person("", "", "d@x.org")));
    EXPECT_TRUE(list.ContainsAddress(Person("", "", "E@x.org")));
    EXPECT_TRUE(list.Contains(Person("H", "2", "f@x.org")));
}

// An address, letter case aside, is found whatever its length, and whatever bytes its field held
// past its end before it was shortened.
TEST(ImportedRecipients, AddressesMatchLetterCaseAsideAtEveryLength)
{
    const QByteArray text = "MiXeD.Case@Example.ORG-zZaA_[q]`w{x}~0123456789";
    for (qsizetype length = 1; length <= text.size(); ++length) {
        ImportedRecipients list;
        list.Append(Person("", "", text.left(length).toUpper().constData()));
        EXPECT_TRUE(list.ContainsAddress(Person("", "", text.left(length).toLower().constData()))) << length;
        // One character less is another mailbox, but for a domain's final dot (the same name).
        const bool cutsFinalDot = text[length - 1] == '.' && text.left(length - 1).contains('@');
        EXPECT_EQ(list.ContainsAddress(Person("", "", text.left(length - 1).constData())), cutsFinalDot) << length;
    }
    ImportedRecipients list;
    list.Append(Person("", "", "somebody.with.a.long.name@example.org"));
    ASSERT_TRUE(list.SetField(0, ImportedRecipients::EField::email, "Ab@x.ORG"));
    EXPECT_TRUE(list.ContainsAddress(Person("", "", "aB@X.org")));
}

// Records handed over are spent as people are made of them; the people are the same.
TEST(ImportedRecipients, RecordsHandedOverGiveTheSamePeople)
{
    ImportedRecipients source;
    for (int i = 0; i < 20000; ++i) {
        const QByteArray number = QByteArray::number(i);
        source.Append(Person(("F" + number).constData(), ("L" + number).constData(), ("p" + number + "@x.org").constData()));
    }
    const QByteArray records = source.ToData();
    ImportedRecipients copied;
    copied.AppendFromData(records);
    ImportedRecipients handedOver;
    handedOver.AppendFromData(QByteArray(records.constData(), records.size()));
    ASSERT_EQ(handedOver.Count(), source.Count());
    EXPECT_EQ(handedOver.ToData(), records);
    EXPECT_EQ(copied.ToData(), records);

    // Any range of the records is made alone, cut inside a field, a record or across many.
    const std::pair<size_t, size_t> ranges[] = {{0, 1}, {5, 300}, {767, 2}, {768, 768}, {1000, 5000}, {700, 68},
                                                {size_t(records.size()) - 10, 10}};
    for (const auto& [offset, count] : ranges) {
        QByteArray made(qsizetype(count), '?');
        source.ReadFlatRecords(offset, made.data(), count);
        EXPECT_EQ(made, records.mid(qsizetype(offset), qsizetype(count))) << offset << "+" << count;
    }
}

TEST_F(MailingWindowTest, AccessorsReadTheCurrentSource)
{
    CBrevantoWindow* window = WindowWithImported({Person("Ann", "Lee", "ann@x.org"), Person("", "", "bo@x.org")});
    EXPECT_EQ(window->GetRecipientFirstName(0), "Ann");
    EXPECT_EQ(window->GetRecipientLastName(0), "Lee");
    EXPECT_EQ(window->GetRecipientEmail(1), "bo@x.org");
    EXPECT_TRUE(window->GetRecipientEmail(2).isEmpty());
    EXPECT_TRUE(window->GetRecipientEmail(-1).isEmpty());
    // The Address Book tab reads no imported recipient.
    window->mRecipientsTab = 1;
    EXPECT_TRUE(window->GetRecipientFirstName(0).isEmpty());
    EXPECT_EQ(window->CountRecipients(), 0);
}

TEST_F(MailingWindowTest, FindRecipientByEmailTakesTheFirstAddressHoldingTheText)
{
    CBrevantoWindow* window = WindowWithImported(
        {Person("Ann", "Lee", "ann@x.org"), Person("", "", "Bo@Example.ORG"), Person("Cy", "", "cy@example.org")});
    const struct {
        const char* text;
        bool found;
        SInt32 index;
    } cases[] = {
        {"example.org", true, 1}, // the first of two, case ignored
        {"CY@", true, 2},
        {"ann@x.org", true, 0},
        {"nobody", false, -7},
    };
    for (const auto& c : cases) {
        SInt32 index = -7;
        EXPECT_EQ(window->FindRecipientByEmail(QString::fromUtf8(c.text), index), c.found) << c.text;
        EXPECT_EQ(index, c.index) << c.text;
    }
    // The Address Book tab (no group here) has no recipient to find.
    window->mRecipientsTab = 1;
    SInt32 index = -7;
    EXPECT_FALSE(window->FindRecipientByEmail("ann", index));
}

TEST_F(MailingWindowTest, SendFlagsFollowTheRecipientCount)
{
    CBrevantoWindow* window = WindowWithImported({Person("A", "", "a@x.org"), Person("B", "", ""),
                                                  Person("C", "", "c@x.org")});
    ASSERT_TRUE(window->mImportSendFlags);
    EXPECT_EQ(*window->mImportSendFlags, (std::vector<bool>{true, false, true}));
    EXPECT_EQ(CopyControlTitleAsCFString(window->Control(ControlRole::ImportCountCaption)), "2/3");

    // The same count keeps hand-set flags; another count starts again from the addresses.
    window->InvertSendFlags();
    window->ResetSendFlags(CBrevantoWindow::ERecipientSource::imported, 3, window->mImportSendFlags, false);
    EXPECT_EQ(*window->mImportSendFlags, (std::vector<bool>{false, true, false}));
    window->mImported.Append(Person("D", "", "d@x.org"));
    window->ResetSendFlags(CBrevantoWindow::ERecipientSource::imported, 4, window->mImportSendFlags, false);
    EXPECT_EQ(*window->mImportSendFlags, (std::vector<bool>{true, false, true, true}));
    window->mImportSendFlags.reset();
    window->ResetSendFlags(CBrevantoWindow::ERecipientSource::imported, 4, window->mImportSendFlags, true);
    EXPECT_EQ(*window->mImportSendFlags, (std::vector<bool>(4, false)));
    EXPECT_EQ(CopyControlTitleAsCFString(window->Control(ControlRole::ImportCountCaption)), "0/4");

    // All, selected, and the list's check box.
    window->SetAllSendFlags(true);
    EXPECT_EQ(window->CountFlaggedRecipients(), 4);
    DataBrowser* list = RecipientsList(window);
    window->RefreshRecipientsList();
    ASSERT_EQ(list->CountItems(), 4u);
    list->SetSelectedItems({2, 4}, DataBrowserSetOption::assign);
    window->SetSelectedSendFlags(false);
    EXPECT_EQ(*window->mImportSendFlags, (std::vector<bool>{true, false, true, false}));
    DataBrowserItemData cell;
    cell.value = 1;
    ASSERT_EQ(list->Callbacks().itemData(list, 2, 'send', cell, true), noErr);
    EXPECT_EQ(CopyControlTitleAsCFString(window->Control(ControlRole::ImportCountCaption)), "3/4");
    EXPECT_TRUE(WindowAttributes::IsWindowModified(window->GetMainWindow()));
}

TEST_F(MailingWindowTest, ImportedNamesAreEditableInTheList)
{
    CBrevantoWindow* window = WindowWithImported({Person("Ann", "Lee", "ann@x.org")});
    DataBrowser* list = RecipientsList(window);
    DataBrowserItemData cell;
    ASSERT_EQ(list->Callbacks().itemData(list, 1, kDataBrowserItemIsEditableProperty, cell, false), noErr);
    EXPECT_TRUE(cell.boolean);
    cell.text = "Anne";
    ASSERT_EQ(list->Callbacks().itemData(list, 1, 'fnme', cell, true), noErr);
    EXPECT_EQ(window->GetRecipientFirstName(0), "Anne");
    ASSERT_EQ(list->Callbacks().itemData(list, 1, 'indx', cell, false), noErr);
    EXPECT_EQ(cell.text, "1");
    EXPECT_EQ(list->Callbacks().itemData(list, 2, 'fnme', cell, false), errDataBrowserItemNotFound);
}

TEST_F(MailingWindowTest, BlacklistUnflagsMatchingAddresses)
{
    CBrevantoWindow* window =
        WindowWithImported({Person("", "", "Ann@Example.org"), Person("", "", "bo@example.org"),
                            Person("", "", "cy@other.org"), Person("", "", "ann@example.org.uk"),
                            Person("", "", "dee@other.org, ann@example.org")});
    CFPreferenceDomain preferences = CFPreferenceDomain::Application();
    const auto blacklist = [&](QStringList inEntries, bool inRegex) {
        CFPropertyList::Array entries;
        for (const QString& entry : inEntries)
            entries.append(CFPropertyList(entry));
        preferences.SetValue(QString::fromUtf8(kBlacklistKey), CFPropertyList(entries));
        SetPreference(inRegex ? "true" : "false", CString256(kRegularExpressionKey));
        window->SetAllSendFlags(true);
        window->ApplyBlacklist();
        return *window->mImportSendFlags;
    };
    // Plain: the whole address, letter case aside; a part of an address is no match; any one
    // of a recipient's addresses is enough.
    EXPECT_EQ(blacklist({"ann@example.org", "example.org"}, false), (std::vector<bool>{false, true, true, true, false}));
    // Patterns: a whole-domain pattern; an invalid one matches nothing.
    EXPECT_EQ(blacklist({".*@example\\.org", "(["}, true), (std::vector<bool>{false, false, true, true, false}));

    preferences.SetValue(QString::fromUtf8(kBlacklistKey), CFPropertyList(CFPropertyList::Array()));
    mPresenter->QueueAlert(1);
    window->ApplyBlacklist();
    ASSERT_FALSE(mPresenter->Requests().empty());
    EXPECT_EQ(mPresenter->Requests().back().message, "The Blacklist is empty.");
    preferences.SetValue(QString::fromUtf8(kBlacklistKey), CFPropertyList());
    SetPreference(nullptr, CString256(kRegularExpressionKey));
}

TEST_F(MailingWindowTest, UnflagFromLogCountsAndSays)
{
    CBrevantoWindow* window = WindowWithImported({Person("", "", "a@x.org"), Person("", "", "B@x.org"),
                                                  Person("", "", "c@x.org"), Person("", "", "d@x.org, e@x.org")});
    mPresenter->QueueAlert(1);
    window->UnflagRecipientsFromLog({"b@x.org", "c@x.org", "z@x.org", "e@x.org"});
    EXPECT_EQ(*window->mImportSendFlags, (std::vector<bool>{true, false, false, false}));
    EXPECT_EQ(mPresenter->Requests().back().message, "3 of 4 recipients were unflagged.");
    mPresenter->QueueAlert(1);
    window->UnflagRecipientsFromLog({});
    EXPECT_EQ(mPresenter->Requests().back().message, "The recipients from the log is empty.");
}

TEST_F(MailingWindowTest, ImportSourceCaptionCountsRecipients)
{
    CBrevantoWindow* window = WindowWithImported({});
    ControlRef caption = window->Control(ControlRole::ImportSourceCaption);
    window->UpdateImportSourceText();
    EXPECT_EQ(CopyControlTitleAsCFString(caption), "");
    window->mImported.Append(Person("", "", "a@x.org"));
    window->mImportPath = FolderPath("gone.txt");
    window->UpdateImportSourceText();
    EXPECT_EQ(CopyControlTitleAsCFString(caption), "Current Import File:  (1 recipient)");
    QFile file(FolderPath("list.txt"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    window->mImportPath = FolderPath("list.txt");
    window->mImported.Append(Person("", "", "b@x.org"));
    window->UpdateImportSourceText();
    EXPECT_EQ(CopyControlTitleAsCFString(caption), "Current Import File: " + FolderPath("list.txt") + " (2 recipients)");
}
