// The checks before a mailing: the Send command's refusals in order, Validate's server,
// sender and subject checks, the message assembled from the fields, the automatic mechanism
// choice and the server test against aiosmtpd, and the two address checks.
#include "MailingWindowFixture.h"

#include "../peers/SmtpServerPeer.h"
#include "../peers/TestCertificates.h"

#include "BrowserInstallation.h"
#include "ControlValues.h"
#include "PageImager.h"
#include "SecureMessenger.h"

#include <QFile>

#include <chrono>

namespace {

class SendPreparationTest : public MailingWindowTest {
protected:
    void SetUp() override
    {
        // The base fixture's setup runs first. The CA file is only swapped after it, and TearDown
        // undoes the two in the reverse order.
        MailingWindowTest::SetUp();
        // Every TLS peer below depends on these certificates, so the test stops here rather than
        // failing later with a confusing connection error.
        ASSERT_TRUE(TestCertificates::Shared().IsValid());
        // Kept so TearDown can restore the CA file. TheServerTestTellsACertificateThatIsNotTrusted
        // replaces it in the middle of a test.
        mSavedCAFile = SecureCAFile();
        SetSecureCAFile(TestCertificates::Shared().CAFile());
        // Cleared so a value left by another test cannot turn address verification or the
        // empty-subject question on or off. Tests set them explicitly when they need them.
        for (const char* key : {kVerifyEmailAddressesKey, kWarnIfSubjectEmptyKey})
            SetPreference(nullptr, CString256(key));
    }
    void TearDown() override
    {
        // Besides the CA file, the three test hooks are reset to zero and empty. A deadline or
        // imager program set by one test would otherwise carry into the next.
        MailingWindowTest::TearDown();
        SetSecureCAFile(mSavedCAFile);
        CBrevantoWindow::SetPortTestDeadlineForTests(std::chrono::milliseconds(0));
        PageImager::SetProgramForTests(QString());
        PageImager::SetDeadlineForTests(std::chrono::milliseconds(0));
    }

    // A stand-in page imager: a script running inBody (its arguments in "$@").
    QString WriteImager(const QString& inBody)
    {
        // The script lives in the fixture's folder. Its body sees the imager's arguments as "$@",
        // so a test can record them or misbehave on purpose.
        const QString path = FolderPath("imager");
        QFile script(path);
        EXPECT_TRUE(script.open(QIODevice::WriteOnly));
        script.write(("#!/bin/sh\n" + inBody + "\n").toUtf8());
        script.close();
        // Owner read, write and execute are needed so the path can be run directly as the program.
        // Without the execute bit the imager would count as unusable.
        script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        return path;
    }

    // A window with imported recipients, a manual sender and a server on loopback.
    CBrevantoWindow* MakeWindow(const std::vector<Person>& inPeople, UInt16 inPort = 25)
    {
        // The window is not deleted here. Tests that open connections call Cleanup themselves.
        auto* window = new CBrevantoWindow();
        // The recipients tab is set both through the control and in mRecipientsTab. The validate
        // test below sets the same pair together when it switches tabs.
        window->SelectRecipientsTab(2);
        window->mRecipientsTab = 2;
        for (const Person& person : inPeople)
            window->mImported.Append(person);
        // Sizes the send flags to the number of imported people. Tests that change the list
        // afterwards overwrite mImportSendFlags by hand to keep the two the same length.
        window->ResetSendFlags(CBrevantoWindow::ERecipientSource::imported, window->mImported.Count(),
                               window->mImportSendFlags, false);
        window->SelectSenderTab(2);
        window->mSenderTab = 2;
        SetText(window, ControlRole::SenderNameField, "Zoë Sender");
        SetText(window, ControlRole::SenderEmailField, "sender@brevanto.test");
        // ResolveSender has to run after the sender fields change. Tests that empty or retype the
        // sender email call it again before validating.
        window->ResolveSender();
        SetText(window, ControlRole::ServerField, "127.0.0.1");
        // Defaults to port 25; tests with a peer pass its port instead.
        SetText(window, ControlRole::PortField, QString::number(inPort));
        SetText(window, ControlRole::SubjectField, "Hello");
        return window;
    }

