// The PDF module as its callers see it: the two exported functions, and UTF-8 to UTF-16 for
// callers without a string library of their own (tests, benchmarks).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// The texts WriteRowInFile takes:
// - a table row: for each column, its name, ",", its value and "ColoumSepraterForPDF";
// - a view, index or trigger: "<Kind> NameSpecialSeprater", its name, "RowSeprater",
//   "<Kind> SchemaNameSpecialSeprater" and its CREATE statement (Kind: View, Index or Trigger);
// - anything else: plain text.
// So that any name, value or statement arrives whole, the caller escapes, inside each of them,
// these code units as kPdfEscape (U+001B), the unit's number in decimal and ";":
// - U+001B itself;
// - "," in a column name;
// - the first letter of every "ColoumSepraterForPDF", "RowSeprater" and "NameSpecialSeprater"
//   it holds (the kind tokens all end with the last one).
// A piece holding none of them is handed over as it stands. The module undoes the escape in each
// piece once it has split the text; U+001B not followed by digits and ";" stands for itself.
inline constexpr char16_t kPdfEscape = 0x1B;
inline constexpr const char16_t* kPdfEscapedTokens[] = {u"ColoumSepraterForPDF", u"RowSeprater",
                                                        u"NameSpecialSeprater"};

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
