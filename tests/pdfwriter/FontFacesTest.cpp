// Which face draws a character, and that what a page shows is really in its embedded font: the
// faces are read with HarfBuzz from the module's fonts folder, the files' fonts with qpdf.
#include "PdfInspect.h"
#include "PdfTools.h"

#include <gtest/gtest.h>
#include <hb.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

using namespace pdftest;

namespace {

const std::string kColumnEnd = "ColoumSepraterForPDF";

std::string utf8(std::u32string_view text)
{
    std::string out;
    for (char32_t c : text) {
        if (c < 0x80) {
            out += char(c);
        } else if (c < 0x800) {
            out += {char(0xC0 | (c >> 6)), char(0x80 | (c & 0x3F))};
        } else if (c < 0x10000) {
            out += {char(0xE0 | (c >> 12)), char(0x80 | ((c >> 6) & 0x3F)), char(0x80 | (c & 0x3F))};
        } else {
            out += {char(0xF0 | (c >> 18)), char(0x80 | ((c >> 12) & 0x3F)), char(0x80 | ((c >> 6) & 0x3F)),
                    char(0x80 | (c & 0x3F))};
        }
    }
    return out;
}

// A font file opened with HarfBuzz.
class HbFont {
public:
    explicit HbFont(const std::string& path)
        : m_blob(hb_blob_create_from_file_or_fail(path.c_str()))
        , m_face(hb_face_create(m_blob, 0))
        , m_font(hb_font_create(m_face))
    {
    }
    HbFont(const char* data, std::size_t size)
        : m_blob(hb_blob_create(data, unsigned(size), HB_MEMORY_MODE_DUPLICATE, nullptr, nullptr))
        , m_face(hb_face_create(m_blob, 0))
        , m_font(hb_font_create(m_face))
    {
    }
    ~HbFont()
    {
        hb_font_destroy(m_font);
        hb_face_destroy(m_face);
        hb_blob_destroy(m_blob);
    }
    HbFont(const HbFont&) = delete;
    HbFont& operator=(const HbFont&) = delete;

    // Loaded as the module loads a face: TrueType outlines only.
    bool usable() const
    {
        hb_blob_t* glyf = hb_face_reference_table(m_face, HB_TAG('g', 'l', 'y', 'f'));
        const bool trueType = hb_blob_get_length(glyf) > 0;
        hb_blob_destroy(glyf);
        return m_blob && trueType && hb_face_get_glyph_count(m_face) > 0;
    }
    unsigned glyph(char32_t c) const
    {
        hb_codepoint_t gid = 0;
        return hb_font_get_nominal_glyph(m_font, c, &gid) ? gid : 0;
    }
    bool has(char32_t c) const { return glyph(c) != 0; }
    std::vector<char32_t> characters() const
    {
        hb_set_t* set = hb_set_create();
        hb_face_collect_unicodes(m_face, set);
        std::vector<char32_t> out;
        for (hb_codepoint_t c = HB_SET_VALUE_INVALID; hb_set_next(set, &c);)
            out.push_back(c);
        hb_set_destroy(set);
        return out;
    }
    // The glyph's outline box and advance, in font units.
    std::array<int, 5> shape(unsigned gid) const
    {
        hb_glyph_extents_t e {};
        hb_font_get_glyph_extents(m_font, gid, &e);
        return {e.x_bearing, e.y_bearing, e.width, e.height, int(hb_font_get_glyph_h_advance(m_font, gid))};
    }
    unsigned upem() const { return hb_face_get_upem(m_face); }

private:
    hb_blob_t* m_blob;
    hb_face_t* m_face;
    hb_font_t* m_font;
};

bool visible(char32_t c)
{
    switch (hb_unicode_general_category(hb_unicode_funcs_get_default(), c)) {
    case HB_UNICODE_GENERAL_CATEGORY_CONTROL:
    case HB_UNICODE_GENERAL_CATEGORY_FORMAT:
    case HB_UNICODE_GENERAL_CATEGORY_UNASSIGNED:
    case HB_UNICODE_GENERAL_CATEGORY_PRIVATE_USE:
    case HB_UNICODE_GENERAL_CATEGORY_SURROGATE:
    case HB_UNICODE_GENERAL_CATEGORY_SPACE_SEPARATOR:
    case HB_UNICODE_GENERAL_CATEGORY_LINE_SEPARATOR:
    case HB_UNICODE_GENERAL_CATEGORY_PARAGRAPH_SEPARATOR:
    case HB_UNICODE_GENERAL_CATEGORY_NON_SPACING_MARK:
    case HB_UNICODE_GENERAL_CATEGORY_SPACING_MARK:
    case HB_UNICODE_GENERAL_CATEGORY_ENCLOSING_MARK:
        return false;
    default:
        break;
    }
    // Variation selectors, emoji modifiers, tags and other characters drawn with their neighbour.
    return !(c >= 0xFE00 && c <= 0xFE0F) && !(c >= 0x1F3FB && c <= 0x1F3FF) && !(c >= 0xE0000 && c <= 0xE0FFF)
        && !(c >= 0x115F && c <= 0x1160) && c != 0x3164 && c != 0xFFA0 && c > 0x20;
}

bool isMark(char32_t c)
{
    return hb_unicode_general_category(hb_unicode_funcs_get_default(), c) == HB_UNICODE_GENERAL_CATEGORY_NON_SPACING_MARK;
}

// The faces a character is looked for in, in order: the built-in DejaVu Sans, then the fallback
// faces by file name, except the few broad ones that come last, in this order.
struct Faces {
    std::vector<std::string> files;
    std::vector<std::string> names; // as the PDF names them
    std::vector<std::unique_ptr<HbFont>> fonts;

