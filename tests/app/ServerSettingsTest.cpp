// The Server Settings sheet and the named-server list every window shares, with the keychain's
// file store (a session bus that does not answer) for the passwords.
#include "MailingWindowFixture.h"

#include "../platform/QStringPrinter.h"
#include "CFPreferenceDomain.h"
#include "CommandRouter.h"
#include "ControlValues.h"
#include "Keychain.h"
#include "MailServerList.h"
#include "ScriptRunner.h"
#include "SheetController.h"

#include <QFile>

namespace {

using ENib = CBrevantoWindow::ENibWindow;

class ServerSettingsTest : public MailingWindowTest {
protected:
    void SetUp() override
    {
        MailingWindowTest::SetUp();
        // Both variables are saved before they are overwritten, so TearDown can give later tests
        // in the process the environment they started with.
        mSavedBus = qgetenv("DBUS_SESSION_BUS_ADDRESS");
        mSavedData = qgetenv("XDG_DATA_HOME");
        // The session bus address names a socket path inside the test folder that nothing listens
        // on, and the data home is the test folder, so keychain passwords go to the file store
        // there.
        qputenv("DBUS_SESSION_BUS_ADDRESS", QFile::encodeName("unix:path=" + FolderPath("no-bus")));
        qputenv("XDG_DATA_HOME", QFile::encodeName(FolderPath("data")));
        // This comes after both variables change, so the keychain's store is chosen again from the
        // new environment rather than kept from an earlier test.
        Keychain::ChooseStoreAgainForTests();
        // Clearing the saved list first means every test starts with the popup holding only its
        // title item.
        CFPreferenceDomain::Application().RemoveValue(QString::fromLatin1(MailServerList::kKey));
        mWindow = new CBrevantoWindow();
        // The command goes to the main window, and the first test asserts that it leaves the
        // Server Settings sheet shown.
        CommandRouter::Get().SendWindowCommand(mWindow->GetMainWindow(), 'SSeT');
    }
    void TearDown() override
    {
        // Entries stored by a test are removed again so they cannot reach the next test.
        CFPreferenceDomain::Application().RemoveValue(QString::fromLatin1(MailServerList::kKey));
        // This undoes the scripts folder set by the mail accounts test; an empty string resets it.
        ScriptRunner::SetScriptsFolder(QString());
        MailingWindowTest::TearDown();
        // The variables are restored after the base TearDown, and the store is chosen again so
        // later tests use the restored environment.
        qputenv("DBUS_SESSION_BUS_ADDRESS", mSavedBus);
        qputenv("XDG_DATA_HOME", mSavedData);
        Keychain::ChooseStoreAgainForTests();
    }

    // Button commands go to the sheet window, not the main window, which is how the sheet's own
    // buttons deliver them.
    void Post(CommandT inCommand) { CommandRouter::Get().SendWindowCommand(Sheet(), inCommand); }
    WindowRef Sheet() const { return mWindow->Window(ENib::serverSettings); }
    ControlRef Control(ControlRole inRole) const { return mWindow->Control(inRole); }
    void Type(ControlRole inRole, const QString& inText) { SetControlText(Control(inRole), inText); }
    QString Text(ControlRole inRole) const { return GetControlText(Control(inRole)); }
    // This is the message of the newest presenter request, or an empty string when there is none;
    // each Post that raises an alert needs an answer queued before it.
    QString LastAlert() const { return mPresenter->Requests().empty() ? QString() : mPresenter->Requests().back().message; }
    QStringList MenuItems() const
    {
        QStringList items;
        ControlRef popup = Control(ControlRole::ServersPopup);
        // Popup items are numbered from 1, and item 1 is the "Select Server..." title, so the list
        // always begins with it.
        for (SInt32 item = 1; item <= CountPopupItems(popup); ++item)
            items.append(GetPopupItemText(popup, item));
        return items;
    }
    void Choose(const QString& inServer)
    {
        ControlRef popup = Control(ControlRole::ServersPopup);
        // MenuItems includes the title at index 0, so indexOf plus one gives the 1-based item; for
        // the list {"Select Server...", "smtp.a.org"}, choosing "smtp.a.org" gives index 1 and
        // item 2. An unknown name gives -1 and item 0.
        SetControl32BitValue(popup, SInt32(MenuItems().indexOf(inServer)) + 1);
        Post('ssPU');
    }
    // An executable script printing one line.
    void WriteScript(const char* inName, const char* inOutput)
    {
        QFile script(FolderPath(QString::fromLatin1(inName)));
        ASSERT_TRUE(script.open(QIODevice::WriteOnly));
        // The output is echoed inside single quotes, so it must not itself contain a single quote.
        script.write(QByteArray("#!/bin/sh\necho '") + inOutput + "'\n");
        script.close();
        // The owner execute bit lets ScriptRunner run the file directly through its shebang line.
        script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }

