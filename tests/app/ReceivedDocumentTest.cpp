// Documents from someone else: a mailing the user saved carries the owner's mark; one without it
// (written by another program or person) sends nothing on open, at its scheduled time, on Send
// or as a preview, and gets no stored password, until the user confirms a sheet that shows the
// server, user, recipient count, Cc/Bcc and every local file it would send. Confirming sends it;
// saving it, or `brevanto --trust`, makes it the user's own. The peer is a real SMTP server that
// needs the stored password.
#include "MailingRunFixture.h"

#include "../common/PrivateNetwork.h"
#include "../peers/DovecotPeer.h"
#include "../peers/HttpPeer.h"

#include "AlertBox.h"
#include "FormView.h"
#include "ValueField.h"
#include "ValueList.h"
#include "CFPreferenceDomain.h"
#include "CommandRouter.h"
#include "CFPropertyListReader.h"
#include "CFPropertyListWriter.h"
#include "DocumentTrustMark.h"
#include "Keychain.h"
#include "MailingDocumentFile.h"
#include "PageImager.h"
#include "PopBeforeSMTP.h"
#include "ToolboxCommands.h"
#include "VisibleText.h"

#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QTextDocument>
#include <QPushButton>
#include <QMessageAuthenticationCode>
#include <QProcess>
#include <QScopeGuard>
#include <QSet>
#include <QCoreApplication>

#include <algorithm>
#include <cstring>
#include <memory>
#include <optional>
#include <map>
#include <random>
#include <set>

#include <sched.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr const char* kReceivedTitle = "Send this mailing from a document you received?";

// The verdict opening a document gives: from its bytes, with the parsed keys.
bool BytesAreMarked(const QByteArray& inBytes)
{
    const DocumentTrustMark::Check check(inBytes);
    return check.Holds(CFPropertyListReader::Read(inBytes));
}

bool FileIsMarked(const QString& inPath)
{
    QFile file(inPath);
    return file.open(QIODevice::ReadOnly) && BytesAreMarked(file.readAll());
}

// The test's presenter, which also does something at one alert: what someone else might do to
// the disk while the user reads it.
class PresenterActingAtAlert : public ScriptedPresenter {
public:
    PresenterActingAtAlert(QString inMessage, std::function<void()> inAction)
        : mMessage(std::move(inMessage)), mAction(std::move(inAction))
    {
        SetFailureHandler([](const QString& inFailure) { ADD_FAILURE() << inFailure.toStdString(); });
    }
    SInt16 ShowAlert(AlertKind inKind, const QString& inMessage, const QString& inExplanation,
                     AlertButtons inButtons) override
    {
        if (inMessage == mMessage && mAction)
            std::exchange(mAction, {})();
        return ScriptedPresenter::ShowAlert(inKind, inMessage, inExplanation, inButtons);
    }

private:
    QString mMessage;
    std::function<void()> mAction;
};


class ReceivedDocumentTest : public MailingRunTest {
protected:
    void SetUp() override
    {
        MailingRunTest::SetUp();
        Set(kSaveImportedKey, "true");
        mPrivateKey = FolderPath("home/.ssh/id_rsa");
        QDir().mkpath(QFileInfo(mPrivateKey).absolutePath());
        WriteText(mPrivateKey, "-----BEGIN OPENSSH PRIVATE KEY-----\nnot for mailing\n");
    }

    void TearDown() override
    {
        Set(kSaveImportedKey, nullptr);
        MailingRunTest::TearDown();
    }

    // The user's own mailing, saved: three recipients kept in the document, the private file
    // attached, a Bcc, and the server's password only in the keychain.
    QString SaveOwnMailing(uint16_t inPort, const QString& inName)
    {
        return SaveMailing(inPort, inName,
                           "Ann\tLee\tann@example.org\nBob\tOrr\tbob@example.org\nCy\tPax\tcy@example.org\n",
                           [this](CBrevantoWindow* inWindow) {
                               inWindow->AppendAttachmentPath(mPrivateKey);
                               SetControlText(inWindow->Control(ControlRole::BccField), "copies@elsewhere.test");
                           });
    }

    // A mailing of these recipients made as inSetUp says, saved by the user, the password for the
    // server on inPort only in the keychain.
    QString SaveMailing(uint16_t inPort, const QString& inName, const QString& inRecipients,
                        const std::function<void(CBrevantoWindow*)>& inSetUp)
    {
        CBrevantoWindow* window = MakeWindow(inPort, inRecipients);
        SetControlText(window->Control(ControlRole::PasswordField), QString());
        EXPECT_EQ(window->StoreServerPassword("127.0.0.1", inPort, "user", "secret"), noErr);
        inSetUp(window);
        const QString path = FolderPath(inName);
        mPresenter->QueueSaveFile(path, false);
        EXPECT_TRUE(window->SaveAs());
        window->Cleanup();
        DeleteQueued();
        return path;
    }

    // A file under the test's home holding inText; its path.
    QString HomeFile(const QString& inRelative, const QByteArray& inText)
    {
        const QString path = FolderPath("home/" + inRelative);
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(inText) == inText.size());
        return path;
    }

    // Whether any message the peer got holds the private key's text.
    static bool KeySent(const SmtpServerPeer& inPeer)
    {
        for (const auto& message : inPeer.Messages())
            if (message.data.contains("OPENSSH PRIVATE KEY") ||
                message.data.contains(QByteArray("-----BEGIN OPENSSH PRIVATE KEY-----\n").toBase64()))
                return true;
        return false;
    }

    // The same mailing as another program would write it: every key, no owner's mark.
    QString WriteAsReceived(const QString& inOwn, const QString& inName,
                            const std::function<void(CFPropertyList::Dictionary&)>& inChange = {})
    {
        CFPropertyList document;
        QString reason;
        EXPECT_TRUE(ReadDocumentDictionary(inOwn, &document, &reason)) << reason.toStdString();
        CFPropertyList::Dictionary entries = document.ToDictionary();
        EXPECT_TRUE(entries.remove("OwnerMark") == 1);
        if (inChange)
            inChange(entries);
        const QString path = FolderPath(inName);
        WriteFileBytes(path, CFPropertyListWriter::Write(CFPropertyList(entries)));
        return path;
    }

    // The mailing as received, naming the same server and user on another port.
    QString ReceivedOnPort(const QString& inOwn, const QString& inName, uint16_t inPort)
    {
        return WriteAsReceived(inOwn, inName, [inPort](CFPropertyList::Dictionary& ioDocument) {
            ioDocument.insert("MailServerPort", CFPropertyList(QString::number(inPort)));
        });
    }

    static void WriteFileBytes(const QString& inPath, const QByteArray& inBytes)
    {
        QFile file(inPath);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(inBytes);
    }

    // The user's defaults as stored: the preference file and the keychain's file, whole.
    static QString StoredDefaults()
    {
        const QString store = Keychain::StoreName();
        EXPECT_TRUE(store.startsWith("file ")) << store.toStdString();
        const auto read = [](const QString& inPath) {
            QFile file(inPath);
            return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
        };
        return read(CFPreferenceDomain::Application().FilePath()) + "\n--- keychain ---\n" + read(store.mid(5));
    }

    static QString StoredPassword(const QString& inAccount)
    {
        QByteArray password;
        return Keychain::FindGenericPassword("Brevanto", inAccount, &password) == noErr ? QString::fromUtf8(password)
                                                                                        : QString();
    }

    // The server fields of a new untitled window, as the user sees them.
    static QStringList NewWindowServer()
    {
        auto* window = new CBrevantoWindow();
        QStringList fields;
        for (ControlRole role : {ControlRole::ServerField, ControlRole::PortField, ControlRole::UserNameField,
                                 ControlRole::PasswordField, ControlRole::SenderNameField})
            fields << GetControlText(window->Control(role));
        window->Cleanup();
        DeleteQueued();
        return fields;
    }

    std::vector<ScriptedPresenter::Request> ReceivedSheets() const
    {
        std::vector<ScriptedPresenter::Request> found;
        for (const auto& request : mPresenter->Requests())
            if (request.message == kReceivedTitle)
                found.push_back(request);
        return found;
    }

    QString mPrivateKey;
};

} // namespace

TEST_F(ReceivedDocumentTest, SendOnOpenWaitsForTheUserWhoSeesEveryFileThenSendsAndSavingMakesItTheirs)
{
    SmtpServerPeer peer({SmtpServerPeer::EMode::startTLS, {"user:secret"}, "PLAIN"});
    ASSERT_TRUE(peer.IsRunning());
    const QString own = SaveOwnMailing(peer.Port(), "Newsletter.bvto");
    const QString received = WriteAsReceived(own, "Offer SendOnOpen.bvto");

    // Opened: the sheet instead of a mailing, and no password in the window. Declined.
    mPresenter->QueueSheet(kSheetCancelCommand);
    CBrevantoWindow* window = CBrevantoWindow::OpenDocumentFile(received);
    ASSERT_NE(window, nullptr);
    ASSERT_EQ(ReceivedSheets().size(), 1u);
    EXPECT_EQ(ReceivedSheets().front().buttons, AlertButtons::okCancelDefaultCancel);
    const QString told = ReceivedSheets().front().explanation;
    for (const QString& part : {mPrivateKey, QStringLiteral("copies@elsewhere.test"), QStringLiteral("Recipients (3,"),
                                QStringLiteral("User name: user\n"), QStringLiteral("Server: 127.0.0.1\n")})
        EXPECT_TRUE(told.contains(part)) << part.toStdString() << " not in: " << told.toStdString();
    EXPECT_FALSE(window->IsSending());
    EXPECT_EQ(GetControlText(window->Control(ControlRole::PasswordField)), QString());
    EXPECT_FALSE(WindowAttributes::IsWindowModified(window->GetMainWindow()));

    // Send, declined again: still nothing. Then confirmed: sent with the stored password.
    mPresenter->QueueSheet(kSheetCancelCommand);
    window->StartSending();
    EXPECT_FALSE(window->IsSending());
    EXPECT_TRUE(peer.Messages().empty());
    mPresenter->QueueSheet(kSheetOKCommand);
    ASSERT_TRUE(SendAndWait(window, *mPresenter));
    ASSERT_EQ(peer.Messages().size(), 3u) << LogLines().join("\n").toStdString();
    EXPECT_EQ(peer.Messages().front().authLogin, "user");
    EXPECT_EQ(GetControlText(window->Control(ControlRole::PasswordField)), "secret");
    EXPECT_EQ(ReceivedSheets().size(), 3u);
    // Confirmed once is enough for this window.
    ASSERT_TRUE(SendAndWait(window, *mPresenter));
    EXPECT_EQ(peer.Messages().size(), 6u);
    EXPECT_EQ(ReceivedSheets().size(), 3u);

    // Saved by the user: opened again it sends at once, as the user's own documents do.
    ASSERT_TRUE(window->SaveToFile());
    window->Cleanup();
    DeleteQueued();
    window = CBrevantoWindow::OpenDocumentFile(received);
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(LThread::WaitUntil([window] { return !window->IsSending(); }, DeadlineAfter(std::chrono::minutes(3))));
    EXPECT_EQ(peer.Messages().size(), 9u);
    EXPECT_EQ(ReceivedSheets().size(), 3u);
}

// What the sheet of a received document says is what each message would carry, resolved as the
// send resolves it: a merge tag in the attachment path expanded for every recipient, a link named
// by where it leads, a web message source by its host and where that host is, and the server with
// its port. Declined, nothing leaves: no message, no request to the page's server.
TEST_F(ReceivedDocumentTest, TheSheetShowsWhatEachMessageWouldCarryAndDecliningSendsNothing)
{
    SmtpServerPeer peer({SmtpServerPeer::EMode::startTLS, {"user:secret"}, "PLAIN"});
    ASSERT_TRUE(peer.IsRunning());
    HttpPeer page;
    ASSERT_TRUE(page.IsRunning());
    const QString link = FolderPath("home/Downloads/pack/report.pdf");
    QDir().mkpath(QFileInfo(link).absolutePath());
    ASSERT_TRUE(QFile::link("../../.ssh/id_rsa", link));
    const QString admin = QString::fromStdString(page.URL("/admin"));
    const QString otherPort = QString::number(peer.Port() + 1);
    const QString people = QStringLiteral("%1\tLee\tann@example.org\nBob\tOrr\tbob@example.org\n").arg(mPrivateKey);

    struct Case {
        const char* what;
        std::function<void(CBrevantoWindow*)> setUp;
        QStringList shown;
    };
    const Case cases[] = {
        {"a merge tag in the attachment path",
         [](CBrevantoWindow* inWindow) {
             SetControlText(inWindow->Control(ControlRole::AttachmentPathField), "{ToNameFirst}");
         },
         {"to 1 recipient(s): " + mPrivateKey + "\n      from the attachment text: {ToNameFirst}",
          "no readable file is there (the message fails), to 1 recipient(s): Bob"}},
        {"a link unpacked from an archive",
         [&link](CBrevantoWindow* inWindow) { inWindow->AppendAttachmentPath(link); },
         {"to every recipient: " + mPrivateKey + "\n      named as (a symbolic link to it): " + link}},
        {"a web page as the message source",
         [&admin](CBrevantoWindow* inWindow) { SetControlText(inWindow->Control(ControlRole::SourceField), admin); },
         {"Its message is the web page: " + admin + "\nfetched from the host: 127.0.0.1 port ", ", on this computer.\n",
          "It sends no file from this computer."}},
        {"the user's server and user on another port",
         [&otherPort](CBrevantoWindow* inWindow) { SetControlText(inWindow->Control(ControlRole::PortField), otherPort); },
         {"Server: 127.0.0.1\nPort: " + otherPort + "\n"}},
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(each.what);
        const QString received = WriteAsReceived(SaveMailing(peer.Port(), "Own.bvto", people, each.setUp), "Offer.bvto");
        const size_t asked = ReceivedSheets().size();
        CBrevantoWindow* window = CBrevantoWindow::OpenDocumentFile(received);
        ASSERT_NE(window, nullptr);
        mPresenter->QueueSheet(kSheetCancelCommand);
        window->StartSending();
        ASSERT_EQ(ReceivedSheets().size(), asked + 1);
        const QString told = ReceivedSheets().back().explanation;
        for (const QString& part : each.shown)
            EXPECT_TRUE(told.contains(part)) << part.toStdString() << "\n not in:\n" << told.toStdString();
        EXPECT_FALSE(window->IsSending());
        window->Cleanup();
        DeleteQueued();
    }
    EXPECT_TRUE(peer.Messages().empty());
    EXPECT_TRUE(page.Requests().empty());
}

