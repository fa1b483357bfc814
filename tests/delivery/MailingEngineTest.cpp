// The send engine on its own, against a real server: a small recipient source and observer
// stand for the mailing window. Every address of every flagged recipient gets its own message
// over one conversation, each with its own record in order; a refused one is recorded failed
// and flagged again; an abort after the first result ends the run there; a source without send
// flags runs nothing.
#include <gtest/gtest.h>

#include "FakeDeliveryWindow.h"
#include "SendJobFixture.h"

#include "CMailingEngine.h"
#include "Clock.h"
#include "MailingObserver.h"
#include "MailingPlan.h"
#include "MailingRecipientSource.h"
#include "MailingRun.h"
#include "MergeRecipient.h"

#include <QSet>

#include <vector>

namespace {

struct Person {
    QString first, last, addresses;
    bool flagged;
};

class PeopleSource : public MailingRecipientSource {
public:
    SInt32 RecipientCount() const override { return SInt32(people.size()); }
    bool HasSendFlags() const override { return hasFlags; }
    bool IsFlagged(SInt32 i) const override { return people[size_t(i)].flagged; }
    void GetRecipientNameAndAddresses(SInt32 i, QString& name, QString& addresses) const override
    {
        name = people[size_t(i)].first + " " + people[size_t(i)].last;
        addresses = people[size_t(i)].addresses;
    }
    QString GetRecipientFirstName(SInt32 i) const override { return people[size_t(i)].first; }
    QString GetRecipientLastName(SInt32 i) const override { return people[size_t(i)].last; }
    QString PersonValue(SInt32, const PersonValueRequest&) const override { return QString(); }
    std::optional<QString> ImportColumnValue(SInt32, const QString&) const override { return std::nullopt; }

    std::vector<Person> people;
    bool hasFlags = true;
};

// Fills the message as the window does, from the merge recipient and the plan; tells what it saw.
class RecordingObserver : public MailingObserver {
public:
    RecordingObserver(Message& message, const MergeRecipient& recipient)
        : mMessage(message)
        , mRecipient(recipient)
    {
    }
    void MailingStarting() override { seen << "start"; }
    void PrepareRecipientMessage(const MailingPlan& plan) override
    {
        mMessage.to = (mRecipient.displayName + " <" + mRecipient.address + ">").toUtf8().constData();
        mMessage.SetSubjectString(plan.merge.subject + " " + mRecipient.firstName);
    }
    void ShowAddressCount(SInt32 number, SInt32 count) override
    {
        if (number >= 2)
            seen << QStringLiteral("%1 of %2").arg(number).arg(count);
    }
    void SetStatusTextAndYield(const QString&) override {}
    void RecipientDone() override { seen << "done " + mRecipient.firstName; }
    void ClearProgressStatus() override {}
    void UpdateRate() override {}
    void LetOneEventThrough() override {}

    QStringList seen;

private:
    Message& mMessage;
    const MergeRecipient& mRecipient;
};

// Counts each result in the run's tally, as the mailing window does: a failure skips the next delay.
class TallyingWindow : public FakeDeliveryWindow {
public:
    explicit TallyingWindow(MailingRun& run)
        : mRun(run)
    {
    }
    void RecordRecipientResult(UInt8 sent, SInt32 index) override
    {
        FakeDeliveryWindow::RecordRecipientResult(sent, index);
        mRun.tally.Record(sent != 0);
    }

private:
    MailingRun& mRun;
};

class MailingEngineTest : public SendJobTest {
protected:
    // Runs the engine over the people on a cooperative thread, as the window's send thread does.
    bool RunEngine(FakeDeliveryWindow& window, const PeopleSource& source, RecordingObserver& observer)
    {
        bool ran = false;
        EXPECT_TRUE(RunOnThread([&] {
            ran = CMailingEngine(mRun, window, observer, source, mMessage, mRecipient).Run();
            mRun.conversation.reset();
        }));
        return ran;
    }
    void Plan(UInt16 port)
    {
        mRun.plan.server.host = "127.0.0.1";
        mRun.plan.server.port = port;
        mRun.plan.server.username = "user";
        mRun.plan.server.password = "secret";
        mRun.plan.server.mechanism = ESecureMechanism::plain;
        mRun.plan.merge.subject = "Hello";
    }

