#pragma once
// Free text conversions between framework strings and byte buffers.
#include <QString>

#include <cstdlib>
#include <memory>

struct FreeDeleter {
    void operator()(void* p) const { std::free(p); }
};
// A byte buffer from the C runtime's allocator, released with free().
using MallocBuffer = std::unique_ptr<char, FreeDeleter>;

// Zero-terminated UTF-8 to a string; null gives an empty string.
QString Utf8ToCString(const char* text);
// Zero-terminated UTF-16 to a new zero-terminated UTF-8 buffer; *length (when given) counts the
// terminating zero byte. Null text gives null and leaves *length untouched.
MallocBuffer WideToUtf8(const char16_t* text, int* length = nullptr);
// The same with the "ANSI" code page (Windows-1252).
MallocBuffer WideToAnsi(const char16_t* text, int* length = nullptr);

inline MallocBuffer WideToUtf8(const QString& text, int* length = nullptr)
{
    return WideToUtf8(reinterpret_cast<const char16_t*>(text.utf16()), length);
}