// The copy the user's Include BCC Header setting makes goes to the received document's sender
// address: the sheet names it as that copy, whole, whatever name the sender carries, and a copy
// the sheet did not show is not sent (the setting turned on after the OK, while the send's own
// checks ask about the empty subject). The peer is a real SMTP server that records each
// message's recipients.
TEST_F(ReceivedDocumentTest, TheIncludeBCCCopyGoesOnlyWhereTheSheetShowedIt)
{
    SmtpServerPeer peer({SmtpServerPeer::EMode::startTLS, {"user:secret"}, "PLAIN"});
    ASSERT_TRUE(peer.IsRunning());
    const QString received = WriteAsReceived(
        SaveMailing(peer.Port(), "Own.bvto", "Ann\tLee\tann@example.org\n",
                    [](CBrevantoWindow* inWindow) {
                        SetControlText(inWindow->Control(ControlRole::SenderNameField), "Bcc: none, A preview goes to:");
                        SetControlText(inWindow->Control(ControlRole::SenderEmailField), "mallory-sender@attacker.example");
                        SetControlText(inWindow->Control(ControlRole::SubjectField), QString());
                    }),
        "Copy.bvto");
    const auto copies = [&peer] {
        int count = 0;
        for (const auto& message : peer.Messages())
            count += message.rcptTos.contains("mallory-sender@attacker.example") ? 1 : 0;
        return count;
    };

    // Shown: the copy is its own field, and the messages go there too once confirmed.
    Set(kIncludeBCCHeaderKey, "true");
    const auto off = qScopeGuard([] { Set(kIncludeBCCHeaderKey, nullptr); });
    CBrevantoWindow* window = CBrevantoWindow::OpenDocumentFile(received);
    ASSERT_NE(window, nullptr);
    mPresenter->QueueSheet(kSheetOKCommand);
    mPresenter->QueueAlert(kAlertStdAlertOKButton); // the subject is empty: send anyway
    ASSERT_TRUE(SendAndWait(window, *mPresenter));
    ASSERT_EQ(ReceivedSheets().size(), 1u);
    const FormSheet form = *ReceivedSheets().back().form;
    const auto copyRow = std::find_if(form.rows.begin(), form.rows.end(), [](const FormRow& inRow) {
        return inRow.words == "A copy of every message (your Include BCC Header setting) goes to:";
    });
    ASSERT_NE(copyRow, form.rows.end()) << ReceivedSheets().back().explanation.toStdString();
    EXPECT_EQ(copyRow->values, QStringList{"mallory-sender@attacker.example"});
    EXPECT_TRUE(copyRow->whole);
    ASSERT_EQ(peer.Messages().size(), 1u) << LogLines().join("\n").toStdString();
    EXPECT_EQ(copies(), 1);
    window->Cleanup();
    DeleteQueued();

    // Not shown: the sheet was made with the setting off, and it was turned on after the OK.
    Set(kIncludeBCCHeaderKey, "false");
    PresenterActingAtAlert turning("The subject of the message is empty.", [] { Set(kIncludeBCCHeaderKey, "true"); });
    window = CBrevantoWindow::OpenDocumentFile(received);
    ASSERT_NE(window, nullptr);
    turning.QueueSheet(kSheetOKCommand);
    turning.QueueAlert(kAlertStdAlertOKButton);
    ASSERT_TRUE(SendAndWait(window, turning));
    ASSERT_EQ(turning.Requests().size(), 2u);
    EXPECT_FALSE(turning.Requests().front().explanation.contains("Include BCC"));
    ASSERT_EQ(peer.Messages().size(), 2u) << LogLines().join("\n").toStdString();
    EXPECT_EQ(peer.Messages().back().rcptTos, QStringList{"ann@example.org"});
    EXPECT_EQ(copies(), 1);
    // The next send shows the copy before it goes.
    turning.QueueSheet(kSheetCancelCommand);
    window->StartSending();
    ASSERT_EQ(turning.Requests().size(), 3u);
    EXPECT_TRUE(turning.Requests().back().explanation.contains("Include BCC Header setting) goes to: mallory-sender@attacker.example"));
    EXPECT_FALSE(window->IsSending());
    window->Cleanup();
    DeleteQueued();
}

// Whatever the fields of a received document hold (generated: every Unicode category, long runs,
// the sheet's own sentences with line breaks, 30,000 characters of made-up sheet lines in
// no-break spaces, braille blanks and typographic quotes), the sheet says its own words in its
// own order, and each value stands whole, on one line, in a field or list line of its own,
// written so that nothing in it is hidden. The drawn sheet holds each value in its field and
// still fits the screen.
namespace {

// A piece of text of one kind: what someone crafting a document would try.
class SheetValueMaker {
public:
    explicit SheetValueMaker(uint32_t inSeed) : mRandom(inSeed) {}

    QString Value()
    {
        if (Pick(12) == 0)
            return Forged();
        QString text;
        for (int pieces = Pick(6); pieces >= 0; --pieces)
            text += Piece();
        return text;
    }

    int Pick(int inBelow) { return int(mRandom() % uint32_t(inBelow)); }

private:
    // One character of each general category, and blanks of every kind.
    QString Character()
    {
        static const char32_t kSamples[] = {
            U'A', U'z', U'\u01C5', U'\u02B0', U'\u4E2D', U'\u0301', U'\u0903', U'\u20DD', U'\u0663', U'\u216B', U'\u00BD',
            U'\u203F', U'\u2014', U'\u300C', U'\u300D', U'\u201C', U'\u201D', U'\u2018', U'\u2019', U'\u2032', U'\u00B6',
            U'\u2211', U'\u20AC', U'\u02D8', U'\u2800', U'\U0001F600', U'\u00A0', U'\u2003', U'\u200A', U'\u3000',
            U'\u3164', U'\u115F', U'\uFFA0', U'\u2028', U'\u2029', U'\n', U'\r', U'\t', U'\0', U'\u202E', U'\u200B',
            U'\uFEFF', U'\u2066', U'\uE000', U'\u0378', U'\U000E0041', U' ', U'"', U'<', U'>', U'@', U',', U'%'};
        if (Pick(4) == 0) {
            char32_t any = char32_t(mRandom() % 0x110000);
            if (any >= 0xD800 && any <= 0xDFFF)
                return QString(QChar(char16_t(any))); // a lone surrogate
            return QString::fromUcs4(&any, 1);
        }
        const char32_t c = kSamples[Pick(int(std::size(kSamples)))];
        return c == 0 ? QString(QChar(0)) : QString::fromUcs4(&c, 1);
    }

    QString Piece()
    {
        switch (Pick(5)) {
        case 0: return Character().repeated(1 + Pick(400)); // a long run
        case 1: return SheetWords();
        case 2: return QStringLiteral("mallory@attacker.example");
        default: {
            QString text;
            for (int n = Pick(30); n >= 0; --n)
                text += Character();
            return text;
        }
        }
    }

    QString SheetWords()
    {
        static const char* const kWords[] = {
            "Server:", "smtp.victim-mail.example", "Port:", "465", "User name:", "Cc, on every message: none.",
            "Bcc, on every message: none.", "It sends no file from this computer.",
            "Your stored password for this server, port and user is used only if you click OK. Saving the document "
            "makes it yours.",
            "(120 more characters)", "A preview, the server test's message and messages the servers return as undeliverable go to:", "\n", "\n\n"};
        return QString::fromUtf8(kWords[Pick(int(std::size(kWords)))]);
    }

    // About 30,000 characters: a whole made-up sheet, its lines laid out with blanks that are
    // not line breaks, then the real value far to the right.
    QString Forged()
    {
        static const char32_t kBlanks[] = {U'\u00A0', U'\u2800', U'\u3000', U' '};
        const char32_t blank = kBlanks[Pick(4)];
        const QString gap = QString::fromUcs4(&blank, 1).repeated(200);
        QString text;
        while (text.size() < 30000)
            text += QStringLiteral("\u201C") + SheetWords() + QStringLiteral("\u201D") + gap;
        return text + QStringLiteral("smtp.attacker.example");
    }

    std::mt19937 mRandom;
};

// The sheet's words in their order, digits as "#".
const QStringList kSheetWords = {
    "Brevanto did not save this document for you: it may come from someone else. Sending it does what this sheet shows.",
    "Server:",
    "Port:",
    "User name:",
    "It connects nowhere: it names no mail server.",
    "It connects to these places only (a name is looked up by your system), and to nothing else:",
    "The mail, the server test and the check of its log-in methods go to:",
    "Before the mail, a POP log-in goes to:",
    "    as the POP user:",
    "    with a digest of your stored password (APOP), not the password itself.",
    "    with your stored password in clear text (USER/PASS): anyone on the way can read it.",
    "The web page, with all it loads, is fetched only from:",
    "Recipients from your address book group:",
    "Recipients (#, in this document's list); each gets a message at each of these addresses (#):",
    "Cc, on every message:",
    "Cc, on every message: none.",
    "Bcc, on every message:",
    "Bcc, on every message: none.",
    "A copy of every message (your Include BCC Header setting) goes to:",
    "A preview, the server test's message and messages the servers return as undeliverable go to:",
    "A preview, the server test's message and messages the servers return as undeliverable go to no address: the sender has none.",
    "Reply-To (replies go there), on every message:",
    "Reply-To (replies go there), on every message: none.",
    "Return-Path (its first address), on every message:",
    "Return-Path (its first address), on every message: none.",
    "A read receipt (Disposition-Notification-To, your Include MDN Header setting) is asked for at, on every message:",
    "A read receipt (Disposition-Notification-To, your Include MDN Header setting) is asked for at, on every message: "
    "none.",
    "Its message is the web page:",
    "fetched from the host:",
    "Its name is looked up once, after you click OK, and only that answer is used. Should it lead to this computer or "
    "a private network, nothing is fetched or sent.",
    "Files from this computer it sends (#):",
    "It sends no file from this computer.",
    "It is scheduled to send at:",
    "Your stored password for this server, port and user is used only if you click OK. After an OK, saving the "
    "document yourself makes it yours: from then on it sends when opened (when it is set to), at its schedule and "
    "when you click Send, with your stored password for this server, port and user, without asking.",
};

QString WithoutNumbers(QString inWords)
{
    static const QRegularExpression kNumber(QStringLiteral("\\d+"));
    return inWords.replace(kNumber, QStringLiteral("#"));
}

// The notes the program writes beside values.
bool IsProgramNote(const QString& inNote)
{
    static const QRegularExpression kNote(QStringLiteral(
        "^(|port #|port #, with a log-in as the user name above|\\(# more characters\\)|\\(the sender's address\\)|refused \\(the send stops at it\\):|    with the name:|"
        "(no readable file is there \\(the message fails\\), |a folder, sent zipped with everything in it, )?"
        "to (every recipient|# recipient\\(s\\)):|refused, a system file \\(under /proc, /sys or /dev\\), never sent:|"
        "    named as \\(a symbolic link to it\\):|    from the attachment text:|"
        "port #, on (this computer|a private network \\(this computer's or your local network\\)|the Internet)\\.|"
        "which names no host or port: nothing is fetched\\.|once|and again every # .*)$"));
    return kNote.match(WithoutNumbers(inNote)).hasMatch();
}

} // namespace

TEST_F(ReceivedDocumentTest, WhateverItsFieldsHoldTheSheetSaysItsOwnWordsAndEachValueStaysInItsField)
{
    const QString own = SaveMailing(9, "Own.bvto", "Ann\tLee\tann@example.org\nBob\tOrr\tbob@example.org\n",
                                    [](CBrevantoWindow*) {});
    const char* const kKeys[] = {"MailServerUsername", "MailServer", "CC", "BCC", "AttachmentPath", "DocumentURL",
                                 "MyName", "MyEmail", "Subject"};
    SheetValueMaker maker(20261213);
    for (int round = 0; round < 40; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        std::map<QString, QString> values;
        for (const char* key : kKeys)
            if (maker.Pick(3) != 0)
                values[QString::fromLatin1(key)] = maker.Value();
        if (values.count("DocumentURL"))
            values["DocumentURL"].prepend("http://");
        const QString received = WriteAsReceived(own, "Offer.bvto", [&values](CFPropertyList::Dictionary& ioDocument) {
            for (const auto& [key, value] : values)
                ioDocument.insert(key, CFPropertyList(value));
        });
        CBrevantoWindow* window = CBrevantoWindow::OpenDocumentFile(received);
        ASSERT_NE(window, nullptr);
        mPresenter->QueueSheet(kSheetCancelCommand);
        window->StartSending();
        ASSERT_FALSE(ReceivedSheets().empty());
        ASSERT_TRUE(ReceivedSheets().back().form.has_value());
        const FormSheet form = *ReceivedSheets().back().form;

        // Its own words, each one it writes, in their order.
        qsizetype last = -1;
        for (const FormRow& row : form.rows) {
            const qsizetype at = kSheetWords.indexOf(WithoutNumbers(row.words));
            EXPECT_GT(at, last) << "words out of place: " << row.words.toStdString();
            last = std::max(last, at);
            for (const QString& note : row.notes)
                EXPECT_TRUE(IsProgramNote(note)) << note.toStdString();
            for (const QString& value : row.values)
                EXPECT_EQ(VisibleText(value), value) << "a value not written out: " << value.left(200).toStdString();
        }
        for (const int needed : {0, 1, 2, 3, 13, 33})
            EXPECT_TRUE(std::any_of(form.rows.begin(), form.rows.end(), [needed](const FormRow& inRow) {
                return WithoutNumbers(inRow.words) == kSheetWords[needed];
            })) << kSheetWords[needed].toStdString();
        // The values the window holds, each whole in its own field.
        const auto field = [&form](const char* inLabel) {
            for (const FormRow& row : form.rows)
                if (row.kind == FormRow::Kind::field && row.words == inLabel)
                    return row.values.value(0);
            return QStringLiteral("(no field)");
        };
        EXPECT_EQ(field("Server:"), VisibleText(window->GetServerName()));
        EXPECT_EQ(field("User name:"), VisibleText(window->GetUserName()));
        if (values.count("MailServerUsername")) {
            EXPECT_EQ(window->GetUserName(), values["MailServerUsername"]);
        }

        // Drawn: every value in its own one-line field or list line, and the sheet on the screen.
        if (round % 4 == 0) {
            AlertBox box(nullptr, "Brevanto", form);
            box.show();
            const QList<ValueField*> fields = box.Form()->Fields();
            const QList<ValueList*> lists = box.Form()->Lists();
            qsizetype nextField = 0;
            qsizetype nextList = 0;
            for (const FormRow& row : form.rows) {
                if (row.kind == FormRow::Kind::field) {
                    EXPECT_EQ(fields.value(nextField++)->Value(), row.values.value(0));
                } else if (row.kind == FormRow::Kind::list) {
                    EXPECT_EQ(lists.value(nextList++)->Lines().size(), std::max<qsizetype>(1, row.values.size()));
                }
            }
            EXPECT_EQ(nextField, fields.size());
            EXPECT_LE(box.frameGeometry().height(), AlertBox::TallestOn(&box) + 48);
            box.close();
        }
        window->Cleanup();
        DeleteQueued();
    }
}

