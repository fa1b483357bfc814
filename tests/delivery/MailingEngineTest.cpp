// The send engine on its own, against a real server (aiosmtpd): a small recipient source and one
// fake observer stand for the mailing window. Every address of every flagged recipient gets its
// own message over one conversation, each with its own record in order; a refused one is
// recorded failed and flagged again; an abort after the first result ends the run there, and
// one during a retry wait or a throttle delay at once; a source without send flags runs
// nothing; the throttle's delays, batches merged in Bcc and Cc, and the pause.
#include <gtest/gtest.h>

#include "MailingEngineFixture.h"

#include "Clock.h"

#include "../peers/CheckedMessages.h"

#include <QJsonObject>
#include <QRegularExpression>
#include <QSet>

#include <vector>

namespace {

TEST_F(MailingEngineTest, EveryAddressOfEveryFlaggedRecipientGoesOnceOverOneConversation)
{
    SmtpServerPeer peer({SmtpServerPeer::EMode::startTLS, {"user:secret"}, nullptr, {"bob@example.org"}});
    ASSERT_TRUE(peer.IsRunning());
    Set(kMessageRetriesKey, "0");
    Plan(UInt16(peer.Port()));
    PeopleSource source;
    source.people = {{"Ann", "Smith", "ann@example.org", true},
                     {"Bob", "Jones", "bob@example.org", true},
                     {"Cy", "Doe", "cy@example.org", false},
                     {"Dee", "Roe", "dee@example.org, dee@example.net", true}};
    FakeMailingObserver observer(mMessage, mRecipient);

    ASSERT_TRUE(RunEngine(source, observer));

    const auto stored = peer.Messages();
    ASSERT_EQ(stored.size(), 3u);
    EXPECT_EQ(stored[0].rcptTos, QStringList{"ann@example.org"});
    EXPECT_EQ(stored[1].rcptTos, QStringList{"dee@example.org"});
    EXPECT_EQ(stored[2].rcptTos, QStringList{"dee@example.net"});
    EXPECT_EQ(peer.Verbs().count("AUTH"), 1);  // one conversation for the whole run
    EXPECT_EQ(peer.Verbs().count("RSET"), 3);

    const std::vector<std::pair<UInt8, SInt32>> results = {{1, 0}, {0, 1}, {1, 3}, {1, 3}};
    EXPECT_EQ(observer.results, results);
    EXPECT_EQ(LinesStartingWith("\t["), (QStringList{
        "\t[0] Ann Smith (1) ann@example.org Error: None",
        "\t[1] Bob Jones (1) bob@example.org Error: Message not sent: 550 5.1.1 <bob@example.org>: recipient refused "
        "(Error code = 33)",
        "\t[3] Dee Roe (1) dee@example.org Error: None",
        "\t[3] Dee Roe (2) dee@example.net Error: None"}));
    ASSERT_EQ(observer.records.size(), 4u);
    for (SInt32 sequence = 0; sequence < 4; ++sequence)
        EXPECT_EQ(observer.records[size_t(sequence)].sequence, sequence);
    EXPECT_EQ(mRun.processedCount, 3);
    EXPECT_EQ(mRun.remainingCount, 0);
    EXPECT_EQ(mRun.tally.ErrorCount(), 1);
    EXPECT_EQ(observer.seen, (QStringList{"start", "done Ann", "done Bob", "2 of 2", "done Dee"}));
    EXPECT_EQ(mRun.recipientIndex, -1);
}

TEST_F(MailingEngineTest, AnAbortEndsTheRunAfterTheMessageInHandAndNoFlagsRunNothing)
{
    SmtpServerPeer peer({SmtpServerPeer::EMode::startTLS, {"user:secret"}});
    ASSERT_TRUE(peer.IsRunning());
    Plan(UInt16(peer.Port()));
    PeopleSource source;
    source.people = {{"Ann", "Smith", "ann@example.org, ann@example.net", true},
                     {"Bob", "Jones", "bob@example.org", true}};
    FakeMailingObserver observer(mMessage, mRecipient);
    observer.onResult = [this] { mRun.abortSend = 1; };
    ASSERT_TRUE(RunEngine(source, observer));
    EXPECT_EQ(peer.Messages().size(), 1u);
    EXPECT_EQ(observer.results.size(), 1u);
    EXPECT_EQ(observer.records.size(), 1u);

    source.hasFlags = false;
    mRun.abortSend = 0;
    FakeMailingObserver idle(mMessage, mRecipient);
    EXPECT_FALSE(RunEngine(source, idle));
    EXPECT_TRUE(idle.seen.isEmpty());
    EXPECT_EQ(peer.Messages().size(), 1u);
}

// A delay longer than a server is likely to keep an idle conversation closes it first; a
// failure skips the delay after it. The clock runs a thousand times fast.
TEST_F(MailingEngineTest, ConsecutiveMessagesShareOneConversationUnlessADelayOutlastsIt)
{
    const struct {
        const char* name;
        SInt32 delaySeconds;
        int conversations;
    } cases[] = {
        {"no delay", 0, 1},
        {"20 s delay", 20, 1},
        {"70 s delay", 70, 3},
    };
    Set(kMessageRetriesKey, "0");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SmtpServerPeer peer({SmtpServerPeer::EMode::startTLS, {"user:secret"}, nullptr, {"b@example.org"}});
        ASSERT_TRUE(peer.IsRunning());
        mRun = MailingRun();
        Plan(UInt16(peer.Port()));
        mRun.plan.throttle.delaySeconds = c.delaySeconds;
        const PeopleSource source = Letters({"a", "b", "c", "d"});
        FakeMailingObserver observer(mMessage, mRecipient);
        Clock::SetForTests(QDateTime::currentDateTime(), 1000);
        ASSERT_TRUE(RunEngine(source, observer));
        Clock::UseSystemClock();

        QStringList accepted;
        for (const auto& message : peer.Messages())
            accepted << message.rcptTos;
        EXPECT_EQ(accepted, (QStringList{"a@example.org", "c@example.org", "d@example.org"}));
        EXPECT_EQ(mRun.tally.ErrorCount(), 1);
        QSet<int> sessions;
        for (const auto& command : peer.Commands())
            sessions.insert(command.session);
        EXPECT_EQ(sessions.size(), c.conversations) << peer.Verbs().join(' ').toStdString();
    }
}

