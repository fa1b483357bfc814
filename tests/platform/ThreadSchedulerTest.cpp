// The cooperative threads' contract: rounds and their order, life and deletion, inline runs,
// exception state per thread, nested event loops, PumpEvents, Delay, descriptor and condition
// waits, and OS threads kept out.
#include "ToolboxTestSupport.h"

#include "LApplication.h"
#include "LDescriptorPoll.h"
#include "LEventLoopTimer.h"
#include "LException.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QKeyEvent>
#include <QTimer>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <exception>
#include <stdexcept>
#include <thread>
#include <unistd.h>

namespace {
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// The fixture fails any test that leaves a thread unfinished or a thread's stack still allocated,
// compared with the count taken before the test.
class ThreadTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The main context is made before the stack count is taken, so the count is taken with it
        // already in place.
        LMainContext::Get();
        mStacksBefore = LThread::CountLiveStacks();
    }
    void TearDown() override
    {
        EXPECT_TRUE(AllThreadsEnded());
        EXPECT_EQ(LThread::CountLiveStacks(), mStacksBefore);
    }
    size_t mStacksBefore = 0;
};

// Must be called inside a catch handler: the bare throw rethrows the exception being handled and
// returns its what(). Outside a handler it would call std::terminate.
std::string CurrentExceptionText()
{
    try {
        throw;
    } catch (const std::exception& e) {
        return e.what();
    }
}
} // namespace

TEST_F(ThreadTest, EachMainContextYieldRunsOneRoundInTheOrderThreadsBecameReady)
{
    std::string log;
    for (char name : {'A', 'B', 'C'}) {
        StartThread([&log, name] {
            for (int i = 0; i < 3; ++i) {
                log += name;
                LThread::Yield();
            }
        });
    }
    EXPECT_EQ(log, "") << "Resume never runs a thread at once";
    std::vector<std::string> afterEachRound;
    // Each main-context Yield runs one round: every ready thread runs up to its next Yield, in the
    // order it became ready. After round n the log is "ABC" repeated n times.
    for (int round = 0; round < 3; ++round) {
        LThread::Yield();
        afterEachRound.push_back(log);
    }
    EXPECT_EQ(afterEachRound, (std::vector<std::string>{"ABC", "ABCABC", "ABCABCABC"}));
}

TEST_F(ThreadTest, AThreadResumedFromAThreadRunsInTheNextRound)
{
    int round = 0;
    std::vector<std::string> log;
    // Created but not resumed: it becomes ready only when A calls Resume during round 1, so it
    // cannot run in that round.
    auto* later = new LambdaThread([&] { log.push_back("B@" + std::to_string(round)); });
    StartThread([&] {
        log.push_back("A@" + std::to_string(round));
        later->Resume();
        LThread::Yield();
        log.push_back("A@" + std::to_string(round));
    });
    // The threads read round, so the log shows which round each step ran in.
    for (round = 1; round <= 3; ++round)
        LThread::Yield();
    // B became ready (during round 1) before A yielded: B goes first in round 2.
    EXPECT_EQ(log, (std::vector<std::string>{"A@1", "B@2", "A@2"}));
}

TEST_F(ThreadTest, EndingByReturnOrExceptionDeletesOnTheMainContextAndFreesTheStack)
{
    CollectedReports reports;
    std::vector<bool> deletedOnMain;
    // Records for each deletion whether it happened on the main context, whatever way the thread
    // ended.
    auto onDelete = [&] { deletedOnMain.push_back(LThread::InMainContext()); };
    StartThread([] {}, onDelete);
    StartThread([] { LThread::Yield(); throw std::runtime_error("broken thread"); }, onDelete);
    StartThread([] { throw LException(-1, "stopped"); }, onDelete);
    // After one round the second thread is still suspended in its Yield, so its stack is still
    // live.
    LThread::Yield();
    EXPECT_GT(LThread::CountLiveStacks(), mStacksBefore);
    ASSERT_TRUE(AllThreadsEnded());
    EXPECT_EQ(deletedOnMain, (std::vector<bool>{true, true, true}));
    EXPECT_EQ(LThread::CountLiveStacks(), mStacksBefore);
    // Only the runtime_error produces a report.
    ASSERT_EQ(reports.Reports().size(), 1u) << "an LException ends a thread quietly";
    EXPECT_NE(reports.Reports()[0].find("broken thread"), std::string::npos);
}

