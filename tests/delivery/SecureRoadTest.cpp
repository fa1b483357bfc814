// The secure road against aiosmtpd: every mechanism over STARTTLS and implicit TLS delivers
// the built bytes unchanged to the envelope we give, without AUTH when none is wanted, never
// in clear, with certificate checks per conversation, and always ending.
#include <gtest/gtest.h>

#include "SecureTestSupport.h"

#include "../peers/SmtpSinkPeer.h"
#include "../peers/TlsFrontPeer.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

namespace {

const QStringList kEnvelope = {"ann@example.org", "cc@example.org", "hidden@example.org"};

struct MechanismCase {
    SmtpServerPeer::EMode peerMode;
    ESecureTLSMode tlsMode;
    ESecureMechanism mechanism;
};

class SecureRoadMechanismTest : public SecureRoadTest, public ::testing::WithParamInterface<MechanismCase> {};

TEST_P(SecureRoadMechanismTest, DeliversTheBuiltBytesToTheWholeEnvelope)
{
    // Each case pairs the peer's mode with the client's TLS mode, so both ends start TLS the same
    // way.
    const MechanismCase& c = GetParam();
    SmtpServerPeer peer({c.peerMode});
    ASSERT_TRUE(peer.IsRunning());

    // The send runs on its own thread; the assertion message carries the client's reason when it
    // fails.
    const SecureMessageOutcome outcome = SendOnThread(RequestFor(peer, c.tlsMode, c.mechanism));
    ASSERT_TRUE(outcome.succeeded) << outcome.message;

    const auto messages = peer.Messages();
    ASSERT_EQ(messages.size(), 1u);
    const auto& m = messages[0];
    // The data must equal the fixture byte for byte, so any change on the way, to line endings or
    // headers, fails here.
    EXPECT_EQ(m.data, QByteArray::fromStdString(FixtureSource()));
    EXPECT_EQ(m.mailFrom, "sender@brevanto.test");
    // All three addresses must reach RCPT TO in order, the hidden one included, though no Bcc
    // header may travel with the data.
    EXPECT_EQ(m.rcptTos, kEnvelope);
    EXPECT_TRUE(m.tls);
    // The mechanism the peer saw must be the one asked for, so a silent fallback to another
    // mechanism fails.
    EXPECT_EQ(m.authMechanism, SecureMechanismName(c.mechanism));
    EXPECT_EQ(m.authLogin, "user");
    // The leading CR LF makes this match only a Bcc header at the start of a line; a hidden
    // recipient belongs to the envelope alone.
    EXPECT_FALSE(m.data.contains("\r\nBcc:"));
}

// Six cases: PLAIN, LOGIN and CRAM-MD5, each over STARTTLS and over implicit TLS.
INSTANTIATE_TEST_SUITE_P(
    AllMechanisms, SecureRoadMechanismTest,
    ::testing::Values(MechanismCase{SmtpServerPeer::EMode::startTLS, ESecureTLSMode::startTLS, ESecureMechanism::plain},
                      MechanismCase{SmtpServerPeer::EMode::startTLS, ESecureTLSMode::startTLS, ESecureMechanism::login},
                      MechanismCase{SmtpServerPeer::EMode::startTLS, ESecureTLSMode::startTLS, ESecureMechanism::cramMD5},
                      MechanismCase{SmtpServerPeer::EMode::implicitTLS, ESecureTLSMode::implicitTLS, ESecureMechanism::plain},
                      MechanismCase{SmtpServerPeer::EMode::implicitTLS, ESecureTLSMode::implicitTLS, ESecureMechanism::login},
                      MechanismCase{SmtpServerPeer::EMode::implicitTLS, ESecureTLSMode::implicitTLS, ESecureMechanism::cramMD5}));

TEST_F(SecureRoadTest, WithoutMechanismOrUserSendsRightAfterTLSWithoutAuth)
{
    // Two ways of wanting no AUTH: the automatic mechanism with a user, and a named mechanism with
    // an empty user.
    for (const auto& [mechanism, user] : {std::pair<ESecureMechanism, std::string>{ESecureMechanism::automatic, "user"},
                                          {ESecureMechanism::plain, ""}}) {
        // The parentheses join "/" and the user as std::string first; an empty user shows as
        // nothing after the slash.
        SCOPED_TRACE(SecureMechanismName(mechanism) + ("/" + user));
        // Built with an empty second and third option, unlike the other peers; the send must still
        // succeed with no AUTH command at all.
        SmtpServerPeer peer({SmtpServerPeer::EMode::startTLS, {}, ""});
        ASSERT_TRUE(peer.IsRunning());
        SecureMessageRequest request = RequestFor(peer, ESecureTLSMode::startTLS, mechanism);
        request.server.username = user;
        const SecureMessageOutcome outcome = SendOnThread(request);
        EXPECT_TRUE(outcome.succeeded) << outcome.message;
        EXPECT_EQ(peer.Messages().size(), 1u);
        EXPECT_FALSE(peer.Verbs().contains("AUTH"));
    }
}

// Both sends share one thread and one set of hooks, so a failed login must leave nothing behind
// that spoils the next conversation.
TEST_F(SecureRoadTest, WrongPasswordFailsAndTheNextSendOnTheSameThreadWorks)
{
    SmtpServerPeer peer({SmtpServerPeer::EMode::startTLS});
    ASSERT_TRUE(peer.IsRunning());
    SecureMessageOutcome first, second;
    ASSERT_TRUE(RunOnThread([&] {
        SecureMessengerHooks hooks;
        // The yield hook lets other LThreads run while the messenger waits on the network.
        hooks.yield = [] { LThread::Yield(); };
        first = SendSecureMessageData(RequestFor(peer, ESecureTLSMode::startTLS, ESecureMechanism::login, "wrong"), hooks);
        second = SendSecureMessageData(RequestFor(peer, ESecureTLSMode::startTLS, ESecureMechanism::login), hooks);
    }));
    EXPECT_FALSE(first.succeeded);
    // 535 is the SMTP reply for rejected credentials; the server's code must reach the outcome's
    // message.
    EXPECT_NE(first.message.find("535"), std::string::npos) << first.message;
    EXPECT_TRUE(second.succeeded) << second.message;
    // Only the second send delivers, so the failed login never got as far as the data.
    EXPECT_EQ(peer.Messages().size(), 1u);
}

// Each mechanism carries the password as its UTF-8 bytes, so a password outside ASCII logs in
// the same way whichever mechanism the server is asked for.
TEST_F(SecureRoadTest, PasswordsOutsideAsciiLogInWithEveryMechanism)
{
    // The bytes cover UTF-8 sequences of two, three and four bytes.
    const std::string password = "P\xC3\xA4sswort \xE2\x9C\x93 \xF0\x9F\x94\x91";  // Pässwort ✓ 🔑
    // The peer accepts exactly this user and password pair.
    SmtpServerPeer peer({SmtpServerPeer::EMode::startTLS, {"user:" + password}});
    ASSERT_TRUE(peer.IsRunning());
    for (ESecureMechanism mechanism : {ESecureMechanism::plain, ESecureMechanism::login, ESecureMechanism::cramMD5}) {
        SCOPED_TRACE(SecureMechanismName(mechanism));
        const SecureMessageOutcome outcome =
            SendOnThread(RequestFor(peer, ESecureTLSMode::startTLS, mechanism, password));
        EXPECT_TRUE(outcome.succeeded) << outcome.message;
    }
    const auto messages = peer.Messages();
    // One message per mechanism, in the order of the loop, so the three names below line up with
    // the sends.
    ASSERT_EQ(messages.size(), 3u);
    EXPECT_EQ(messages[0].authMechanism, "PLAIN");
    EXPECT_EQ(messages[1].authMechanism, "LOGIN");
    EXPECT_EQ(messages[2].authMechanism, "CRAM-MD5");
}

TEST_F(SecureRoadTest, ServerWithoutStartTLSGetsNoCredentialsAndNoMessage)
{
    // This peer offers no STARTTLS; a client that asked for it must stop before any credentials or
    // envelope go out in clear.
    SmtpServerPeer peer({SmtpServerPeer::EMode::plain});
    ASSERT_TRUE(peer.IsRunning());
    const SecureMessageOutcome outcome = SendOnThread(RequestFor(peer, ESecureTLSMode::startTLS, ESecureMechanism::plain));
    EXPECT_FALSE(outcome.succeeded);
    const QStringList verbs = peer.Verbs();
    EXPECT_FALSE(verbs.contains("AUTH")) << verbs.join(' ').toStdString();
    EXPECT_FALSE(verbs.contains("MAIL"));
    EXPECT_TRUE(peer.Messages().empty());
}

TEST_F(SecureRoadTest, CertificateChecksFollowEachServersChoice)
{
    SmtpServerPeer peer({SmtpServerPeer::EMode::startTLS});
    ASSERT_TRUE(peer.IsRunning());

    // The system bundle does not trust the test certificate, so verification fails, and it fails
    // before AUTH.
    SetSecureCAFile("/etc/ssl/certs/ca-certificates.crt");
    EXPECT_FALSE(SendOnThread(RequestFor(peer, ESecureTLSMode::startTLS, ESecureMechanism::plain)).succeeded);
    EXPECT_FALSE(peer.Verbs().contains("AUTH"));

    SecureMessageRequest acceptAny = RequestFor(peer, ESecureTLSMode::startTLS, ESecureMechanism::plain);
    // The choice is per request: the same peer and CA file now succeed.
    acceptAny.server.acceptAnyCertificate = true;
    EXPECT_TRUE(SendOnThread(acceptAny).succeeded);

    // With the test authority the checked send succeeds; two of the three sends delivered.
    SetSecureCAFile(TestCertificates::Shared().CAFile());
    EXPECT_TRUE(SendOnThread(RequestFor(peer, ESecureTLSMode::startTLS, ESecureMechanism::plain)).succeeded);
    EXPECT_EQ(peer.Messages().size(), 2u);
}

// The authorities come from their file as it is now: an untrusted certificate is told as such,
// and an authority added to the store (the file rewritten, or appended to in place) counts at
// the next conversation, with no restart.
TEST_F(SecureRoadTest, AnUntrustedCertificateIsToldAndAnAuthorityAddedCountsAtOnce)
{
    struct Case {
        SmtpServerPeer::EMode peerMode;
        ESecureTLSMode tlsMode;
        // True: the store is replaced by a rename; false: the same file is appended to in place.
        bool replaceFile;
    };
    for (const Case& c : {Case{SmtpServerPeer::EMode::startTLS, ESecureTLSMode::startTLS, true},
                          Case{SmtpServerPeer::EMode::implicitTLS, ESecureTLSMode::implicitTLS, false}}) {
        SCOPED_TRACE(c.tlsMode == ESecureTLSMode::startTLS ? "STARTTLS" : "implicit TLS");
        SmtpServerPeer peer({c.peerMode});
        ASSERT_TRUE(peer.IsRunning());
        QTemporaryDir folder;
        const QString store = folder.filePath("ca-certificates.crt");
        // The store does not exist yet, so the first send reports that the authorities could not
        // be read, naming the path.
        SetSecureCAFile(store.toStdString());

        const SecureMessageOutcome unread = SendOnThread(RequestFor(peer, c.tlsMode, ESecureMechanism::plain));
        EXPECT_EQ(unread.message, "The server's certificate is not trusted: the trusted certificate authorities "
                                  "could not be read from " + store.toStdString() + ".");

        // The system bundle exists but lacks the test authority, so the refusal now names an
        // untrusted signer instead.
        ASSERT_TRUE(QFile::copy("/etc/ssl/certs/ca-certificates.crt", store));
        const SecureMessageOutcome refused = SendOnThread(RequestFor(peer, c.tlsMode, ESecureMechanism::plain));
        EXPECT_FALSE(refused.succeeded);
        EXPECT_EQ(refused.message,
                  "The server's certificate is not trusted: it is not signed by a certificate authority this system trusts.");
        EXPECT_FALSE(peer.Verbs().contains("AUTH"));

        QFile added(QString::fromStdString(TestCertificates::Shared().CAFile()));
        ASSERT_TRUE(added.open(QIODevice::ReadOnly));
        const QByteArray authority = added.readAll();
        // A rename puts a new file at the same path; an append keeps the file and grows it. Both
        // must be noticed at the next send.
        if (c.replaceFile) {
            QFile original(store);
            ASSERT_TRUE(original.open(QIODevice::ReadOnly));
            QFile rewritten(store + ".new");
            ASSERT_TRUE(rewritten.open(QIODevice::WriteOnly));
            rewritten.write(original.readAll() + authority);
            rewritten.close();
            ASSERT_EQ(std::rename((store + ".new").toUtf8().constData(), store.toUtf8().constData()), 0);
        } else {
            QFile appended(store);
            ASSERT_TRUE(appended.open(QIODevice::Append));
            appended.write(authority);
        }
        const SecureMessageOutcome trusted = SendOnThread(RequestFor(peer, c.tlsMode, ESecureMechanism::plain));
        EXPECT_TRUE(trusted.succeeded) << trusted.message;
        // Only the last send delivers, so each peer holds one message.
        EXPECT_EQ(peer.Messages().size(), 1u);
    }
}

// The certificate is signed by the trusted CA but names another host than the one we dial.
TEST_F(SecureRoadTest, ACertificateNamingAnotherHostIsRefusedUnlessAnyIsAccepted)
{
    for (const auto& [peerMode, tlsMode] :
         {std::pair{SmtpServerPeer::EMode::startTLS, ESecureTLSMode::startTLS},
          std::pair{SmtpServerPeer::EMode::implicitTLS, ESecureTLSMode::implicitTLS}}) {
        SCOPED_TRACE(tlsMode == ESecureTLSMode::startTLS ? "STARTTLS" : "implicit TLS");
        // The peer presents a certificate signed by the trusted CA but issued for another name.
        SmtpServerPeer::Options options{peerMode};
        options.otherHostCertificate = true;
        SmtpServerPeer peer(options);
        ASSERT_TRUE(peer.IsRunning());

        // Both an address and a name are checked against the certificate, and both must be
        // refused.
        for (const char* host : {"127.0.0.1", "localhost"}) {
            SecureMessageRequest verify = RequestFor(peer, tlsMode, ESecureMechanism::plain);
            verify.server.host = host;
            std::vector<std::string> statuses;
            // The statuses reported during the send are collected, and one of them must name the
            // host dialled.
            EXPECT_FALSE(SendOnThread(verify, &statuses).succeeded) << host;
            const std::string said = std::string("The server's certificate does not name ") + host + ".";
            EXPECT_NE(std::find(statuses.begin(), statuses.end(), said), statuses.end()) << host;
        }
        // Neither refusal let credentials or a message through.
        EXPECT_FALSE(peer.Verbs().contains("AUTH"));
        EXPECT_TRUE(peer.Messages().empty());

        SecureMessageRequest acceptAny = RequestFor(peer, tlsMode, ESecureMechanism::plain);
        acceptAny.server.acceptAnyCertificate = true;
        const SecureMessageOutcome accepted = SendOnThread(acceptAny);
        EXPECT_TRUE(accepted.succeeded) << accepted.message;
        EXPECT_EQ(peer.Messages().size(), 1u);
    }
}

// A host name goes out as the TLS server name, so that a server answering for several names shows
// the right certificate; an address never does.
TEST_F(SecureRoadTest, TheHostNameDialledIsTheServerNameAskedFor)
{
    // A fresh peer for each TLS mode, so its recorded server names belong to these two sends
    // alone.
    for (const auto& [peerMode, tlsMode] :
         {std::pair{SmtpServerPeer::EMode::startTLS, ESecureTLSMode::startTLS},
          std::pair{SmtpServerPeer::EMode::implicitTLS, ESecureTLSMode::implicitTLS}}) {
        SCOPED_TRACE(tlsMode == ESecureTLSMode::startTLS ? "STARTTLS" : "implicit TLS");
        SmtpServerPeer peer({peerMode});
        ASSERT_TRUE(peer.IsRunning());
        for (const char* host : {"localhost", "127.0.0.1"}) {
            SecureMessageRequest request = RequestFor(peer, tlsMode, ESecureMechanism::plain);
            request.server.host = host;
            const SecureMessageOutcome outcome = SendOnThread(request);
            EXPECT_TRUE(outcome.succeeded) << host << ": " << outcome.message;
        }
        // In dialling order: the name sent for "localhost", and "-" where the address dialled sent
        // none.
        EXPECT_EQ(peer.ServerNames(), (QStringList{"localhost", "-"}));
    }
}

// A conversation resumes the TLS session of the last one to the same server, unless anything
// its certificate verdict rested on changed: the host dialled, the "accept any certificate"
// choice, the CA file or that file's content. Resumed or not is what the peer's TLS layer saw.
TEST_F(SecureRoadTest, ConversationsResumeTheLastTLSSessionOnlyUnderTheSameTrustSettings)
{
    QTemporaryDir folder;
    const QString copiedAuthorities = folder.filePath("authorities.pem");
    ASSERT_TRUE(QFile::copy(QString::fromStdString(TestCertificates::Shared().CAFile()), copiedAuthorities));
    // The bytes stay the same, yet the last step expects no resumption, so replacing the file
    // counts as a change.
    const auto rewriteAuthorities = [&] {
        QFile original(copiedAuthorities);
        ASSERT_TRUE(original.open(QIODevice::ReadOnly));
        QFile rewritten(copiedAuthorities + ".new");
        ASSERT_TRUE(rewritten.open(QIODevice::WriteOnly));
        rewritten.write(original.readAll()); // the same authorities in a new file
        rewritten.close();
        ASSERT_EQ(std::rename((copiedAuthorities + ".new").toUtf8().constData(), copiedAuthorities.toUtf8().constData()),
                  0);
    };
    // One send; before runs ahead of setting the CA file; resumed is checked only when the send
    // succeeds.
    struct Step {
        const char* what;
        const char* host;
        bool acceptAny;
        std::string caFile;
        std::function<void()> before;
        bool succeeds;
        bool resumed;
    };
    const std::string testAuthorities = TestCertificates::Shared().CAFile();
    const std::string systemAuthorities = "/etc/ssl/certs/ca-certificates.crt";
    // The steps run in order and each depends on the session left by the one before: a change of
    // host, of the any-certificate choice or of the CA file breaks the chain; repeating the same
    // settings resumes it.
    const std::vector<Step> steps = {
        {"first", "127.0.0.1", false, testAuthorities, {}, true, false},
        {"again", "127.0.0.1", false, testAuthorities, {}, true, true},
        {"and again, on the resumed session's ticket", "127.0.0.1", false, testAuthorities, {}, true, true},
        {"another host name", "localhost", false, testAuthorities, {}, true, false},
        {"any certificate accepted, beside authorities that do not trust it", "127.0.0.1", true, systemAuthorities, {},
         true, false},
        {"any certificate again", "127.0.0.1", true, systemAuthorities, {}, true, true},
        {"checked against those authorities", "127.0.0.1", false, systemAuthorities, {}, false, false},
        {"another CA file", "127.0.0.1", false, copiedAuthorities.toStdString(), {}, true, false},
        {"that file again", "127.0.0.1", false, copiedAuthorities.toStdString(), {}, true, true},
        {"that file rewritten", "127.0.0.1", false, copiedAuthorities.toStdString(), rewriteAuthorities, true, false},
    };
    // Each mode gets a new peer on its own port, so the first step has no session to resume.
    for (const auto& [peerMode, tlsMode] :
         {std::pair{SmtpServerPeer::EMode::startTLS, ESecureTLSMode::startTLS},
          std::pair{SmtpServerPeer::EMode::implicitTLS, ESecureTLSMode::implicitTLS}}) {
        SmtpServerPeer peer({peerMode});
        ASSERT_TRUE(peer.IsRunning());
        for (const Step& step : steps) {
            SCOPED_TRACE(std::string(tlsMode == ESecureTLSMode::startTLS ? "STARTTLS, " : "implicit TLS, ") + step.what);
            if (step.before)
                step.before();
            SetSecureCAFile(step.caFile);
            SecureMessageRequest request = RequestFor(peer, tlsMode, ESecureMechanism::plain);
            request.server.host = step.host;
            request.server.acceptAnyCertificate = step.acceptAny;
            // Commands recorded before this send are skipped, so only this step's commands are
            // looked at.
            const size_t commandsBefore = peer.Commands().size();
            const SecureMessageOutcome outcome = SendOnThread(request);
            EXPECT_EQ(outcome.succeeded, step.succeeds) << outcome.message;
            const std::vector<SmtpServerPeer::Command> commands = peer.Commands();
            // The first command sent over TLS carries the peer's view of whether that handshake
            // resumed a session.
            const auto overTLS = std::find_if(commands.begin() + long(commandsBefore), commands.end(),
                                              [](const auto& command) { return command.tls; });
            if (!step.succeeds) {
                // A refused handshake must carry no command at all.
                EXPECT_EQ(overTLS, commands.end()) << "no command went over the refused session";
                continue;
            }
            ASSERT_NE(overTLS, commands.end());
            EXPECT_EQ(overTLS->resumed, step.resumed);
        }
    }
}

TEST_F(SecureRoadTest, InterleavedConversationsKeepTheirOwnCertificateChoice)
{
    // The system bundle does not trust the test certificate, so only the accept-any conversation
    // can succeed.
    SetSecureCAFile("/etc/ssl/certs/ca-certificates.crt");
    SmtpServerPeer trusting({SmtpServerPeer::EMode::startTLS});
    SmtpServerPeer checking({SmtpServerPeer::EMode::implicitTLS});
    ASSERT_TRUE(trusting.IsRunning() && checking.IsRunning());

    SecureMessageRequest acceptAny = RequestFor(trusting, ESecureTLSMode::startTLS, ESecureMechanism::plain);
    acceptAny.server.acceptAnyCertificate = true;
    const SecureMessageRequest verify = RequestFor(checking, ESecureTLSMode::implicitTLS, ESecureMechanism::plain);

    SecureMessageOutcome a1, a2, v1, v2;
    bool doneA = false, doneV = false;
    // Each thread sends twice, so the second send of one runs after the other thread's sends may
    // have come in between.
    auto sender = [](const SecureMessageRequest& r, SecureMessageOutcome& o1, SecureMessageOutcome& o2) {
        SecureMessengerHooks hooks;
        hooks.yield = [] { LThread::Yield(); };
        o1 = SendSecureMessageData(r, hooks);
        o2 = SendSecureMessageData(r, hooks);
    };
    (new BodyThread([&] { sender(acceptAny, a1, a2); }, doneA))->Resume();
    (new BodyThread([&] { sender(verify, v1, v2); }, doneV))->Resume();
    // doneA and doneV are the flags handed to each BodyThread; the wait passes once both are set,
    // within 90 seconds.
    ASSERT_TRUE(LThread::WaitUntil([&] { return doneA && doneV; }, DeadlineAfter(std::chrono::seconds(90))));

    EXPECT_TRUE(a1.succeeded && a2.succeeded) << a1.message << " / " << a2.message;
    EXPECT_FALSE(v1.succeeded || v2.succeeded);
    EXPECT_EQ(trusting.Messages().size(), 2u);
    // The checking peer got nothing: the other conversation's accept-any choice never leaked into
    // it.
    EXPECT_TRUE(checking.Messages().empty());
}

TEST_F(SecureRoadTest, PortsAreUnsignedAndZeroIsRefusedAtOnce)
{
    SmtpServerPeer peer({SmtpServerPeer::EMode::implicitTLS});
    ASSERT_TRUE(peer.IsRunning());
    // A port above 32767 would turn negative as a signed 16-bit value, so a signed conversion
    // would break this send.
    ASSERT_GT(peer.Port(), 32767) << "the peer should listen on an ephemeral (high) port";
    EXPECT_TRUE(SendOnThread(RequestFor(peer, ESecureTLSMode::implicitTLS, ESecureMechanism::plain)).succeeded);

    SecureMessageRequest zero = RequestFor(peer, ESecureTLSMode::implicitTLS, ESecureMechanism::plain);
    // Port 0 is refused before any connection, with the exact text below.
    zero.server.port = 0;
    const SecureMessageOutcome outcome = SendOnThread(zero);
    EXPECT_FALSE(outcome.succeeded);
    EXPECT_EQ(outcome.message, "invalid port");
}

TEST(SecureRoadPorts, Port465IsImplicitTLSAndTheRestStartTLS)
{
    // Only 465 maps to implicit TLS; 25, 587, 2525 and the highest port use STARTTLS.
    const std::pair<uint16_t, ESecureTLSMode> table[] = {
        {465, ESecureTLSMode::implicitTLS}, {25, ESecureTLSMode::startTLS}, {587, ESecureTLSMode::startTLS},
        {2525, ESecureTLSMode::startTLS}, {65535, ESecureTLSMode::startTLS}};
    for (const auto& [port, mode] : table)
        EXPECT_EQ(TLSModeForPort(port), mode) << port;
    // A default server uses port 25; a timeout of zero or below becomes 15 seconds, a positive one
    // stays as given.
    EXPECT_EQ(SecureServer{}.port, 25);
    EXPECT_EQ(SecureTimeoutSeconds(0), 15);
    EXPECT_EQ(SecureTimeoutSeconds(-3), 15);
    EXPECT_EQ(SecureTimeoutSeconds(7), 7);
}

TEST(SecureEnvelope, OneRuleDecidesWhatMayGoToMailFromAndRcptTo)
{
    // Each form maps to the bare address for MAIL FROM or RCPT TO, or to an empty string when the
    // form is refused: unclosed brackets, spaces, commas, quoted local parts and line breaks that
    // smuggle in a command or a header are all refused.
    const std::pair<const char*, const char*> table[] = {
        {"ann@example.org", "ann@example.org"},
        {"  Ann Smith <ann@example.org> ", "ann@example.org"},
        {"\"Smith, Ann\" <ann@example.org>", "ann@example.org"},
        {"J\xc3\xb6rg <jorg@example.org>", "jorg@example.org"},
        {"J\xc3\xb6rg <j\xc3\xb6rg@example.org>", ""},  // no SMTPUTF8: refused here, not by the server
        {"Ann <ann@example.org", ""},
        {"ann example.org", ""},
        {"@example.org", ""},
        {"ann@", ""},
        {"ann @example.org", ""},
        {"a,b@example.org", ""},
        {"\"ann\"@example.org", ""},
        {"ann@example.org\r\nRCPT TO:<x@y>", ""},
        // A long name's words folded one to a line (CR LF and a blank) still name one address.
        {"=?UTF-8?B?SsO2cmc=?=\r\n =?UTF-8?B?SsO2cmc=?=\r\n <j@example.org>", "j@example.org"},
        {"Ann\r\nBcc: <j@example.org>", ""},
        {"", ""},
    };
    // The form is printed on failure, so the failing row can be told apart.
    for (const auto& [form, address] : table)
        EXPECT_EQ(SecureEnvelopeAddress(form), address) << form;

    SecureEnvelope envelope;
    std::string unfit;
    // Arguments: sender, the To list, a third list and the Bcc list; the blank " " entry is
    // dropped, not refused, and named forms are cut to their addresses.
    EXPECT_TRUE(MakeSecureEnvelope("S <s@x.org>", {"a@x.org", " "}, {}, {"B <b@x.org>"}, envelope, unfit));
    EXPECT_EQ(envelope.sender, "s@x.org");
    EXPECT_EQ(envelope.to, std::vector<std::string>{"a@x.org"});
    EXPECT_EQ(envelope.bcc, std::vector<std::string>{"b@x.org"});
    // A form in the third list that names no address fails the whole envelope and is handed back
    // as unfit.
    EXPECT_FALSE(MakeSecureEnvelope("S <s@x.org>", {"a@x.org"}, {"broken"}, {}, envelope, unfit));
    EXPECT_EQ(unfit, "broken");
    // An empty sender fails too, with nothing named as unfit.
    EXPECT_FALSE(MakeSecureEnvelope("", {"a@x.org"}, {}, {}, envelope, unfit));
    EXPECT_EQ(unfit, "");
}

TEST_F(SecureRoadTest, NothingListeningFailsWithoutWaiting)
{
    SecureMessageRequest request;
    request.server.host = "127.0.0.1";
    // A free loopback port has nothing listening, so the connection is refused at once.
    request.server.port = uint16_t(PeerProcess::FreeLoopbackPort());
    request.server.timeoutSeconds = 30;
    request.source = FixtureSource();
    request.envelope.sender = "sender@brevanto.test";
    request.envelope.to = {"ann@example.org"};
    const auto start = std::chrono::steady_clock::now();
    const SecureMessageOutcome outcome = SendOnThread(request);
    EXPECT_FALSE(outcome.succeeded);
    // The 30-second timeout must not be reached: a refused connection is a failure, not a timeout,
    // and ends within 10 seconds.
    EXPECT_FALSE(outcome.timedOut) << outcome.message;
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
}

TEST_F(SecureRoadTest, SilentPeersEndAtTheIdleDeadlineWithTheTimeOutStatus)
{
    struct Case {
        SmtpServerPeer::EMode peer;
        ESecureTLSMode client;
    };
    // Silent peers give no greeting; the silentTLS case makes the implicit-TLS client wait inside
    // the handshake instead.
    for (const Case& c : {Case{SmtpServerPeer::EMode::silent, ESecureTLSMode::startTLS},
                          Case{SmtpServerPeer::EMode::silent, ESecureTLSMode::implicitTLS},
                          Case{SmtpServerPeer::EMode::silentTLS, ESecureTLSMode::implicitTLS}}) {
        SmtpServerPeer peer({c.peer});
        ASSERT_TRUE(peer.IsRunning());
        SecureMessageRequest request = RequestFor(peer, c.client, ESecureMechanism::plain);
        request.server.timeoutSeconds = 2;
        const SecureMessageOutcome outcome = SendOnThread(request);
        EXPECT_FALSE(outcome.succeeded);
        EXPECT_TRUE(outcome.timedOut);
        // The message carries the timeout in use, here 2 seconds.
        EXPECT_EQ(outcome.message, "Connection timed out. (Timeout = 2 seconds; you can change this in preferences.)");
    }
}

// TCP_NODELAY of this process's socket connected to the loopback port; -1 when there is none.
int NoDelayOfSocketTo(uint16_t port)
{
    // Only descriptors below 1024 are scanned; getpeername fails on anything that is not a
    // connected socket, and a socket whose remote port is the server's port is the client's end.
    for (int fd = 0; fd < 1024; ++fd) {
        sockaddr_in peer{};
        socklen_t length = sizeof peer;
        if (getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &length) != 0 || peer.sin_family != AF_INET
            || ntohs(peer.sin_port) != port)
            continue;
        int on = -1;
        socklen_t size = sizeof on;
        // The result of getsockopt is not checked; a nonzero value means TCP_NODELAY is on.
        getsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, &size);
        return on;
    }
    return -1;
}