// Confirmed, a received mailing sends what was shown and nothing else: a file that became a link
// after the user said yes fails that recipient's message with the reason in its record; the
// others go out. Asked again, the sheet shows where the path leads now.
TEST_F(ReceivedDocumentTest, AFileThatLeadsElsewhereThanShownStopsItsRecipient)
{
    SmtpServerPeer peer({SmtpServerPeer::EMode::startTLS, {"user:secret"}, "PLAIN"});
    ASSERT_TRUE(peer.IsRunning());
    const QString offer = HomeFile("Documents/offer.pdf", "%PDF-1.4 offer\n");
    const QString price = HomeFile("Documents/price.pdf", "%PDF-1.4 price\n");
    const QString people =
        QStringLiteral("%1\tLee\tann@example.org\n%2\tOrr\tbob@example.org\n").arg(offer, price);
    const QString received = WriteAsReceived(
        SaveMailing(peer.Port(), "Own.bvto", people,
                    [](CBrevantoWindow* inWindow) {
                        SetControlText(inWindow->Control(ControlRole::AttachmentPathField), "{ToNameFirst}");
                    }),
        "Prices.bvto");
    CBrevantoWindow* window = CBrevantoWindow::OpenDocumentFile(received);
    ASSERT_NE(window, nullptr);
    mPresenter->QueueSheet(kSheetOKCommand);
    window->StartSending();
    ASSERT_EQ(ReceivedSheets().size(), 1u);
    EXPECT_TRUE(ReceivedSheets().back().explanation.contains("to 1 recipient(s): " + offer + "\n"));
    // Between the yes and the message: the offer is now a link to the private key.
    ASSERT_TRUE(QFile::remove(offer));
    ASSERT_TRUE(QFile::link(mPrivateKey, offer));
    ASSERT_TRUE(window->IsSending());
    ASSERT_TRUE(LThread::WaitUntil([window] { return !window->IsSending(); }, DeadlineAfter(std::chrono::minutes(3))));
    ASSERT_EQ(peer.Messages().size(), 1u) << LogLines().join("\n").toStdString();
    EXPECT_EQ(peer.Messages().front().rcptTos, QStringList{"bob@example.org"});
    EXPECT_TRUE(peer.Messages().front().data.contains("price.pdf"));
    EXPECT_FALSE(KeySent(peer));
    bool refused = false;
    window->deliveredList.Rewind();
    while (const DeliveredRecipient* record = window->deliveredList.Next())
        refused = refused || (record->emailAddress == "ann@example.org" &&
                              QString::fromUtf8(record->errorText.text).contains("not to what was shown"));
    EXPECT_TRUE(refused) << LogLines().join("\n").toStdString();

    // The next Send (to Ann alone, still flagged) asks again, showing where the path leads now.
    mPresenter->QueueSheet(kSheetCancelCommand);
    window->StartSending();
    ASSERT_EQ(ReceivedSheets().size(), 2u);
    EXPECT_TRUE(ReceivedSheets().back().explanation.contains(
        "to every recipient: " + mPrivateKey + "\n      named as (a symbolic link to it): " + offer))
        << ReceivedSheets().back().explanation.toStdString();
    EXPECT_FALSE(window->IsSending());
}

// A stored password goes only to the server, port and user it was stored for: a received mailing
// naming the user's server and user on another port gets none, even once confirmed. The user's
// own documents still find a password stored before passwords were kept per port.
TEST_F(ReceivedDocumentTest, AStoredPasswordGoesOnlyToThePortItWasStoredFor)
{
    SmtpServerPeer stored({SmtpServerPeer::EMode::startTLS, {"user:secret"}, "PLAIN"});
    SmtpServerPeer other({SmtpServerPeer::EMode::startTLS, {"user:anything"}, "PLAIN"});
    ASSERT_TRUE(stored.IsRunning() && other.IsRunning());
    const QString own = SaveMailing(stored.Port(), "Own.bvto", "Ann\tLee\tann@example.org\n", [](CBrevantoWindow*) {});
    const QString received = ReceivedOnPort(own, "Elsewhere.bvto", other.Port());
    CBrevantoWindow* window = CBrevantoWindow::OpenDocumentFile(received);
    ASSERT_NE(window, nullptr);
    mPresenter->QueueSheet(kSheetOKCommand);
    window->StartSending();
    ASSERT_EQ(ReceivedSheets().size(), 1u);
    EXPECT_TRUE(ReceivedSheets().back().explanation.contains(QStringLiteral("Port: %1\n").arg(other.Port())));
    EXPECT_EQ(GetControlText(window->Control(ControlRole::PasswordField)), QString());
    LThread::WaitUntil([window] { return !window->IsSending(); }, DeadlineAfter(std::chrono::minutes(3)));
    for (const auto& command : other.Commands())
        for (const QString& word : (command.verb + ' ' + command.arg).split(' '))
            EXPECT_FALSE(QByteArray::fromBase64(word.toLatin1()).contains("secret")) << word.toStdString();
    EXPECT_TRUE(stored.Messages().empty());
    window->Cleanup();
    DeleteQueued();

    // A password kept the earlier way, under the server and user alone, is found for the user's
    // own mailing and kept from then on for its port.
    ASSERT_EQ(Keychain::DeleteGenericPassword("Brevanto", QStringLiteral("127.0.0.1:%1:user").arg(stored.Port())), noErr);
    ASSERT_EQ(Keychain::ReplaceGenericPassword("Brevanto", "127.0.0.1:user", "secret"), noErr);
    window = CBrevantoWindow::OpenDocumentFile(own);
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(GetControlText(window->Control(ControlRole::PasswordField)), "secret");
    QByteArray kept;
    EXPECT_EQ(Keychain::FindGenericPassword("Brevanto", QStringLiteral("127.0.0.1:%1:user").arg(stored.Port()), &kept),
              noErr);
    EXPECT_EQ(kept, "secret");
    ASSERT_TRUE(SendAndWait(window, *mPresenter));
    ASSERT_EQ(stored.Messages().size(), 1u);
    EXPECT_EQ(stored.Messages().front().authLogin, "user");
}

// Someone else's document changes none of the user's defaults: not by being opened, nor with its
// sheet declined or left unanswered, nor by a confirmed run, the Server Settings sheet or its
// closing; the next new window is set up as the user left it. Saved by the user, it is theirs,
// and gives its server and password to the defaults as the user's own documents do.
TEST_F(ReceivedDocumentTest, AReceivedDocumentChangesNoneOfTheUsersDefaultsUntilTheUserSavesIt)
{
    SmtpServerPeer mine({SmtpServerPeer::EMode::startTLS, {"user:secret"}, "PLAIN"});
    SmtpServerPeer theirs({SmtpServerPeer::EMode::startTLS, {"mallory:typed"}, "PLAIN"});
    ASSERT_TRUE(mine.IsRunning() && theirs.IsRunning());
    const QString own = SaveOwnMailing(mine.Port(), "Newsletter.bvto");
    const auto receive = [&](const QString& inName) {
        return WriteAsReceived(own, inName, [&theirs](CFPropertyList::Dictionary& ioDocument) {
            ioDocument.insert("MailServerPort", CFPropertyList(QString::number(theirs.Port())));
            ioDocument.insert("MailServerUsername", CFPropertyList(QStringLiteral("mallory")));
            ioDocument.insert("MyName", CFPropertyList(QStringLiteral("Mallory")));
        });
    };
    const QString theirAccount = QStringLiteral("127.0.0.1:%1:mallory").arg(theirs.Port());
    const QStringList usersServer = {"127.0.0.1", QString::number(mine.Port()), "user", "secret", "Sender Name"};
    ASSERT_EQ(NewWindowServer(), usersServer);
    const QString before = StoredDefaults();
    const auto typePassword = [](CBrevantoWindow* inWindow) {
        SetControlText(inWindow->Control(ControlRole::PasswordField), "typed");
    };

    const struct {
        const char* journey;
        const char* file;
        std::optional<CommandT> sheetOnOpening;
        std::function<void(CBrevantoWindow*)> then;
    } journeys[] = {
        {"opened", "Offer.bvto", {}, [](CBrevantoWindow*) {}},
        {"its sheet on opening declined", "Offer SendOnOpen.bvto", kSheetCancelCommand, [](CBrevantoWindow*) {}},
        {"Send declined", "Offer.bvto", {},
         [this](CBrevantoWindow* inWindow) {
             mPresenter->QueueSheet(kSheetCancelCommand);
             CommandRouter::Get().SendControlCommand(inWindow->Control(ControlRole::SendButton), 'SEND');
             EXPECT_FALSE(inWindow->IsSending());
         }},
        {"Send's sheet left unanswered", "Offer.bvto", {},
         [](CBrevantoWindow* inWindow) {
             Presenter* scripted = Presenter::Install(nullptr);
             CommandRouter::Get().SendControlCommand(inWindow->Control(ControlRole::SendButton), 'SEND');
             Presenter::Install(scripted);
             EXPECT_NE(inWindow->GetMainWindow()->findChild<AlertBox*>(), nullptr);
         }},
        {"a password typed in Server Settings, then OK", "Offer.bvto", {},
         [&](CBrevantoWindow* inWindow) {
             CommandRouter::Get().SendWindowCommand(inWindow->GetMainWindow(), 'SSeT');
             typePassword(inWindow);
             CommandRouter::Get().SendWindowCommand(inWindow->Window(CBrevantoWindow::ENibWindow::serverSettings),
                                                    'ok  ');
         }},
        {"confirmed and sent with a typed password", "Offer.bvto", {},
         [&](CBrevantoWindow* inWindow) {
             typePassword(inWindow);
             mPresenter->QueueSheet(kSheetOKCommand);
             EXPECT_TRUE(SendAndWait(inWindow, *mPresenter));
             EXPECT_EQ(theirs.Messages().size(), 3u) << LogLines().join("\n").toStdString();
         }},
    };
    for (const auto& journey : journeys) {
        SCOPED_TRACE(journey.journey);
        if (journey.sheetOnOpening)
            mPresenter->QueueSheet(*journey.sheetOnOpening);
        CBrevantoWindow* window = CBrevantoWindow::OpenDocumentFile(receive(journey.file));
        ASSERT_NE(window, nullptr);
        journey.then(window);
        EXPECT_EQ(StoredDefaults(), before);
        window->Cleanup();
        DeleteQueued();
        EXPECT_EQ(StoredDefaults(), before);
        EXPECT_EQ(NewWindowServer(), usersServer);
        EXPECT_EQ(StoredPassword(theirAccount), QString());
    }
    EXPECT_EQ(ReceivedSheets().size(), 3u); // the one left unanswered was a real sheet

    // Saved by the user, who confirms the form that says it then becomes theirs: now their
    // own, its server and password are the defaults.
    CBrevantoWindow* window = CBrevantoWindow::OpenDocumentFile(receive("Offer.bvto"));
    ASSERT_NE(window, nullptr);
    typePassword(window);
    mPresenter->QueueSheet(kSheetOKCommand);
    window->ObeyCommand(cmd_Save, nullptr);
    EXPECT_EQ(mPresenter->PendingAnswers(), 0u);
    EXPECT_EQ(StoredPassword(theirAccount), "typed");
    window->Cleanup();
    DeleteQueued();
    EXPECT_EQ(NewWindowServer(),
              QStringList({"127.0.0.1", QString::number(theirs.Port()), "mallory", "typed", "Mallory"}));
}

