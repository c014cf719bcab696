/*
 * Converts between UTF-8, UTF-16 and Windows-1252. UTF-8 goes through Qt. Windows-1252 uses the
 * 32-entry table for bytes 0x80..0x9F, and every other byte is the character with the same value.
 */
#include "platform/TextCodec.h"

#include <array>

namespace platform {
namespace {

// Characters of Windows-1252 bytes 0x80..0x9F; the rest of the page is Latin-1.
constexpr std::array<char16_t, 32> kCp1252High = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

char AnsiByteFor(char16_t ch)
{
    // These two ranges are the same in both encodings, so the value passes straight through.
    if (ch < 0x80 || (ch >= 0xA0 && ch <= 0xFF))
        return static_cast<char>(ch);
    // This is a linear search; any character outside the table, such as U+0100, becomes '?'.
    for (size_t i = 0; i < kCp1252High.size(); ++i)
        if (kCp1252High[i] == ch)
            return static_cast<char>(0x80 + i);
    return '?';
}

} // namespace

QString Utf8ToUtf16(const char* bytes, qsizetype count)
{
    if (!bytes || count <= 0)
        return {};
    return QString::fromUtf8(bytes, count);
}

QByteArray Utf16ToUtf8(QStringView text)
{
    return text.toUtf8();
}

QString AnsiToUtf16(const char* bytes, qsizetype count)
{
    QString out;
    if (!bytes || count <= 0)
        return out;
    // Each byte gives exactly one UTF-16 unit, so the string is sized once and filled in place.
    out.resize(count);
    char16_t* dst = reinterpret_cast<char16_t*>(out.data());
    for (qsizetype i = 0; i < count; ++i) {
        const auto b = static_cast<unsigned char>(bytes[i]);
        dst[i] = (b >= 0x80 && b < 0xA0) ? kCp1252High[b - 0x80] : char16_t(b);
    }
    return out;
}

QByteArray Utf16ToAnsi(QStringView text)
{
    QByteArray out;
    // One byte is written per UTF-16 unit, so a character outside the Basic Multilingual Plane
    // gives two '?'.
    out.reserve(text.size());
    for (QChar ch : text)
        out.append(AnsiByteFor(ch.unicode()));
    return out;
}

} // namespace platform
