/*
 * Converts between zero-terminated UTF-8 or UTF-16 text and strings through the platform codec;
 * encoded results are copied into calloc buffers that MallocBuffer releases with free.
 */
#include "reader/TextConversions.h"

#include "platform/TextCodec.h"

#include <cstring>
#include <new>

namespace {

MallocBuffer CopyToMalloc(const QByteArray& bytes, int* length)
{
    // The extra zeroed byte from calloc is the terminator, and *length counts it: three encoded
    // bytes give 4.
    const size_t size = size_t(bytes.size()) + 1;
    char* buffer = static_cast<char*>(std::calloc(size, 1));
    if (!buffer)
        throw std::bad_alloc();
    std::memcpy(buffer, bytes.constData(), size - 1);
    if (length)
        *length = int(size);
    return MallocBuffer(buffer);
}

} // namespace

QString Utf8ToCString(const char* text)
{
    if (!text)
        return {};
    return platform::Utf8ToUtf16(text, qsizetype(std::strlen(text)));
}

MallocBuffer WideToUtf8(const char16_t* text, int* length)
{
    if (!text)
        return nullptr;
    return CopyToMalloc(platform::Utf16ToUtf8(QStringView(text)), length);
}

MallocBuffer WideToAnsi(const char16_t* text, int* length)
{
    if (!text)
        return nullptr;
    return CopyToMalloc(platform::Utf16ToAnsi(QStringView(text)), length);
}