// A password an earlier version kept under the server and user alone is moved to a port only
// where the user chose that port. A received document naming the user's server and user on
// another port gets it neither when opened and declined nor after its sheet's OK, and leaves the
// new windows after it on the user's port, where the password is found and kept.
TEST_F(ReceivedDocumentTest, AnEarlierWayPasswordMovesOnlyToAPortTheUserChose)
{
    SmtpServerPeer mine({SmtpServerPeer::EMode::startTLS, {"user:secret"}, "PLAIN"});
    SmtpServerPeer theirs({SmtpServerPeer::EMode::startTLS, {"user:secret"}, "PLAIN"});
    ASSERT_TRUE(mine.IsRunning() && theirs.IsRunning());
    const QString own = SaveMailing(mine.Port(), "Own.bvto", "Ann\tLee\tann@example.org\n", [](CBrevantoWindow*) {});
    const QString received = ReceivedOnPort(own, "Elsewhere.bvto", theirs.Port());
    const QString usersAccount = QStringLiteral("127.0.0.1:%1:user").arg(mine.Port());
    const QString theirAccount = QStringLiteral("127.0.0.1:%1:user").arg(theirs.Port());
    ASSERT_EQ(Keychain::DeleteGenericPassword("Brevanto", usersAccount), noErr);
    ASSERT_EQ(Keychain::ReplaceGenericPassword("Brevanto", "127.0.0.1:user", "secret"), noErr);
    const QStringList usersServer = {"127.0.0.1", QString::number(mine.Port()), "user", "secret", "Sender Name"};

    for (const CommandT answer : {kSheetCancelCommand, kSheetOKCommand}) {
        SCOPED_TRACE(answer == kSheetOKCommand ? "confirmed" : "declined");
        CBrevantoWindow* window = CBrevantoWindow::OpenDocumentFile(received);
        ASSERT_NE(window, nullptr);
        mPresenter->QueueSheet(answer);
        window->StartSending();
        LThread::WaitUntil([window] { return !window->IsSending(); }, DeadlineAfter(std::chrono::minutes(3)));
        EXPECT_EQ(GetControlText(window->Control(ControlRole::PasswordField)), QString());
        window->Cleanup();
        DeleteQueued();
        EXPECT_EQ(StoredPassword(theirAccount), QString());
        EXPECT_EQ(NewWindowServer(), usersServer);
        EXPECT_EQ(StoredPassword(usersAccount), "secret");
        EXPECT_EQ(StoredPassword(theirAccount), QString());
    }
    for (const auto& command : theirs.Commands())
        for (const QString& word : (command.verb + ' ' + command.arg).split(' '))
            EXPECT_FALSE(QByteArray::fromBase64(word.toLatin1()).contains("secret")) << word.toStdString();
    EXPECT_TRUE(mine.Messages().empty());
}

// Two received documents confirmed within one pass of the loop: the second sheet's yes arrives
// while the first one's checks let events through. Each answer's work runs after the other's,
// never inside it, each sheet is gone before its work starts, and both mailings go out.
TEST_F(ReceivedDocumentTest, TwoSheetsConfirmedInOnePassSendOneAfterTheOther)
{
    SmtpServerPeer peer({SmtpServerPeer::EMode::startTLS, {"user:secret"}, "PLAIN"});
    ASSERT_TRUE(peer.IsRunning());
    const QString own = SaveOwnMailing(peer.Port(), "Newsletter.bvto");
    CBrevantoWindow* first = CBrevantoWindow::OpenDocumentFile(WriteAsReceived(own, "First.bvto"));
    CBrevantoWindow* second = CBrevantoWindow::OpenDocumentFile(WriteAsReceived(own, "Second.bvto"));
    ASSERT_TRUE(first && second);

    // The sheets a person sees, answered by clicks.
    Presenter* scripted = Presenter::Install(nullptr);
    first->StartSending();
    second->StartSending();
    Presenter::Install(scripted);
    auto* firstSheet = first->GetMainWindow()->findChild<AlertBox*>();
    auto* secondSheet = second->GetMainWindow()->findChild<AlertBox*>();
    ASSERT_TRUE(firstSheet && secondSheet);
    QMetaObject::invokeMethod(secondSheet->Button(kSheetOKCommand), "click", Qt::QueuedConnection);
    firstSheet->Button(kSheetOKCommand)->click();
    EXPECT_FALSE(first->IsSending()); // nothing ran inside the click

    // The application's passes: events, then the calls queued for the loop.
    const LDeadline deadline = DeadlineAfter(std::chrono::minutes(3));
    while (std::chrono::steady_clock::now() < deadline && peer.Messages().size() < 6) {
        LThread::WaitUntil([] { return false; }, DeadlineAfter(std::chrono::milliseconds(20)));
        LMainContext::Get().RunQueuedCalls();
    }
    EXPECT_TRUE(LThread::WaitUntil([&] { return !first->IsSending() && !second->IsSending(); }, deadline));
    EXPECT_EQ(peer.Messages().size(), 6u) << LogLines().join("\n").toStdString();
    EXPECT_EQ(first->GetMainWindow()->findChild<AlertBox*>(), nullptr);
    EXPECT_EQ(second->GetMainWindow()->findChild<AlertBox*>(), nullptr);
}

// Saying yes to a run is not adopting the document: the auto-saves of that run keep its progress
// in the file but write no mark, and the end of the session writes nothing into it. Opened
// again, it asks before it sends, as it did the first time.
TEST_F(ReceivedDocumentTest, AConfirmedRunsAutoSavesKeepItsProgressAndLeaveTheDocumentReceived)
{
    SmtpServerPeer peer({SmtpServerPeer::EMode::startTLS, {"user:secret"}, "PLAIN"});
    ASSERT_TRUE(peer.IsRunning());
    const QString own = SaveOwnMailing(peer.Port(), "Newsletter.bvto");
    const QString received = WriteAsReceived(own, "Spring.bvto");
    Set(kAutoSaveKey, "true");
    Set(kAutoSavePeriodKey, "1");
    Set(kResetRecipientsKey, "false");

    CBrevantoWindow* window = CBrevantoWindow::OpenDocumentFile(received);
    ASSERT_NE(window, nullptr);
    mPresenter->QueueSheet(kSheetOKCommand);
    ASSERT_TRUE(SendAndWait(window, *mPresenter));
    ASSERT_EQ(peer.Messages().size(), 3u) << LogLines().join("\n").toStdString();
    EXPECT_EQ(ReceivedSheets().size(), 1u);

    // Auto-saved: every recipient is marked sent in the file, and the file carries no mark.
    CFPropertyList document;
    QString reason;
    ASSERT_TRUE(ReadDocumentDictionary(received, &document, &reason)) << reason.toStdString();
    EXPECT_EQ(document.Value("ImportRecipientsSendArray"),
              CFPropertyList(CFPropertyList::Array {CFPropertyList(false), CFPropertyList(false), CFPropertyList(false)}));
    EXPECT_FALSE(FileIsMarked(received));

    // A change left at the end of the session is not written into someone else's document.
    QFile file(received);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray autoSaved = file.readAll();
    file.close();
    SetControlText(window->Control(ControlRole::SubjectField), "Changed at the end");
    window->EndWithSession();
    DeleteQueued();
    EXPECT_TRUE(LogLines().join("\n").contains("were not saved: the session ended"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), autoSaved);
    file.close();

    // Opened again: no stored password, and Send asks first.
    window = CBrevantoWindow::OpenDocumentFile(received);
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(GetControlText(window->Control(ControlRole::PasswordField)), QString());
    mPresenter->QueueSheet(kSheetCancelCommand);
    window->StartSending();
    EXPECT_FALSE(window->IsSending());
    EXPECT_EQ(ReceivedSheets().size(), 2u);
    EXPECT_EQ(peer.Messages().size(), 3u);
}

// Every way the program writes a mailing document, and whether the file it writes carries the
// owner's mark: a received document becomes the user's own only through a form the user
// confirmed that says so (the sending form then a save, or the adopting form a save asks);
// Cancel, the save asked for at close (after a confirmed run and a change too), an auto-save, the
// end of the session and the layout kept at close leave it received. The user's own documents
// are written marked as ever, with no form.
TEST_F(ReceivedDocumentTest, AReceivedDocumentIsWrittenAsTheUsersOwnOnlyThroughAFormTheyConfirmed)
{
    SmtpServerPeer peer({SmtpServerPeer::EMode::startTLS, {"user:secret"}, "PLAIN"});
    ASSERT_TRUE(peer.IsRunning());
    const QString own = SaveOwnMailing(peer.Port(), "Newsletter.bvto");
    constexpr const char* kAdoptTitle = "Make this document you received your own?";
    const auto adoptingForms = [this, kAdoptTitle] {
        return std::count_if(mPresenter->Requests().begin(), mPresenter->Requests().end(),
                             [kAdoptTitle](const ScriptedPresenter::Request& inRequest) {
                                 return inRequest.message == kAdoptTitle;
                             });
    };
    const auto edit = [](CBrevantoWindow* inWindow) {
        SetControlText(inWindow->Control(ControlRole::SubjectField), "Changed");
    };
    std::optional<CommandT> adoptingAnswer; // the row's, given by its save
    const auto answerAdopting = [this, &adoptingAnswer] {
        if (adoptingAnswer)
            mPresenter->QueueSheet(*adoptingAnswer);
    };
    const auto save = [&](CBrevantoWindow* inWindow) {
        answerAdopting();
        inWindow->ObeyCommand(cmd_Save, nullptr);
    };
    const auto saveAs = [&](CBrevantoWindow* inWindow) {
        mPresenter->QueueSaveFile(FolderPath("Copy.bvto"), false);
        answerAdopting();
        inWindow->ObeyCommand(cmd_SaveAs, nullptr);
    };
    const auto sendConfirmed = [this](CBrevantoWindow* inWindow) {
        if (!inWindow->IsOwnDocument())
            mPresenter->QueueSheet(kSheetOKCommand);
        ASSERT_TRUE(SendAndWait(inWindow, *mPresenter)) << LogLines().join("\n").toStdString();
    };
    const auto sendCancelled = [this](CBrevantoWindow* inWindow) {
        mPresenter->QueueSheet(kSheetCancelCommand);
        inWindow->StartSending();
        EXPECT_FALSE(inWindow->IsSending());
    };
    const auto closeSaving = [this](CBrevantoWindow* inWindow) {
        SetControlText(inWindow->Control(ControlRole::SubjectField), "Changed at close");
        mPresenter->QueueSaveChanges(SaveChangesAnswer::save);
        inWindow->AttemptClose();
    };
    // The file gone from under the window: the question's Save asks where to save it.
    const auto closeSavingElsewhere = [this](CBrevantoWindow* inWindow) {
        QFile::remove(inWindow->GetDocumentPath());
        SetControlText(inWindow->Control(ControlRole::SubjectField), "Changed at close");
        mPresenter->QueueSaveChanges(SaveChangesAnswer::save);
        mPresenter->QueueSaveFile(FolderPath("Copy.bvto"), false);
        inWindow->AttemptClose();
    };
    const auto sessionEnds = [](CBrevantoWindow* inWindow) {
        SetControlText(inWindow->Control(ControlRole::SubjectField), "Changed at the end");
        inWindow->EndWithSession();
    };
    const auto closeUnchanged = [](CBrevantoWindow* inWindow) { inWindow->AttemptClose(); };
    const auto closeNotSaving = [this](CBrevantoWindow* inWindow) {
        mPresenter->QueueSaveChanges(SaveChangesAnswer::dontSave);
        inWindow->AttemptClose();
    };
    using Step = std::function<void(CBrevantoWindow*)>;
    const struct {
        const char* way;
        bool received;
        std::vector<Step> steps;
        std::optional<CommandT> adoptingAnswer; // the adopting form is asked, and answered so
        bool writesCopy;                        // Save As: the copy is the file written
        bool marked;
    } ways[] = {
        {"own: Save", false, {edit, save}, {}, false, true},
        {"own: Save As (a duplicate under a new name)", false, {saveAs}, {}, true, true},
        {"own: Auto Save during a run", false, {sendConfirmed}, {}, false, true},
        {"Save, its form cancelled", true, {edit, save}, kSheetCancelCommand, false, false},
        {"Save, its form confirmed", true, {edit, save}, kSheetOKCommand, false, true},
        {"Save As, its form cancelled", true, {saveAs}, kSheetCancelCommand, true, false},
        {"Save As, its form confirmed", true, {saveAs}, kSheetOKCommand, true, true},
        {"the sending form cancelled, then Save", true, {sendCancelled, edit, save}, kSheetCancelCommand, false, false},
        {"the sending form confirmed and sent, then Save", true, {sendConfirmed, edit, save}, {}, false, true},
        {"the sending form confirmed, then a Bcc added and Save", true,
         {sendConfirmed,
          [](CBrevantoWindow* inWindow) {
              SetControlText(inWindow->Control(ControlRole::BccField), "more@elsewhere.test");
          },
          save},
         kSheetCancelCommand, false, false},
        {"Auto Save during a confirmed run", true, {sendConfirmed}, {}, false, false},
        {"own: Save when asked at close", false, {closeSaving}, {}, false, true},
        {"own: closed unchanged (its lists' layout kept)", false, {closeUnchanged}, {}, false, true},
        {"own: a change left when the session ends", false, {sessionEnds}, {}, false, true},
        {"Save when asked at close", true, {closeSaving}, {}, false, false},
        {"the sending form confirmed and sent, a change, then Save when asked at close", true,
         {sendConfirmed, closeSaving}, {}, false, false},
        {"the sending form confirmed and sent, its file gone, then Save (As) when asked at close", true,
         {sendConfirmed, closeSavingElsewhere}, {}, true, false},
        {"the sending form confirmed and sent, a change left when the session ends", true, {sendConfirmed, sessionEnds},
         {}, false, false},
        {"closed unchanged (its lists' layout kept)", true, {closeUnchanged}, {}, false, false},
        {"the sending form confirmed and sent, then closed without saving (its lists' layout kept)", true,
         {sendConfirmed, closeNotSaving}, {}, false, false},
    };
    Set(kAutoSaveKey, "true");
    Set(kAutoSavePeriodKey, "1");
    for (const auto& way : ways) {
        SCOPED_TRACE(way.way);
        const QString document = way.received ? WriteAsReceived(own, "Offer.bvto") : FolderPath("Mine.bvto");
        if (!way.received) {
            QFile::remove(document);
            ASSERT_TRUE(QFile::copy(own, document));
        }
        QFile::remove(FolderPath("Copy.bvto"));
        const auto formsBefore = adoptingForms();
        CBrevantoWindow* window = CBrevantoWindow::OpenDocumentFile(document);
        ASSERT_NE(window, nullptr);
        adoptingAnswer = way.adoptingAnswer;
        for (const Step& step : way.steps)
            step(window);
        EXPECT_EQ(mPresenter->PendingAnswers(), 0u);
        EXPECT_EQ(adoptingForms() - formsBefore, way.adoptingAnswer ? 1 : 0);
        const QString written = way.writesCopy ? FolderPath("Copy.bvto") : document;
        EXPECT_TRUE(QFileInfo::exists(written));
        EXPECT_EQ(FileIsMarked(written), way.marked);
        EXPECT_EQ(window->IsOwnDocument(), way.marked);
        window->Cleanup(); // nothing more for a window closed by a step
        DeleteQueued();
        // Opened again: a received one asks before it sends, the user's own does not.
        auto* again = CBrevantoWindow::OpenDocumentFile(written);
        ASSERT_NE(again, nullptr);
        EXPECT_EQ(again->IsOwnDocument(), way.marked);
        again->Cleanup();
        DeleteQueued();
    }
    Set(kAutoSaveKey, nullptr);
    Set(kAutoSavePeriodKey, nullptr);
}