    static void SetText(CBrevantoWindow* inWindow, ControlRole inRole, const QString& inText)
    {
        SetControlText(inWindow->Control(inRole), inText);
    }

    // Requests().back() is only meaningful after at least one request. Every caller first makes
    // the window show a sheet or an alert.
    const ScriptedPresenter::Request& LastRequest() const { return mPresenter->Requests().back(); }

    std::string mSavedCAFile;
};

// The Send check refuses in two steps: first when there are no recipients at all, then when
// recipients exist but none is flagged. Each refusal consumes the queued OK.
TEST_F(SendPreparationTest, SendRefusesWithoutRecipientsThenWithoutFlaggedOnes)
{
    CBrevantoWindow* window = MakeWindow({});
    mPresenter->QueueSheet(kSheetOKCommand);
    EXPECT_FALSE(window->CheckBeforeSending());
    EXPECT_EQ(LastRequest().message, "There are no recipients to send mail to.");

    window->mImported.Append(Person("Ann", "Lee", "ann@example.org"));
    // Replaced by hand with one unflagged entry to match the one person appended after MakeWindow
    // sized the flags for an empty list.
    window->mImportSendFlags = std::vector<bool>{false};
    mPresenter->QueueSheet(kSheetOKCommand);
    EXPECT_FALSE(window->CheckBeforeSending());
    EXPECT_EQ(LastRequest().message, "There are no selected recipients to send mail to.");
    EXPECT_EQ(LastRequest().explanation, "Either the list of recipients is empty, or none are selected.");
}

TEST_F(SendPreparationTest, ValidateRefusesAMissingServerThenAMissingSenderInTheSourcesWording)
{
    CBrevantoWindow* window = MakeWindow({Person("Ann", "Lee", "ann@example.org")});
    // A server of only blanks counts as missing.
    SetText(window, ControlRole::ServerField, "  ");
    mPresenter->QueueSheet(kSheetOKCommand);
    EXPECT_FALSE(window->Validate(false));
    EXPECT_EQ(LastRequest().message, "Please specify a mail server.");

    SetText(window, ControlRole::ServerField, "127.0.0.1");
    SetText(window, ControlRole::SenderEmailField, "");
    window->ResolveSender();
    // The sender refusal is explained differently depending on the recipients tab. Tab 2 gets the
    // plain wording, and tab 1 gets the wording about the Address Book "Me" record.
    struct Case {
        SInt32 tab;
        const char* explanation;
    };
    const Case cases[] = {
        {2, "The sender email is used to specify the return address of the mail message."},
        {1, "The sender email is being retrieved from the Address Book \"Me\" record and is used to specify the "
            "return address of the mail message."},
    };
    for (const Case& c : cases) {
        window->mRecipientsTab = c.tab;
        window->SelectRecipientsTab(c.tab);
        mPresenter->QueueSheet(kSheetOKCommand);
        EXPECT_FALSE(window->Validate(false));
        EXPECT_EQ(LastRequest().message, "Sender email is empty.");
        EXPECT_EQ(LastRequest().explanation, c.explanation);
    }
}

TEST_F(SendPreparationTest, AnEmptySubjectAsksInTheWordingOfTheModeAndCancelStops)
{
    CBrevantoWindow* window = MakeWindow({Person("Ann", "Lee", "ann@example.org")});
    SetText(window, ControlRole::SubjectField, "");
    // Both modes ask the same question with a different explanation. Answering Cancel makes
    // Validate return false each time.
    for (const bool raw : {false, true}) {
        mPresenter->QueueAlert(kAlertStdAlertCancelButton);
        EXPECT_FALSE(window->Validate(raw));
        EXPECT_EQ(LastRequest().message, "The subject of the message is empty.");
        EXPECT_EQ(LastRequest().explanation, raw ? "Do you want to continue generating the raw source?"
                                                 : "Do you want to continue sending the message?");
    }
    // OK goes on to the end; the setting turned off asks nothing.
    mPresenter->QueueAlert(kAlertStdAlertOKButton);
    // OK lets Validate finish. The next call, with the warning preference false, asks nothing.
    // PendingAnswers of zero then shows the queued OK was used up and no other answer was waiting.
    EXPECT_TRUE(window->Validate(true));
    SetPreference("false", CString256(kWarnIfSubjectEmptyKey));
    EXPECT_TRUE(window->Validate(true));
    EXPECT_EQ(mPresenter->PendingAnswers(), 0u);
}

TEST_F(SendPreparationTest, TheMessageIsAssembledFromTheFieldsAsTheyStandNow)
{
    CBrevantoWindow* window = MakeWindow({Person("Ann", "Lee", "ann@example.org")});
    SetText(window, ControlRole::CcField, "cc@example.org");
    SetText(window, ControlRole::ReplyToField, "Reply <reply@example.org>");
    // Validate(true) assembles mMessage from the current fields. The sender name with its
    // non-ASCII letter comes out as a MIME encoded word, while Cc and Reply-To are copied as
    // typed.
    ASSERT_TRUE(window->Validate(true));
    EXPECT_STREQ(window->mMessage.from.buffer, "=?UTF-8?B?Wm/DqyBTZW5kZXI=?= <sender@brevanto.test>");
    EXPECT_STREQ(window->mMessage.cc.buffer, "cc@example.org");
    EXPECT_STREQ(window->mMessage.replyTo.buffer, "Reply <reply@example.org>");

    // A field emptied since leaves nothing of its old value behind.
    SetText(window, ControlRole::CcField, "");
    // Assembling again after Cc was emptied must leave cc at length 0, not the earlier value.
    ASSERT_TRUE(window->Validate(true));
    EXPECT_EQ(window->mMessage.cc.length, 0);
}

TEST_F(SendPreparationTest, AutomaticBecomesTheFirstOfferedMechanismOrPlain)
{
    struct Case {
        const char* offered;
        SInt16 chosen;
        const char* status;
    };
    // Automatic (value 1) becomes the first mechanism the server offers. The status strings pair 2
    // with PLAIN and 3 with LOGIN; an offer naming neither falls back to 2.
    const Case cases[] = {
        {"PLAIN LOGIN", 2, "PLAIN authentication chosen"},
        {"LOGIN CRAM-MD5", 3, "LOGIN authentication chosen"},
        {"", 2, "PLAIN authentication chosen"},
    };
    for (const Case& c : cases) {
        // A STARTTLS peer that accepts user:secret and advertises the case's mechanisms.
        SmtpServerPeer peer({SmtpServerPeer::EMode::startTLS, {"user:secret"}, c.offered});
        ASSERT_TRUE(peer.IsRunning());
        CBrevantoWindow* window = MakeWindow({Person("Ann", "Lee", "ann@example.org")}, peer.Port());
        SetText(window, ControlRole::UserNameField, "user");
        SetText(window, ControlRole::PasswordField, "secret");
        window->SetSecureMechanismValue(1);
        ASSERT_TRUE(window->AssembleMessage(false)) << c.offered;
        EXPECT_EQ(window->GetSecureMechanismValue(), c.chosen) << c.offered;
        // checkSucceeded of 1 is the record the server test left when it passed.
        EXPECT_EQ(window->checkSucceeded, 1) << c.offered;
        EXPECT_TRUE(peer.Messages().empty());  // the automatic test sends nothing

        // The raw source never connects: it takes what the last test found.
        window->SetSecureMechanismValue(1);
        // For the raw source, only the stored list of detected mechanisms is consulted. Naming
        // only CRAM-MD5 here makes the choice 4, with no new connection.
        window->detectedMechanisms.Assign("AUTH CRAM-MD5");
        window->AssembleMessage(true);
        EXPECT_EQ(window->GetSecureMechanismValue(), 4);
        // Cleaned up inside the loop so each case's connection ends before the next peer starts.
        window->Cleanup();
    }
}

TEST_F(SendPreparationTest, TheInteractiveServerTestMailsTheSenderAndTellsTheOutcome)
{
    SmtpServerPeer peer({SmtpServerPeer::EMode::startTLS, {"user:secret"}});
    ASSERT_TRUE(peer.IsRunning());
    CBrevantoWindow* window = MakeWindow({}, peer.Port());
    SetText(window, ControlRole::UserNameField, "user");
    SetText(window, ControlRole::PasswordField, "secret");
    mPresenter->QueueAlert(kAlertStdAlertOKButton);
    // With a sender set, the interactive test mails a "Testing Port" message to the sender's own
    // address and then reports that the port accepted.
    window->TestServerPort(true);
    EXPECT_EQ(LastRequest().message,
              QStringLiteral("127.0.0.1: This server did accept a connection on port %1.").arg(peer.Port()));
    ASSERT_EQ(peer.Messages().size(), 1u);
    EXPECT_EQ(peer.Messages()[0].rcptTos, QStringList{"sender@brevanto.test"});
    EXPECT_TRUE(peer.Messages()[0].data.contains("Subject: Testing Port"));
    // The Test Port button must be enabled again once the test ends.
    EXPECT_TRUE(IsControlEnabled(window->Control(ControlRole::TestPortButton)));

    // Without a sender only the connection is tried: no message with an empty envelope sender.
    SetText(window, ControlRole::SenderEmailField, "");
    mPresenter->QueueAlert(kAlertStdAlertOKButton);
    window->TestServerPort(true);
    EXPECT_TRUE(LastRequest().message.contains("did accept a connection"));
    // Still one message, and the peer saw MAIL only once in total. The second test therefore never
    // began a transaction with an empty sender.
    EXPECT_EQ(peer.Messages().size(), 1u);
    EXPECT_EQ(peer.Verbs().count("MAIL"), 1);

    // A free loopback port that nothing listens on, so the connection is refused.
    const UInt16 closed = UInt16(PeerProcess::FreeLoopbackPort());
    SetText(window, ControlRole::PortField, QString::number(closed));
    mPresenter->QueueAlert(kAlertStdAlertOKButton);
    window->TestServerPort(true);
    EXPECT_EQ(LastRequest().message,
              QStringLiteral("127.0.0.1: This server did not accept a connection on port %1.").arg(closed));
    EXPECT_EQ(LastRequest().explanation, "Try a different port or mail server.");

    // Empty fields are named before anything connects.
    SetText(window, ControlRole::PortField, "");
    mPresenter->QueueAlert(kAlertStdAlertOKButton);
    window->TestServerPort(true);
    EXPECT_EQ(LastRequest().message, "Testing a port requires a port.");
    // The port is still empty here, yet the message names the server. A missing server is
    // therefore reported before a missing port.
    SetText(window, ControlRole::ServerField, "");
    mPresenter->QueueAlert(kAlertStdAlertOKButton);
    window->TestServerPort(true);
    EXPECT_EQ(LastRequest().message, "Testing a port requires a mail server.");
}

// A certificate the system does not trust is told as that, with the host and the ways on, not
// as a port that refused; trusting the server in its settings lets the test through.
TEST_F(SendPreparationTest, TheServerTestTellsACertificateThatIsNotTrusted)
{
    SmtpServerPeer peer({SmtpServerPeer::EMode::startTLS});
    ASSERT_TRUE(peer.IsRunning());
    CBrevantoWindow* window = MakeWindow({}, peer.Port());
    // The system bundle does not contain the test authority, so the peer's certificate fails
    // verification.
    SetSecureCAFile("/etc/ssl/certs/ca-certificates.crt");

    mPresenter->QueueAlert(kAlertStdAlertOKButton);
    window->TestServerPort(true);
    EXPECT_EQ(LastRequest().message, "127.0.0.1: The server's certificate is not trusted: it is not signed by a "
                                     "certificate authority this system trusts.");
    EXPECT_TRUE(LastRequest().explanation.contains("\"Accept any certificate\" in Server Settings"));
    EXPECT_TRUE(LastRequest().explanation.contains("update-ca-certificates"));
    EXPECT_EQ(window->checkSucceeded, 0);

    // Checking "Accept any certificate" skips that verification. Because the sender is set, the
    // passing test also delivers one message.
    SetControl32BitValue(window->Control(ControlRole::AcceptAnyCertificateCheckBox), 1);
    mPresenter->QueueAlert(kAlertStdAlertOKButton);
    window->TestServerPort(true);
    EXPECT_TRUE(LastRequest().message.contains("did accept a connection")) << LastRequest().message.toStdString();
    EXPECT_EQ(peer.Messages().size(), 1u);
}

TEST_F(SendPreparationTest, AServerThatNeverGreetsFailsTheTestAtItsDeadline)
{
    SmtpServerPeer peer({SmtpServerPeer::EMode::silent});
    ASSERT_TRUE(peer.IsRunning());
    CBrevantoWindow* window = MakeWindow({}, peer.Port());
    // The silent peer never sends a greeting, so only this 1500 ms deadline can end the test. The
    // 15-second bound below leaves wide room while still catching a check that waits on its own.
    CBrevantoWindow::SetPortTestDeadlineForTests(std::chrono::milliseconds(1500));
    mPresenter->QueueAlert(kAlertStdAlertOKButton);
    const auto start = std::chrono::steady_clock::now();
    window->TestServerPort(true);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(15));
    // checkDone 1 with checkSucceeded 0 records a check that finished and failed.
    EXPECT_EQ(window->checkDone, 1);
    EXPECT_EQ(window->checkSucceeded, 0);
    EXPECT_TRUE(LastRequest().message.contains("did not accept"));
    EXPECT_TRUE(IsControlEnabled(window->Control(ControlRole::TestPortButton)));

