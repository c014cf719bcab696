// The faces text is drawn with: the built-in DejaVu Sans first, then the fallback faces found in the "fonts"
// folder beside the module (copied there from Debian's font packages at build time), tried in order for each
// character the faces before them lack. Each face shapes runs of text with HarfBuzz and makes subsets of itself.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace pdfw {

// Advances, offsets and metrics are in thousandths of an em, the unit PDF font dictionaries use.
struct Glyph {
    std::uint32_t gid = 0;
    std::uint32_t width = 0;
    bool blank = false; // draws nothing (white space, ignorable characters)
};

struct ShapedGlyph {
    std::uint32_t gid = 0;
    std::int32_t advance = 0;
    std::int32_t dx = 0;
    std::int32_t dy = 0;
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

class Face {
public:
    // Nothing when the data is no TrueType font.
    static std::unique_ptr<Face> open(std::string name, const char* data, std::size_t size);
    static std::unique_ptr<Face> openFile(std::string name, const std::string& path);
    ~Face();
    Face(const Face&) = delete;
    Face& operator=(const Face&) = delete;

    const std::string& name() const { return m_name; } // the file name: how the saved state names the face
    std::string postScriptName() const;
    bool has(char32_t c) const;
    std::uint32_t glyphFor(char32_t c) const; // 0 when the face lacks it
    std::uint32_t advance(std::uint32_t gid) const;
    std::uint32_t glyphCount() const { return m_glyphCount; }
    const FontMetrics& metrics() const { return m_metrics; }

    // Shapes text in one direction; cluster[i] is the index in text of the first character glyph i stands for.
    void shape(std::u32string_view text, bool rightToLeft, std::vector<ShapedGlyph>& glyphs,
               std::vector<std::uint32_t>& clusters) const;
    // A font program holding the given glyphs (and .notdef); nothing when subsetting fails.
    std::optional<Subset> subset(const std::vector<std::uint32_t>& gids) const;

private:
    Face() = default;
    bool init(void* blob);
    int scaled(int v) const { return int(std::int64_t(v) * 1000 / int(m_upem)); }

    struct Handles;
    std::string m_name;
    Handles* m_hb = nullptr;
    unsigned m_upem = 1000;
    std::uint32_t m_glyphCount = 0;
    FontMetrics m_metrics;
    mutable std::once_flag m_prepareOnce;
};

class FontSet {
public:
    static FontSet& get();

    const Face& builtin() const { return *m_faces[0]; }
    const Face& face(std::size_t index) const { return *m_faces[index]; }
    // The first face that has c; nothing when none has it.
    std::optional<std::size_t> find(char32_t c);
    std::optional<std::size_t> byName(std::string_view name);

    // How the built-in face draws white space, ignorable characters and characters no face has (a box).
    Glyph glyph(char32_t c) const;
    std::uint32_t blankGlyph() const { return m_space; }
    Glyph box(char32_t c) const;

private:
    FontSet();
    void loadFallbacks();

    std::mutex m_mutex;
    std::vector<std::unique_ptr<Face>> m_faces;
    bool m_fallbacksLoaded = false;
    std::unordered_map<char32_t, std::int32_t> m_found; // -1: no face
    std::uint32_t m_space = 0;
    std::uint32_t m_spaceWidth = 0;
    std::uint32_t m_box = 0;
    std::uint32_t m_boxWidth = 0;
};

} // namespace pdfw
