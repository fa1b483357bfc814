// The mailing window's Address Book source over a contacts folder: the groups popup (nameless
// groups first, "All" last), the chosen group's people as recipients with their flags, the Me
// card's addresses, the merge values of a card, add-to-group imports, and the refresh when the
// folder changes.
#include "MailingWindowFixture.h"

#include "AddressBookAccess.h"
#include "CFPreferenceDomain.h"
#include "CFPropertyList.h"
#include "ApplicationDocuments.h"
#include "ContactsFolder.h"
#include "ContactsStore.h"
#include "ControlValues.h"
#include "DataBrowser.h"
#include "Launcher.h"
#include "CThread.h"
#include "Events.h"
#include "LThread.h"
#include "SystemLookups.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QWidget>

#include <chrono>

namespace {

// Writes `inBytes` to `inPath`, replacing any earlier file. A failed open makes ASSERT_TRUE mark
// the test failed and return from this helper only, so the calling test goes on and fails at its
// next check instead.
void WriteFile(const QString& inPath, const QByteArray& inBytes)
{
    QFile file(inPath);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(inBytes);
}

// Writes a vCard 3.0 file named `inFile` into the contacts folder. `inProperties` holds the card's
// lines, each ending in a plain newline.
void WriteCard(const char* inFile, const QByteArray& inProperties)
{
    QByteArray card = "BEGIN:VCARD\r\nVERSION:3.0\r\n" + inProperties;
    // vCard lines end in CRLF. The first replace doubles the CR of any line that already had one,
    // and the second undoes it. The header "VERSION:3.0\r\n" becomes "VERSION:3.0\r\r\n" and then
    // "VERSION:3.0\r\n" again, while "FN:beta\n" becomes "FN:beta\r\n".
    card.replace("\n", "\r\n").replace("\r\r\n", "\r\n");
    // END:VCARD is appended after the conversion and is already written with CRLF.
    WriteFile(ContactsFolder::Path() + "/" + inFile, card + "END:VCARD\r\n");
}

// Gives the popup's items as text so a test can compare the whole menu at once. A separator shows
// as "-", so its place in the menu is checked too.
QStringList PopupItems(ControlRef inPopup)
{
    QStringList items;
    // Popup items are numbered from 1, so the loop runs from 1 through CountPopupItems inclusive.
    for (SInt32 item = 1; item <= CountPopupItems(inPopup); ++item)
        items.append(IsPopupItemSeparator(inPopup, item) ? QStringLiteral("-") : GetPopupItemText(inPopup, item));
    return items;
}

// Each test starts from the same small address book. There are four group cards and four people,
// some of whom are placed in groups only by their CATEGORIES.
class AddressBookRecipientsTest : public MailingWindowTest {
protected:
    void SetUp() override
    {
        MailingWindowTest::SetUp();
        // The folder is emptied and made again, so only the cards written below exist. Cards left
        // by an earlier test or by the machine would otherwise change the popups.
        QDir(ContactsFolder::Path()).removeRecursively();
        ASSERT_TRUE(QDir().mkpath(ContactsFolder::Path()));
        // A null value clears the Me card preference. The Me card test then starts with no card
        // chosen.
        SetPreference(nullptr, CString256(kMeCardKey));
        // The name "beta" is in lower case. The popup still sorts it between "Alpha" and "Inner",
        // which shows that sorting ignores letter case; in plain ASCII order "Inner" would come
        // before "beta".
        WriteCard("g1.vcf", "UID:g-beta\nKIND:group\nFN:beta\n");
        WriteCard("g2.vcf", "UID:g-alpha\nKIND:group\nFN:Alpha\n");
        // This group card has no FN. It is the nameless group that the popup lists first as "No
        // Group Name?".
        WriteCard("g3.vcf", "UID:g-none\nKIND:group\n");
        // Inner names Alpha in its CATEGORIES, so its members also count as Alpha's, after Alpha's
        // own.
        WriteCard("g4.vcf", "UID:g-inner\nKIND:group\nFN:Inner\nCATEGORIES:Alpha\n");
        // Carl is in both Inner and Alpha directly. Choosing Alpha must still list him only once.
        WriteCard("p1.vcf", "UID:p-c\nN:Cole;Carl;;;\nFN:Carl Cole\nEMAIL;TYPE=WORK:carl@work.example\n"
                            "CATEGORIES:Inner,Alpha\n");
        // Ann's card fills every field the merge test reads: the N parts (middle name, prefix,
        // suffix), the home address, the mobile phone, the note, the nickname, the title and the
        // birthday. Her only email is typed HOME.
        WriteCard("p2.vcf", "UID:p-a\nN:Able;Ann;Beth;Dr.;Jr.\nFN:Ann Able\nEMAIL;TYPE=HOME:ann@home.example\n"
                            "CATEGORIES:Alpha\nADR;TYPE=HOME:;;1 Elm St;Springfield;IL;62701;USA\n"
                            "TEL;TYPE=CELL:555-0101\nNOTE:Likes tea\nNICKNAME:Annie\nTITLE:Boss\nBDAY:1976-07-04\n");
        // Bob has no email, so he is never flagged.
        WriteCard("p3.vcf", "UID:p-b\nN:Baker;Bob;;;\nFN:Bob Baker\nCATEGORIES:beta\n");
        // Mia has three emails and no group. The Me card popup test uses her card.
        WriteCard("p4.vcf", "UID:p-me\nN:Me;Mia;;;\nFN:Mia Me\nEMAIL:mia1@me.example\nEMAIL:mia2@me.example\n"
                            "EMAIL:mia3@me.example\n");
        // The store reads the folder only when reloaded here. Without this, the shared store would
        // still hold the previous test's cards.
        ContactsStore::Shared().Reload();
    }
    void TearDown() override
    {
        // The base fixture's teardown runs first. The address book is emptied only after that.
        MailingWindowTest::TearDown();
        // Later tests start from an empty address book, as they would on a fresh machine.
        SetPreference(nullptr, CString256(kMeCardKey));
        QDir(ContactsFolder::Path()).removeRecursively();
        ContactsStore::Shared().Reload();
    }

