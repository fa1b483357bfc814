/*
 * Implements the cooperative thread calls on the GUI thread by handing each one to
 * LThreadScheduler. A running thread that may be switched out yields or sleeps until a deadline.
 * Main-context code, or a thread that may not switch, waits in place through the scheduler, which
 * is given a slice length for how long it blocks at a time. A descriptor wait first polls without
 * blocking. It then arms the descriptor's LDescriptorPoll record when that poll exists and the
 * record is free, and otherwise falls back to a QSocketNotifier. PumpEvents delivers one pass of
 * non-input events under a PassGuard, so the driver does no nested pass meanwhile.
 */
#include "LThread.h"

#include "LDescriptorPoll.h"
#include "LMainContext.h"
#include "LQtApplication.h"
#include "LThreadScheduler.h"
#include "ToolboxAssert.h"

#include <QAbstractEventDispatcher>
#include <QSocketNotifier>
#include <QThread>

#include <poll.h>

namespace {
using Clock = std::chrono::steady_clock;
// ceil rounds one tick up to whole steady_clock units, so a slice is never shorter than a tick.
constexpr auto kPollSlice = std::chrono::ceil<Clock::duration>(LTicks{1});  // WaitUntil yields for this long, then sleeps this long between polls
constexpr auto kIdleSlice = std::chrono::ceil<Clock::duration>(LTicks{6});  // longest single block of a wait woken by events

LThreadScheduler& Scheduler() { return LThreadScheduler::Get(); }

void AssertGuiThread() { Assert_(LMainContext::OnGuiThread()); }

// The running thread when it may be switched out; null on the main context or when it may not.
LThread* SwitchableCurrent()
{
    LThread* current = Scheduler().Current();
    // A thread that may not switch out counts as absent here, so callers wait in place for it just
    // as they do on the main context.
    return current && Scheduler().CanSwitchOut(current) ? current : nullptr;
}

bool DescriptorReady(int inFD, LThread::EDescriptorEvent inEvent)
{
    // Only readable maps to POLLIN; any other event value asks for POLLOUT.
    const short wanted = inEvent == LThread::EDescriptorEvent::readable ? POLLIN : POLLOUT;
    pollfd entry{inFD, wanted, 0};
    // A zero timeout returns at once. A positive count also covers POLLERR, POLLHUP and POLLNVAL,
    // so a descriptor in error, hung up or invalid counts as ready, while a failing poll (-1)
    // counts as not ready.
    return ::poll(&entry, 1, 0) > 0;
}
} // namespace

LThread::LThread()
    : mContext(std::make_unique<LThreadContext>())
{
    AssertGuiThread();
}

LThread::~LThread()
{
    // A thread that was started must have finished before it is destroyed; one never started may
    // go at any time.
    Assert_(!mContext->started || mContext->state == LThreadContext::EState::finished);
    Scheduler().Forget(this);
}

void LThread::Resume()
{
    AssertGuiThread();
    // Only a suspended thread is made ready; resuming a ready, running or finished thread does
    // nothing.
    if (mContext->state == LThreadContext::EState::suspended)
        Scheduler().MakeReady(this);
}

LThread* LThread::GetCurrentThread() { return Scheduler().Current(); }

Boolean LThread::InMainContext() { return LMainContext::OnGuiThread() && Scheduler().Current() == nullptr; }

void LThread::Yield()
{
    AssertGuiThread();
    LThread* current = Scheduler().Current();
    if (!current) {
        // On the main context there is nothing to switch from, so Yield runs one round of the
        // threads instead.
        Scheduler().RunRound();
        return;
    }
    if (Scheduler().CanSwitchOut(current))
        Scheduler().YieldCurrent();
}

void LThread::Delay(UInt32 inTicks)
{
    AssertGuiThread();
    const LDeadline deadline = DeadlineAfter(LTicks(inTicks));
    if (SwitchableCurrent()) {
        Scheduler().SleepCurrentUntil(deadline);
        return;
    }
    // A condition of nullptr makes this a plain wait until the deadline, blocking at most
    // kIdleSlice at a time.
    Scheduler().WaitInPlace(deadline, nullptr, kIdleSlice);
}

Boolean LThread::WaitUntil(const std::function<bool()>& inCondition, LDeadline inDeadline)
{
    AssertGuiThread();
    if (!SwitchableCurrent())
        return Scheduler().WaitInPlace(inDeadline, inCondition, kPollSlice);
    const LDeadline start = Clock::now();
    for (;;) {
        if (inCondition())
            return true;
        const LDeadline now = Clock::now();
        if (now >= inDeadline)
            return false;
        // During the first slice after start the thread only yields, so a condition that turns
        // true soon is seen at its next turn. After that it sleeps one slice per check, never past
        // the deadline.
        if (now - start < kPollSlice)
            Scheduler().YieldCurrent();
        else
            Scheduler().SleepCurrentUntil(std::min(inDeadline, DeadlineAfter(kPollSlice)));
    }
}

LThread::EWaitResult LThread::WaitForDescriptor(int inFD, EDescriptorEvent inEvent, LDeadline inDeadline)
{
    AssertGuiThread();
    auto ready = [&] { return DescriptorReady(inFD, inEvent); };
    // A descriptor that is already ready costs no wait, and a deadline already past returns
    // timedOut before anything is armed.
    if (ready())
        return EWaitResult::ready;
    if (Clock::now() >= inDeadline)
        return EWaitResult::timedOut;
    LThread* current = SwitchableCurrent();
    if (current && LDescriptorPoll::Get()) {
        LDescriptorPoll::Watch watch(inFD, inEvent == EDescriptorEvent::readable ? POLLIN : POLLOUT, current);
        // Not armed when another wait holds this descriptor's record; that wait then takes the
        // notifier path below.
        if (watch.Armed()) {
            Scheduler().SleepCurrentUntil(inDeadline);
            if (watch.Fired())
                return EWaitResult::ready;
            // The sleep also ends at the deadline or on another wake, so the descriptor is polled
            // once more before timedOut is given.
            return ready() ? EWaitResult::ready : EWaitResult::timedOut;
        }
    }
    // A notifier wakes the loop when the descriptor is ready: a loop without our poll (Qt's own
    // dispatcher), a second wait on a descriptor already waited on, or a wait in place.
    const auto type = inEvent == EDescriptorEvent::readable ? QSocketNotifier::Read : QSocketNotifier::Write;
    QSocketNotifier notifier(inFD, type);
    if (!current)
        return Scheduler().WaitInPlace(inDeadline, ready, kIdleSlice) ? EWaitResult::ready : EWaitResult::timedOut;
    // The handler disables the notifier so it wakes the thread once; the notifier is its own
    // context object, so the connection ends when it goes out of scope.
    QObject::connect(&notifier, &QSocketNotifier::activated, &notifier, [&notifier, current] {
        notifier.setEnabled(false);
        LThreadScheduler::Get().Wake(current);
    });
    Scheduler().SleepCurrentUntil(inDeadline);
    return ready() ? EWaitResult::ready : EWaitResult::timedOut;
}

void LThread::PumpEvents()
{
    AssertGuiThread();
    // Makes sure the main context exists before the guard below uses it.
    LMainContext::Get();
    LMainContext::PassGuard guard;
    LThreadScheduler::DispatchScope dispatching;
    LQtApplication::InputDeferral deferral;
    // Delivers what is pending once; the guards above stay in force until it returns.
    QThread::currentThread()->eventDispatcher()->processEvents(QEventLoop::ExcludeUserInputEvents);
}