// Abort pressed while the run waits (ten minutes between a failing message's attempts; a
// throttle delay on a frozen clock) ends the run at once: the message in hand is recorded as it
// ended, and nothing more is sent.
TEST_F(MailingEngineTest, AbortDuringARetryWaitOrAThrottleDelayEndsTheRunAtOnce)
{
    const struct {
        const char* name;
        int failDataEvery;
        SInt32 delaySeconds;
        bool sent;
    } cases[] = {
        {"retry wait", 1, 0, false},
        {"throttle delay", 0, 5, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SmtpServerPeer peer({SmtpServerPeer::EMode::startTLS, {"user:secret"}, nullptr, {}, c.failDataEvery});
        ASSERT_TRUE(peer.IsRunning());
        Set(kMessageRetriesKey, "2");
        Set(kMessageRetriesIntervalKey, "600");
        mRun = MailingRun();
        Plan(UInt16(peer.Port()));
        mRun.plan.throttle.delaySeconds = c.delaySeconds;
        Clock::SetForTests(QDateTime::currentDateTime(), 0);
        const qsizetype logStart = LogLines().size() - 1;
        FakeMailingObserver observer(mMessage, mRecipient);
        const double milliseconds = RunEngineActingWhen(Letters({"a", "b", "c"}), observer, [&] {
            return c.sent ? observer.delaying : CountLines("Send failed. Retrying...") > 0;
        });
        Clock::UseSystemClock();
        RecordProperty(std::string("abortToEndMs ") + c.name, std::to_string(milliseconds));

        EXPECT_EQ(peer.Verbs().count("DATA"), 1);
        ASSERT_EQ(observer.records.size(), 1u);
        EXPECT_EQ(observer.records[0].succeeded, c.sent ? 1 : 0);
        EXPECT_EQ(observer.records[0].retries, 0);
        const std::vector<std::pair<UInt8, SInt32>> results = {{c.sent ? 1 : 0, 0}};
        EXPECT_EQ(observer.results, results);
        const QStringList lines = LogLines().mid(logStart).filter(QRegularExpression("^\\t\\["));
        ASSERT_EQ(lines.size(), 1);
        EXPECT_TRUE(lines[0].startsWith(c.sent ? "\t[0] a a (1) a@example.org Error: None"
                                               : "\t[0] a a (1) a@example.org Error: ")) << lines[0].toStdString();
        EXPECT_EQ(mRun.processedCount, 1);
        EXPECT_EQ(mRun.recipientIndex, -1);
    }
}

// A delay (5 s, on the program's clock run 1,000 times fast) after every recipient but the
// last, and none after a failed one.
TEST_F(MailingEngineTest, TheThrottleDelaysBetweenRecipientsButNotAfterAFailureOrTheLast)
{
    SmtpServerPeer peer({SmtpServerPeer::EMode::startTLS, {"user:secret"}, nullptr, {"b@example.org"}});
    ASSERT_TRUE(peer.IsRunning());
    Set(kMessageRetriesKey, "0");
    Plan(UInt16(peer.Port()));
    mRun.plan.throttle.delaySeconds = 5;
    FakeMailingObserver observer(mMessage, mRecipient);
    Clock::SetForTests(QDateTime::currentDateTime(), 1000);
    ASSERT_TRUE(RunEngine(Letters({"a", "b", "c", "d"}), observer));
    Clock::UseSystemClock();
    EXPECT_EQ(observer.delays, 2);
    EXPECT_FALSE(observer.delaying);
    EXPECT_EQ(peer.Messages().size(), 3u);
    EXPECT_EQ(mRun.tally.ErrorCount(), 1);
}

// Batches merged in Bcc or Cc, read back with Python's email package. Bcc: one envelope for
// the batch and no Bcc header. Cc (the third recipient unflagged, the last refused): the first
// message carries recipients 0, 1 and 3 with their names encoded once; the refused one fails
// the whole second message.
TEST_F(MailingEngineTest, BatchesMergedInBccOrCcCarryExactlyTheirRecipients)
{
    Set(kMessageRetriesKey, "0");
    {
        SCOPED_TRACE("Bcc");
        SmtpServerPeer peer({SmtpServerPeer::EMode::startTLS});
        ASSERT_TRUE(peer.IsRunning());
        mRun = MailingRun();
        Plan(UInt16(peer.Port()));
        PlanBatches(4, 3);
        FakeMailingObserver observer(mMessage, mRecipient);
        ASSERT_TRUE(RunEngine(Letters({"p0", "p1", "p2", "p3", "p4", "p5", "p6", "p7", "p8", "p9"}), observer));
        const auto stored = peer.Messages();
        ASSERT_EQ(stored.size(), 3u);
        const int sizes[] = {4, 4, 2};
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(stored[i].rcptTos.size(), sizes[i]);
        EXPECT_EQ(stored[2].rcptTos, (QStringList{"p8@example.org", "p9@example.org"}));
        for (const QJsonValue& message : CheckMessageFiles(peer.MessageFiles())) {
            EXPECT_FALSE(message.toObject()["bcc"].toBool());
            EXPECT_EQ(message.toObject()["cc"].toString(), "");
            EXPECT_EQ(message.toObject()["defects"].toInt(), 0);
        }
        EXPECT_EQ(observer.records.size(), 3u);
        EXPECT_EQ(observer.results.size(), 10u);
        EXPECT_EQ(mRun.processedCount, 10);
    }
    {
        SCOPED_TRACE("Cc");
        SmtpServerPeer peer({SmtpServerPeer::EMode::startTLS, {"user:secret"}, nullptr, {"e@example.org"}});
        ASSERT_TRUE(peer.IsRunning());
        mRun = MailingRun();
        mMessage = MessageFor(0);
        Plan(UInt16(peer.Port()));
        PlanBatches(3, 2);
        PeopleSource source;
        source.people = {{"A", "A", "a@example.org", true},
                         {"Jos\u00e9", "M\u00fcller", "b@example.org", true},
                         {"C", "C", "c@example.org", false},
                         {"D", "D", "d@example.org", true},
                         {"E", "E", "e@example.org", true}};
        FakeMailingObserver observer(mMessage, mRecipient);
        ASSERT_TRUE(RunEngine(source, observer));
        const auto stored = peer.Messages();
        ASSERT_EQ(stored.size(), 1u);
        EXPECT_EQ(stored[0].rcptTos, (QStringList{"a@example.org", "b@example.org", "d@example.org"}));
        const QJsonArray parsed = CheckMessageFiles(peer.MessageFiles());
        ASSERT_EQ(parsed.size(), 1);
        EXPECT_EQ(parsed[0].toObject()["cc"].toString(), "Jos\u00e9 M\u00fcller <b@example.org>, D D <d@example.org>");
        EXPECT_EQ(RecordTexts(observer).size(), 2);
        const std::vector<std::pair<UInt8, SInt32>> results = {{1, 0}, {1, 1}, {1, 3}, {0, 4}};
        EXPECT_EQ(observer.results, results);
        EXPECT_EQ(mRun.tally.ErrorCount(), 1);
    }
}

// Pause holds the run before its first recipient until Resume: nothing is sent meanwhile, the
// observer is told both ways, and the run then completes.
TEST_F(MailingEngineTest, APausedRunWaitsUntilResumed)
{
    SmtpServerPeer peer({SmtpServerPeer::EMode::startTLS});
    ASSERT_TRUE(peer.IsRunning());
    Plan(UInt16(peer.Port()));
    mRun.plan.startPaused = true;
    FakeMailingObserver observer(mMessage, mRecipient);
    RunEngineActingWhen(Letters({"a", "b"}), observer, [&] { return observer.seen.contains("paused"); }, [&] {
        EXPECT_TRUE(peer.Messages().empty());
        mRun.pauseSend = 0;
    });
    EXPECT_EQ(observer.seen, (QStringList{"start", "paused", "resumed", "done a", "done b"}));
    EXPECT_EQ(peer.Messages().size(), 2u);
}

// The end of a run. Clean, with "Reset Recipients": the flags the run found are put back (a
// list that changed since keeps its flags, and the log says so) and the log closes with
// "Done". With errors and "Resend on Error": the flags stay as the failures left them, the
// resend's timer is armed and, when it fires, asks for the mailing again; an abort arms none.
TEST_F(MailingEngineTest, TheRunsEndPutsTheFlagsBackOrArmsTheResend)
{
    const struct {
        const char* name;
        const char* refused;  // the address the server refuses; null: none
        bool flagsFit;
        bool abortAfterFirst;
        std::vector<std::vector<bool>> restored;
        const char* logged;    // the end's first line, after the date
        bool resend;
    } cases[] = {
        {"clean", nullptr, true, false, {{true, false, true}}, " Done: 0 errors.", false},
        {"clean, list changed", nullptr, false, false, {{true, false, true}}, " Done: 0 errors.", false},
        {"errors", "c@example.org", true, false, {}, " Done: 1 error.", true},
        {"errors, aborted", "a@example.org", true, true, {}, " Aborted: 1 error.", false},
    };
    Set(kMessageRetriesKey, "0");
    CMailingEngine::SetResendDelayForTests(0.05);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SmtpServerPeer peer({SmtpServerPeer::EMode::startTLS, {"user:secret"}, nullptr,
                             c.refused ? std::vector<std::string>{c.refused} : std::vector<std::string>{}});
        ASSERT_TRUE(peer.IsRunning());
        mRun = MailingRun();
        Plan(UInt16(peer.Port()));
        mRun.plan.resetRecipients = true;
        mRun.plan.resendOnError = true;
        PeopleSource source = Letters({"a", "b", "c"});
        source.people[1].flagged = false;
        FakeMailingObserver observer(mMessage, mRecipient);
        observer.flagsFit = c.flagsFit;
        if (c.abortAfterFirst)
            observer.onResult = [this] { mRun.abortSend = 1; };
        const qsizetype logStart = LogLines().size() - 1;
        ASSERT_TRUE(RunEngine(source, observer));
        Engine(source, observer).FinishSendFlags();
        const MailingRunEnd end = Engine(source, observer).EndRun();

        EXPECT_EQ(observer.restored, c.restored);
        EXPECT_EQ(observer.seen.contains("clean"), !c.refused);
        EXPECT_EQ(end.aborted, c.abortAfterFirst);
        EXPECT_EQ(end.resendShortly, c.resend);
        EXPECT_EQ(mRun.resendPending, c.resend);
        EXPECT_EQ(mRun.resendTimer != nullptr, c.resend);
        const QStringList lines = LogLines().mid(logStart);
        const QStringList closing = lines.filter(QRegularExpression("( Done| Aborted): |^\\tElapsed time: |^Send flags kept|will resend"));
        QStringList expected;
        if (!c.flagsFit)
            expected << "Send flags kept: the recipients changed since the mailing started.";
        expected << c.logged << "\tElapsed time: ";
        if (c.resend)
            expected << "One or more errors occurred: will resend shortly...";
        ASSERT_EQ(closing.size(), expected.size()) << lines.join('\n').toStdString();
        for (qsizetype i = 0; i < expected.size(); ++i)
            EXPECT_TRUE(closing[i].contains(expected[i])) << closing[i].toStdString();

        if (c.resend) {
            EXPECT_TRUE(LThread::WaitUntil(
                [&] {
                    LEventLoopTimer::FireDue();
                    return observer.resends > 0;
                },
                DeadlineAfter(std::chrono::seconds(30))));
            EXPECT_EQ(mRun.resendTimer, nullptr);
        }
        EXPECT_FALSE(Engine(source, observer).CancelResend());
    }
    CMailingEngine::SetResendDelayForTests(15.0);
}

} // namespace