    // Shows the window so its controls exist and can be read like a user's window.
    CBrevantoWindow* NewWindow()
    {
        auto* window = new CBrevantoWindow();
        window->GetMainWindow()->show();
        return window;
    }

    // Setting a control's value changes only the control. For the group popup, ApplyGroupSelection
    // is called as well so the recipient list follows the choice. Other popups, such as the
    // address type, only store their value, which the next group choice uses.
    static void Choose(CBrevantoWindow* inWindow, ControlRole inPopup, SInt32 inValue)
    {
        SetControl32BitValue(inWindow->Control(inPopup), inValue);
        if (inPopup == ControlRole::GroupPopup)
            inWindow->ApplyGroupSelection();
    }

    // Each recipient becomes "First Last <email>" with "+" when flagged for sending and "-" when
    // not. A person without an address shows as "Bob Baker <>-".
    static QStringList Recipients(CBrevantoWindow* inWindow)
    {
        QStringList recipients;
        for (SInt32 index = 0; index < inWindow->CountRecipients(); ++index) {
            // This dereferences the optional mABSendFlags. It may be called only while the window
            // holds flags for a chosen group or for All.
            const bool flagged = (*inWindow->mABSendFlags)[size_t(index)];
            recipients.append(inWindow->GetRecipientFirstName(index) + " " + inWindow->GetRecipientLastName(index) +
                              " <" + inWindow->GetRecipientEmail(index) + ">" + (flagged ? "+" : "-"));
        }
        return recipients;
    }
};

// Waits until every worker thread has left gThreadList, for at most one minute. It answers false
// on timeout, so callers wrap it in ASSERT_TRUE.
bool WaitForThreads()
{
    // LThread::WaitUntil keeps checking the condition until it holds or the deadline passes.
    return LThread::WaitUntil([] { return gThreadList.Count() == 0; }, DeadlineAfter(std::chrono::minutes(1)));
}

} // namespace