    // The check ended at the same deadline: closing the window does not wait for the server
    // (before, it waited for the check's 30-second idle time-out, or for ever on a server that
    // kept the conversation alive).
    const auto closing = std::chrono::steady_clock::now();
    // Cleanup must return well inside 10 seconds, which shows that the connection ended at the
    // same deadline.
    window->Cleanup();
    EXPECT_LT(std::chrono::steady_clock::now() - closing, std::chrono::seconds(10));
}

TEST_F(SendPreparationTest, VerificationReportsFlaggedRecipientsWithAnEmptyOrMalformedAddress)
{
    CBrevantoWindow* window = MakeWindow({
        Person("Ann", "Lee", "ann@example.org"),
        Person("No", "Address", ""),
        Person("Two", "Addresses", "two@example.org, not an address"),
        Person("Bad", "Unflagged", "bad address"),
        Person("Ok", "Two", "ok@example.org,ok2@example.org"),
    });
    // Row 3 is unflagged, so its bad address is not checked. Row 1 is empty, and row 2 has a
    // malformed second address after its valid one. Row 4's two addresses, separated by a comma
    // without a blank, both pass, which gives {1, 2}.
    window->mImportSendFlags = std::vector<bool>{true, true, true, false, true};
    EXPECT_EQ(window->ValidateFlaggedAddresses(), (std::vector<SInt32>{1, 2}));

    mPresenter->QueueSheet(kSheetOKCommand);
    EXPECT_FALSE(window->VerifyAddresses(false));
    EXPECT_EQ(LastRequest().message, "Some flagged email addresses did not pass verification.");
    EXPECT_EQ(LastRequest().explanation, "Recipients with malformed email addresses have been selected (see the "
                                         "Brevanto Console log for more information.)");

    // With verification on, Send stops there.
    SetPreference("true", CString256(kVerifyEmailAddressesKey));
    mPresenter->QueueSheet(kSheetOKCommand);
    EXPECT_FALSE(window->CheckBeforeSending());
    EXPECT_TRUE(LastRequest().explanation.startsWith("Use the \"Select Recipients...\"  window"));
}