TEST_F(ThreadTest, NeverRunThreadMayBeDeletedOrRunInlineOnAnotherThreadsStack)
{
    bool ran = false;
    // Resumed, then deleted before any round runs, so its body never runs and the later Yield
    // finds nothing of it.
    auto* readyButDeleted = new LambdaThread([&] { ran = true; });
    readyButDeleted->Resume();
    delete readyButDeleted;
    LThread::Yield();
    EXPECT_FALSE(ran);

    std::string log;
    StartThread([&] {
        log += "o1 ";
        // A stack object that is never resumed: Run executes it on the outer thread's own stack.
        LambdaThread inner([&] {
            log += "i ";
            LThread::Yield();
            log += "i ";
            LThread::Yield();
        });
        inner.Run(); // its yields suspend this thread
        log += "o2 ";
    });
    StartThread([&] {
        for (int i = 0; i < 3; ++i) {
            log += "x ";
            LThread::Yield();
        }
    });
    ASSERT_TRUE(AllThreadsEnded());
    // Round 1: "o1 i" then "x"; round 2: "i x"; round 3: inner returns, the outer thread logs
    // "o2", then "x".
    EXPECT_EQ(log, "o1 i x i x o2 x ");
}

TEST_F(ThreadTest, YieldingInsideCatchHandlersEachSeesItsOwnException)
{
    std::vector<std::string> seen;
    // Each thread yields inside a handler while other threads and the main context hold exceptions
    // of their own; what each handler sees afterwards must still be its own.
    StartThread([&] {
        try {
            throw std::runtime_error("A");
        } catch (...) {
            LThread::Yield();
            LThread::Yield();
            seen.push_back("A sees " + CurrentExceptionText());
        }
    });
    StartThread([&] {
        try {
            throw std::logic_error("B");
        } catch (...) {
            LThread::Yield();
            try {
                throw std::runtime_error("B2"); // as a stop check throwing inside a handler
            } catch (...) {
                LThread::Yield();
                seen.push_back("B sees " + CurrentExceptionText());
            }
            seen.push_back("B sees " + CurrentExceptionText());
        }
    });
    StartThread([&] {
        // Yields from a destructor run during unwinding: one exception is in flight there, and
        // none once the catch has finished.
        struct YieldWhileUnwinding {
            std::vector<std::string>& seen;
            ~YieldWhileUnwinding()
            {
                LThread::Yield();
                seen.push_back("C unwinding " + std::to_string(std::uncaught_exceptions()));
            }
        };
        try {
            YieldWhileUnwinding guard{seen};
            throw std::runtime_error("C");
        } catch (...) {
        }
        seen.push_back("C after " + std::to_string(std::uncaught_exceptions()));
    });
    // The main context runs every round while handling its own exception, and afterwards must
    // still see "main" with nothing in flight.
    try {
        throw std::runtime_error("main");
    } catch (...) {
        ASSERT_TRUE(AllThreadsEnded());
        EXPECT_EQ(CurrentExceptionText(), "main");
        EXPECT_EQ(std::uncaught_exceptions(), 0);
    }
    // C logs both lines in round 2; A's two yields and B's two nested ones bring their lines to
    // round 3, in start order, B's inner handler first.
    EXPECT_EQ(seen, (std::vector<std::string>{"C unwinding 1", "C after 0", "A sees A", "B sees B2", "B sees B"}));
}

