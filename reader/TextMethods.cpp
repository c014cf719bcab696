// The engine's own text conversions.
#include "reader/CorvanaSQLiteParser.h"

#include "platform/DeepLog.h"
#include "platform/TextCodec.h"

#include <cstring>

QString CorvanaSQLiteParser::COnverMultibyteUnicode(const quint8* bytes, qint32 count)
{
    QString result;
    platform::Guarded("CorvanaSQLiteParser::COnverMultibyteUnicode", __LINE__, [&] {
        if (!bytes || count <= 0)
            return;
        // A zero byte is U+0000 in UTF-8, so cutting the bytes there cuts the text there.
        const void* zero = std::memchr(bytes, 0, size_t(count));
        const qsizetype n = zero ? static_cast<const quint8*>(zero) - bytes : count;
        result = platform::Utf8ToUtf16(reinterpret_cast<const char*>(bytes), n);
    });
    return result;
}

QString CorvanaSQLiteParser::CharToString(const quint8* bytes, qint32 count)
{
    QString result;
    platform::Guarded("CorvanaSQLiteParser::CharToString", __LINE__, [&] {
        if (!bytes || count <= 0)
            return;
        // Single-byte text has no zero byte and gives one character per byte.
        const void* zero = std::memchr(bytes, 0, size_t(count));
        if (!zero) {
            result = platform::AnsiToUtf16(reinterpret_cast<const char*>(bytes), count);
            return;
        }
        // Otherwise UTF-16LE: whole units up to the first zero unit; an odd last byte is a unit
        // of its own with a zero high byte.
        const qint32 units = (count + 1) / 2;
        result.reserve(units);
        for (qint32 i = 0; i < units; ++i) {
            const char16_t lo = bytes[2 * i];
            const char16_t hi = (2 * i + 1 < count) ? bytes[2 * i + 1] : 0;
            const char16_t unit = char16_t(lo | (hi << 8));
            if (unit == 0)
                break;
            result.append(QChar(unit));
        }
    });
    return result;
}

qint32 CorvanaSQLiteParser::Utf8ToWide(const char* source, char16_t* target, qint32 capacity)
{
    if (!source || !target || capacity < 0)
        return 0;
    std::memset(target, 0, sizeof(char16_t) * size_t(capacity + 1));
    const QString text = platform::Utf8ToUtf16(source, qsizetype(std::strlen(source)));
    // The result must fit with its terminator.
    if (text.size() + 1 > capacity)
        return 0;
    std::memcpy(target, text.utf16(), sizeof(char16_t) * size_t(text.size()));
    return qint32(text.size());
}
