// Server faults on the secure road, through smtp-sink behind a TLS front (implicit TLS): every
// refusal, drop and stall is a failure with the server's answer (or the loss) in the log, the
// retries set are made, nothing hangs.
#include <gtest/gtest.h>

#include "MailingEngineFixture.h"

#include "../peers/SmtpSinkPeer.h"
#include "../peers/TlsFrontPeer.h"

#include "SendAttempts.h"

namespace {

// smtp-sink with the TLS front before it; the front's port is one that speaks TLS at once.
// smtp-sink answers AUTH with 250 instead of 235, so the plans here send without AUTH.
struct SecureSink {
    explicit SecureSink(const std::vector<std::string>& options)
        : sink(options)
        , front(sink.Port())
    {
    }
    bool IsRunning() const { return sink.IsRunning() && front.IsRunning(); }
    UInt16 Port() const { return UInt16(front.Port()); }

    SmtpSinkPeer sink;
    TlsFrontPeer front;
};

class SecureFaultsTest : public MailingEngineTest {
protected:
    void SetUp() override
    {
        MailingEngineTest::SetUp();
        mEnvironment->networkTimeout = 3;
    }
    // The mechanism "Automatic": smtp-sink offers none it would accept.
    static MailingPlan PlanWithoutAuthentication(UInt16 port)
    {
        MailingPlan plan = PlanFor(port);
        plan.server.mechanism = ESecureMechanism::automatic;
        return plan;
    }
};

TEST_F(SecureFaultsTest, EveryServerFaultFailsWithItsStatusLoggedAfterTheRetriesSet)
{
    // A permanent refusal (5xx to the transaction) is not sent again: one attempt; every other
    // fault takes the retry. -1: either, as the race decides which fault is met. The refusal's
    // code decides, and it comes with the result.
    const struct {
        const char* fault;
        std::vector<std::string> options;
        const char* logged;  // in a "Secure messenger: " line and in the job's error text
        int attempts;
        int refusal;  // the reply code refusing the transaction; -1: either, as the race decides
        const char* orLogged = nullptr;  // the other outcome of a race, when there is one
    } cases[] = {
        {"RCPT refused", {"-f", "RCPT"}, "500 5.3.0", 1, 500},
        {"MAIL deferred", {"-r", "MAIL"}, "450 4.3.0", 2, 450},
        {"end of data refused", {"-f", "."}, "500 5.3.0", 1, 500},
        // The 421 comes in the same read as the hang-up: the reply must not be lost to it.
        {"421 and hang-up", {"-Q", "MAIL"}, "421", 2, 0},
        {"421 to the greeting and hang-up", {"-Q", "CONNECT"}, "421", 2, 0},
        {"drop after end of data", {"-q", "."}, "Connection lost.", 2, 0},
        // The server answers 550 and hangs up while the client writes the message: whether the
        // framework reads the reply or meets the hang-up first is a matter of timing.
        {"550 during the data", {"-A", "0"}, "550", -1, -1, "Connection lost."},
        // The framework waits on a refused greeting: the idle deadline ends it.
        {"greeting refused", {"-f", "CONNECT"}, "Connection timed out. (Timeout = 3 seconds", 2, 0},
        {"stalled reply", {"-W", "MAIL:20"}, "Connection timed out. (Timeout = 3 seconds", 2, 0},
    };
    Set(kMessageRetriesKey, "1");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fault);
        SecureSink server(c.options);
        ASSERT_TRUE(server.IsRunning());
        SetImplicitTLSTestPorts({server.Port()});
        const qsizetype logStart = LogLines().size() - 1;

        CSendJob job(MessageFor(0), PlanWithoutAuthentication(server.Port()));
        Run(job);

        const QStringList lines = LogLines().mid(logStart);
        const QStringList secure = lines.filter(QRegularExpression("^Secure messenger: "));
        EXPECT_EQ(job.result.sent, false);
        EXPECT_EQ(job.result.errorCode, kSecureSendFailedCode);
        const int attempts = int(secure.count("Secure messenger: Starting SSL."));
        if (c.attempts > 0) {
            EXPECT_EQ(attempts, c.attempts) << job.result.errorText.CharAt(0) << "\n"
                                            << secure.join(QChar(10)).toStdString();
        }
        EXPECT_EQ(job.result.retries, attempts - 1);
        if (c.refusal >= 0) {
            EXPECT_EQ(job.result.refusalCode, c.refusal);
        } else if (attempts == 1) {
            // Only a permanent refusal ends the attempts early. When the first attempt met the
            // hang-up, the retry may meet either outcome, the refusal included.
            EXPECT_GE(job.result.refusalCode, 500);
        }
        EXPECT_EQ(lines.count("Send failed. Retrying..."), attempts - 1);
        EXPECT_EQ(lines.count("All retries failed. Giving up on this message!"), 1);
        const QString logged = secure.join('\n');
        EXPECT_TRUE(logged.contains(c.logged) || (c.orLogged && logged.contains(c.orLogged))) << logged.toStdString();
        // The record tells the server's own reply, not a bare code.
        const QString text = QString::fromUtf8(job.result.errorText.CharAt(0));
        EXPECT_TRUE(text.contains(c.logged) || (c.orLogged && text.contains(c.orLogged))) << text.toStdString();
    }
}

// A batch shares one conversation; a server that hangs up at the RSET before the next message
// leaves that message to a new conversation, without a failed attempt and without sending
// anything twice.
TEST_F(SecureFaultsTest, BatchWhoseConversationDropsAtTheResetGoesOnOverANewOne)
{
    SecureSink server({"-q", "RSET"});
    ASSERT_TRUE(server.IsRunning());
    SetImplicitTLSTestPorts({server.Port()});
    Set(kMessageRetriesKey, "0");
    mRun.plan = PlanWithoutAuthentication(server.Port());
    PlanBatches(3, 1);
    FakeMailingObserver observer(mMessage, mRecipient);
    ASSERT_TRUE(RunEngine(Letters({"a", "b", "c"}), observer));

    const std::vector<std::pair<UInt8, SInt32>> results = {{1, 0}, {1, 1}, {1, 2}};
    EXPECT_EQ(observer.results, results) << LogLines().join('\n').toStdString();
    EXPECT_EQ(server.sink.MessageCount(), 3);
    const QStringList commands = server.sink.Commands();
    EXPECT_EQ(commands.filter(QRegularExpression("^MAIL")).size(), 3) << commands.join('\n').toStdString();
    EXPECT_EQ(commands.filter(QRegularExpression("^RSET")).size(), 2) << commands.join('\n').toStdString();
    EXPECT_EQ(CountLines("Sorry, all retries failed. Giving up on this message."), 0);
}

} // namespace