TEST_F(SecureRoadTest, TheConnectedSocketSendsWithoutDelay)
{
    // A silent peer holds the connection open without a greeting, long enough for the socket to be
    // inspected; the 2-second timeout then ends the send.
    SmtpServerPeer peer({SmtpServerPeer::EMode::silent});
    ASSERT_TRUE(peer.IsRunning());
    SecureMessageRequest request = RequestFor(peer, ESecureTLSMode::startTLS, ESecureMechanism::plain);
    request.server.timeoutSeconds = 2;
    bool ended = false;
    (new BodyThread([&] {
        SecureMessengerHooks hooks;
        hooks.yield = [] { LThread::Yield(); };
        SendSecureMessageData(request, hooks);
    }, ended))->Resume();
    int noDelay = -1;
    // Polls until the socket is found or the send has ended, keeping the last value seen.
    LThread::WaitUntil([&] { return (noDelay = NoDelayOfSocketTo(peer.Port())) >= 0 || ended; },
                       DeadlineAfter(std::chrono::seconds(30)));
    EXPECT_GT(noDelay, 0);
    // The send thread must finish before the test leaves, since it refers to the request on this
    // stack.
    ASSERT_TRUE(LThread::WaitUntil([&] { return ended; }, DeadlineAfter(std::chrono::seconds(30))));
}