// The popup holds the nameless group first, then the named groups ignoring case, then a separator
// and All. Item 1, the nameless group, is disabled.
TEST_F(AddressBookRecipientsTest, GroupsPopupListsNamelessGroupsFirstAndAllLast)
{
    CBrevantoWindow* window = NewWindow();
    ControlRef popup = window->Control(ControlRole::GroupPopup);
    // The list is "No Group Name?", Alpha, beta, Inner, "-", All. Other tests choose by these
    // numbers: 2 is Alpha and 6 is All.
    EXPECT_EQ(PopupItems(popup), QStringList({"No Group Name?", "Alpha", "beta", "Inner", "-", "All"}));
    EXPECT_FALSE(IsPopupItemEnabled(popup, 1));

    // A record made from an empty VCard has no name. It is compared with named groups and with
    // g-none, the other nameless group.
    ContactsRecord unnamed(VCard{});
    ContactsStore& store = ContactsStore::Shared();
    // Each case gives the expected sign of CompareGroupsByName(a, b): -1 means a comes first, 0
    // means equal and 1 means b comes first. A nameless group sorts before every named one and
    // equal to another nameless one.
    const struct {
        const ContactsRecord* a;
        const ContactsRecord* b;
        int expected;
    } cases[] = {
        {&unnamed, store.FindByUID("g-alpha"), -1},
        {store.FindByUID("g-alpha"), &unnamed, 1},
        {&unnamed, store.FindByUID("g-none"), 0},
        {store.FindByUID("g-beta"), store.FindByUID("g-alpha"), 1},
        {store.FindByUID("g-alpha"), store.FindByUID("g-inner"), -1},
    };
    for (const auto& one : cases)
        EXPECT_EQ(CBrevantoWindow::CompareGroupsByName(one.a, one.b), one.expected);
}

// Most address books group people by their cards' CATEGORIES alone: each name there is a group,
// and the popup follows cards another program adds, without the program being activated again.
TEST_F(AddressBookRecipientsTest, CategoriesAreGroupsAndThePopupFollowsTheFolder)
{
    WriteCard("c1.vcf", "UID:p-club1\nN:Cole;Cid;;;\nEMAIL:cid@example.org\nCATEGORIES:Club\n");
    WriteCard("c2.vcf", "UID:p-club2\nN:Dunn;Dot;;;\nEMAIL:dot@example.org\nCATEGORIES:club,BETA\n");
    ContactsStore::Shared().Reload();
    CBrevantoWindow* window = NewWindow();
    window->mRecipientsTab = 1;
    ControlRef popup = window->Control(ControlRole::GroupPopup);
    // Club appears once although c2 writes "club". BETA joins the group card "beta", so there are
    // seven items in all, and 4 is Club and 3 is beta.
    EXPECT_EQ(PopupItems(popup), QStringList({"No Group Name?", "Alpha", "beta", "Club", "Inner", "-", "All"}))
        << "one group per name, letter case aside; a group card's name stands for its category";
    Choose(window, ControlRole::GroupPopup, 4);
    EXPECT_EQ(window->GetGroupName(), "Club");
    EXPECT_EQ(Recipients(window), QStringList({"Cid Cole <cid@example.org>+", "Dot Dunn <dot@example.org>+"}));
    // Item 3 is beta. It holds Bob, through his category, and Dot, through "BETA". Bob has no
    // email, so he starts unflagged.
    Choose(window, ControlRole::GroupPopup, 3);
    EXPECT_EQ(Recipients(window), QStringList({"Bob Baker <>-", "Dot Dunn <dot@example.org>+"}));

    // Club is chosen again and Dot is then unflagged. The card written next must not reset that
    // choice.
    Choose(window, ControlRole::GroupPopup, 4);
    (*window->mABSendFlags)[1] = false; // Dot, left out by the user
    // No Reload follows. The window must notice the new file in the folder by itself.
    WriteCard("c3.vcf", "UID:p-club3\nN:Eck;Eve;;;\nEMAIL:eve@example.org\nCATEGORIES:Choir,Club\n");
    // Polls the popup for up to 30 seconds. On failure, the popup's current items are printed.
    ASSERT_TRUE(LThread::WaitUntil([popup] { return PopupItems(popup).contains("Choir"); },
                                   DeadlineAfter(std::chrono::seconds(30))))
        << PopupItems(popup).join(',').toStdString();
    EXPECT_EQ(window->GetGroupName(), "Club") << "the chosen group stays chosen";
    EXPECT_EQ(Recipients(window), QStringList({"Cid Cole <cid@example.org>+", "Dot Dunn <dot@example.org>-",
                                               "Eve Eck <eve@example.org>+"}));
    // Removing Eve's card removes Choir, her only group, from the popup again.
    ASSERT_TRUE(QFile::remove(ContactsFolder::Path() + "/c3.vcf"));
    EXPECT_TRUE(LThread::WaitUntil([popup] { return !PopupItems(popup).contains("Choir"); },
                                   DeadlineAfter(std::chrono::seconds(30))));
}