    CBrevantoWindow* mWindow = nullptr;
    QByteArray mSavedBus;
    QByteArray mSavedData;
};

} // namespace

// Saving under a new name adds, under a known name updates (replacing the entry); the menu
// lists the names ignoring case; the password never goes into the list.
TEST_F(ServerSettingsTest, SavedServersAreAddedOrUpdatedAndListedByName)
{
    // This confirms the command sent in SetUp really showed the sheet before its controls are
    // used.
    ASSERT_TRUE(SheetController::IsSheetShown(Sheet()));
    EXPECT_EQ(MenuItems(), QStringList{"Select Server..."});
    Type(ControlRole::ServerField, "smtp.b.org");
    Type(ControlRole::UserNameField, "bo");
    Type(ControlRole::PasswordField, "secret");
    // Each 'Asrv' raises one alert, so one answer is queued before every post.
    mPresenter->QueueAlert(1);
    Post('Asrv');
    EXPECT_EQ(LastAlert(), "Added mail server \"smtp.b.org\".");
    // A second name is added while the user and password fields keep the values typed above.
    Type(ControlRole::ServerField, "Smtp.A.org");
    mPresenter->QueueAlert(1);
    Post('Asrv');
    // The first server's name again, now with port 2525, which must replace that entry rather than
    // add a duplicate.
    Type(ControlRole::ServerField, "smtp.b.org");
    Type(ControlRole::PortField, "2525");
    mPresenter->QueueAlert(1);
    Post('Asrv');
    EXPECT_EQ(LastAlert(), "Updated mail server \"smtp.b.org\".");
    EXPECT_EQ(MenuItems(), (QStringList{"Select Server...", "Smtp.A.org", "smtp.b.org"}));
    EXPECT_EQ(MailServerList::Find("smtp.b.org")->port, "2525");
    // The entry is read back from the raw preferences to check what was actually written, not what
    // MailServerList returns.
    const CFPropertyList stored =
        CFPreferenceDomain::Application().CopyValue(QString::fromLatin1(MailServerList::kKey)).Value("smtp.b.org");
    EXPECT_EQ(stored.Count(), 8);
    EXPECT_EQ(stored.Value("useSSL").ToInteger(), 1);
    EXPECT_TRUE(stored.Value("password").IsNull());
}

