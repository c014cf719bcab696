#pragma once
// Text conversions between the encodings the program meets: UTF-8, UTF-16 and the
// "ANSI" code page, which on every platform is Windows-1252 here.
#include <QByteArray>
#include <QString>
#include <QStringView>

namespace platform {

// UTF-8 bytes to UTF-16; every invalid sequence becomes U+FFFD. Embedded zeros are kept.
QString Utf8ToUtf16(const char* bytes, qsizetype count);
// UTF-16 to UTF-8; an unpaired surrogate becomes U+FFFD.
QByteArray Utf16ToUtf8(QStringView text);

// Windows-1252 bytes to UTF-16 (the five undefined bytes map to the C1 controls of the same value).
QString AnsiToUtf16(const char* bytes, qsizetype count);
// UTF-16 to Windows-1252; a character the code page lacks becomes '?'.
QByteArray Utf16ToAnsi(QStringView text);

} // namespace platform