// The chosen group gone (another program deleted its last card): the popup shows no group, no
// one is a recipient, and the user is told once; never is another group put in its place. The
// group back, it is chosen again.
TEST_F(AddressBookRecipientsTest, AChosenGroupThatIsGoneLeavesNoGroupAndIsTold)
{
    // Only Gus is in Choir. Deleting his card removes the group entirely, while Club keeps Dan.
    WriteCard("c1.vcf", "UID:p-gus\nN:Gold;Gus;;;\nEMAIL:gus@example.org\nCATEGORIES:Choir\n");
    WriteCard("c2.vcf", "UID:p-dan\nN:Dunn;Dan;;;\nEMAIL:dan@example.org\nCATEGORIES:Club\n");
    ContactsStore::Shared().Reload();
    CBrevantoWindow* window = NewWindow();
    window->mRecipientsTab = 1;
    ControlRef popup = window->Control(ControlRole::GroupPopup);
    // The items are "No Group Name?", Alpha, beta, Choir, Club, Inner, "-", All, so 4 is Choir.
    Choose(window, ControlRole::GroupPopup, 4);
    ASSERT_EQ(window->GetGroupName(), "Choir");
    ASSERT_EQ(Recipients(window), QStringList({"Gus Gold <gus@example.org>+"}));

    // The answer is queued before the card is removed. The sheet telling of the lost group is then
    // answered, and Requests keeps a record of it.
    mPresenter->QueueSheet(kSheetOKCommand);
    ASSERT_TRUE(QFile::remove(ContactsFolder::Path() + "/c1.vcf"));
    ASSERT_TRUE(LThread::WaitUntil([popup] { return !PopupItems(popup).contains("Choir"); },
                                   DeadlineAfter(std::chrono::seconds(30))));
    // A value of 0 selects no item.
    EXPECT_EQ(GetControl32BitValue(popup), 0) << "the popup shows no group";
    EXPECT_TRUE(window->GetGroupName().isNull());
    EXPECT_EQ(window->CountRecipients(), 0);
    EXPECT_EQ(window->CountFlaggedRecipients(), 0);
    // Exactly one message is shown for the lost group.
    ASSERT_EQ(mPresenter->Requests().size(), 1u);
    EXPECT_EQ(mPresenter->Requests()[0].message, "The group \u201CChoir\u201D is no longer in the address book.");

    // Another change to the folder tells nothing again, and still chooses no group.
    WriteCard("c3.vcf", "UID:p-bea\nN:Bell;Bea;;;\nEMAIL:bea@example.org\nCATEGORIES:Band\n");
    // The Band card refreshes the popup once more. The popup stays at 0 and no second message is
    // added.
    ASSERT_TRUE(LThread::WaitUntil([popup] { return PopupItems(popup).contains("Band"); },
                                   DeadlineAfter(std::chrono::seconds(30))));
    EXPECT_EQ(GetControl32BitValue(popup), 0);
    EXPECT_EQ(window->CountRecipients(), 0);
    EXPECT_EQ(mPresenter->Requests().size(), 1u);

    // Saved so, the mailing reopens to no group (not to everyone), told again.
    const QString path = FolderPath("Choir.bvto");
    // The save dialog is answered with `path` and false.
    mPresenter->QueueSaveFile(path, false);
    ASSERT_TRUE(window->SaveAs());
    ASSERT_TRUE(QFile::copy(path, FolderPath("Choir copy.bvto")));
    // Opening the copy shows the same message as an alert. It is answered with OK before
    // OpenDocumentFile returns.
    mPresenter->QueueAlert(kAlertStdAlertOKButton);
    CBrevantoWindow* reopened = CBrevantoWindow::OpenDocumentFile(FolderPath("Choir copy.bvto"));
    ASSERT_NE(reopened, nullptr);
    EXPECT_EQ(GetControl32BitValue(reopened->Control(ControlRole::GroupPopup)), 0);
    EXPECT_EQ(reopened->CountRecipients(), 0);
    EXPECT_EQ(mPresenter->Requests().back().message, "The group \u201CChoir\u201D is no longer in the address book.");
    reopened->Cleanup();
    DeleteQueued();

    // The same card written again brings Choir back.
    WriteCard("c1.vcf", "UID:p-gus\nN:Gold;Gus;;;\nEMAIL:gus@example.org\nCATEGORIES:Choir\n");
    ASSERT_TRUE(LThread::WaitUntil([popup] { return PopupItems(popup).contains("Choir"); },
                                   DeadlineAfter(std::chrono::seconds(30))));
    // The first window, still open, chooses Choir once more with Gus flagged.
    EXPECT_EQ(window->GetGroupName(), "Choir");
    EXPECT_EQ(Recipients(window), QStringList({"Gus Gold <gus@example.org>+"}));
}