TEST_F(SendPreparationTest, DuplicatesIgnoreLetterCaseAndNeverNameTheFirstOccurrence)
{
    CBrevantoWindow* window = MakeWindow({
        Person("A", "One", "Ann@Example.org"),
        Person("B", "Two", "bob@example.org"),
        Person("C", "Three", "carl@example.org, ann@example.ORG"),
        Person("D", "Four", "BOB@example.org"),
        Person("E", "Five", ""),
    });
    // All flags are off, yet duplicates are still found, so Find Duplicates looks at every row.
    window->mImportSendFlags = std::vector<bool>{false, false, false, false, false};  // flags do not matter
    // Row 2's second address matches row 0 once letter case is ignored, and row 3 matches row 1.
    // The earlier rows 0 and 1 are never named, and the empty row 4 is skipped.
    EXPECT_EQ(window->CheckDuplicateAddresses(), (std::vector<SInt32>{2, 3}));
    // Blanks around each piece are trimmed, and empty pieces from doubled or trailing commas are
    // dropped.
    EXPECT_EQ(SplitRecipientAddresses(" a@b.c,, d@e.f ,"), (QStringList{"a@b.c", "d@e.f"}));
}

TEST_F(SendPreparationTest, ThePageImageIsMadeFromAFileURLAndReachesTheDrawer)
{
    const QString arguments = FolderPath("arguments");
    PageImager::SetProgramForTests(WriteImager(
        QStringLiteral("printf '%s\\n' \"$@\" > '%1'\nprintf 'jpeg' > \"$TMPDIR/Brevanto-$(id -u)/load-url-1963.jpg\"")
            .arg(arguments)));
    CBrevantoWindow* window = MakeWindow({Person("Ann", "Lee", "ann@example.org")});
    window->mImageHTML = 1;
    SetText(window, ControlRole::SourceField, "/srv/web pages/100% offer.html");
    // The image path is removed first so that a file left by another run cannot satisfy the
    // attachment check.
    QFile::remove(PageImager::ImagePath());

    mPresenter->QueueSheet(kSheetOKCommand);
    ASSERT_TRUE(window->ImageWebPageIfRequested());
    QFile recorded(arguments);
    ASSERT_TRUE(recorded.open(QIODevice::ReadOnly));
    // The source path becomes a file URL. The space is escaped as %20 and the percent sign as %25,
    // and two further arguments follow.
    EXPECT_EQ(QString::fromUtf8(recorded.readAll()),
              "file:///srv/web%20pages/100%25%20offer.html\njpg\n3\n");
    EXPECT_TRUE(window->mAttachmentPaths.contains(PageImager::ImagePath()));

    // In image mode the message carries the image in place of a body.
    ASSERT_TRUE(window->AssembleMessage(true));
    // With mImageHTML set, the assembled message has an empty body and exactly one attachment.
    EXPECT_EQ(window->mMessage.body.length, 0);
    ASSERT_EQ(window->mMessage.attachments.Count(), 1);
}

