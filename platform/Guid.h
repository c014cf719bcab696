#pragma once
// Globally unique identifiers and their two text forms.
#include <QString>

#include <array>
#include <cstdint>

namespace platform {

struct Guid {
    uint32_t data1 = 0;
    uint16_t data2 = 0;
    uint16_t data3 = 0;
    std::array<uint8_t, 8> data4 {};
};

Guid NewGuid();
// "{0A1B2C3D-0405-0607-0809-0A0B0C0D0E0F}": upper-case hex with leading zeros.
QString GuidBracedText(const Guid& g);
// "A1B2C3D-405-607-89-ABCDEF": every field and byte in upper-case hex without leading zeros.
QString GuidCompactText(const Guid& g);

} // namespace platform