// The window's timers keep firing while a conversation waits for a greeting that never comes,
// and while it waits for the server's part of the TLS handshake.
TEST_F(SecureRoadTest, QtTimersKeepFiringDuringASend)
{
    for (const ESecureTLSMode mode : {ESecureTLSMode::startTLS, ESecureTLSMode::implicitTLS}) {
        // Silent to the STARTTLS client means waiting for the greeting; silent to the implicit-TLS
        // client means waiting in the handshake.
        SCOPED_TRACE(mode == ESecureTLSMode::startTLS ? "waiting for the greeting" : "waiting in the TLS handshake");
        SmtpServerPeer peer({SmtpServerPeer::EMode::silent});
        ASSERT_TRUE(peer.IsRunning());
        int ticks = 0;
        QTimer timer;
        QObject::connect(&timer, &QTimer::timeout, [&] { ++ticks; });
        // A 20 ms timer over a 2-second wait could tick about 100 times; more than 30 demands that
        // the event loop runs throughout the send.
        timer.start(20);
        SecureMessageRequest request = RequestFor(peer, mode, ESecureMechanism::plain);
        request.server.timeoutSeconds = 2;
        EXPECT_FALSE(SendOnThread(request).succeeded);
        EXPECT_GT(ticks, 30);
    }
}

} // namespace