    MailingRun mRun;
    Message mMessage = MessageFor(0);
    MergeRecipient mRecipient;
};

TEST_F(MailingEngineTest, EveryAddressOfEveryFlaggedRecipientGoesOnceOverOneConversation)
{
    SmtpServerPeer peer({SmtpServerPeer::EMode::startTLS, {"user:secret"}, nullptr, {"bob@example.org"}});
    ASSERT_TRUE(peer.IsRunning());
    Set(kMessageRetriesKey, "0");
    Plan(UInt16(peer.Port()));
    FakeDeliveryWindow window;
    window.totalCount = window.remainingCount = 3;
    PeopleSource source;
    source.people = {{"Ann", "Smith", "ann@example.org", true},
                     {"Bob", "Jones", "bob@example.org", true},
                     {"Cy", "Doe", "cy@example.org", false},
                     {"Dee", "Roe", "dee@example.org, dee@example.net", true}};
    RecordingObserver observer(mMessage, mRecipient);

    ASSERT_TRUE(RunEngine(window, source, observer));

    const auto stored = peer.Messages();
    ASSERT_EQ(stored.size(), 3u);
    EXPECT_EQ(stored[0].rcptTos, QStringList{"ann@example.org"});
    EXPECT_EQ(stored[1].rcptTos, QStringList{"dee@example.org"});
    EXPECT_EQ(stored[2].rcptTos, QStringList{"dee@example.net"});
    EXPECT_EQ(peer.Verbs().count("AUTH"), 1);  // one conversation for the whole run
    EXPECT_EQ(peer.Verbs().count("RSET"), 3);

    const std::vector<std::pair<UInt8, SInt32>> results = {{1, 0}, {0, 1}, {1, 3}, {1, 3}};
    EXPECT_EQ(window.results, results);
    EXPECT_EQ(LinesStartingWith("\t["), (QStringList{
        "\t[0] Ann Smith (1) ann@example.org Error: None",
        "\t[1] Bob Jones (1) bob@example.org Error: Message not sent: 550 5.1.1 <bob@example.org>: recipient refused "
        "(Error code = 33)",
        "\t[3] Dee Roe (1) dee@example.org Error: None",
        "\t[3] Dee Roe (2) dee@example.net Error: None"}));
    ASSERT_EQ(window.deliveredList.Count(), 4);
    window.deliveredList.Rewind();
    for (SInt32 sequence = 0; sequence < 4; ++sequence)
        EXPECT_EQ(window.deliveredList.Next()->sequence, sequence);
    EXPECT_EQ(window.processedCount, 3);
    EXPECT_EQ(window.remainingCount, 0);
    EXPECT_EQ(observer.seen, (QStringList{"start", "done Ann", "done Bob", "2 of 2", "done Dee"}));
    EXPECT_EQ(mRun.recipientIndex, -1);
}

TEST_F(MailingEngineTest, AnAbortEndsTheRunAfterTheMessageInHandAndNoFlagsRunNothing)
{
    SmtpServerPeer peer({SmtpServerPeer::EMode::startTLS, {"user:secret"}});
    ASSERT_TRUE(peer.IsRunning());
    Plan(UInt16(peer.Port()));
    FakeDeliveryWindow window;
    window.abortAfterFirst = true;
    window.totalCount = window.remainingCount = 2;
    PeopleSource source;
    source.people = {{"Ann", "Smith", "ann@example.org, ann@example.net", true},
                     {"Bob", "Jones", "bob@example.org", true}};
    RecordingObserver observer(mMessage, mRecipient);
    ASSERT_TRUE(RunEngine(window, source, observer));
    EXPECT_EQ(peer.Messages().size(), 1u);
    EXPECT_EQ(window.results.size(), 1u);
    EXPECT_EQ(window.deliveredList.Count(), 1);

    source.hasFlags = false;
    window.abortSend = 0;
    RecordingObserver idle(mMessage, mRecipient);
    EXPECT_FALSE(RunEngine(window, source, idle));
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
        TallyingWindow window(mRun);
        window.totalCount = window.remainingCount = 4;
        PeopleSource source;
        for (const char* name : {"a", "b", "c", "d"})
            source.people.push_back({name, name, QString(name) + "@example.org", true});
        RecordingObserver observer(mMessage, mRecipient);
        Clock::SetForTests(QDateTime::currentDateTime(), 1000);
        ASSERT_TRUE(RunEngine(window, source, observer));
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

} // namespace
