// The built-in DejaVu Sans face: glyph lookup, advances, metrics and subsetting.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace pdfw {

// Advances and metrics are in thousandths of an em, the unit PDF font dictionaries use.
struct Glyph {
    std::uint32_t gid = 0;
    std::uint32_t width = 0;
    bool blank = false; // draws nothing (white space, ignorable characters)
};

struct FontMetrics {
    int ascent = 0;
    int descent = 0;
    int capHeight = 0;
    int bbox[4] = {0, 0, 0, 0};
};

struct Subset {
    std::string program;                // TrueType font file
    std::vector<std::uint32_t> oldGids; // index = glyph id inside the subset
};

class BuiltinFont {
public:
    static const BuiltinFont& get();

    // How a character is drawn: its own glyph, a blank, or the fallback glyph for characters the face lacks.
    Glyph glyph(char32_t c) const;
    std::uint32_t blankGlyph() const { return m_space; }
    const FontMetrics& metrics() const { return m_metrics; }

    // A font program holding the given glyphs (and .notdef); nothing when subsetting fails.
    std::optional<Subset> subset(const std::vector<std::uint32_t>& gids) const;

    BuiltinFont(const BuiltinFont&) = delete;
    BuiltinFont& operator=(const BuiltinFont&) = delete;
    ~BuiltinFont();

private:
    BuiltinFont();
    std::uint32_t advance(std::uint32_t gid) const;
    void release();

    struct Handles;
    Handles* m_hb = nullptr;
    unsigned m_upem = 1000;
    std::uint32_t m_space = 0;
    std::uint32_t m_spaceWidth = 0;
    std::uint32_t m_fallback = 0;
    std::uint32_t m_fallbackWidth = 0;
    FontMetrics m_metrics;
};

} // namespace pdfw