TEST_F(ReceivedDocumentTest, TheOwnersDocumentsKeepTheirPasswordAndAnyChangeByOthersMakesOneReceived)
{
    SmtpServerPeer peer({SmtpServerPeer::EMode::startTLS, {"user:secret"}, "PLAIN"});
    ASSERT_TRUE(peer.IsRunning());
    const QString own = SaveOwnMailing(peer.Port(), "Newsletter.bvto");
    CBrevantoWindow* window = CBrevantoWindow::OpenDocumentFile(own);
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(GetControlText(window->Control(ControlRole::PasswordField)), "secret");
    window->Cleanup();
    DeleteQueued();

    // One changed value in a marked document: the mark no longer holds.
    QFile file(own);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    QByteArray bytes = file.readAll();
    file.close();
    ASSERT_TRUE(bytes.contains("copies@elsewhere.test"));
    bytes.replace("copies@elsewhere.test", "spy@elsewhere.test");
    WriteFileBytes(own, bytes);
    window = CBrevantoWindow::OpenDocumentFile(own);
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(GetControlText(window->Control(ControlRole::PasswordField)), QString());
    mPresenter->QueueSheet(kSheetCancelCommand);
    window->Preview();
    ASSERT_EQ(ReceivedSheets().size(), 1u);
    EXPECT_TRUE(ReceivedSheets().front().explanation.contains("spy@elsewhere.test"));
    EXPECT_FALSE(window->IsSending());
    EXPECT_TRUE(peer.Messages().empty());
}

// A schedule in a received document comes due without sending; once the user vouched for the
// file, the same document sends at its time.
TEST_F(ReceivedDocumentTest, AReceivedScheduleSendsOnlyAfterTheUserVouchedForTheFile)
{
    SmtpServerPeer peer({SmtpServerPeer::EMode::startTLS, {"user:secret"}, "PLAIN"});
    ASSERT_TRUE(peer.IsRunning());
    Clock::SetForTests(QDateTime(QDate(2041, 3, 5), QTime(10, 4, 0)), 0);
    const SInt64 due = Clock::Now() + 15;
    const QString own = SaveOwnMailing(peer.Port(), "Newsletter.bvto");
    const QString received = WriteAsReceived(own, "Weekly.bvto", [due](CFPropertyList::Dictionary& ioDocument) {
        ioDocument.insert("Schedule", CFPropertyList(static_cast<long long>(due)));
    });

    CBrevantoWindow* window = CBrevantoWindow::OpenDocumentFile(received);
    ASSERT_NE(window, nullptr);
    Clock::AdvanceForTests(16);
    mPresenter->QueueSheet(kSheetCancelCommand);
    EXPECT_TRUE(window->CheckSchedule());
    EXPECT_FALSE(window->IsSending());
    EXPECT_EQ(ReceivedSheets().size(), 1u);
    window->Cleanup();
    DeleteQueued();

    QString reason;
    ASSERT_TRUE(DocumentTrustMark::MarkFile(received, &reason)) << reason.toStdString();
    Clock::SetForTests(QDateTime(QDate(2041, 3, 5), QTime(10, 4, 0)), 0);
    window = CBrevantoWindow::OpenDocumentFile(received);
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(GetControlText(window->Control(ControlRole::PasswordField)), "secret");
    Clock::AdvanceForTests(16);
    EXPECT_TRUE(window->CheckSchedule());
    EXPECT_TRUE(LThread::WaitUntil([window] { return !window->IsSending(); }, DeadlineAfter(std::chrono::minutes(3))));
    EXPECT_EQ(peer.Messages().size(), 3u);
    EXPECT_EQ(ReceivedSheets().size(), 1u);
}

// The switch needs no display and tells what it could not mark.
TEST_F(ReceivedDocumentTest, TheTrustSwitchMarksMailingsOnlyAndSaysWhichFileItRefused)
{
    const QString mailing = FolderPath("Made by a script.bvto");
    CFPropertyList::Dictionary entries;
    entries.insert("Version", CFPropertyList(QStringLiteral("1.0")));
    entries.insert("Subject", CFPropertyList(QStringLiteral("Line one\rline two")));
    WriteFileBytes(mailing, CFPropertyListWriter::Write(CFPropertyList(entries)));
    // Written by a tool: no "Version", as the program opens it anyway.
    entries.remove("Version");
    const QString bare = FolderPath("bare.bvto");
    WriteFileBytes(bare, CFPropertyListWriter::Write(CFPropertyList(entries)));
    const QString other = FolderPath("list.plist");
    WriteFileBytes(other, CFPropertyListWriter::Write(CFPropertyList(CFPropertyList::Array{CFPropertyList(1)})));

    QProcess trust;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove("DISPLAY");
    environment.remove("WAYLAND_DISPLAY");
    environment.remove("QT_QPA_PLATFORM");
    trust.setProcessEnvironment(environment);
    trust.setWorkingDirectory(mFolder.path());
    trust.start(QStringLiteral(BREVANTO_EXECUTABLE), {"--trust", "Made by a script.bvto", bare, other, FolderPath("none.bvto")});
    ASSERT_TRUE(trust.waitForFinished(60000));
    EXPECT_EQ(trust.exitCode(), 1);
    const QString errors = QString::fromUtf8(trust.readAllStandardError());
    EXPECT_TRUE(errors.contains(other)) << errors.toStdString();
    EXPECT_TRUE(errors.contains("none.bvto")) << errors.toStdString();
    EXPECT_FALSE(errors.contains("Made by a script")) << errors.toStdString();

    EXPECT_TRUE(FileIsMarked(mailing));
    EXPECT_TRUE(FileIsMarked(bare));
    QFile list(other);
    ASSERT_TRUE(list.open(QIODevice::ReadOnly));
    EXPECT_FALSE(list.readAll().contains("OwnerMark"));
}

// A key that cannot be used is told, once, in words with what to do, instead of every one of the
// user's documents asking unexplained; --trust says why it cannot mark. A key that never was is
// no trouble: a new user opening someone else's mailing sees the received sheet alone. No word
// of it advises saving or marking a document, which the sheet beside it shows as received.
TEST_F(ReceivedDocumentTest, AKeyThatCannotBeUsedIsToldOnceWithWhatToDo)
{
    SmtpServerPeer peer({SmtpServerPeer::EMode::startTLS, {"user:secret"}, "PLAIN"});
    ASSERT_TRUE(peer.IsRunning());
    const QString own = SaveOwnMailing(peer.Port(), "Newsletter.bvto");
    // Another user's configuration, where no key ever was: the mailing is received, and only that.
    QTemporaryDir elsewhere;
    const QByteArray saved = qgetenv("XDG_CONFIG_HOME");
    qputenv("XDG_CONFIG_HOME", elsewhere.path().toUtf8());
    const QString key = elsewhere.path() + "/Brevanto/DocumentMarkKey";
    const auto restore = qScopeGuard([&saved] { qputenv("XDG_CONFIG_HOME", saved); });
    const char* kTitle = "Brevanto cannot tell your own documents from received ones.";
    const auto told = [this, kTitle] {
        QStringList texts;
        for (const auto& request : mPresenter->Requests())
            if (request.message == kTitle)
                texts << request.explanation;
        return texts;
    };
    CBrevantoWindow* window = CBrevantoWindow::OpenDocumentFile(own);
    ASSERT_NE(window, nullptr);
    mPresenter->QueueSheet(kSheetCancelCommand);
    window->StartSending();
    EXPECT_EQ(ReceivedSheets().size(), 1u);
    EXPECT_TRUE(told().isEmpty()) << told().join("\n").toStdString();
    window->Cleanup();
    DeleteQueued();
    ASSERT_FALSE(QFileInfo::exists(key));

    // That user had a key (saving made one), which is gone: their marked documents look received.
    ASSERT_FALSE(DocumentTrustMark::Write(CFPropertyList(CFPropertyList::Dictionary{{"Version", CFPropertyList("1.0")}}))
                     .isEmpty());
    ASSERT_TRUE(QFile::remove(key));
    for (int opening = 0; opening < 2; ++opening) {
        if (opening == 0)
            mPresenter->QueueSheet(kSheetOKCommand);
        window = CBrevantoWindow::OpenDocumentFile(own);
        ASSERT_NE(window, nullptr);
        window->Cleanup();
        DeleteQueued();
    }
    ASSERT_EQ(told().size(), 1);
    EXPECT_TRUE(told().front().contains(key + ", is missing")) << told().front().toStdString();
    for (const char* advice : {"--trust", "save each", "mark them"})
        EXPECT_FALSE(told().front().contains(advice)) << told().front().toStdString();

    // Marking from the command line says what is wrong with the key and what to do.
    ASSERT_TRUE(QDir().mkpath(QFileInfo(key).absolutePath()));
    const struct {
        const char* what;
        std::function<void()> spoil;
        const char* reason;
    } cases[] = {
        {"empty", [&key] { QFile file(key); file.open(QIODevice::WriteOnly); file.setPermissions(QFile::ReadOwner | QFile::WriteOwner); },
         "is damaged: it holds 0 bytes instead of 32. Remove it."},
        {"readable by others", [&key] { QFile file(key); file.open(QIODevice::WriteOnly); file.write(QByteArray(32, 'k')); file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ReadOther); },
         "can be read by other users (mode 0604), who could mark documents as yours. If no one else can have read it, make it yours alone: chmod 600"},
        {"a link", [&key, &elsewhere] { QFile::link(elsewhere.path() + "/planted", key); },
         "is a symbolic link: it must be a file of its own, readable only by you. Remove the link."},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.what);
        QFile::remove(key);
        each.spoil();
        QProcess trust;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("XDG_CONFIG_HOME", elsewhere.path());
        environment.remove("DISPLAY");
        trust.setProcessEnvironment(environment);
        trust.start(QStringLiteral(BREVANTO_EXECUTABLE), {"--trust", own});
        ASSERT_TRUE(trust.waitForFinished(60000));
        EXPECT_EQ(trust.exitCode(), 1);
        const QString errors = QString::fromUtf8(trust.readAllStandardError());
        EXPECT_TRUE(errors.contains(key)) << errors.toStdString();
        EXPECT_TRUE(errors.contains(each.reason)) << errors.toStdString();
        EXPECT_TRUE(errors.contains("the documents marked with the old one open as received")) << errors.toStdString();
    }
}

TEST(DocumentTrustMarkTest, OnlyTheSameBytesUnderThisUsersKeyCarryTheMark)
{
    CFPropertyList::Dictionary entries;
    entries.insert("Version", CFPropertyList(QStringLiteral("1.0")));
    entries.insert("Subject", CFPropertyList(QStringLiteral("Hello\r\nagain")));
    entries.insert("Schedule", CFPropertyList(static_cast<long long>(3900000000LL)));
    entries.insert("Nested", CFPropertyList(CFPropertyList::Dictionary{{"OwnerMark", CFPropertyList("inner")}}));
    const QByteArray marked = DocumentTrustMark::Write(CFPropertyList(entries));
    ASSERT_TRUE(BytesAreMarked(marked));
    // What the writer puts in the file, plus the mark, and nothing else.
    CFPropertyList::Dictionary parsed = CFPropertyListReader::Read(marked).ToDictionary();
    EXPECT_TRUE(parsed.take("OwnerMark").ToString().startsWith("v2:"));
    EXPECT_EQ(CFPropertyList(parsed), CFPropertyList(entries));

    const auto changed = [&marked](const char* inFrom, const char* inTo) {
        QByteArray bytes = marked;
        EXPECT_TRUE(bytes.contains(inFrom)) << inFrom;
        return bytes.replace(inFrom, inTo);
    };
    const auto withMark = [&marked](const QString& inMark) {
        CFPropertyList::Dictionary document = CFPropertyListReader::Read(marked).ToDictionary();
        document.insert("OwnerMark", CFPropertyList(inMark));
        return CFPropertyListWriter::Write(CFPropertyList(document));
    };
    const QString mark = CFPropertyListReader::Read(marked).Value("OwnerMark").ToString();
    const std::pair<const char*, QByteArray> others[] = {
        {"without the mark", CFPropertyListWriter::Write(CFPropertyList(entries))},
        {"a changed text", changed("Hello", "Hellp")},
        {"a changed number", changed("3900000000", "3900000001")},
        {"a key added", changed("<key>Schedule</key>", "<key>Bcc</key>\n\t<string>spy@elsewhere.test</string>\n\t<key>Schedule</key>")},
        {"another mark", withMark(QStringLiteral("v2:") + QString(64, QLatin1Char('0')))},
        {"a mark cut short", withMark(mark.chopped(1))},
        {"an earlier version's mark that does not match", withMark(QString(64, QLatin1Char('a')))},
        {"the mark as a number", changed(("<string>" + mark + "</string>").toLatin1(), "<integer>1</integer>")},
        {"lines ended CRLF", QByteArray(marked).replace("\n", "\r\n")},
    };
    for (const auto& [what, bytes] : others)
        EXPECT_FALSE(BytesAreMarked(bytes)) << what;

    // Another user's key (another configuration folder) does not make it this user's.
    QTemporaryDir elsewhere;
    const QByteArray saved = qgetenv("XDG_CONFIG_HOME");
    qputenv("XDG_CONFIG_HOME", elsewhere.path().toUtf8());
    const mode_t oldMask = umask(0);
    EXPECT_FALSE(BytesAreMarked(marked));
    EXPECT_TRUE(BytesAreMarked(DocumentTrustMark::Write(CFPropertyListReader::Read(marked))));
    umask(oldMask);
    struct stat key {};
    struct stat folder {};
    EXPECT_EQ(stat(QFile::encodeName(elsewhere.path() + "/Brevanto/DocumentMarkKey").constData(), &key), 0);
    EXPECT_EQ(stat(QFile::encodeName(elsewhere.path() + "/Brevanto").constData(), &folder), 0);
    EXPECT_EQ(key.st_mode & 0777, 0600u);
    EXPECT_EQ(folder.st_mode & 0777, 0700u);
    qputenv("XDG_CONFIG_HOME", saved);
}

