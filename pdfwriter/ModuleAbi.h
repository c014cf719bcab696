// The PDF module as its callers see it: the two exported functions, and UTF-8 to UTF-16 for
// callers without a string library of their own (tests, benchmarks).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

using GetNumberOfPagesFn = std::int32_t (*)(const char16_t* path);
using WriteRowInFileFn = std::int32_t (*)(const char16_t* path, const char16_t* text, std::int32_t rowNumber,
                                          std::int32_t newFileFlag);

inline std::u16string Utf8ToUtf16(std::string_view utf8)
{
    std::u16string out;
    for (std::size_t i = 0; i < utf8.size();) {
        const unsigned char c = static_cast<unsigned char>(utf8[i]);
        const int extra = c < 0x80 ? 0 : (c >> 5) == 6 ? 1 : (c >> 4) == 14 ? 2 : 3;
        char32_t cp = extra == 0 ? c : extra == 1 ? (c & 0x1F) : extra == 2 ? (c & 0x0F) : (c & 0x07);
        ++i;
        for (int k = 0; k < extra && i < utf8.size(); ++k, ++i)
            cp = (cp << 6) | (static_cast<unsigned char>(utf8[i]) & 0x3F);
        if (cp >= 0x10000) {
            out.push_back(char16_t(0xD800 + ((cp - 0x10000) >> 10)));
            out.push_back(char16_t(0xDC00 + ((cp - 0x10000) & 0x3FF)));
        } else {
            out.push_back(char16_t(cp));
        }
    }
    return out;
}