TEST_F(AddressBookRecipientsTest, TheChosenGroupsPeopleAreTheRecipientsOfTabOne)
{
    CBrevantoWindow* window = NewWindow();
    window->mRecipientsTab = 1;
    // The address type is set before the group, so the recipients' emails come from that type.
    Choose(window, ControlRole::AddressTypePopup, 1); // primary
    Choose(window, ControlRole::GroupPopup, 2);
    EXPECT_EQ(window->GetGroupName(), "Alpha");
    // Members before the subgroup's, each once, ordered by unique ID.
    EXPECT_EQ(Recipients(window), QStringList({"Ann Able <ann@home.example>+", "Carl Cole <carl@work.example>+"}));
    QString name;
    QString email;
    // Index 1 is Carl. The source says which list the index refers to.
    window->GetRecipientNameAndAddress(CBrevantoWindow::ERecipientSource::addressBook, 1, name, email);
    EXPECT_EQ(name + "|" + email, "Carl Cole|carl@work.example");

    // The same group again keeps the flags where they are; another group starts afresh.
    (*window->mABSendFlags)[0] = false;
    // Choosing Alpha again keeps Ann unflagged, so only Carl stays flagged.
    Choose(window, ControlRole::GroupPopup, 2);
    EXPECT_EQ(window->CountFlaggedRecipients(), 1);
    // Work addresses are chosen, then All, which lists every person but no group cards.
    Choose(window, ControlRole::AddressTypePopup, 5); // work
    Choose(window, ControlRole::GroupPopup, 6);       // All
    EXPECT_TRUE(window->GetGroupName().isNull());
    // Only Carl has a WORK email. Ann's home address is not used, so Ann, Bob and Mia show empty
    // and unflagged.
    EXPECT_EQ(Recipients(window), QStringList({"Ann Able <>-", "Bob Baker <>-", "Carl Cole <carl@work.example>+",
                                               "Mia Me <>-"}));
    // The caption gives flagged recipients over all recipients: 1 of 4.
    EXPECT_EQ(CopyControlTitleAsCFString(window->Control(ControlRole::GroupCountCaption)), "1/4");

    // The separator, or a value past the groups, picks the first group (here the nameless one).
    Choose(window, ControlRole::GroupPopup, 5);
    // Item 5 is the separator. The popup falls back to item 1, a nameless group with no members,
    // so no flags are kept.
    EXPECT_EQ(GetControl32BitValue(window->Control(ControlRole::GroupPopup)), 1);
    EXPECT_EQ(window->CountRecipients(), 0);
    EXPECT_FALSE(window->mABSendFlags.has_value());
}

// The popup lists the first address, then the rest from the last backwards.
TEST_F(AddressBookRecipientsTest, MeCardPopupListsTheFirstAddressThenTheOthersFromTheLast)
{
    CBrevantoWindow* without = NewWindow();
    ControlRef popup = without->Control(ControlRole::FromMeAtPopup);
    // With no Me card set, the popup has one disabled item.
    EXPECT_EQ(PopupItems(popup), QStringList({"No \"My Card\" in Address Book"}));
    EXPECT_FALSE(IsPopupItemEnabled(popup, 1));

    // The preference names Mia's UID. RefreshFromAddressBook rebuilds the popups from it.
    SetPreference("p-me", CString256(kMeCardKey));
    without->RefreshFromAddressBook();
    // Mia's card lists mia1, mia2, mia3, so the popup reads mia1, then mia3, then mia2.
    EXPECT_EQ(PopupItems(popup), QStringList({"mia1@me.example", "mia3@me.example", "mia2@me.example"}));
    SetControl32BitValue(popup, 2);
    // Item 2 is mia3. The sender caption joins FN and the chosen address.
    without->UpdateSenderCaption(true);
    EXPECT_EQ(QString::fromUtf8(without->SenderText().text), "Mia Me <mia3@me.example>");
}