// A loaded entry switches the sheet to the secure road with its own certificate choice and
// brings its password from the keychain.
TEST_F(ServerSettingsTest, ALoadedEntryComesWithSSLItsCertificateChoiceAndItsPassword)
{
    MailServerEntry entry;
    entry.server = "smtp.a.org";
    entry.user = "ann";
    entry.port = "465";
    entry.authMethod = 3;
    entry.sslAuthMethod = 4;
    entry.acceptAnyCertificate = true;
    ASSERT_EQ(MailServerList::Store(entry), noErr);
    ASSERT_EQ(mWindow->StoreServerPassword("smtp.a.org", 465, "ann", "pässword"), noErr);
    // Unchecking SSL and posting 'USSL' puts the sheet on the plain authentication path, so the
    // load below must switch it back.
    SetControl32BitValue(Control(ControlRole::UseSSLCheckBox), 0);
    Post('USSL');
    EXPECT_TRUE(IsControlVisible(Control(ControlRole::AuthenticationPopup)));
    EXPECT_FALSE(IsControlVisible(Control(ControlRole::SecureAuthenticationPopup)));

    // Hiding and reopening the sheet makes its menu list the entry stored directly through
    // MailServerList, which Choose needs to find.
    SheetController::HideSheetWindow(Sheet());
    CommandRouter::Get().SendWindowCommand(mWindow->GetMainWindow(), 'SSeT');
    mPresenter->QueueAlert(1);
    Choose("smtp.a.org");
    EXPECT_EQ(LastAlert(), "Loaded settings for server \"smtp.a.org\"");
    EXPECT_EQ(Text(ControlRole::ServerField), "smtp.a.org");
    EXPECT_EQ(Text(ControlRole::PortField), "465");
    // The non-ASCII password survives the keychain's file store unchanged.
    EXPECT_EQ(Text(ControlRole::PasswordField), "pässword");
    EXPECT_EQ(GetControl32BitValue(Control(ControlRole::UseSSLCheckBox)), 1);
    // The 3 and 4 stored above differ, so these two checks show each value reached its own popup.
    EXPECT_EQ(mWindow->GetSecureMechanismValue(), 4);
    EXPECT_EQ(mWindow->GetAuthenticationTypeValue(), 3);
    EXPECT_TRUE(mWindow->GetAcceptAnyCertificate());
    EXPECT_TRUE(IsControlVisible(Control(ControlRole::SecureAuthenticationPopup)));
    EXPECT_FALSE(IsControlVisible(Control(ControlRole::AuthenticationPopup)));
    // After loading, the popup returns to item 1, its title.
    EXPECT_EQ(GetControl32BitValue(Control(ControlRole::ServersPopup)), 1);
}

TEST_F(ServerSettingsTest, RemovingAsksAndCancelKeepsTheEntry)
{
    MailServerEntry entry;
    entry.server = "smtp.a.org";
    MailServerList::Store(entry);
    Type(ControlRole::ServerField, "smtp.a.org");
    // Answer 2 declines the confirmation, so the entry must still be listed afterwards.
    mPresenter->QueueAlert(2);
    Post('Rsrv');
    EXPECT_EQ(LastAlert(), "Are you sure you want to remove server \"smtp.a.org\"?");
    EXPECT_TRUE(MailServerList::Contains("smtp.a.org"));
    // Two answers are queued: the first confirms the removal, the second dismisses the "Removed"
    // notice.
    mPresenter->QueueAlert(1);
    mPresenter->QueueAlert(1);
    Post('Rsrv');
    EXPECT_EQ(LastAlert(), "Removed mail server \"smtp.a.org\" from the \"Select Server\" menu.");
    EXPECT_FALSE(MailServerList::Contains("smtp.a.org"));
    EXPECT_EQ(MenuItems(), QStringList{"Select Server..."});
}

// The port choice writes its port and goes back to its title; the POP-before-SMTP items show
// the POP period.
TEST_F(ServerSettingsTest, PortChoiceAndAuthenticationShowWhatTheyName)
{
    // The field is set to 587 before each pick, so items 1 and 3 both expect 587, whether or not
    // they write it.
    const struct {
        SInt32 item;
        const char* port;
    } ports[] = {{1, "587"}, {2, "25"}, {3, "587"}, {4, "465"}};
    for (const auto& c : ports) {
        Type(ControlRole::PortField, "587");
        SetControl32BitValue(Control(ControlRole::PortPopup), c.item);
        Post('PICK');
        EXPECT_EQ(Text(ControlRole::PortField), c.port) << c.item;
        // After each pick the popup resets to item 1, its title, so choosing the same item again
        // still posts a change.
        EXPECT_EQ(GetControl32BitValue(Control(ControlRole::PortPopup)), 1);
    }
    // With SSL off, the plain authentication popup is the one in use.
    SetControl32BitValue(Control(ControlRole::UseSSLCheckBox), 0);
    for (SInt32 item = 1; item <= 5; ++item) {
        SetControl32BitValue(Control(ControlRole::AuthenticationPopup), item);
        Post('AUTH');
        // Only items 4 and 5 show the POP period field and its label; items 1 to 3 hide both.
        EXPECT_EQ(IsControlVisible(Control(ControlRole::PopPeriodField)), item >= 4) << item;
        EXPECT_EQ(IsControlVisible(Control(ControlRole::PopPeriodLabel)), item >= 4) << item;
    }
}