TEST_F(SendPreparationTest, AnImagerThatNeverEndsIsStoppedAndSendStops)
{
    // exec replaces the shell with sleep, so stopping the program at the 500 ms deadline stops the
    // sleep itself.
    PageImager::SetProgramForTests(WriteImager("exec sleep 600"));
    PageImager::SetDeadlineForTests(std::chrono::milliseconds(500));
    CBrevantoWindow* window = MakeWindow({Person("Ann", "Lee", "ann@example.org")});
    window->mImageHTML = 1;
    SetText(window, ControlRole::SourceField, "http://127.0.0.1:9/page.html");
    const auto start = std::chrono::steady_clock::now();
    // Two OK sheets are queued because CheckBeforeSending may show more than one sheet before it
    // gives up.
    mPresenter->QueueSheet(kSheetOKCommand);
    mPresenter->QueueSheet(kSheetOKCommand);
    EXPECT_FALSE(window->CheckBeforeSending());
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
    EXPECT_EQ(LastRequest().message, "The page could not be imaged.");
    // A failed imaging run adds no attachment.
    EXPECT_TRUE(window->mAttachmentPaths.isEmpty());

    // Without the imager the option is refused at once.
    PageImager::SetProgramForTests(FolderPath("missing"));
    mPresenter->QueueSheet(kSheetOKCommand);
    EXPECT_FALSE(window->ImageWebPageIfRequested());
    EXPECT_EQ(LastRequest().message, "Brevanto requires Quicktime 6.4 or greater to image HTML.");

    // With the imager but without the browser it drives, the sheet says what to install, and
    // the imager is not run.
    const QString ran = FolderPath("imager-ran");
    PageImager::SetProgramForTests(WriteImager(QStringLiteral("touch '%1'").arg(ran)));
    const QByteArray browser = qgetenv(BrowserInstallation::kBrowserVariable);
    // The browser variable points at a path that does not exist. It is restored straight after the
    // call and before the checks, so a failed expectation cannot leave the environment changed for
    // later tests.
    qputenv(BrowserInstallation::kBrowserVariable, QFile::encodeName(FolderPath("no-chromium")));
    mPresenter->QueueSheet(kSheetOKCommand);
    EXPECT_FALSE(window->ImageWebPageIfRequested());
    qputenv(BrowserInstallation::kBrowserVariable, browser);
    EXPECT_EQ(LastRequest().message, "Page imaging needs chromium, which is not installed.");
    EXPECT_TRUE(LastRequest().explanation.contains("sudo apt install chromium")) << LastRequest().explanation.toStdString();
    EXPECT_FALSE(QFile::exists(ran));
}

} // namespace