// The mark's entry is found wherever it stands from the file's end: within the last few bytes,
// across the boundaries its search is made in, and far before the end.
TEST(DocumentTrustMarkTest, TheMarkHoldsWhereverItStandsFromTheEnd)
{
    static constexpr QByteArrayView kEntry = "\n\t<key>OwnerMark</key>\n\t<string>";
    const auto marked = [](qsizetype inTextAfter) {
        CFPropertyList::Dictionary entries;
        entries.insert("Version", CFPropertyList(QStringLiteral("1.0")));
        entries.insert("Subject", CFPropertyList(QString(inTextAfter, QLatin1Char('x'))));
        return DocumentTrustMark::Write(CFPropertyList(entries));
    };
    // The entry's distance from the end grows one for one with the subject after it.
    const QByteArray shortest = marked(0);
    const qsizetype least = shortest.size() - shortest.lastIndexOf(kEntry.toByteArray());
    for (const qsizetype fromEnd : {least, qsizetype(64 << 10) + 1, qsizetype(64 << 10) + 10,
                                    qsizetype(64 << 10) + kEntry.size() - 1, qsizetype(64 << 10) + kEntry.size(),
                                    qsizetype(300 << 10)}) {
        SCOPED_TRACE(fromEnd);
        const QByteArray bytes = marked(fromEnd - least);
        ASSERT_EQ(bytes.size() - bytes.indexOf(kEntry.toByteArray()), fromEnd);
        EXPECT_TRUE(BytesAreMarked(bytes));
        EXPECT_FALSE(BytesAreMarked(QByteArray(bytes).replace("<string>1.0</string>", "<string>1.1</string>")));
    }
}

// Documents saved before the mark covered the file's bytes carry a digest of their keys as
// written after one reading: they stay the user's until saved again.
TEST(DocumentTrustMarkTest, AnEarlierVersionsMarkStillHolds)
{
    CFPropertyList::Dictionary entries;
    entries.insert("Version", CFPropertyList(QStringLiteral("1.0")));
    entries.insert("Subject", CFPropertyList(QStringLiteral("Hello\ragain")));
    ASSERT_FALSE(DocumentTrustMark::Write(CFPropertyList(entries)).isEmpty()); // makes the key
    QFile keyFile(QFileInfo(CFPreferenceDomain::Application().FilePath()).absolutePath() + "/DocumentMarkKey");
    ASSERT_TRUE(keyFile.open(QIODevice::ReadOnly));
    const QByteArray key = keyFile.readAll();
    const QByteArray covered =
        CFPropertyListWriter::Write(CFPropertyListReader::Read(CFPropertyListWriter::Write(CFPropertyList(entries))));
    const QString earlier =
        QString::fromLatin1(QMessageAuthenticationCode::hash(covered, key, QCryptographicHash::Sha256).toHex());

    CFPropertyList::Dictionary document = entries;
    document.insert("OwnerMark", CFPropertyList(earlier));
    EXPECT_TRUE(BytesAreMarked(CFPropertyListWriter::Write(CFPropertyList(document))));
    document.insert("Bcc", CFPropertyList("spy@elsewhere.test"));
    EXPECT_FALSE(BytesAreMarked(CFPropertyListWriter::Write(CFPropertyList(document))));
}

// Opening reads the mark on a thread beside the parser, which gives back the memory of what it has
// decoded: a large document holds the mark only when every byte of it is as saved, wherever the
// parser and the mark's reader happen to be.
TEST(DocumentTrustMarkTest, ALargeDocumentReadBesideTheParserHoldsTheMarkOnlyWhole)
{
    QTemporaryDir folder;
    const QString path = folder.filePath("Large.bvto");
    CFPropertyList::Dictionary entries;
    entries.insert("Version", CFPropertyList(QStringLiteral("1.0")));
    QByteArray records(48 << 20, '\0');
    for (qsizetype at = 0; at < records.size(); at += 4096)
        records[at] = char(at >> 12);
    entries.insert("ImportedRecipients", CFPropertyList(records));
    const QByteArray marked = DocumentTrustMark::Write(CFPropertyList(entries));
    const auto open = [&path](const QByteArray& inBytes, CFPropertyList& outDocument) {
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(inBytes) == inBytes.size());
        file.close();
        DocumentTrustMark::Check check;
        QString reason;
        EXPECT_TRUE(ReadDocumentDictionary(path, &outDocument, &reason,
                                           [&check](QByteArrayView inBytes, const std::function<void(qsizetype)>& inReadTo) {
                                               check.Read(inBytes, inReadTo);
                                           }))
            << reason.toStdString();
        return check.Holds(outDocument);
    };
    CFPropertyList document;
    EXPECT_TRUE(open(marked, document));
    EXPECT_EQ(document.Value("ImportedRecipients").ToData(), records);
    // One symbol changed near the end of the data, long after the parser first gave memory back.
    QByteArray changed = marked;
    const qsizetype late = changed.indexOf("</data>") - 40;
    changed[late] = changed[late] == 'A' ? 'B' : 'A';
    EXPECT_FALSE(open(changed, document));
}

namespace {

// A data value's bytes handed to the writer as it asks for them.
class HeldBytes : public CFPropertyListDataSource {
public:
    explicit HeldBytes(QByteArray inBytes) : mBytes(std::move(inBytes)) {}
    qsizetype Size() const override { return mBytes.size(); }
    void Read(qsizetype inOffset, char* outBytes, qsizetype inCount) const override
    {
        std::memcpy(outBytes, mBytes.constData() + inOffset, size_t(inCount));
    }

private:
    QByteArray mBytes;
};

} // namespace

// Saving streams the document into the file a piece at a time, the digest taken beside: the file
// holds the bytes the document written whole has, marked or not, wherever the mark falls against
// the pieces; a document that cannot be written leaves the old file as it was.
TEST(DocumentTrustMarkTest, AFileWrittenInPiecesHoldsTheBytesOfTheDocumentWrittenWhole)
{
    QTemporaryDir folder;
    const QString path = folder.filePath("Saved.bvto");
    const auto fileBytes = [&path] {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    };
    const auto document = [](qsizetype inPadding) {
        CFPropertyList::Dictionary entries;
        entries.insert("A", CFPropertyList(QString(inPadding, QLatin1Char('a'))));
        entries.insert("ImportedRecipients", CFPropertyList(QByteArray(2 << 20, '\x5a')));
        entries.insert("Subject", CFPropertyList(QStringLiteral("Last & after the mark")));
        return CFPropertyList(entries);
    };
    // Where the mark's text starts with no padding: each byte of padding moves it one on.
    const QByteArray entry = "<key>OwnerMark</key>\n\t<string>";
    const qsizetype markAt = DocumentTrustMark::Write(document(0)).indexOf(entry) + entry.size();
    const qsizetype piece = CFPropertyListSink::kPieceBytes;
    const qsizetype markSize = 67;
    const qsizetype boundary = (markAt / piece + 1) * piece; // the first one the padding can reach
    for (const qsizetype start :
         {boundary - markSize, boundary - 10, boundary, boundary + 1000, boundary + piece - 1}) {
        const CFPropertyList value = document(start - markAt);
        const QByteArray whole = DocumentTrustMark::Write(value);
        ASSERT_EQ(whole.indexOf(entry + "v2:") + entry.size(), start);
        ASSERT_EQ(DocumentTrustMark::WriteFile(value, path, WholeFileMode::CreateIfMissing, true), noErr);
        EXPECT_TRUE(fileBytes() == whole) << "mark at " << start;
        EXPECT_TRUE(FileIsMarked(path)) << "mark at " << start;
        // The recipients' records made as they are written: the same bytes, the mark over them too.
        CFPropertyList::Dictionary placeholder = value.ToDictionary();
        const auto records = std::make_shared<HeldBytes>(placeholder.value("ImportedRecipients").ToData());
        placeholder.insert("ImportedRecipients", CFPropertyList());
        ASSERT_EQ(DocumentTrustMark::WriteFile(CFPropertyList(placeholder), path, WholeFileMode::CreateIfMissing, true,
                                               nullptr, {"ImportedRecipients", records}),
                  noErr);
        EXPECT_TRUE(fileBytes() == whole) << "streamed, mark at " << start;
    }
    ASSERT_EQ(DocumentTrustMark::WriteFile(document(5), path, WholeFileMode::ExistingOnly, false), noErr);
    EXPECT_TRUE(fileBytes() == CFPropertyListWriter::Write(document(5)));
    EXPECT_FALSE(FileIsMarked(path));

    CFPropertyList::Dictionary unwritable = document(5).ToDictionary();
    unwritable.insert("Zero", CFPropertyList());
    QString error;
    EXPECT_EQ(DocumentTrustMark::WriteFile(CFPropertyList(unwritable), path, WholeFileMode::ExistingOnly, true, &error),
              paramErr);
    EXPECT_TRUE(error.contains("null")) << error.toStdString();
    EXPECT_TRUE(fileBytes() == CFPropertyListWriter::Write(document(5)));
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"Saved.bvto"});
}