// Mail's accounts: as many user names as servers are needed; a known server is replaced only
// when the user agrees.
TEST_F(ServerSettingsTest, MailAccountsAreImportedOnlyInPairs)
{
    // An empty name makes the scripts folder the test folder itself, where WriteScript puts its
    // files.
    ScriptRunner::SetScriptsFolder(FolderPath(""));
    // Three servers against two user names is an unequal count, so nothing is imported.
    WriteScript("MailSMTPServersScript", "a.org, b.org, c.org");
    WriteScript("MailSMTPServerUsernamesScript", "ann, bo");
    mPresenter->QueueAlert(1);
    mPresenter->QueueAlert(1);
    Post('MAIL');
    EXPECT_EQ(LastAlert(), "Mail SMTP server names and usernames not found.");
    EXPECT_TRUE(MailServerList::Names().isEmpty());

    MailServerEntry known;
    known.server = "b.org";
    known.port = "25";
    MailServerList::Store(known);
    // Only the servers script is rewritten; the user name script still gives "ann, bo", so the
    // counts now match.
    WriteScript("MailSMTPServersScript", "a.org, b.org");
    mPresenter->QueueAlert(1); // what was found
    // Answer 2 declines replacing the known b.org, so it keeps port 25 and is not given the user
    // name bo.
    mPresenter->QueueAlert(2); // b.org is known: keep it
    Post('MAIL');
    // The front request is the first import's alert, whose explanation lists the three servers and
    // two user names it found.
    EXPECT_EQ(mPresenter->Requests().front().explanation, "Servers: a.org, b.org, c.org, Usernames: ann, bo");
    EXPECT_EQ(MailServerList::Names(), (QStringList{"a.org", "b.org"}));
    // Servers and user names pair by position, so a.org gets ann.
    EXPECT_EQ(MailServerList::Find("a.org")->user, "ann");
    EXPECT_EQ(MailServerList::Find("b.org")->port, "25");
    EXPECT_EQ(MenuItems(), (QStringList{"Select Server...", "a.org", "b.org"}));
}

TEST_F(ServerSettingsTest, CancelPutsBackWhatTheSheetOpenedWith)
{
    // The opening values are read before any edits so the check after Cancel can compare against
    // them.
    const QString server = Text(ControlRole::ServerField);
    const SInt32 ssl = GetControl32BitValue(Control(ControlRole::UseSSLCheckBox));
    Type(ControlRole::ServerField, "typo.example");
    Type(ControlRole::PortField, "2525");
    // The check box is flipped whichever way it opened.
    SetControl32BitValue(Control(ControlRole::UseSSLCheckBox), ssl ? 0 : 1);
    Post('not!');
    EXPECT_FALSE(SheetController::IsSheetShown(Sheet()));
    EXPECT_EQ(Text(ControlRole::ServerField), server);
    // The opening port is not known here, so the test only checks that the typed 2525 is gone.
    EXPECT_NE(Text(ControlRole::PortField), "2525");
    EXPECT_EQ(GetControl32BitValue(Control(ControlRole::UseSSLCheckBox)), ssl);
    // The authentication pop-up shown is the one the restored box asks for.
    EXPECT_EQ(IsControlVisible(Control(ControlRole::SecureAuthenticationPopup)), ssl == 1);
}
