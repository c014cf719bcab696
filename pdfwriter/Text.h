// Unicode helpers: UTF-16 input, UTF-8 output and the few character classes the layout needs.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pdfw {

// Decodes a zero-terminated UTF-16 text into code points. A lone surrogate becomes U+FFFD, or makes the call fail
// when strict (a path must name exactly the file it was given). Nothing either when the text is longer than
// maxUnits code units.
std::optional<std::u32string> decodeUtf16(const char16_t* text, std::size_t maxUnits, bool strict);

std::string toUtf8(std::u32string_view text);

// Unicode White_Space characters (line feed included).
bool isWhiteSpace(char32_t c);

// Characters that render as nothing when a font lacks them (joiners, variation selectors, ...).
bool isDefaultIgnorable(char32_t c);

// East Asian wide and emoji characters: they take a full em when drawn with the fallback glyph.
bool isWide(char32_t c);

// Splits on every occurrence of sep; n occurrences give n + 1 parts.
std::vector<std::u32string_view> split(std::u32string_view text, std::u32string_view sep);

std::u32string fromAscii(std::string_view text);

} // namespace pdfw