TEST_F(ThreadTest, AThreadInANestedEventLoopStopsAllOthersAndItsYieldsReturnAtOnce)
{
    int counter = 0;
    bool stop = false;
    StartThread([&] {
        while (!stop) {
            ++counter;
            LThread::Yield();
        }
    });
    int counterDuringLoop = -1;
    int counterAfterLoop = -1;
    bool handlerYieldReturned = false;
    StartThread([&] {
        QEventLoop loop;
        const int before = counter;
        // Dispatched inside the nested loop: its Yield must return at once rather than switch, or
        // the flag would never be set.
        QTimer::singleShot(0, &loop, [&] {
            LThread::Yield(); // a handler the nested loop dispatches
            handlerYieldReturned = true;
        });
        QTimer::singleShot(60, &loop, [&] {
            LThread::Yield();
            // Over 60 ms of the nested loop, the counting thread must not have run at all.
            counterDuringLoop = counter - before;
            loop.quit();
        });
        loop.exec();
        // Once exec returns, this Yield gives the others a round again, so the counter grows by at
        // least one.
        LThread::Yield(); // the loop has ended: the others run again
        counterAfterLoop = counter - before;
        // Stopping the counting thread lets AllThreadsEnded return.
        stop = true;
    });
    ASSERT_TRUE(AllThreadsEnded());
    EXPECT_TRUE(handlerYieldReturned);
    EXPECT_EQ(counterDuringLoop, 0);
    EXPECT_GE(counterAfterLoop, 1);
}

TEST_F(ThreadTest, UnderAModalLoopOfTheMainContextThreadsAdvance)
{
    QEventLoop modal;
    int counter = 0;
    StartThread([&] {
        // The counter goes 1 to 5 over four yields; the thread quits the loop only when it reaches
        // 5, while the loop is running.
        while (++counter < 5)
            LThread::Yield();
        modal.quit();
    });
    // A 2 s timer exits the loop with 1, so a thread that never advances fails the test instead of
    // hanging it.
    QTimer safety;
    safety.setSingleShot(true);
    QObject::connect(&safety, &QTimer::timeout, &modal, [&] { modal.exit(1); });
    safety.start(2000);
    EXPECT_EQ(modal.exec(), 0) << "the thread ended the loop";
    EXPECT_EQ(counter, 5);
}

namespace {
class EventRecorder : public QObject {
public:
    std::vector<QEvent::Type> received;
    // Records every event's type and accepts each one.
    bool event(QEvent* inEvent) override
    {
        received.push_back(inEvent->type());
        return true;
    }
};
void CountFire(EventLoopTimerRef, void* inCount) { ++*static_cast<int*>(inCount); }
} // namespace

TEST_F(ThreadTest, PumpEventsDeliversPostedEventsButLeavesInputAndTimersForTheMainPass)
{
    // Gives the ProcessNextEvent call below its main pass.
    LApplication app;
    EventRecorder recorder;
    int fired = 0;
    EventLoopTimerRef timer = nullptr;
    // A zero-delay timer: PumpEvents must not fire it, but the main pass must.
    InstallEventLoopTimer(0, 0, CountFire, &fired, &timer);
    QCoreApplication::postEvent(&recorder, new QKeyEvent(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, "a"));
    QCoreApplication::postEvent(&recorder, new QEvent(QEvent::User));
    std::vector<QEvent::Type> afterPump;
    StartThread([&] {
        LThread::PumpEvents();
        afterPump = recorder.received;
    });
    LThread::Yield();
    EXPECT_EQ(afterPump, std::vector<QEvent::Type>{QEvent::User});
    EXPECT_EQ(fired, 0);

    app.ProcessNextEvent();
    // The key press was posted first, yet it arrives after User: PumpEvents left it for the main
    // pass.
    EXPECT_EQ(recorder.received, (std::vector<QEvent::Type>{QEvent::User, QEvent::KeyPress}));
    EXPECT_EQ(fired, 1);
    RemoveEventLoopTimer(timer);
}

