// The send engine on its own, as the mailing window runs it: a small recipient source and one
// fake observer stand for the window, the run's plan points at a real server, and the engine
// runs on a cooperative thread.
#pragma once

#include "SendJobFixture.h"

#include "CMailingEngine.h"
#include "MailingObserver.h"
#include "MailingPlan.h"
#include "MailingRecipientSource.h"
#include "MailingRun.h"
#include "MergeRecipient.h"

#include <QStringList>

#include <chrono>

#include <functional>
#include <utility>
#include <vector>

struct Person {
    QString first, last, addresses;
    bool flagged;
};

class PeopleSource : public MailingRecipientSource {
public:
    SInt32 RecipientCount() const override { return SInt32(people.size()); }
    bool HasSendFlags() const override { return hasFlags; }
    bool IsFlagged(SInt32 i) const override { return people[size_t(i)].flagged; }
    const std::vector<bool>* RunSendFlags() const override
    {
        flags.clear();
        for (const Person& person : people)
            flags.push_back(person.flagged);
        return hasFlags ? &flags : nullptr;
    }
    void GetRecipientNameAndAddresses(SInt32 i, QString& name, QString& addresses) const override
    {
        name = people[size_t(i)].first + " " + people[size_t(i)].last;
        addresses = people[size_t(i)].addresses;
    }
    QString GetRecipientFirstName(SInt32 i) const override { return people[size_t(i)].first; }
    QString GetRecipientLastName(SInt32 i) const override { return people[size_t(i)].last; }
    QString GetRecipientEmail(SInt32 i) const override { return people[size_t(i)].addresses; }
    QString PersonValue(SInt32, const PersonValueRequest&) const override { return QString(); }
    std::optional<QString> ImportColumnValue(SInt32, const QString&) const override { return std::nullopt; }
    SInt32 CountFlagged() const
    {
        SInt32 count = 0;
        for (const Person& person : people)
            count += person.flagged ? 1 : 0;
        return count;
    }

    std::vector<Person> people;
    bool hasFlags = true;

private:
    mutable std::vector<bool> flags;
};

// Fills the message as the window does (the recipient in To, the plan's subject with the first
// name), and keeps what the run told it: its views in `seen`, the current recipients shown, the
// results, the records, the batch connection's messages heard, the flags it was asked to put
// back and the resends that came due. `onResult` runs after each result is taken.
class FakeMailingObserver : public MailingObserver {
public:
    FakeMailingObserver(Message& message, const MergeRecipient& recipient)
        : mMessage(message)
        , mRecipient(recipient)
    {
    }
    void PrepareRecipientMessage(const MailingPlan& plan) override
    {
        mMessage.to = (mRecipient.displayName + " <" + mRecipient.address + ">").toUtf8().constData();
        mMessage.SetSubjectString(plan.merge.subject + " " + mRecipient.firstName);
    }
    void DeliveryRecorded(const DeliveredRecipient& record) override { records.push_back(record); }
    void RecipientResult(SInt32 index, bool sent) override
    {
        results.emplace_back(sent ? 1 : 0, index);
        if (onResult)
            onResult();
    }
    void MailingStarting() override { seen << "start"; }
    void ShowCurrentRecipient(const QString& name, const QString& email) override { shown << name + " | " + email; }
    void ShowAddressCount(SInt32 number, SInt32 count) override
    {
        if (number >= 2)
            seen << QStringLiteral("%1 of %2").arg(number).arg(count);
    }
    void RecipientDone() override { seen << "done " + mRecipient.firstName; }
    // Counts the throttle's delays: each begins with a "Delaying ..." status and ends cleared.
    void SetStatusTextAndYield(const QString& text) override
    {
        const bool now = text.startsWith("Delaying ");
        delays += now && !delaying ? 1 : 0;
        delaying = now;
        status = text;
    }
    void ClearProgressStatus() override { delaying = false; }
    void ShowPaused(bool paused) override { seen << (paused ? "paused" : "resumed"); }
    void AutoSaveDue() override { seen << "save"; }
    bool RestoreSendFlags(const std::vector<bool>& flags) override
    {
        restored.push_back(flags);
        return flagsFit;
    }
    void CompletedWithoutErrors() override { seen << "clean"; }
    void ResendDue() override { ++resends; }
    void ListenToMessage(MessageT message, void* param) override
    {
        if (message == 612 && param)
            heard << "612 " + *static_cast<const QString*>(param);
        else
            heard << QString::number(message);
    }