    Faces()
    {
        static const std::vector<std::string> late = {"DroidSansFallbackFull.ttf", "wqy-microhei.ttc", "Symbola_hint.ttf",
                                                      "NotoSansSymbols-Regular.ttf", "NotoSansSymbols2-Regular.ttf",
                                                      "NotoSansMath-Regular.ttf"};
        std::vector<std::string> found;
        for (const auto& entry : std::filesystem::directory_iterator(fontsFolder())) {
            const std::string name = entry.path().filename().string();
            if (name.ends_with(".ttf") || name.ends_with(".ttc") || name.ends_with(".otf"))
                found.push_back(name);
        }
        const auto rank = [&](const std::string& n) { return std::find(late.begin(), late.end(), n) - late.begin(); };
        std::sort(found.begin(), found.end(),
                  [&](const std::string& a, const std::string& b) { return std::pair(rank(a), a) < std::pair(rank(b), b); });
        add("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", "DejaVuSans");
        for (const std::string& f : found) {
            std::string name = f.substr(0, f.rfind('.'));
            for (char& c : name)
                if (!std::isalnum(static_cast<unsigned char>(c)) && c != '-')
                    c = '-';
            add(fontsFolder() + "/" + f, name);
        }
    }

    // The first face that has c; -1 when none has it.
    int first(char32_t c) const
    {
        for (std::size_t i = 0; i < fonts.size(); ++i)
            if (fonts[i]->has(c))
                return int(i);
        return -1;
    }

private:
    void add(const std::string& path, const std::string& name)
    {
        auto font = std::make_unique<HbFont>(path);
        if (!font->usable())
            return;
        files.push_back(path);
        names.push_back(name);
        fonts.push_back(std::move(font));
    }
};

const Faces& faces()
{
    static const Faces all;
    return all;
}

// Writes the texts as one-value rows and returns, per text of a character id, the faces whose
// fonts in the file give it back.
std::map<std::u32string, std::set<std::string>> facesDrawing(const Module& module, const std::string& path,
                                                             const std::vector<std::string>& texts)
{
    for (std::size_t i = 0; i < texts.size(); ++i)
        EXPECT_EQ(module.write(path, "v," + texts[i] + kColumnEnd, int(i) + 1), 1);
    std::map<std::u32string, std::set<std::string>> drawnBy;
    for (const EmbeddedFont& font : embeddedFonts(path))
        for (const CidGlyph& g : font.cids)
            drawnBy[g.text].insert(font.face);
    return drawnBy;
}

class FontFaces : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_GT(faces().fonts.size(), 20u) << "the fallback faces are missing from " << fontsFolder();
    }
    Module module;
    ScratchDir dir;
};

TEST_F(FontFaces, ACharacterSeveralFacesHaveIsDrawnWithTheFirstOfThem)
{
    // One character for every pair of faces that share characters the built-in face lacks: the
    // first of the pair must draw it.
    const Faces& all = faces();
    std::map<std::pair<int, int>, char32_t> sample;
    for (std::size_t f = 1; f < all.fonts.size(); ++f) {
        for (char32_t c : all.fonts[f]->characters()) {
            if (!visible(c) || all.fonts[0]->has(c) || all.first(c) != int(f))
                continue;
            for (std::size_t g = f + 1; g < all.fonts.size(); ++g)
                if (all.fonts[g]->has(c)) {
                    sample.emplace(std::pair(int(f), int(g)), c);
                    break;
                }
        }
    }
    ASSERT_GT(sample.size(), 10u);
    std::vector<std::string> rows;
    std::u32string row;
    for (const auto& [pair, c] : sample) {
        row += std::u32string(row.empty() ? U"" : U" ") + c;
        if (row.size() > 60) {
            rows.push_back(utf8(row));
            row.clear();
        }
    }
    rows.push_back(utf8(row));
    const auto drawnBy = facesDrawing(module, dir.file("shared.pdf"), rows);
    for (const auto& [pair, c] : sample) {
        const auto it = drawnBy.find(std::u32string(1, c));
        char code[16];
        std::snprintf(code, sizeof code, "U+%04X", unsigned(c));
        ASSERT_NE(it, drawnBy.end()) << code << " is in no font of the file";
        EXPECT_EQ(it->second, std::set<std::string>({all.names[size_t(pair.first)]}))
            << code << " is in " << all.names[size_t(pair.first)] << " and " << all.names[size_t(pair.second)];
    }
}