// Tags on tab 1 read the card at mMergeRecipient.index. Tags on tab 2 read the imported record at
// that index.
TEST_F(AddressBookRecipientsTest, MergeValuesComeFromTheRecipientsCardOrImportedRecord)
{
    CBrevantoWindow* window = NewWindow();
    window->mRecipientsTab = 1;
    Choose(window, ControlRole::GroupPopup, 2);
    window->mMergeRecipient.index = 0; // Ann
    // The ADR parts split at ";". Street, city and zip come out as "1 Elm St", "Springfield" and
    // "62701". The N parts give middle name Beth, prefix "Dr." and suffix "Jr.".
    CText text("{HomeAddressStreet}|{HomeAddressCity}|{HomeAddressZip}|{PhoneMobile}|{OtherNote}|"
               "{OtherNickname}|{OtherJobTitle}|{OtherMiddleName}|{OtherPrefix}|{OtherSuffix}|{UID}|"
               "{DateBirthday}|{Email=home}|{WorkAddressCity}");
    ExpandMergeTags(window->MergeContext(), text);
    // BDAY 1976-07-04 becomes "7-4-1976", month first with no leading zeros. WorkAddressCity is
    // empty because Ann has only a HOME address.
    EXPECT_STREQ(text.buffer, "1 Elm St|Springfield|62701|555-0101|Likes tea|Annie|Boss|Beth|Dr.|Jr.|p-a|7-4-1976|"
                              "ann@home.example|");

    // This third record is built from named columns, not from first name, last name and email.
    Person::Columns columns{{"Email Address", "c@x.example"}, {"Company", "Acme"}};
    window->mImported.Append(Person("a", "b", "a@x.example"));
    window->mImported.Append(Person("b", "c", "b@x.example"));
    window->mImported.Append(Person(columns));
    // Tab 2 is the imported list. Index 2 is the Person built from columns.
    window->mRecipientsTab = 2;
    window->mMergeRecipient.index = 2;
    CText imported("{UID}|{PhoneMobile}|{ImportFileTag=Company}|{ImportFileTag=Missing}");
    ExpandMergeTags(window->MergeContext(), imported);
    // UID gives the record's index, 2. A tag naming a column the record lacks is left as written.
    EXPECT_STREQ(imported.buffer, "2||Acme|{ImportFileTag=Missing}");
}

// Importing with a group made for the file creates the people and a group card named after the
// file.
TEST_F(AddressBookRecipientsTest, AddToGroupImportPutsEveryoneIntoANewGroupNamedAfterTheFile)
{
    const QString path = FolderPath("club.csv");
    WriteFile(path, "!!First Name,Last Name,Email Address,Company\n"
                    "Ann,Able,ann@new.example,Acme\n"
                    "New,Person,new@p.example,Beta\n"
                    ",,lone@p.example,\n");
    CBrevantoWindow* window = NewWindow();
    // The import runs on a thread. WaitForThreads lets it finish before anything is checked.
    window->StartFileImport(path, true, true);
    ASSERT_TRUE(WaitForThreads());
    EXPECT_EQ(window->mImported.Count(), 3);

    ContactsStore& store = ContactsStore::Shared();
    // The imported cards and the group are already written. The store holds nothing unsaved.
    EXPECT_FALSE(store.HasUnsavedChanges());
    const ContactsRecord* group = FindGroupNamed("club.csv");
    ASSERT_NE(group, nullptr);
    QStringList members;
    // Each member becomes "First Last|any email|NOTE". In the expected notes, new people's columns
    // are listed by name in alphabetical order, not in the file's order, and empty values are
    // kept, as in "Company = ".
    for (const ContactsRecord* member : CopyGroupMembersDeep(group))
        members.append(GetRecordFirstLastName(member) + "|" + GetRecordEmailForType(nullptr, member, 'ALL ') + "|" +
                       GetRecordValue(member, "NOTE"));
    // Ann's card is the existing one, unchanged; the others are new, noting their columns.
    EXPECT_EQ(members, QStringList({"Ann Able|ann@home.example|Likes tea",
                                    "New Person|new@p.example|Company = Beta\nEmail Address = new@p.example\n"
                                    "First Name = New\nLast Name = Person\n",
                                    "|lone@p.example|Company = \nEmail Address = lone@p.example\n"
                                    "First Name = \nLast Name = \n"}));
    // The group card has a file in the contacts folder.
    EXPECT_TRUE(QFileInfo::exists(store.FilePath(*group)));
    // The window follows: the new group is offered.
    EXPECT_TRUE(PopupItems(window->Control(ControlRole::GroupPopup)).contains("club.csv"));

    // A second import under a group name that exists makes no group and no people.
    const size_t people = store.People().size();
    QDir().mkpath(FolderPath("again"));
    const QString again = FolderPath("again/CLUB.csv");
    // The file name differs from "club.csv" only in case and folder. Its one line uses a tab
    // between name and email.
    WriteFile(again, "Third One\tthird@p.example\n");
    window->StartFileImport(again, true, false);
    ASSERT_TRUE(WaitForThreads());
    // The imported records grow from 3 to 4. No person or group is added to the store.
    EXPECT_EQ(window->mImported.Count(), 4);
    EXPECT_EQ(store.People().size(), people);
}

