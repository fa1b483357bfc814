// The send thread's two roads. A single message's job: retries against a real server that
// refuses the password, one attempt at least, simulated errors from the seeded source. A batch
// (through the engine in batch mode): abort between its messages, its log line and the
// connection's broadcasts, every carried recipient recorded, one refused message keeping a
// record per message in order over one conversation, the retries a failed record counts.
#include <gtest/gtest.h>

#include "MailingEngineFixture.h"

#include "CSendJob.h"
#include "MessageBuildSources.h"
#include "SendAttempts.h"

#include <QRegularExpression>

#include <set>

namespace {

class SendThreadTest : public MailingEngineTest {};

// With one retry the job makes two attempts, so the peer sees AUTH twice and the log holds exactly
// one retry line and one give-up line.
TEST_F(SendThreadTest, WrongPasswordIsRetriedThenGivesCode33AndTheNextJobStillSends)
{
    SmtpServerPeer peer({SmtpServerPeer::EMode::startTLS});
    ASSERT_TRUE(peer.IsRunning());
    MailingPlan plan = PlanFor(UInt16(peer.Port()));
    plan.server.password = "wrong";
    // Set before the job starts, because the retry count is read as the job runs.
    Set(kMessageRetriesKey, "1");

    CSendJob failing(MessageFor(0), plan);
    Run(failing);
    EXPECT_EQ(failing.result.sent, false);
    EXPECT_EQ(failing.result.errorCode, kSecureSendFailedCode);
    // The server's answer, for the user to read in the record.
    EXPECT_TRUE(QString::fromUtf8(failing.result.errorText.CharAt(0)).startsWith("Authentication failed: 535"))
        << failing.result.errorText.CharAt(0);
    // The retry count excludes the first attempt: two attempts give one retry.
    EXPECT_EQ(failing.result.retries, 1);
    EXPECT_EQ(peer.Verbs().count("AUTH"), 2);
    EXPECT_EQ(CountLines("Send failed. Retrying..."), 1);
    EXPECT_EQ(CountLines("All retries failed. Giving up on this message!"), 1);

    // Same peer, same plan, right password: the failing job stored nothing, so the peer's only
    // message must come from this job.
    plan.server.password = "secret";
    CSendJob working(MessageFor(0), plan);
    Run(working);
    EXPECT_EQ(working.result.sent, true) << working.result.errorText.CharAt(0);
    ASSERT_EQ(peer.Messages().size(), 1u);
    EXPECT_EQ(peer.Messages()[0].rcptTos, QStringList{"ann@example.org"});
}

TEST_F(SendThreadTest, NoRetriesOrNegativeRetriesStillMakeOneAttempt)
{
    SmtpServerPeer peer({SmtpServerPeer::EMode::startTLS});
    ASSERT_TRUE(peer.IsRunning());
    // The peer's verb list grows across both passes, so each pass expects exactly one more AUTH
    // than the last; zero or a negative count still gives a single attempt.
    int expectedAuths = 0;
    for (const char* retries : {"0", "-3"}) {
        SCOPED_TRACE(retries);
        Set(kMessageRetriesKey, retries);
        MailingPlan plan = PlanFor(UInt16(peer.Port()));
        plan.server.password = "wrong";
        CSendJob job(MessageFor(0), plan);
        Run(job);
        EXPECT_EQ(job.result.sent, false);
        EXPECT_EQ(peer.Verbs().count("AUTH"), ++expectedAuths);
    }
    // No pass ever reaches a retry, so the retry line never appears.
    EXPECT_EQ(CountLines("Send failed. Retrying..."), 0);
}

TEST_F(SendThreadTest, BatchStopsAfterTheMessageInProgressWhenAborted)
{
    mEnvironment->simulate = 1;
    PeopleSource source;
    source.people = {{"Ann", "Smith", "ann@example.org", true},
                     {"Bob", "Jones", "bob@example.org", true},
                     {"Cy", "Doe", "cy@example.org", true}};
    PlanBatches(3, 1);
    mMessage.bcc = "hidden@example.org";
    mMessage.cc = "copy@example.org";
    FakeMailingObserver observer(mMessage, mRecipient);
    // The abort is raised when the first result arrives, so the message in progress finishes and
    // is recorded but no later recipient is started.
    observer.onResult = [this] { mRun.abortSend = 1; };
    ASSERT_TRUE(RunEngine(source, observer));

    ASSERT_EQ(observer.results.size(), 1u);
    EXPECT_EQ(observer.records.size(), 1u);
    EXPECT_EQ(CountLines("Simultate: Internal Send Message"), 1);
    // The record line shows the Bcc and then the Cc in brackets after the recipient's address.
    EXPECT_EQ(CountLines("\t[0] Ann Smith, ann@example.org [hidden@example.org] [copy@example.org] Error: None"), 1);
    EXPECT_EQ(observer.shown, QStringList{"Ann Smith | ann@example.org [hidden@example.org] [copy@example.org]"});
    // The two broadcasts heard for the one message sent; Bob and Cy never get theirs.
    EXPECT_EQ(observer.heard, (QStringList{"612 Hello Ann", "606"}));
}

TEST_F(SendThreadTest, SimulatedErrorsFollowTheSeededDrawWithoutContactingAServer)
{
    mEnvironment->simulate = 1;
    Set(kSimulateErrorsKey, "true");
    Set(kMessageRetriesKey, "0");
    MessageBuildSources::SeedRandom(1234);
    int expectedFailures = 0;
    for (int i = 0; i < 100; ++i)
        expectedFailures += (100.0 * MessageBuildSources::NextRandom() / 2147483648.0) >= 61 ? 1 : 0;
    // Seeding again rewinds the source, so the jobs meet the same draws counted above.
    MessageBuildSources::SeedRandom(1234);

    // Nothing listens on this port, so every result checked below comes from the simulation and
    // none from a connection.
    const MailingPlan plan = PlanFor(uint16_t(PeerProcess::FreeLoopbackPort()));  // nothing listens there
    int failures = 0;
    for (int i = 0; i < 100; ++i) {
        CSendJob job(MessageFor(0), plan);
        Run(job);
        if (job.result.sent)
            continue;
        ++failures;
        EXPECT_EQ(job.result.errorCode, 550);
        EXPECT_STREQ(job.result.errorText.CharAt(0), "550 Relaying Denied (Check authentication settings)");
    }
    EXPECT_EQ(failures, expectedFailures);
    EXPECT_GT(failures, 20);
    EXPECT_LT(failures, 60);
    // Each simulated failure logs the relaying line once, and nothing else adds to that count.
    EXPECT_EQ(CountLines("Brevanto received SMTP Error code 550: Relaying denied. Check authentication settings."), failures);
    EXPECT_EQ(CountLines("Simultate: Send One Message"), 100);
}

TEST_F(SendThreadTest, BatchOfThreeWithTheSecondRefusedKeepsThreeRecordsInOrder)
{
    SmtpServerPeer peer({SmtpServerPeer::EMode::startTLS, {"user:secret"}, nullptr, {"bob@example.org"}});
    ASSERT_TRUE(peer.IsRunning());
    Set(kMessageRetriesKey, "0");
    Plan(UInt16(peer.Port()));
    PlanBatches(3, 1);
    PeopleSource source;
    source.people = {{"Ann", "Smith", "ann@example.org", true},
                     {"Bob", "Jones", "bob@example.org", true},
                     {"Cy", "Doe", "cy@example.org", true}};
    FakeMailingObserver observer(mMessage, mRecipient);
    ASSERT_TRUE(RunEngine(source, observer));

    // The refused record's text is the server's reply with the error code appended.
    const QString failedText = "Message not sent: 550 5.1.1 <bob@example.org>: recipient refused (Error code = 33)";
    // Three records in recipient order; the refused one sits in the middle and does not stop the
    // batch.
    EXPECT_EQ(RecordTexts(observer), (QStringList{"0 1 0 None", QStringLiteral("1 0 %1 ").arg(kSecureSendFailedCode) + failedText,
                                                  "2 1 0 None"}));
    // Each pair is the sent flag and the recipient's index.
    const std::vector<std::pair<UInt8, SInt32>> results = {{1, 0}, {0, 1}, {1, 2}};
    EXPECT_EQ(observer.results, results);
    // Every message gets its greeting broadcast; the refused message is followed by 607 and each
    // sent one by 606.
    EXPECT_EQ(observer.heard, (QStringList{"612 Hello Ann", "606", "612 Hello Bob", "607", "612 Hello Cy", "606"}));
    EXPECT_EQ(LinesStartingWith("\t["), (QStringList{
        "\t[0] Ann Smith, ann@example.org Error: None",
        "\t[1] Bob Jones, bob@example.org Error: " + failedText,
        "\t[2] Cy Doe, cy@example.org Error: None"}));
    EXPECT_EQ(CountLines("Sorry, all retries failed. Giving up on this message."), 1);
    // The refusal reaches the log exactly once, through the secure messenger's line carrying the
    // server's reply.
    EXPECT_EQ(LogLines().filter(QRegularExpression("^Secure messenger: .*550 5\\.1\\.1")).size(), 1)
        << LogLines().join('\n').toStdString();
    // The refused recipient still counts as processed.
    EXPECT_EQ(mRun.processedCount, 3);

    const auto stored = peer.Messages();
    // Only the two accepted messages reach the peer.
    ASSERT_EQ(stored.size(), 2u);
    EXPECT_EQ(stored[0].rcptTos, QStringList{"ann@example.org"});
    EXPECT_EQ(stored[1].rcptTos, QStringList{"cy@example.org"});

    // One conversation for the whole batch: one TLS upgrade and log-in, then RSET before each
    // later message.
    std::set<int> sessions;
    for (const auto& command : peer.Commands())
        sessions.insert(command.session);
    // Every command carries the same session number, so the whole batch used one connection.
    EXPECT_EQ(sessions.size(), 1u);
    const QStringList verbs = peer.Verbs();
    EXPECT_EQ(verbs.count("STARTTLS"), 1) << verbs.join(' ').toStdString();
    EXPECT_EQ(verbs.count("AUTH"), 1);
    EXPECT_EQ(verbs.count("MAIL"), 3);
    // MAIL is sent for all three messages, including the refused one; RSET comes only before the
    // second and third.
    EXPECT_EQ(verbs.count("RSET"), 2);
}

// Recipient 6 is not flagged: the message to 5 carries 7 and 9 in its Cc, and each of the three
// gets the message's result.
TEST_F(SendThreadTest, BatchMessagesRecordEveryCarriedRecipient)
{
    mEnvironment->simulate = 1;
    PeopleSource source = Letters({"r0", "r1", "r2", "r3", "r4", "r5", "r6", "r7", "r8", "r9"});
    for (SInt32 i = 0; i < 10; ++i)
        source.people[size_t(i)].flagged = i == 5 || i == 7 || i == 9;
    PlanBatches(3, 2);
    FakeMailingObserver observer(mMessage, mRecipient);
    ASSERT_TRUE(RunEngine(source, observer));
    // The recipient flagged at 5 and the two it carries each get the message's success.
    const std::vector<std::pair<UInt8, SInt32>> expected = {{1, 5}, {1, 7}, {1, 9}};
    EXPECT_EQ(observer.results, expected);
    EXPECT_EQ(mRun.processedCount, 3);
    const QStringList lines = LinesStartingWith("\t[");
    // One log line covers all three recipients: 7 and 9 appear in brackets on 5's line, not on
    // lines of their own.
    ASSERT_EQ(lines.size(), 1);
    EXPECT_EQ(lines[0],
              "\t[5] r5 r5, r5@example.org [\"r7 r7\" <r7@example.org>,\"r9 r9\" <r9@example.org>] Error: None");
}

// A batch message that failed every attempt records the retries made after the first, as a
// single message's job counts them.
TEST_F(SendThreadTest, ABatchRecordCountsTheRetriesMadeAfterTheFirstAttempt)
{
    SmtpServerPeer peer({SmtpServerPeer::EMode::startTLS, {"user:secret"}, nullptr, {}, 1});
    ASSERT_TRUE(peer.IsRunning());
    for (const char* retries : {"0", "1"}) {
        SCOPED_TRACE(retries);
        Set(kMessageRetriesKey, retries);
        // A fresh run for each pass, so the second pass's record and counts do not build on the
        // first's.
        mRun = MailingRun();
        Plan(UInt16(peer.Port()));
        PlanBatches(1, 1);
        FakeMailingObserver observer(mMessage, mRecipient);
        ASSERT_TRUE(RunEngine(Letters({"a"}), observer));
        ASSERT_EQ(observer.records.size(), 1u);
        EXPECT_EQ(observer.records[0].succeeded, 0);
        // A retry setting of 0 records 0 retries and a setting of 1 records 1: the first attempt
        // is never counted.
        EXPECT_EQ(observer.records[0].retries, QString(retries).toInt());
    }
}

} // namespace
