/*
 * Keeps one process-wide test clock. While it is off, every reading comes from the system clock.
 * While it is on, a reading is its start value plus the real steady-clock seconds since it was
 * set, times the speed. Now builds on NowDateTime, which builds on NowUTC, and DeadlineAfter turns
 * clock seconds into real waits.
 */
#include "Clock.h"

#include "MacDates.h"

#include <chrono>
#include <cmath>

namespace {

struct TestClock {
    bool active = false;
    double startUTC = 0;  // the clock's reading at realStart
    std::chrono::steady_clock::time_point realStart;
    double speed = 0;
};

TestClock gTestClock;

double RealSecondsSince(std::chrono::steady_clock::time_point inStart)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - inStart).count();
}

} // namespace

double Clock::NowUTC()
{
    if (!gTestClock.active)
        return double(QDateTime::currentMSecsSinceEpoch()) / 1000.0;
    return gTestClock.startUTC + RealSecondsSince(gTestClock.realStart) * gTestClock.speed;
}

QDateTime Clock::NowDateTime()
{
    return QDateTime::fromMSecsSinceEpoch(qint64(std::floor(NowUTC() * 1000.0))).toLocalTime();
}

SInt64 Clock::Now()
{
    const QDateTime now = NowDateTime();
    return UnixToMacSeconds(now.toSecsSinceEpoch() + now.offsetFromUtc());
}

LDeadline Clock::DeadlineAfter(double inSeconds)
{
    if (inSeconds <= 0)
        return std::chrono::steady_clock::now();
    // A frozen or backward-running test clock never reaches the moment by itself, so the wait has
    // no deadline.
    if (gTestClock.active && gTestClock.speed <= 0)
        return kNoDeadline;
    const double speed = gTestClock.active ? gTestClock.speed : 1.0;
    // Example: at speed 10, a wait of 30 clock seconds becomes a 3-second real wait.
    return ::DeadlineAfter(std::chrono::duration<double>(inSeconds / speed));
}

void Clock::SetForTests(const QDateTime& inStart, double inSpeed)
{
    gTestClock = {true, double(inStart.toMSecsSinceEpoch()) / 1000.0, std::chrono::steady_clock::now(), inSpeed};
}

void Clock::AdvanceForTests(double inSeconds)
{
    if (!gTestClock.active)
        SetForTests(NowDateTime(), 1.0);
    gTestClock.startUTC += inSeconds;
}

void Clock::UseSystemClock() { gTestClock = {}; }
