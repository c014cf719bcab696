#pragma once
// Local time, date texts and sleeping; the clock can be replaced by tests.
#include <QString>

#include <chrono>
#include <functional>
#include <optional>

namespace platform {

struct LocalTime {
    int year = -1;   // e.g. 2026
    int month = -1;  // 1..12
    int day = -1;    // 1..31
    int hour = -1;   // 0..23
    int minute = -1;
    int second = -1;
    bool valid() const { return year >= 0; }
};

// The current local calendar time (all fields -1 when it cannot be read).
LocalTime LocalNow();
void SetClockForTests(std::function<LocalTime()> clock);

// "14-Dec-2026 09:04:07": the date line of a deep-log entry.
QString FormatLogDateTime(const LocalTime& t);
// "%d-%b-%y %#H.%#M.%#S": two-digit day, English month abbreviation, two-digit year, then
// hours, minutes and seconds without leading zeros ("05-Mar-26 9.4.7").
QString FormatExportDate(const LocalTime& t);
// "Jan" ... "Dec"; "???" out of range. Never depends on the process locale.
QString EnglishMonthAbbreviation(int month);

// Milliseconds on a steady clock that never goes back: for deadlines, not for dates. Tests may
// replace it (an empty function restores the real one).
qint64 SteadyMilliseconds();
void SetSteadyClockForTests(std::function<qint64()> clock);

void SleepMilliseconds(int ms);
void SetSleepForTests(std::function<void(int)> sleeper);

// The least time between two runs of the window's event queue while a long job yields: the
// program's own interval, unless a test set one (zero: every yield runs the queue).
std::chrono::nanoseconds PumpInterval(std::chrono::nanoseconds programs);
// Tests set the interval (an empty optional restores the program's); answers the one set before.
std::optional<std::chrono::nanoseconds> SetPumpIntervalForTests(std::optional<std::chrono::nanoseconds> interval);

// A pause of ms milliseconds during which keepAlive is called again and again (it pumps the
// window and answers whether a stop was asked). True when keepAlive asked to stop, which ends
// the pause at once; false when the whole pause went by.
using KeepAlive = std::function<bool()>;
bool PauseKeepingAlive(int ms, const KeepAlive& keepAlive);
// Tests replace the pause (an empty function restores the real one).
void SetPauseForTests(std::function<bool(int, const KeepAlive&)> pause);

} // namespace platform