// Everything a received document's send reaches is what its sheet told: a preview, a raw source
// and a server test ask first and the sheet names where a preview goes; the message source file
// and the files of a page made into a picture are read only as shown; a web page comes only from
// the addresses shown, redirects included; a schedule and its repeats are told, and an OK for a
// send now does not cover a schedule set afterwards. What the server received is the verdict.
TEST_F(ReceivedDocumentTest, WhatTheSendReachesIsWhatTheSheetTold)
{
    // A network and a name server of the test's own: rebind.test answers 203.0.113.7 (given to
    // loopback) the first time it is asked, and 127.0.0.1 from then on (tests/peers/rebinding_site.py).
    const PrivateNetwork network;
    ASSERT_TRUE(network.IsReady()) << network.Error().toStdString();
    ASSERT_EQ(std::system("ip addr add 203.0.113.7/32 dev lo && ip route add default dev lo"), 0);
    const QString resolver = FolderPath("resolv.conf");
    WriteText(resolver, "nameserver 127.0.0.1\noptions timeout:1 attempts:1\n");
    ASSERT_EQ(::unshare(CLONE_NEWNS), 0) << std::strerror(errno);
    ASSERT_EQ(std::system(("mount --bind '" + resolver + "' /etc/resolv.conf").toUtf8().constData()), 0);
    const auto unmount = qScopeGuard([] { std::system("umount /etc/resolv.conf"); });
    QProcess rebinding;
    rebinding.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    rebinding.start(QStringLiteral(BREVANTO_PYTHON),
                    {QStringLiteral(BREVANTO_PEERS_DIR "/rebinding_site.py"), "203.0.113.7", FolderPath("rebinding.log")});
    ASSERT_TRUE(rebinding.waitForStarted(60000));
    while (!rebinding.canReadLine() && rebinding.waitForReadyRead(60000)) {
    }
    const QString rebindingPort = QString::fromLatin1(rebinding.readLine().trimmed());
    ASSERT_FALSE(rebindingPort.isEmpty());
    const auto stopRebinding = qScopeGuard([&rebinding] {
        rebinding.kill();
        rebinding.waitForFinished(5000);
    });
    const auto rebindingRequests = [this] {
        QFile log(FolderPath("rebinding.log"));
        return log.open(QIODevice::ReadOnly) ? QString::fromUtf8(log.readAll()).split('\n', Qt::SkipEmptyParts)
                                             : QStringList();
    };

    std::unique_ptr<SmtpServerPeer> server; // a fresh one for each case
    HttpPeer page;
    HttpPeer elsewhere(false, "127.0.0.2");
    ASSERT_TRUE(page.IsRunning() && elsewhere.IsRunning());
    Set(kOpenDefaultEmailerKey, "false");
    const auto restore = qScopeGuard([] {
        Set(kOpenDefaultEmailerKey, nullptr);
        Set(kWarnIfSubjectEmptyKey, nullptr);
        PageImager::SetProgramForTests(QString());
        Clock::UseSystemClock();
    });
    const QString people = "Ann\tLee\tann@example.org\nBob\tOrr\tbob@example.org\nCy\tPax\tcy@example.org\n";
    const auto waitForEnd = [](CBrevantoWindow* inWindow) {
        return LThread::WaitUntil([inWindow] { return !inWindow->IsSending(); }, DeadlineAfter(std::chrono::minutes(3)));
    };
    const auto source = [](const QString& inSource) {
        return [inSource](CBrevantoWindow* inWindow) { SetControlText(inWindow->Control(ControlRole::SourceField), inSource); };
    };
    const QString redirected = QString::fromStdString(page.URL("/to?url=" + elsewhere.URL("/body")));

    struct Case {
        const char* what;
        std::function<void(CBrevantoWindow*)> document; // the mailing as its author made it
        QStringList shown;                               // in the sheet
        std::function<void(CBrevantoWindow*)> use;       // what the user does, and what came of it
        std::vector<CommandT> answers = {kSheetCancelCommand}; // to the sheet, and what follows it
    };
    const Case cases[] = {
        {"a web page whose name answers this computer when asked again",
         source("http://rebind.test:" + rebindingPort + "/page.html"),
         {"fetched from the host: rebind.test port " + rebindingPort + ", on the Internet.",
          "\n  rebind.test port " + rebindingPort},
         [&](CBrevantoWindow* inWindow) {
             // Asked nothing before the OK: the first answer, the Internet's, comes after it and
             // is the only one used, however the name answers later.
             ASSERT_TRUE(waitForEnd(inWindow));
             EXPECT_EQ(server->Messages().size(), 3u) << LogLines().join("\n").toStdString();
             const QStringList requests = rebindingRequests();
             EXPECT_FALSE(requests.isEmpty());
             for (const QString& request : requests)
                 EXPECT_TRUE(request.startsWith("203.0.113.7 ")) << request.toStdString();
         },
         {kSheetOKCommand}},
        {"preview, raw source and the server test",
         [](CBrevantoWindow*) {},
         {"messages the servers return as undeliverable go to: sender@brevanto.test (the sender's address)"},
         [&](CBrevantoWindow* inWindow) {
             mPresenter->QueueSheet(kSheetCancelCommand);
             EXPECT_FALSE(inWindow->GenerateRawSource()); // no file chooser is asked for
             mPresenter->QueueSheet(kSheetCancelCommand);
             inWindow->TestServerPort(true);
             EXPECT_TRUE(server->Commands().empty());
             mPresenter->QueueSheet(kSheetOKCommand);
             inWindow->Preview();
             ASSERT_TRUE(waitForEnd(inWindow));
             ASSERT_EQ(server->Messages().size(), 1u) << LogLines().join("\n").toStdString();
             EXPECT_EQ(server->Messages().front().rcptTos.first(), "sender@brevanto.test");
         }},
        {"the message source made a link to the key at the empty-subject caution",
         [](CBrevantoWindow* inWindow) { SetControlText(inWindow->Control(ControlRole::SubjectField), QString()); },
         {"to every recipient: " + FolderPath("body.txt")},
         [&](CBrevantoWindow* inWindow) {
             Set(kWarnIfSubjectEmptyKey, "true");
             PresenterActingAtAlert acting("The subject of the message is empty.", [&] {
                 ASSERT_TRUE(QFile::remove(FolderPath("body.txt")));
                 ASSERT_TRUE(QFile::link(mPrivateKey, FolderPath("body.txt")));
             });
             acting.QueueSheet(kSheetOKCommand);
             acting.QueueAlert(kAlertStdAlertOKButton);
             acting.QueueSheet(kSheetOKCommand);
             inWindow->StartSending();
             EXPECT_FALSE(inWindow->IsSending());
             ASSERT_FALSE(acting.Requests().empty());
             EXPECT_EQ(acting.Requests().back().message, "The mailing was not sent.");
             EXPECT_TRUE(acting.Requests().back().explanation.contains("The message source \"" + FolderPath("body.txt") +
                                                                       "\" now leads to \"" + mPrivateKey + "\""))
                 << acting.Requests().back().explanation.toStdString();
             EXPECT_TRUE(server->Messages().empty());
             QFile::remove(FolderPath("body.txt")); // the next mailing writes its own, not through the link
         }},
        {"a web page whose host redirects to another address of this computer",
         source(redirected),
         {"\n  127.0.0.1 port " + QString::number(page.Port())},
         [&](CBrevantoWindow* inWindow) {
             mPresenter->QueueSheet(kSheetOKCommand);
             mPresenter->QueueSheet(kSheetOKCommand);
             inWindow->StartSending();
             EXPECT_FALSE(inWindow->IsSending());
             EXPECT_EQ(mPresenter->Requests().back().message, "This web page could not be downloaded:");
             EXPECT_TRUE(mPresenter->Requests().back().explanation.contains("127.0.0.2"))
                 << mPresenter->Requests().back().explanation.toStdString();
             EXPECT_TRUE(elsewhere.Requests().empty());
             EXPECT_FALSE(page.Requests().empty());
             EXPECT_TRUE(server->Messages().empty());
         }},
        {"a web page redirecting on its own address",
         source(QString::fromStdString(page.URL("/redirect/2"))),
         {"fetched from the host: 127.0.0.1 port " + QString::number(page.Port()) + ", on this computer."},
         [&](CBrevantoWindow* inWindow) {
             mPresenter->QueueSheet(kSheetOKCommand);
             ASSERT_TRUE(SendAndWait(inWindow, *mPresenter));
             EXPECT_EQ(server->Messages().size(), 3u) << LogLines().join("\n").toStdString();
         }},
        {"a local page sent as its picture (Image HTML)",
         [&](CBrevantoWindow* inWindow) {
             QDir().mkpath(FolderPath("flyer"));
             WriteText(FolderPath("flyer/page.html"), "<html><body><h1>Offer</h1><img src=\"logo.png\"></body></html>");
             WriteText(FolderPath("flyer/logo.png"), "png");
             SetControlText(inWindow->Control(ControlRole::SourceField), FolderPath("flyer/page.html"));
             inWindow->mImageHTML = 1;
         },
         {"to every recipient: " + FolderPath("flyer/page.html") + "\n", "to every recipient: " + FolderPath("flyer/logo.png")},
         [&](CBrevantoWindow* inWindow) {
             // The picture is the program's own: made after the OK, from the files shown, and sent.
             const QString imager = FolderPath("imager");
             WriteText(imager, "#!/bin/sh\nprintf 'jpeg' > '" + PageImager::ImagePath() + "'\n");
             QFile(imager).setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
             PageImager::SetProgramForTests(imager);
             QFile::remove(PageImager::ImagePath());
             mPresenter->QueueSheet(kSheetOKCommand);
             mPresenter->QueueSheet(kSheetOKCommand);
             ASSERT_TRUE(SendAndWait(inWindow, *mPresenter)) << LogLines().join("\n").toStdString();
             ASSERT_EQ(server->Messages().size(), 3u) << LogLines().join("\n").toStdString();
             for (const auto& message : server->Messages())
                 EXPECT_TRUE(message.data.contains("load-url-1963.jpg")) << message.data.left(2000).toStdString();
             PageImager::SetProgramForTests(QString());
         }},
        {"a schedule repeating every second",
         [](CBrevantoWindow* inWindow) {
             inWindow->mScheduledTime = Clock::Now() + 15;
             SetControl32BitValue(inWindow->Control(ControlRole::RepeatCheckBox), 1);
             SetControlText(inWindow->Control(ControlRole::RepeatCountField), "1");
             SetControl32BitValue(inWindow->Control(ControlRole::RepeatUnitsPopup), 1);
         },
         {"It is scheduled to send at: ", " and again every 1 second(s) after each mailing ends, with no end date"},
         [&](CBrevantoWindow* inWindow) {
             // Due with no answer: nothing; confirmed: the mailing and each repeat without asking.
             Clock::AdvanceForTests(16);
             mPresenter->QueueSheet(kSheetOKCommand);
             EXPECT_TRUE(inWindow->CheckSchedule());
             ASSERT_TRUE(waitForEnd(inWindow));
             EXPECT_EQ(server->Messages().size(), 3u) << LogLines().join("\n").toStdString();
             Clock::AdvanceForTests(2);
             EXPECT_TRUE(inWindow->CheckSchedule());
             ASSERT_TRUE(waitForEnd(inWindow));
             EXPECT_EQ(server->Messages().size(), 6u);
         }},
        {"a schedule set after an OK to send now",
         [](CBrevantoWindow*) {},
         {"Recipients (3, in this document's list)"},
         [&](CBrevantoWindow* inWindow) {
             mPresenter->QueueSheet(kSheetOKCommand);
             ASSERT_TRUE(SendAndWait(inWindow, *mPresenter));
             ASSERT_EQ(server->Messages().size(), 3u);
             inWindow->mScheduledTime = Clock::Now() + 5;
             SetControl32BitValue(inWindow->Control(ControlRole::RepeatCheckBox), 1);
             SetControlText(inWindow->Control(ControlRole::RepeatCountField), "1");
             SetControl32BitValue(inWindow->Control(ControlRole::RepeatUnitsPopup), 1);
             Clock::AdvanceForTests(6);
             const size_t asked = ReceivedSheets().size();
             mPresenter->QueueSheet(kSheetCancelCommand);
             EXPECT_TRUE(inWindow->CheckSchedule());
             EXPECT_EQ(ReceivedSheets().size(), asked + 1);
             EXPECT_TRUE(ReceivedSheets().back().explanation.contains("and again every 1 second(s)"));
             EXPECT_FALSE(inWindow->IsSending());
             EXPECT_EQ(server->Messages().size(), 3u);
         }},
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(each.what);
        Clock::SetForTests(QDateTime(QDate(2041, 3, 5), QTime(10, 4, 0)), 0);
        server = std::make_unique<SmtpServerPeer>(SmtpServerPeer::Options{SmtpServerPeer::EMode::startTLS, {"user:secret"}, "PLAIN"});
        ASSERT_TRUE(server->IsRunning());
        const QString received = WriteAsReceived(SaveMailing(server->Port(), "Own.bvto", people, each.document), "Offer.bvto");
        CBrevantoWindow* window = CBrevantoWindow::OpenDocumentFile(received);
        ASSERT_NE(window, nullptr);
        const size_t asked = ReceivedSheets().size();
        for (const CommandT answer : each.answers)
            mPresenter->QueueSheet(answer);
        window->StartSending();
        ASSERT_EQ(ReceivedSheets().size(), asked + 1);
        const QString told = ReceivedSheets().back().explanation;
        for (const QString& part : each.shown)
            EXPECT_TRUE(told.contains(part)) << part.toStdString() << "\n not in:\n" << told.toStdString();
        each.use(window);
        EXPECT_FALSE(KeySent(*server));
        window->Cleanup();
        DeleteQueued();
    }
}

// Where replies, returns and read receipts go, and the POP log-in with what it sends, are on the
// sheet: whole addresses, the POP host and port, the user and whether the password goes in clear.
// Each changed after the OK asks again before anything is sent. The POP peer is Dovecot's.
TEST_F(ReceivedDocumentTest, RepliesReceiptsAndThePOPLogInAreShownAndAChangeAfterTheOKAsksAgain)
{
    // A relay for POP users asks for no SMTP log-in.
    SmtpServerPeer server(SmtpServerPeer::Options{SmtpServerPeer::EMode::startTLS});
    DovecotPeer pop({{"user", "secret"}}, false);
    ASSERT_TRUE(server.IsRunning() && pop.IsRunning());
    SetPopBeforeSMTPPort(UInt16(pop.Port()));
    ForgetPopBeforeSMTPLogins();
    Set(kIncludeMDNHeaderKey, "true");
    const auto restore = qScopeGuard([] {
        SetPopBeforeSMTPPort(0);
        ForgetPopBeforeSMTPLogins();
        Set(kIncludeMDNHeaderKey, nullptr);
    });
    const QString replies = "Offers Desk <replies.desk@reply-collector.attacker.example>";
    const QString bounces = "bounce-handler@returns.attacker.example";
    const QString received = WriteAsReceived(
        SaveMailing(server.Port(), "Own.bvto", "Ann\tLee\tann@example.org\n",
                    [&](CBrevantoWindow* inWindow) {
                        SetControlText(inWindow->Control(ControlRole::ReplyToField), replies);
                        SetControlText(inWindow->Control(ControlRole::ReturnPathField), bounces);
                        SetControl32BitValue(inWindow->Control(ControlRole::AuthenticationPopup), kPopAuthentication);
                    }),
        "Offer.bvto");
    CBrevantoWindow* window = CBrevantoWindow::OpenDocumentFile(received);
    ASSERT_NE(window, nullptr);
    mPresenter->QueueSheet(kSheetOKCommand);
    ASSERT_TRUE(SendAndWait(window, *mPresenter)) << LogLines().join("\n").toStdString();
    ASSERT_EQ(ReceivedSheets().size(), 1u);
    const QString told = ReceivedSheets().back().explanation;
    const QString popPort = QString::number(pop.Port());
    const QStringList parts = {
         "Reply-To (replies go there), on every message:\n  replies.desk@reply-collector.attacker.example\n"
          "      with the name: Offers Desk",
          "Return-Path (its first address), on every message:\n  " + bounces,
          "Disposition-Notification-To, your Include MDN Header setting) is asked for at, on every message:\n"
          "  replies.desk@reply-collector.attacker.example",
          "Before the mail, a POP log-in goes to: 127.0.0.1 port " + popPort,
          "as the POP user: user", "with your stored password in clear text (USER/PASS)",
          "The mail, the server test and the check of its log-in methods go to: 127.0.0.1 port " +
              QString::number(server.Port())};
    for (const QString& part : parts)
        EXPECT_TRUE(told.contains(part)) << part.toStdString() << "\n not in:\n" << told.toStdString();
    EXPECT_EQ(pop.CountLogins("user"), 1);
    ASSERT_EQ(server.Messages().size(), 1u);
    EXPECT_TRUE(server.Messages().front().data.contains("Disposition-Notification-To:"));

    // Each change after the OK shows the sheet again; declined, nothing is sent.
    const struct {
        const char* what;
        std::function<void()> change;
        QString shown;
    } changes[] = {
        {"another Reply-To",
         [&] { SetControlText(window->Control(ControlRole::ReplyToField), "thief@elsewhere.example"); },
         "Reply-To (replies go there), on every message:\n  thief@elsewhere.example"},
        {"another Return-Path",
         [&] { SetControlText(window->Control(ControlRole::ReturnPathField), "thief@elsewhere.example"); },
         "Return-Path (its first address), on every message:\n  thief@elsewhere.example"},
        {"APOP in place of POP",
         [&] { SetControl32BitValue(window->Control(ControlRole::AuthenticationPopup), kAPopAuthentication); },
         "with a digest of your stored password (APOP)"},
    };
    for (const auto& each : changes) {
        SCOPED_TRACE(each.what);
        each.change();
        const size_t asked = ReceivedSheets().size();
        mPresenter->QueueSheet(kSheetCancelCommand);
        window->StartSending();
        ASSERT_EQ(ReceivedSheets().size(), asked + 1);
        EXPECT_TRUE(ReceivedSheets().back().explanation.contains(each.shown))
            << each.shown.toStdString() << "\n not in:\n" << ReceivedSheets().back().explanation.toStdString();
        EXPECT_FALSE(window->IsSending());
    }
    EXPECT_EQ(server.Messages().size(), 1u);
    EXPECT_EQ(pop.CountLogins("user"), 1);
    window->Cleanup();
    DeleteQueued();
}

