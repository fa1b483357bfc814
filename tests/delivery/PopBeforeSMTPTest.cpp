// POP before SMTP through the send thread, against Dovecot's POP3 and an aiosmtpd relay that
// relays only after a POP login and offers no AUTH: one log-in per period for a server and user,
// with its log lines, and no AUTH after it; a refused POP log-in fails the message with the POP
// server's reply, and the relay never hears of it.
#include <gtest/gtest.h>

#include "FakeDeliveryWindow.h"
#include "SendJobFixture.h"

#include "../peers/DovecotPeer.h"

#include "PopBeforeSMTP.h"
#include "SendSecureMessage.h"

namespace {

class PopBeforeSMTPTest : public SendJobTest {
protected:
    void SetUp() override
    {
        SendJobTest::SetUp();
        ForgetPopBeforeSMTPLogins();
    }
    void TearDown() override
    {
        SetPopBeforeSMTPPort(0);
        ForgetPopBeforeSMTPLogins();
        SendJobTest::TearDown();
    }
    // The plan as the window's readers make it: a POP log-in (USER/PASS or APOP) with that
    // password and period before the send to that port; the secure popup says PLAIN, which the
    // POP log-in overrides.
    static MailingPlan PlanWithPopLogin(UInt16 port, const char* password, SInt32 periodMinutes,
                                        SInt16 type = kPopAuthentication)
    {
        FakeDeliveryWindow window;
        window.port = port;
        window.password = password;
        window.authenticationType = type;
        window.popPeriod = periodMinutes;
        MailingPlan plan;
        plan.server = ReadSendServerRecord(window);
        plan.pop = PopLogin::Read(window);
        return plan;
    }
    // A relay that wants the POP log-in first, as such servers are set up: no AUTH offered.
    static SmtpServerPeer::Options RelayAfter(const DovecotPeer& pop)
    {
        SmtpServerPeer::Options options;
        options.mode = SmtpServerPeer::EMode::startTLS;
        options.mechanisms = "";
        options.popLog = pop.LogPath().toStdString();
        return options;
    }
};

TEST_F(PopBeforeSMTPTest, OneLogInPerPeriodAndThenTheRelayTakesTheMessageWithoutAuth)
{
    const struct {
        const char* what;
        SInt16 type;
        SInt32 periodMinutes;
        int logins;
    } cases[] = {{"POP, period 10", kPopAuthentication, 10, 1},
                 {"POP, no period", kPopAuthentication, 0, 2},
                 {"APOP, period 10", kAPopAuthentication, 10, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ForgetPopBeforeSMTPLogins();
        const bool apop = c.type == kAPopAuthentication;
        DovecotPeer pop({{"user", "secret"}}, apop);
        ASSERT_TRUE(pop.IsRunning());
        SmtpServerPeer smtp(RelayAfter(pop));
        ASSERT_TRUE(smtp.IsRunning());
        SetPopBeforeSMTPPort(UInt16(pop.Port()));
        const qsizetype logStart = LogLines().size() - 1;

        const MailingPlan plan = PlanWithPopLogin(UInt16(smtp.Port()), "secret", c.periodMinutes, c.type);
        for (int i = 0; i < 2; ++i) {
            CSendJob job(MessageFor(0), plan);
            Run(job);
            EXPECT_EQ(job.result.sent, true) << job.result.errorText.CharAt(0);
        }

        EXPECT_EQ(pop.CountLogins("user"), c.logins) << pop.Log().constData();
        const QStringList lines = LogLines().mid(logStart);
        const QString name = apop ? "APOP" : "POP";
        EXPECT_EQ(lines.count(name + " authenticating..."), c.logins);
        EXPECT_EQ(lines.count(name + " authentication okay."), c.logins);
        ASSERT_EQ(smtp.Messages().size(), 2u);
        for (const auto& message : smtp.Messages())
            EXPECT_EQ(message.authMechanism, QString()) << "AUTH sent after the POP log-in";
    }
}

TEST_F(PopBeforeSMTPTest, ARefusedPopLogInFailsTheMessageWithThePopServersReply)
{
    DovecotPeer pop({{"user", "secret"}}, false);
    ASSERT_TRUE(pop.IsRunning());
    SmtpServerPeer smtp(RelayAfter(pop));
    ASSERT_TRUE(smtp.IsRunning());
    SetPopBeforeSMTPPort(UInt16(pop.Port()));

    const MailingPlan plan = PlanWithPopLogin(UInt16(smtp.Port()), "wrong", 10);
    for (int i = 0; i < 2; ++i) {
        CSendJob job(MessageFor(0), plan);
        Run(job);
        EXPECT_EQ(job.result.sent, false);
        EXPECT_TRUE(QString::fromUtf8(job.result.errorText.CharAt(0)).startsWith("POP authentication failed: -ERR"))
            << job.result.errorText.CharAt(0);
    }

    EXPECT_EQ(pop.CountLogins("user"), 0);
    EXPECT_EQ(CountLines("POP authenticating..."), 2) << "a failed log-in is tried again at the next message";
    EXPECT_EQ(CountLines("An error occurred during POP authentication. Please check your settings."), 2);
    EXPECT_EQ(CountLines("POP authentication okay."), 0);
    EXPECT_TRUE(smtp.Messages().empty());
    EXPECT_TRUE(smtp.Commands().empty()) << "the relay was reached";
}

} // namespace
