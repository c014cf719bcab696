#pragma once
// The deep log: one UTF-16LE text file per local hour in the program's "DEEP_LOGS" folder.
#include <QString>

#include <exception>
#include <utility>

namespace platform {

// Appends one entry. Control characters of the message are escaped so that no text from a
// database can forge entries; a single line feed that ends the message is kept.
// Never throws; a failure inside shows "Error while writing deep log".
void WriteDeepLogEntry(const char* method, int line, const QString& message);

// The text that stands for an exception that supplies no message of its own.
QString UnknownFailureText();

// Writes one deep-log entry for a caught exception (what == null: it supplied no message).
void LogCaughtFailure(const char* method, int line, const char* what);

// Runs fn inside the failure guard: an exception is caught, logged once under method and
// line, and false is returned; true when fn ran to its end.
template <class Fn>
bool Guarded(const char* method, int line, Fn&& fn) noexcept
{
    try {
        std::forward<Fn>(fn)();
        return true;
    } catch (const std::exception& e) {
        LogCaughtFailure(method, line, e.what());
    } catch (...) {
        LogCaughtFailure(method, line, nullptr);
    }
    return false;
}

} // namespace platform
