// What the document's pages and fonts and its saved state both rely on: the fixed object numbers, the limits
// the state is checked against, and the smallest pieces of PDF syntax.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace pdfw {

// Object numbers that never change.
constexpr std::uint32_t kCatalog = 1;
constexpr std::uint32_t kInfo = 2;
constexpr std::uint32_t kState = 3;

// Pages of one page-tree node; a node is written for good once it is full.
constexpr std::size_t kFanout = 32;
// A font group is closed (its font written for good) after this many character ids; a line that would take
// its group past kMaxCids goes on a new page in a new group.
constexpr std::size_t kGroupCids = 2000;
constexpr std::size_t kMaxCids = 60000;
// Far above any tail this writer leaves; a larger one means the file is not what it claims to be.
constexpr std::uint64_t kMaxTail = 256u << 20;

inline std::string ref(std::uint32_t n)
{
    return std::to_string(n) + " 0 R";
}

inline std::string plainObject(std::uint32_t n, std::string_view body)
{
    std::string out = std::to_string(n) + " 0 obj\n";
    out += body;
    out += "\nendobj\n";
    return out;
}

inline std::string hex(std::string_view bytes)
{
    static const char digits[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(bytes.size() * 2);
    for (unsigned char c : bytes) {
        out.push_back(digits[c >> 4]);
        out.push_back(digits[c & 15]);
    }
    return out;
}

} // namespace pdfw