TEST_F(FontFaces, AMarkStaysWithTheFaceOfItsBaseWhenThatFaceHasIt)
{
    // For each fallback face: a letter it is the first to have, and a mark it has that another face
    // comes to first.
    const Faces& all = faces();
    struct Pair {
        char32_t base;
        char32_t mark;
        std::string face;
    };
    std::vector<Pair> pairs;
    for (std::size_t f = 1; f < all.fonts.size(); ++f) {
        const std::vector<char32_t> chars = all.fonts[f]->characters();
        const auto base = std::find_if(chars.begin(), chars.end(), [&](char32_t c) {
            const auto cat = hb_unicode_general_category(hb_unicode_funcs_get_default(), c);
            return visible(c) && all.first(c) == int(f)
                && (cat == HB_UNICODE_GENERAL_CATEGORY_OTHER_LETTER || cat == HB_UNICODE_GENERAL_CATEGORY_LOWERCASE_LETTER);
        });
        const auto mark = std::find_if(chars.begin(), chars.end(), [&](char32_t c) {
            return isMark(c) && c >= 0x300 && all.first(c) != int(f) && !(c >= 0xFE00 && c <= 0xFE0F);
        });
        if (base != chars.end() && mark != chars.end())
            pairs.push_back({*base, *mark, all.names[f]});
    }
    ASSERT_GT(pairs.size(), 5u);
    std::vector<std::string> rows;
    for (const Pair& p : pairs)
        rows.push_back(utf8(std::u32string {p.base, p.mark}));
    const auto drawnBy = facesDrawing(module, dir.file("marks.pdf"), rows);
    for (const Pair& p : pairs) {
        char code[32];
        std::snprintf(code, sizeof code, "U+%04X U+%04X", unsigned(p.base), unsigned(p.mark));
        // One cluster of the base's face stands for both (given back reversed in a right-to-left
        // run).
        auto both = drawnBy.find(std::u32string {p.base, p.mark});
        if (both == drawnBy.end())
            both = drawnBy.find(std::u32string {p.mark, p.base});
        ASSERT_NE(both, drawnBy.end()) << code << ": the mark left its base's face";
        EXPECT_EQ(both->second, std::set<std::string>({p.face})) << code;
    }
}

// Rows that keep bringing characters the open font group has not seen, over several groups:
// every character id of every embedded font must draw the very glyph its face has for it, and
// every row must extract and render.
TEST_F(FontFaces, GlyphsAddedToAGroupLaterAreInItsEmbeddedProgram)
{
    const std::string path = dir.file("groups.pdf");
    std::vector<std::string> values;
    for (int r = 0; r < 110; ++r) {
        std::u32string v;
        for (int k = 0; k < 14; ++k)
            v += char32_t(0x4E00 + r * 14 + k); // ideographs: a fallback face
        v += U' ';
        for (int k = 0; k < 10; ++k)
            v += char32_t(0xAC00 + r * 10 + k); // Hangul syllables: another one
        v += U' ';
        v += char32_t(0x391 + r % 24);           // Greek capitals: the built-in face
        v += char32_t(0x410 + (r * 7) % 32);     // Cyrillic capitals
        v += U" end";
        const std::string value = utf8(v);
        values.push_back(value);
        ASSERT_EQ(module.write(path, "id," + std::to_string(r + 1) + kColumnEnd + "v," + value + kColumnEnd, r + 1), 1)
            << r;
    }
    std::string report;
    EXPECT_TRUE(qpdfCheck(path, &report)) << report;

    std::map<std::string, std::unique_ptr<HbFont>> sources;
    std::set<std::string> programs;
    int checked = 0;
    for (const EmbeddedFont& font : embeddedFonts(path)) {
        programs.insert(font.baseFont);
        auto& source = sources[font.face];
        if (!source)
            source = std::make_unique<HbFont>(fontFileFor(font.face));
        ASSERT_TRUE(source->usable()) << font.face;
        const HbFont embedded(font.program.data(), font.program.size());
        ASSERT_EQ(embedded.upem(), source->upem()) << font.baseFont;
        for (const CidGlyph& g : font.cids) {
            if (g.text.size() != 1 || !visible(g.text[0]))
                continue;
            const unsigned want = source->glyph(g.text[0]);
            ASSERT_NE(want, 0u) << font.face;
            char code[16];
            std::snprintf(code, sizeof code, "U+%04X", unsigned(g.text[0]));
            EXPECT_NE(g.gid, 0u) << font.baseFont << " draws " << code << " as .notdef";
            EXPECT_EQ(embedded.shape(g.gid), source->shape(want)) << font.baseFont << " draws " << code << " wrongly";
            ++checked;
        }
    }
    EXPECT_GT(checked, 110 * 24);
    EXPECT_GE(programs.size(), 6u) << "the rows must span several font groups";

    const std::string text = unwrapped(pdftotext(path));
    for (std::size_t r = 0; r < values.size(); ++r)
        EXPECT_NE(text.find("v: " + values[r]), std::string::npos) << r;
    const ToolResult render = run("pdftoppm -r 20 -png " + quoted(path) + " " + quoted(dir.file("page")));
    EXPECT_EQ(render.status, 0);
    EXPECT_EQ(render.out, "");
}

} // namespace