TEST_F(ThreadTest, DelayResumesOnceAfterItsDeadline)
{
    int wakes = 0;
    Clock::duration slept{};
    int othersRounds = 0;
    bool done = false;
    StartThread([&] {
        const auto start = Clock::now();
        // The thread is expected to sleep at least 100 ms and to wake exactly once.
        LThread::Delay(6);
        slept = Clock::now() - start;
        ++wakes;
        done = true;
    });
    StartThread([&] {
        while (!done) {
            // More than one round while the first thread sleeps shows that the others were not
            // held up.
            ++othersRounds;
            LThread::Yield();
        }
    });
    ASSERT_TRUE(AllThreadsEnded());
    EXPECT_EQ(wakes, 1);
    EXPECT_GE(slept, 100ms);
    EXPECT_GT(othersRounds, 1) << "rounds went on while it slept";

    int counter = 0;
    StartThread([&] {
        for (int i = 0; i < 3; ++i) {
            ++counter;
            LThread::Yield();
        }
    });
    LThread::Delay(3); // on the main context: runs rounds until the deadline
    // All three rounds of the thread finish within the delay on the main context.
    EXPECT_EQ(counter, 3);
}

TEST_F(ThreadTest, DescriptorWaitOnAPipeWakesOnDataAndTimesOutWithout)
{
    int fed[2], silent[2];
    ASSERT_EQ(::pipe(fed), 0);
    ASSERT_EQ(::pipe(silent), 0);
    LThread::EWaitResult fedResult{}, silentResult{}, writableResult{};
    Clock::duration silentWaited{};
    // fed receives a byte after 30 ms from an OS thread, so this wait ends ready well within its 2
    // s.
    StartThread([&] { fedResult = LThread::WaitForDescriptor(fed[0], LThread::EDescriptorEvent::readable, DeadlineAfter(2s)); });
    StartThread([&] {
        const auto start = Clock::now();
        silentResult = LThread::WaitForDescriptor(silent[0], LThread::EDescriptorEvent::readable, DeadlineAfter(100ms));
        silentWaited = Clock::now() - start;
        // The write end of an empty pipe can be written at once, so this wait is ready without
        // waiting.
        writableResult = LThread::WaitForDescriptor(silent[1], LThread::EDescriptorEvent::writable, DeadlineAfter(100ms));
    });
    // A plain OS thread that only writes to the pipe; it never calls LThread.
    std::thread writer([&] {
        std::this_thread::sleep_for(30ms);
        [[maybe_unused]] auto written = ::write(fed[1], "x", 1);
    });
    ASSERT_TRUE(AllThreadsEnded());
    writer.join();
    EXPECT_EQ(fedResult, LThread::EWaitResult::ready);
    EXPECT_EQ(silentResult, LThread::EWaitResult::timedOut);
    EXPECT_GE(silentWaited, 100ms);
    EXPECT_EQ(writableResult, LThread::EWaitResult::ready);

    // The byte written earlier is still unread, so the descriptor is already readable.
    EXPECT_EQ(LThread::WaitForDescriptor(fed[0], LThread::EDescriptorEvent::readable, DeadlineAfter(10ms)),
              LThread::EWaitResult::ready) << "on the main context too";
    for (int fd : {fed[0], fed[1], silent[0], silent[1]})
        ::close(fd);
}

