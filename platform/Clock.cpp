/*
 * Supplies local calendar time, a steady millisecond clock, sleeps and keep-alive pauses, each of
 * which a test can replace with a function held in file-level state. Every public call locks the
 * one mutex only long enough to check or copy its hook; a set hook answers, otherwise the real
 * clock or sleep runs. The sleep and pause hooks are copied out and called after the lock is
 * released, while the two clock hooks are called with it held. Date texts use fixed English month
 * names, so they never depend on the locale.
 */
#include "platform/Clock.h"

#include <QMutex>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <thread>
#include <utility>

namespace platform {
namespace {

// QMutex is not recursive by default, so a clock hook that called any setter here would block on
// itself.
QMutex g_mutex;
std::function<LocalTime()> g_clock;
std::function<void(int)> g_sleeper;
std::function<qint64()> g_steady;
std::function<bool(int, const platform::KeepAlive&)> g_pause;
// Empty means no test interval, and PumpInterval answers the program's own value.
std::optional<std::chrono::nanoseconds> g_pumpInterval;

QString Two(int v)
{
    // Pads to at least two digits: 7 gives "07"; 123 stays "123" because rightJustified does not
    // cut by default.
    return QString::number(v).rightJustified(2, QLatin1Char('0'));
}

} // namespace

LocalTime LocalNow()
{
    {
        QMutexLocker lock(&g_mutex);
        if (g_clock)
            return g_clock();
    }
    LocalTime t;
    const std::time_t now = std::time(nullptr);
    std::tm tm {};
    // A failed read leaves every field at -1, so valid() is false and log texts show "(time
    // unknown)".
    if (now == std::time_t(-1) || !::localtime_r(&now, &tm))
        return t;
    // tm counts years from 1900 and months from 0: 126 and 2 become 2026 and 3.
    t.year = tm.tm_year + 1900;
    t.month = tm.tm_mon + 1;
    t.day = tm.tm_mday;
    t.hour = tm.tm_hour;
    t.minute = tm.tm_min;
    t.second = tm.tm_sec;
    return t;
}

void SetClockForTests(std::function<LocalTime()> clock)
{
    QMutexLocker lock(&g_mutex);
    g_clock = std::move(clock);
}

QString EnglishMonthAbbreviation(int month)
{
    static const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                          "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    return (month >= 1 && month <= 12) ? QString::fromLatin1(kMonths[month - 1]) : QStringLiteral("???");
}

QString FormatLogDateTime(const LocalTime& t)
{
    if (!t.valid())
        return QStringLiteral("(time unknown)");
    return Two(t.day) + QLatin1Char('-') + EnglishMonthAbbreviation(t.month) + QLatin1Char('-')
        + QString::number(t.year) + QLatin1Char(' ') + Two(t.hour) + QLatin1Char(':') + Two(t.minute)
        + QLatin1Char(':') + Two(t.second);
}

QString FormatExportDate(const LocalTime& t)
{
    // The double modulo keeps the year at two non-negative digits: 2026 gives 26, and -1 gives 99
    // rather than -1.
    return Two(t.day) + QLatin1Char('-') + EnglishMonthAbbreviation(t.month) + QLatin1Char('-')
        + Two(((t.year % 100) + 100) % 100) + QLatin1Char(' ') + QString::number(t.hour) + QLatin1Char('.')
        + QString::number(t.minute) + QLatin1Char('.') + QString::number(t.second);
}

qint64 SteadyMilliseconds()
{
    {
        QMutexLocker lock(&g_mutex);
        if (g_steady)
            return g_steady();
    }
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

void SetSteadyClockForTests(std::function<qint64()> clock)
{
    QMutexLocker lock(&g_mutex);
    g_steady = std::move(clock);
}

void SleepMilliseconds(int ms)
{
    // Copying the hook before unlocking lets it run as long as it likes while other threads still
    // set hooks; without a hook, zero or negative ms returns at once.
    std::function<void(int)> sleeper;
    {
        QMutexLocker lock(&g_mutex);
        sleeper = g_sleeper;
    }
    if (sleeper)
        sleeper(ms);
    else if (ms > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

void SetSleepForTests(std::function<void(int)> sleeper)
{
    QMutexLocker lock(&g_mutex);
    g_sleeper = std::move(sleeper);
}

std::chrono::nanoseconds PumpInterval(std::chrono::nanoseconds programs)
{
    QMutexLocker lock(&g_mutex);
    return g_pumpInterval.value_or(programs);
}

std::optional<std::chrono::nanoseconds> SetPumpIntervalForTests(std::optional<std::chrono::nanoseconds> interval)
{
    QMutexLocker lock(&g_mutex);
    // Answers the previous interval so a test can put it back.
    return std::exchange(g_pumpInterval, interval);
}

bool PauseKeepingAlive(int ms, const KeepAlive& keepAlive)
{
    std::function<bool(int, const KeepAlive&)> pause;
    {
        QMutexLocker lock(&g_mutex);
        pause = g_pause;
    }
    if (pause)
        return pause(ms, keepAlive);
    // Short slices, so the window repaints and a stop is seen within a few milliseconds.
    constexpr auto kSlice = std::chrono::milliseconds(10);
    // A negative ms counts as zero, so the deadline is already reached, yet the loop still calls
    // keepAlive once before answering false.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(std::max(ms, 0));
    for (;;) {
        if (keepAlive && keepAlive())
            return true;
        const auto now = std::chrono::steady_clock::now();
        if (now >= deadline)
            return false;
        // Sleeps the smaller of one slice and the time left: a 25 ms pause sleeps 10, 10, then 5.
        std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(kSlice, deadline - now));
    }
}

void SetPauseForTests(std::function<bool(int, const KeepAlive&)> pause)
{
    QMutexLocker lock(&g_mutex);
    g_pause = std::move(pause);
}

} // namespace platform