    QStringList seen, shown, heard;
    QString status;
    int delays = 0;
    bool delaying = false;
    std::vector<std::pair<UInt8, SInt32>> results;
    std::vector<DeliveredRecipient> records;
    std::function<void()> onResult;
    std::vector<std::vector<bool>> restored;
    bool flagsFit = true;
    int resends = 0;

private:
    Message& mMessage;
    const MergeRecipient& mRecipient;
};

class MailingEngineTest : public SendJobTest {
protected:
    void SetUp() override
    {
        SendJobTest::SetUp();
        mRun.plan.merge.subject = "Hello";
    }
    // Starts a run of mRun's plan over the people and runs it on a cooperative thread, as the
    // window's send thread does.
    bool RunEngine(const PeopleSource& source, FakeMailingObserver& observer)
    {
        Engine(source, observer).StartRun(mRun.plan, source.CountFlagged());
        bool ran = false;
        EXPECT_TRUE(RunOnThread([&] { ran = Engine(source, observer).Run(); }));
        return ran;
    }
    CMailingEngine Engine(const PeopleSource& source, FakeMailingObserver& observer)
    {
        return CMailingEngine(mRun, observer, source, mMessage, mRecipient);
    }
    // The same, doing `act` (pressing Abort, by default) once `when` holds, looked at from the
    // main context while the run goes on; the milliseconds from the act to the run's end.
    double RunEngineActingWhen(const PeopleSource& source, FakeMailingObserver& observer,
                               const std::function<bool()>& when, std::function<void()> act = {})
    {
        Engine(source, observer).StartRun(mRun.plan, source.CountFlagged());
        bool done = false;
        (new BodyThread([&] { Engine(source, observer).Run(); }, done))->Resume();
        EXPECT_TRUE(LThread::WaitUntil([&] { return done || when(); }, DeadlineAfter(std::chrono::minutes(1))));
        EXPECT_FALSE(done) << "the run ended before the act";
        const auto pressed = std::chrono::steady_clock::now();
        if (act)
            act();
        else
            mRun.abortSend = 1;
        // The waits ended here are minutes long: a run that does not end well before them did
        // not take the act.
        if (!LThread::WaitUntil([&] { return done; }, DeadlineAfter(std::chrono::seconds(30))))
            std::abort();  // the thread still uses this frame
        return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - pressed).count();
    }
    void Plan(UInt16 port) { mRun.plan = PlanFor(port); }
    // Batch mode: `size` recipients a job; type 1 a message each, 2 merged in Cc, 3 in Bcc.
    void PlanBatches(SInt32 size, SInt32 type)
    {
        mRun.plan.throttle.batchMode = true;
        mRun.plan.throttle.batchSize = size;
        mRun.plan.throttle.batchType = type;
    }
    // The people "a", "b", ... with the address name@example.org, all flagged.
    static PeopleSource Letters(std::initializer_list<const char*> names)
    {
        PeopleSource source;
        for (const char* name : names)
            source.people.push_back({name, name, QString(name) + "@example.org", true});
        return source;
    }
    QStringList RecordTexts(const FakeMailingObserver& observer) const
    {
        QStringList texts;
        for (const DeliveredRecipient& record : observer.records)
            texts << QStringLiteral("%1 %2 %3 %4").arg(record.sequence).arg(record.succeeded).arg(record.errorCode)
                         .arg(QString::fromUtf8(record.errorText.CharAt(0)));
        return texts;
    }

    MailingRun mRun;
    Message mMessage = MessageFor(0);
    MergeRecipient mRecipient;
};