// Several threads waiting at once, each on its own pipe, and on glib's loop two on the same one
// (Qt's own loop takes one notifier per descriptor): each wakes for its own descriptor only, a
// hang-up wakes its waiter at once, and later waits reuse the loop's records (one per
// descriptor, never one per wait).
TEST_F(ThreadTest, ConcurrentDescriptorWaitsWakeOnlyTheirOwnThreadsAndReuseTheLoopsRecords)
{
    constexpr int kPipes = 4;
    int pipes[kPipes][2];
    for (auto& ends : pipes)
        ASSERT_EQ(::pipe(ends), 0);
    const size_t recordsBefore = LDescriptorPoll::CountRecords();
    for (int pass = 0; pass < 2; ++pass) {
        // The glib loop adds a fifth wait on pipe 0 beside wait 0; Qt's own loop takes one
        // notifier per descriptor, so it has four waits.
        const int waits = LDescriptorPoll::Get() ? kPipes + 1 : kPipes; // the fifth on pipe 0 beside the first
        LThread::EWaitResult results[kPipes + 1]{};
        Clock::duration waited[kPipes + 1]{};
        for (int i = 0; i < waits; ++i) {
            StartThread([&, i] {
                const auto start = Clock::now();
                // Wait 4 shares pipe 0 with wait 0. Wait 1 has no data and a 150 ms deadline, so
                // it must time out while the others wake well within 2 s.
                results[i] = LThread::WaitForDescriptor(pipes[i % kPipes][0], LThread::EDescriptorEvent::readable,
                                                        DeadlineAfter(i == 1 ? 150ms : 2s));
                waited[i] = Clock::now() - start;
            });
        }
        LThread::Delay(1); // every thread is asleep in its wait by now
        [[maybe_unused]] auto written = ::write(pipes[2][1], "x", 1);
        written = ::write(pipes[0][1], "x", 1);
        ::close(pipes[3][1]); // hang-up: counts as ready
        ASSERT_TRUE(AllThreadsEnded());
        // Waits 0 and 4 wake on pipe 0, wait 2 on its byte, wait 3 on the hang-up; wait 4 is
        // skipped when only four ran.
        for (int i : {0, 2, 3, 4}) {
            if (i >= waits)
                continue;
            EXPECT_EQ(results[i], LThread::EWaitResult::ready) << "wait " << i << ", pass " << pass;
            EXPECT_LT(waited[i], 1s) << "wait " << i << ", pass " << pass;
        }
        EXPECT_EQ(results[1], LThread::EWaitResult::timedOut) << "pass " << pass;
        EXPECT_GE(waited[1], 150ms) << "pass " << pass;
        char byte;
        // Draining the bytes and remaking pipe 3 (its write end closed) gives the second pass the
        // same starting state.
        for (int i : {0, 2})
            ASSERT_EQ(::read(pipes[i][0], &byte, 1), 1);
        ::close(pipes[3][0]);
        ASSERT_EQ(::pipe(pipes[3]), 0);
    }
    // A long run of waits, one after the other, on a descriptor that becomes ready later.
    StartThread([&] {
        for (int i = 0; i < 50; ++i) {
            // Each writer runs only in a later round, so every wait starts before its byte
            // arrives.
            StartThread([&] { [[maybe_unused]] auto written = ::write(pipes[0][1], "x", 1); });
            EXPECT_EQ(LThread::WaitForDescriptor(pipes[0][0], LThread::EDescriptorEvent::readable, DeadlineAfter(2s)),
                      LThread::EWaitResult::ready);
            char byte;
            EXPECT_EQ(::read(pipes[0][0], &byte, 1), 1);
        }
    });
    ASSERT_TRUE(AllThreadsEnded());
    if (LDescriptorPoll::Get()) {
        // Two passes and fifty more waits add at most one record per pipe.
        EXPECT_LE(LDescriptorPoll::CountRecords(), recordsBefore + kPipes);
    }
    for (auto& ends : pipes) {
        ::close(ends[0]);
        ::close(ends[1]);
    }
}