TEST_F(AddressBookRecipientsTest, ActivationRereadsAChangedFolderIntoEveryWindow)
{
    CBrevantoWindow* window = NewWindow();
    window->mRecipientsTab = 1;
    Choose(window, ControlRole::GroupPopup, 2); // Alpha
    (*window->mABSendFlags)[1] = false;         // Carl, left out by the user
    AddressBookChangedSince();                  // the stamp as it is now
    WriteCard("g0.vcf", "UID:g-aardvark\nKIND:group\nFN:Aardvark\n"); // sorts before Alpha
    WriteCard("p5.vcf", "UID:p-d\nN:Dunn;Dee;;;\nFN:Dee Dunn\nEMAIL:dee@example.org\nCATEGORIES:Alpha\n");
    // The card's modification time is moved five seconds ahead. It then lies after the stamp taken
    // above.
    QFile card(ContactsFolder::Path() + "/p5.vcf");
    ASSERT_TRUE(card.open(QIODevice::ReadWrite));
    ASSERT_TRUE(card.setFileTime(QDateTime::currentDateTime().addSecs(5), QFileDevice::FileModificationTime));
    card.close();

    // Rereads the changed folder into the open window as on activation.
    RefreshWindowsOnActivate();
    EXPECT_EQ(window->GetGroupName(), "Alpha") << "the chosen group stays chosen where it moved";
    // Aardvark now sorts before Alpha, so Alpha moved from item 2 to item 3 and stays chosen.
    EXPECT_EQ(GetControl32BitValue(window->Control(ControlRole::GroupPopup)), 3);
    // Carl keeps the "-" the user set. Dee is new and starts flagged.
    EXPECT_EQ(Recipients(window), QStringList({"Ann Able <ann@home.example>+", "Carl Cole <carl@work.example>-",
                                               "Dee Dunn <dee@example.org>+"}))
        << "each person keeps their tick, someone new is ticked";
}

// A mailing saved with someone of its group left out opens with that person still left out,
// also when the group has gained or lost people since.
TEST_F(AddressBookRecipientsTest, AReopenedMailingKeepsEachGroupMembersTick)
{
    CBrevantoWindow* window = NewWindow();
    window->mRecipientsTab = 1;
    Choose(window, ControlRole::GroupPopup, 2); // Alpha: Ann, Carl
    (*window->mABSendFlags)[1] = false;
    // The saved mailing records Carl's unflagged state.
    const QString path = FolderPath("Group.bvto");
    mPresenter->QueueSaveFile(path, false);
    ASSERT_TRUE(window->SaveAs());
    window->Cleanup();
    DeleteQueued();

    // Dee's UID p-0 sorts before p-a. She is listed first when the mailing is reopened.
    WriteCard("p5.vcf", "UID:p-0\nN:Dunn;Dee;;;\nFN:Dee Dunn\nEMAIL:dee@example.org\nCATEGORIES:Alpha\n");
    ContactsStore::Shared().Reload();
    CBrevantoWindow* reopened = CBrevantoWindow::OpenDocumentFile(path);
    ASSERT_NE(reopened, nullptr);
    // Dee, who was absent at the save, is flagged. Ann keeps "+" and Carl keeps "-".
    EXPECT_EQ(Recipients(reopened), QStringList({"Dee Dunn <dee@example.org>+", "Ann Able <ann@home.example>+",
                                                 "Carl Cole <carl@work.example>-"}));
    reopened->Cleanup();
    DeleteQueued();

    // With Ann's card gone, the next open still keeps Carl unflagged.
    ASSERT_TRUE(QFile::remove(ContactsFolder::Path() + "/p2.vcf")); // Ann
    ContactsStore::Shared().Reload();
    reopened = CBrevantoWindow::OpenDocumentFile(path);
    ASSERT_NE(reopened, nullptr);
    EXPECT_EQ(Recipients(reopened), QStringList({"Dee Dunn <dee@example.org>+", "Carl Cole <carl@work.example>-"}));
}