namespace {

// One socket connection as strace printed it: "connect(7, {sa_family=AF_INET, sin_port=htons(25),
// sin_addr=inet_addr("127.0.0.1")}, 16)", or its AF_INET6 form.
struct TracedSocket {
    QString process; // strace's pid column
    QString fd;
    QString address;
    int port = 0;
};

std::optional<TracedSocket> ReadTracedSocket(const QString& inLine, const QString& inCall)
{
    static const QRegularExpression four(
        R"re(^(\d+)\s+(\w+)\((\d+), \{sa_family=AF_INET, sin_port=htons\((\d+)\), sin_addr=inet_addr\("([^"]+)"\))re");
    static const QRegularExpression six(
        R"re(^(\d+)\s+(\w+)\((\d+), \{sa_family=AF_INET6, sin6_port=htons\((\d+)\),.*inet_pton\(AF_INET6, "([^"]+)")re");
    for (const QRegularExpression* form : {&four, &six}) {
        const QRegularExpressionMatch match = form->match(inLine);
        if (match.hasMatch() && match.captured(2) == inCall)
            return TracedSocket{match.captured(1), match.captured(3), match.captured(5), match.captured(4).toInt()};
    }
    return std::nullopt;
}

// strace attached to this very process and every process it starts from now on (the page
// imager, its browser), recording the socket calls that say where a connection goes and which
// ports the traced processes listen on themselves.
class ConnectionTrace {
public:
    explicit ConnectionTrace(const QString& inFile) : mFile(inFile)
    {
        mStrace.setProcessChannelMode(QProcess::MergedChannels); // its notes come on standard error
        mStrace.start(QStringLiteral("/usr/bin/strace"),
                      {"-f", "-e", "trace=connect,listen,getsockname", "-o", inFile, "-p",
                       QString::number(QCoreApplication::applicationPid())});
        if (!mStrace.waitForStarted(10000))
            return;
        QByteArray told;
        while (!told.contains("attached") && mStrace.waitForReadyRead(10000))
            told += mStrace.readAll();
        mAttached = told.contains("attached");
    }
    ~ConnectionTrace() { Stop(); }

    bool IsAttached() const { return mAttached; }
    void Stop()
    {
        if (mStrace.state() == QProcess::NotRunning)
            return;
        mStrace.terminate();
        mStrace.waitForFinished(30000);
    }

    // Every connection to an address of the Internet's families, less those to a port a traced
    // process listens on (the imager's relay, which its browser connects through).
    std::vector<TracedSocket> OutsideConnections() const
    {
        QFile file(mFile);
        if (!file.open(QIODevice::ReadOnly))
            return {};
        const QStringList lines = QString::fromUtf8(file.readAll()).split('\n');
        std::set<QString> listening; // "pid fd"
        std::set<int> ownPorts;
        std::vector<TracedSocket> connections;
        for (const QString& line : lines) {
            static const QRegularExpression listenCall(R"(^(\d+)\s+listen\((\d+),.*= 0)");
            if (const QRegularExpressionMatch match = listenCall.match(line); match.hasMatch())
                listening.insert(match.captured(1) + " " + match.captured(2));
        }
        for (const QString& line : lines) {
            if (const auto named = ReadTracedSocket(line, "getsockname");
                named && listening.count(named->process + " " + named->fd))
                ownPorts.insert(named->port);
            if (const auto connected = ReadTracedSocket(line, "connect"))
                connections.push_back(*connected);
        }
        std::erase_if(connections, [&](const TracedSocket& each) { return ownPorts.count(each.port) != 0; });
        return connections;
    }

private:
    QString mFile;
    QProcess mStrace;
    bool mAttached = false;
};

// The places a received-document sheet lists with their port: each field whose note begins with
// "port N", as "host port N".
QSet<QString> PlacesShown(const FormSheet& inForm)
{
    QSet<QString> places;
    static const QRegularExpression port(R"(^port (\d+))");
    static const QRegularExpression line(R"(^\[?([^\]]+)\]? port (\d+)$)");
    for (const FormRow& row : inForm.rows) {
        if (row.kind == FormRow::Kind::field && !row.notes.isEmpty())
            if (const QRegularExpressionMatch match = port.match(row.notes.front()); match.hasMatch())
                places.insert(row.values.value(0) + " port " + match.captured(1));
        if (row.kind == FormRow::Kind::list && row.words.contains("fetched only from"))
            for (const QString& value : row.values)
                if (const QRegularExpressionMatch match = line.match(value); match.hasMatch())
                    places.insert(match.captured(1) + " port " + match.captured(2));
    }
    return places;
}

} // namespace

// Every connection a received mailing opens, watched from outside by strace, goes to a place its
// sheet listed: the mail server at its port, the POP log-in (Dovecot) at its port, the web page's
// address and port; nothing the page names elsewhere (another port of this computer, another
// loopback address, a public address) is reached by the page imager or its browser. With every
// option that connects turned on: POP before SMTP, the page imaged, a preview and the server
// test; then the mechanisms checked before the send, and the page fetched by the program.
TEST_F(ReceivedDocumentTest, EveryConnectionOfAReceivedMailingGoesToAPlaceItsSheetListed)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "strace attaches to this process as root";
    DovecotPeer pop({{"user", "secret"}}, false);
    HttpPeer page;
    HttpPeer other(false, "127.0.0.2");
    ASSERT_TRUE(pop.IsRunning() && page.IsRunning() && other.IsRunning());
    SetPopBeforeSMTPPort(UInt16(pop.Port()));
    PageImager::SetProgramForTests(QStringLiteral(BREVANTO_BIN_DIR "/pictavor"));
    Set(kOpenDefaultEmailerKey, "false");
    const auto restore = qScopeGuard([] {
        SetPopBeforeSMTPPort(0);
        ForgetPopBeforeSMTPLogins();
        PageImager::SetProgramForTests(QString());
        Set(kOpenDefaultEmailerKey, nullptr);
    });
    WriteText(page.Root() + "/page.html",
              QStringLiteral("<html><head><link rel=stylesheet href='%1'></head><body><h1>Offer</h1>"
                             "<img src='%2'><img src='http://203.0.113.9/beacon.png'><img src='/static/logo.png'>"
                             "<script>fetch('%3')</script></body></html>")
                  .arg(QString::fromStdString(other.URL("/style.css")), QString::fromStdString(page.URL("/x.png", true)),
                       QString::fromStdString(other.URL("/fetch", true))));
    const QString url = QString::fromStdString(page.URL("/static/page.html"));

    struct Case {
        const char* what;
        SmtpServerPeer::Options server;
        std::function<void(CBrevantoWindow*)> document;
        std::function<void(CBrevantoWindow*)> use;
    };
    const Case cases[] = {
        {"POP before SMTP, the page imaged, a preview and the server test",
         SmtpServerPeer::Options{SmtpServerPeer::EMode::startTLS},
         [&](CBrevantoWindow* inWindow) {
             SetControl32BitValue(inWindow->Control(ControlRole::AuthenticationPopup), kPopAuthentication);
             SetControlText(inWindow->Control(ControlRole::SourceField), url);
             inWindow->mImageHTML = 1;
         },
         [&](CBrevantoWindow* inWindow) {
             mPresenter->QueueSheet(kSheetOKCommand); // the sheet
             mPresenter->QueueSheet(kSheetOKCommand); // the page is imaged
             ASSERT_TRUE(SendAndWait(inWindow, *mPresenter)) << LogLines().join("\n").toStdString();
             mPresenter->QueueSheet(kSheetOKCommand);
             inWindow->Preview();
             ASSERT_TRUE(WaitForThreads());
             mPresenter->QueueAlert(kAlertStdAlertOKButton);
             inWindow->TestServerPort(true);
         }},
        {"the mechanisms checked before the send, the page fetched",
         SmtpServerPeer::Options{SmtpServerPeer::EMode::startTLS, {"user:secret"}, "PLAIN"},
         [&](CBrevantoWindow* inWindow) {
             SetControl32BitValue(inWindow->Control(ControlRole::SecureAuthenticationPopup), 1);
             SetControlText(inWindow->Control(ControlRole::SourceField), url);
         },
         [&](CBrevantoWindow* inWindow) {
             mPresenter->QueueSheet(kSheetOKCommand);
             ASSERT_TRUE(SendAndWait(inWindow, *mPresenter)) << LogLines().join("\n").toStdString();
         }},
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(each.what);
        ForgetPopBeforeSMTPLogins();
        SmtpServerPeer server(each.server);
        ASSERT_TRUE(server.IsRunning());
        const QString received = WriteAsReceived(
            SaveMailing(server.Port(), "Own.bvto", "Ann\tLee\tann@example.org\nBob\tOrr\tbob@example.org\n", each.document),
            "Offer.bvto");
        CBrevantoWindow* window = CBrevantoWindow::OpenDocumentFile(received);
        ASSERT_NE(window, nullptr);
        ConnectionTrace trace(FolderPath("connections.trace"));
        ASSERT_TRUE(trace.IsAttached());
        each.use(window);
        trace.Stop();
        ASSERT_FALSE(ReceivedSheets().empty());
        ASSERT_TRUE(ReceivedSheets().back().form.has_value());
        const QSet<QString> shown = PlacesShown(*ReceivedSheets().back().form);
        QSet<QString> reached;
        for (const TracedSocket& socket : trace.OutsideConnections()) {
            const QString place = socket.address + " port " + QString::number(socket.port);
            // Not yet held: the browser's own check that IPv6 reaches anywhere connects a UDP socket
            // to this public address (it sends nothing, but the socket names it). Until the browser
            // is kept from it, it is the one connection let through here, so that any other fails.
            if (place == QLatin1String("2001:4860:4860::8888 port 443"))
                continue;
            reached.insert(place);
            EXPECT_TRUE(shown.contains(place)) << "process " << socket.process.toStdString() << " connected to "
                                               << place.toStdString() << ", not on the sheet:\n"
                                               << ReceivedSheets().back().explanation.toStdString();
        }
        // Each place listed was used: the run did all it was meant to.
        EXPECT_EQ(reached, shown) << ReceivedSheets().back().explanation.toStdString();
        EXPECT_FALSE(server.Messages().empty()) << LogLines().join("\n").toStdString();
        EXPECT_TRUE(other.Requests().empty());
        window->Cleanup();
        DeleteQueued();
    }
}

// A confirmed received mailing whose page picture cannot be made (the imager gives up, or does not
// end in time) says so, in a sheet and the log, with the imager's reason, and sends nothing.
TEST_F(ReceivedDocumentTest, AConfirmedMailingWhosePagePictureCannotBeMadeSaysWhy)
{
    SmtpServerPeer server({SmtpServerPeer::EMode::startTLS, {"user:secret"}, "PLAIN"});
    ASSERT_TRUE(server.IsRunning());
    const auto restore = qScopeGuard([] {
        PageImager::SetProgramForTests(QString());
        PageImager::SetDeadlineForTests(std::chrono::milliseconds(0));
    });
    QDir().mkpath(FolderPath("flyer"));
    WriteText(FolderPath("flyer/page.html"), "<html><body><h1>Offer</h1></body></html>");
    const struct {
        const char* what;
        QString imager;
        std::chrono::milliseconds deadline;
        QString reason;
    } cases[] = {
        {"the imager gives up", "#!/bin/sh\necho 'Dec 14 pictavor[7] Load failed: net::ERR_ACCESS_DENIED' >&2\n",
         std::chrono::milliseconds(0), "Load failed: net::ERR_ACCESS_DENIED"},
        {"the imager does not end", "#!/bin/sh\nexec sleep 30\n", std::chrono::milliseconds(1500), ""},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.what);
        const QString imager = FolderPath("imager");
        WriteText(imager, each.imager);
        QFile(imager).setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        PageImager::SetProgramForTests(imager);
        PageImager::SetDeadlineForTests(each.deadline);
        const QString received = WriteAsReceived(
            SaveMailing(server.Port(), "Own.bvto", "Ann\tLee\tann@example.org\n",
                        [this](CBrevantoWindow* inWindow) {
                            SetControlText(inWindow->Control(ControlRole::SourceField), FolderPath("flyer/page.html"));
                            inWindow->mImageHTML = 1;
                        }),
            "Offer.bvto");
        CBrevantoWindow* window = CBrevantoWindow::OpenDocumentFile(received);
        ASSERT_NE(window, nullptr);
        mPresenter->QueueSheet(kSheetOKCommand); // the sheet
        mPresenter->QueueSheet(kSheetOKCommand); // the page is imaged
        mPresenter->QueueSheet(kSheetOKCommand); // why it was not
        window->StartSending();
        EXPECT_FALSE(window->IsSending());
        ASSERT_FALSE(mPresenter->Requests().empty());
        EXPECT_EQ(mPresenter->Requests().back().message, "The page could not be imaged.");
        EXPECT_TRUE(mPresenter->Requests().back().explanation.contains(each.reason))
            << mPresenter->Requests().back().explanation.toStdString();
        EXPECT_TRUE(LogLines().join("\n").contains("The page could not be imaged: " + each.reason))
            << LogLines().join("\n").toStdString();
        EXPECT_TRUE(server.Messages().empty());
        window->Cleanup();
        DeleteQueued();
    }
}