// A descriptor closed after its waits leaves no record behind (an idle record of a closed
// descriptor would make every poll of the loop return at once), and a new descriptor given the
// same number is waited on as any other.
TEST_F(ThreadTest, DescriptorClosedAfterItsWaitsLeavesTheLoopsPoll)
{
    if (!LDescriptorPoll::Get())
        GTEST_SKIP() << "the loop does not run on glib: waits use notifiers";
    const size_t recordsBefore = LDescriptorPoll::CountRecords();
    int ends[2];
    ASSERT_EQ(::pipe(ends), 0);
    LThread::EWaitResult result{};
    StartThread([&] { result = LThread::WaitForDescriptor(ends[0], LThread::EDescriptorEvent::readable, DeadlineAfter(30ms)); });
    ASSERT_TRUE(AllThreadsEnded());
    EXPECT_EQ(result, LThread::EWaitResult::timedOut);
    // The timed-out wait leaves one record for its descriptor.
    EXPECT_EQ(LDescriptorPoll::CountRecords(), recordsBefore + 1);
    const int number = ends[0];
    ::close(ends[0]);
    ::close(ends[1]);
    LThread::Delay(2); // the loop polls the closed descriptor and lets its record go
    EXPECT_EQ(LDescriptorPoll::CountRecords(), recordsBefore);

    ASSERT_EQ(::pipe(ends), 0);
    // If the new pipe did not reuse the closed number, dup2 moves it there, so the wait below is
    // on the same number.
    if (ends[0] != number) {
        ASSERT_EQ(::dup2(ends[0], number), number);
        ::close(ends[0]);
        ends[0] = number;
    }
    StartThread([&] { result = LThread::WaitForDescriptor(ends[0], LThread::EDescriptorEvent::readable, DeadlineAfter(2s)); });
    // Gives the thread time to enter its wait before the byte is written.
    LThread::Delay(1);
    [[maybe_unused]] auto written = ::write(ends[1], "x", 1);
    ASSERT_TRUE(AllThreadsEnded());
    EXPECT_EQ(result, LThread::EWaitResult::ready);
    ::close(ends[0]);
    ::close(ends[1]);
}

TEST_F(ThreadTest, WaitUntilPollsUntilTheConditionOrReportsTheTimeOut)
{
    bool jobDone = false;
    // sawTimeout starts true, so a false afterwards can only come from WaitUntil's result.
    bool sawDone = false, sawTimeout = true;
    StartThread([&] {
        sawDone = LThread::WaitUntil([&] { return jobDone; }, DeadlineAfter(2s));
        sawTimeout = LThread::WaitUntil([] { return false; }, DeadlineAfter(50ms));
    });
    StartThread([&] {
        // jobDone turns true only after the first WaitUntil has been polling for a while.
        LThread::Delay(2);
        jobDone = true;
    });
    ASSERT_TRUE(AllThreadsEnded());
    EXPECT_TRUE(sawDone);
    EXPECT_FALSE(sawTimeout);
}

TEST(ThreadDeathTest, AnOSThreadThatYieldsFailsAnAssertion)
{
    // The threadsafe style runs the death test in a freshly started child, which makes its own
    // main context and OS thread.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            LMainContext::Get();
            std::thread([] { LThread::Yield(); }).join();
        },
        "Toolbox assertion failed");
}

namespace {
// One frame larger than a whole stack and its guard. Only its lowest byte is written: without
// page probes the write lands past the guard, in the stack made after this one, and nothing
// notices.
__attribute__((noinline)) int TouchAFrameLargerThanTheStack()
{
    // Exceeds the stack and its guard together by 64 KiB.
    volatile char frame[LThread::kStackBytes + LThread::kGuardBytes + 64 * 1024];
    frame[0] = 1;
    return frame[0];
}
} // namespace

TEST(ThreadDeathTest, AFrameLargerThanItsStackCrashesAtTheGuard)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // If the frame is touched without a crash, _Exit(0) ends the child normally and the expected
    // SIGSEGV is missing.
    EXPECT_EXIT(
        {
            LMainContext::Get();
            StartThread([] {
                // This Yield lets the second thread's stack be made before the oversized frame is
                // touched.
                LThread::Yield();  // the next thread's stack is made below this one meanwhile
                TouchAFrameLargerThanTheStack();
            });
            StartThread([] { LThread::Yield(); });
            AllThreadsEnded();
            std::_Exit(0);
        },
        ::testing::KilledBySignal(SIGSEGV), "");
}