// Every field a user types addresses in is held to the import's rule before anything is built:
// a domain in its own letters is taken (and sent in its xn-- form), an address the send would
// refuse is told with its field and why, and nothing is sent.
TEST_F(SendPreparationTest, TypedAddressesAreHeldToTheImportsRuleFieldByField)
{
    CBrevantoWindow* window = MakeWindow({Person("Ann", "Lee", "ann@example.org")});
    // Each typed entry is tried in every address field. A null reason means the entry must pass;
    // otherwise the refusal sheet must name the field and contain the reason.
    const struct {
        ControlRole field;
        const char* shown;
    } fields[] = {{ControlRole::SenderEmailField, "sender's address"},
                  {ControlRole::CcField, "Cc"},
                  {ControlRole::BccField, "Bcc"},
                  {ControlRole::ReplyToField, "Reply-To"},
                  {ControlRole::ReturnPathField, "Return Path"}};
    const struct {
        const char* typed;
        const char* why; // null: taken
    } typed[] = {
        {"joerg@müller.example", nullptr},
        {"Jörg Müller <joerg@müller.example>", nullptr},
        {"\"Müller, Jörg\" <joerg@müller.example>, ann@example.org", nullptr},
        {"用户@example.org", "outside ASCII"},
        {"王 <用户@example.org>", "outside ASCII"},
        {"ann@example", "top-level name"},
        {"Sales team", "not written as an address"},
        {"ann@exa mple.org", "not written as an address"},
    };
    for (const auto& field : fields) {
        for (const auto& test : typed) {
            SCOPED_TRACE(std::string(field.shown) + ": " + test.typed);
            // Entries with a display name or a list are skipped for the sender field, which holds
            // one bare address.
            const bool sender = field.field == ControlRole::SenderEmailField;
            // The sender field holds one address, no name and no list.
            if (sender && (QString::fromUtf8(test.typed).contains('<') || QString::fromUtf8(test.typed).contains(',')))
                continue;
            SetText(window, field.field, QString::fromUtf8(test.typed));
            if (sender)
                window->ResolveSender();
            // A sheet answer is queued only when a refusal is expected. The request count taken
            // next then proves that exactly one sheet was shown.
            if (test.why)
                mPresenter->QueueSheet(kSheetOKCommand);
            const size_t asked = mPresenter->Requests().size();
            EXPECT_EQ(window->CheckTypedAddresses(), test.why == nullptr);
            if (test.why) {
                ASSERT_EQ(mPresenter->Requests().size(), asked + 1);
                EXPECT_EQ(LastRequest().message, QStringLiteral("The %1 can not be used.").arg(field.shown));
                EXPECT_TRUE(LastRequest().explanation.contains(QString::fromUtf8(test.why)))
                    << LastRequest().explanation.toStdString();
            }
        }
        // Each field is put back to the sender address or to empty before the next field is tried.
        // That way only the field under test can be refused.
        SetText(window, field.field,
                field.field == ControlRole::SenderEmailField ? QStringLiteral("sender@brevanto.test") : QString());
        window->ResolveSender();
    }
}