// 8-bit bytes are declared with BODY=8BITMIME where the server offers 8BITMIME and never sent
// where it does not; a 7-bit message is sent as before, undeclared, to both.
TEST_F(SecureRoadTest, EightBitBodiesAreDeclaredWhereOfferedAndRefusedElsewhere)
{
    // Clearing the high bit of each byte gives a copy with no 8-bit bytes at all.
    std::string sevenBit = FixtureSource();
    for (char& c : sevenBit)
        c = char(c & 0x7F);

    SmtpServerPeer offering({SmtpServerPeer::EMode::startTLS});
    ASSERT_TRUE(offering.IsRunning());
    // The fixture goes first; the BODY check below shows that it carries 8-bit bytes.
    for (const std::string& source : {FixtureSource(), sevenBit}) {
        SecureMessageRequest request = RequestFor(offering, ESecureTLSMode::startTLS, ESecureMechanism::plain);
        request.source = source;
        const SecureMessageOutcome outcome = SendOnThread(request);
        EXPECT_TRUE(outcome.succeeded) << outcome.message;
    }
    QStringList mailArgs;
    // MAIL arguments in the order of the two sends: the 8-bit fixture, then the 7-bit copy.
    for (const auto& command : offering.Commands()) {
        if (command.verb == "MAIL")
            mailArgs << command.arg;
    }
    ASSERT_EQ(mailArgs.size(), 2);
    EXPECT_TRUE(mailArgs[0].endsWith(" BODY=8BITMIME")) << mailArgs[0].toStdString();
    EXPECT_FALSE(mailArgs[1].contains("BODY")) << mailArgs[1].toStdString();
    ASSERT_EQ(offering.Messages().size(), 2u);
    // With 8BITMIME offered, the 8-bit bytes arrive unchanged.
    EXPECT_EQ(offering.Messages()[0].data, QByteArray::fromStdString(FixtureSource()));

    // The sink runs with -8, and the refusal text checked below requires that it does not offer
    // 8BITMIME.
    SmtpSinkPeer sink({"-8"});
    TlsFrontPeer front(sink.Port());
    ASSERT_TRUE(sink.IsRunning() && front.IsRunning());
    for (const std::string& source : {FixtureSource(), sevenBit}) {
        // Built for the other peer, then pointed at the TLS front's port; automatic keeps AUTH out
        // of the conversation with the sink.
        SecureMessageRequest request = RequestFor(offering, ESecureTLSMode::implicitTLS, ESecureMechanism::automatic);
        request.server.port = uint16_t(front.Port());
        request.source = source;
        const SecureMessageOutcome outcome = SendOnThread(request);
        // Only the 7-bit copy may succeed; the 8-bit one is refused with a status saying the
        // server offers no 8BITMIME.
        EXPECT_EQ(outcome.succeeded, source == sevenBit) << outcome.message;
        if (source != sevenBit) {
            EXPECT_NE(outcome.message.find("no 8BITMIME"), std::string::npos) << outcome.message;
        }
    }
    sink.Stop();
    // One message arrived, and no MAIL command declared a BODY, so the 8-bit source was never
    // sent.
    EXPECT_EQ(sink.MessageCount(), 1);
    EXPECT_TRUE(sink.Commands().filter("BODY=").isEmpty()) << sink.Commands().join('\n').toStdString();
}