namespace {
// Records what would have been opened instead of opening it.
class RecordingLauncher : public Launcher {
public:
    // Never opens anything and always reports success. The test reads `opened` afterwards.
    bool Open(const QString& inPathOrURL) override
    {
        opened.append(inPathOrURL);
        return true;
    }
    QStringList opened;
};
} // namespace

TEST_F(AddressBookRecipientsTest, AGroupsPeopleAreShownNotEditedAndOpenTheirCard)
{
    CBrevantoWindow* window = NewWindow();
    window->mRecipientsTab = 1;
    Choose(window, ControlRole::GroupPopup, 2); // Alpha: Ann, Carl
    // Item numbers in the list start at 1: item 1 is Ann and item 2 is Carl.
    auto* list = qobject_cast<DataBrowser*>(window->Control(ControlRole::RecipientsList));
    ASSERT_EQ(list->CountItems(), 2u);
    DataBrowserItemData editable;
    // The last argument, false, asks for the editable property. An address book person is shown as
    // not editable.
    ASSERT_EQ(list->Callbacks().itemData(list, 1, kDataBrowserItemIsEditableProperty, editable, false), noErr);
    EXPECT_FALSE(editable.boolean);
    DataBrowserItemData name;
    name.text = "Changed";
    // Setting the first name ('fnme') fails, and Ann's name stays as her card writes it.
    EXPECT_NE(list->Callbacks().itemData(list, 1, 'fnme', name, true), noErr);
    EXPECT_EQ(window->GetRecipientFirstName(0), "Ann");

    RecordingLauncher launcher;
    Launcher::Install(&launcher);
    // A double click on Carl asks the launcher to open his card's file.
    list->Callbacks().notification(list, 2, kDataBrowserItemDoubleClicked);
    // Removed at once, so later code never reaches this launcher object after the test ends.
    Launcher::Install(nullptr);
    EXPECT_EQ(launcher.opened, QStringList({ContactsFolder::Path() + "/p1.vcf"})) << "Carl's card";
}

// A card's address with its domain in its own letters is the blacklist entry written in the
// domain's ASCII form: Apply Blacklist unflags the person, and the list still shows the card's
// address as the card writes it.
TEST_F(AddressBookRecipientsTest, ABlacklistedCardIsUnflaggedWhicheverFormItsDomainIsWrittenIn)
{
    // Cara's email domain is written in UTF-8 in the card.
    WriteCard("c1.vcf", "UID:p-cara\nN:Caf\xC3\xA9;Cara;;;\nEMAIL:cara@caf\xC3\xA9.example\nCATEGORIES:Club\n");
    WriteCard("c2.vcf", "UID:p-dot\nN:Dunn;Dot;;;\nEMAIL:dot@example.org\nCATEGORIES:Club\n");
    ContactsStore::Shared().Reload();
    CBrevantoWindow* window = NewWindow();
    window->mRecipientsTab = 1;
    Choose(window, ControlRole::GroupPopup, 4);
    ASSERT_EQ(window->GetGroupName(), "Club");
    // The blacklist entry differs from the card's address in letter case and in the domain's ASCII
    // form.
    CFPreferenceDomain::Application().SetValue(QString::fromUtf8(kBlacklistKey),
                                               CFPropertyList(CFPropertyList::Array{CFPropertyList(QStringLiteral("CARA@xn--caf-dma.example"))}));
    window->ApplyBlacklist();
    // Cara becomes unflagged, yet her address is shown as the card writes it, not in ASCII form.
    EXPECT_EQ(Recipients(window), QStringList({QString::fromUtf8("Cara Café <cara@café.example>-"),
                                               "Dot Dunn <dot@example.org>+"}));
    // Clears the blacklist so later tests flag everyone again.
    CFPreferenceDomain::Application().SetValue(QString::fromUtf8(kBlacklistKey), CFPropertyList());
}
