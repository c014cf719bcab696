/*
 * Wraps HarfBuzz faces built from TrueType data and gathers them into one process-wide set that
 * picks a face for each character. Both factory functions hand a blob to init, which rejects data
 * without glyphs, units per em or a glyf table, and records metrics converted to thousandths of an
 * em. Shaping and advances go through the face's hb_font_t, which is scaled to units per em so
 * HarfBuzz reports font units that are then rounded to thousandths. FontSet starts with the
 * embedded face alone, reads the fallback folder only the first time a character or name needs it,
 * and caches per-character answers under its mutex.
 */
#include "Font.h"

#include "Text.h"

#include <hb-ot.h>
#include <hb-subset.h>
#include <hb.h>

#include <algorithm>
#include <dirent.h>
#include <dlfcn.h>
#include <stdexcept>

namespace pdfw {

// Embedded font bytes and their length; FontSet's constructor opens them as face 0, which every
// other part treats as always present.
extern const unsigned char kDejaVuSans[];
extern const std::size_t kDejaVuSansSize;

namespace {

// Faces that cover many scripts thinly come after the faces made for one script.
constexpr std::string_view kLate[] = {"DroidSansFallbackFull.ttf", "wqy-microhei.ttc", "Symbola_hint.ttf", "NotoSansSymbols-Regular.ttf",
                                      "NotoSansSymbols2-Regular.ttf", "NotoSansMath-Regular.ttf"};

// Finds the folder of the binary holding this function by asking dladdr about its own address:
// empty when dladdr fails, "." when the path has no slash, otherwise everything before the last
// slash, so "/opt/app/lib/libx.so" gives "/opt/app/lib".
std::string moduleFolder()
{
    Dl_info info{};
    if (!dladdr(reinterpret_cast<const void*>(&moduleFolder), &info) || !info.dli_fname)
        return {};
    const std::string path = info.dli_fname;
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string(".") : path.substr(0, slash);
}

} // namespace

// Owned HarfBuzz objects, released in ~Face; prepared is mutable because the const subset method
// fills it once.
struct Face::Handles {
    hb_blob_t* blob = nullptr;
    hb_face_t* face = nullptr;
    mutable hb_face_t* prepared = nullptr; // made on the first subset, kept for faster repeated subsetting
    hb_font_t* font = nullptr;
};

// No destroy callback is given to the blob, so the caller keeps ownership of data and it must stay
// valid for as long as the face lives.
std::unique_ptr<Face> Face::open(std::string name, const char* data, std::size_t size)
{
    std::unique_ptr<Face> face(new Face);
    face->m_name = std::move(name);
    if (!face->init(hb_blob_create(data, unsigned(size), HB_MEMORY_MODE_READONLY, nullptr, nullptr)))
        return nullptr;
    return face;
}

// hb_blob_create_from_file_or_fail returns null for an unreadable file, which init turns into a
// null result.
std::unique_ptr<Face> Face::openFile(std::string name, const std::string& path)
{
    std::unique_ptr<Face> face(new Face);
    face->m_name = std::move(name);
    if (!face->init(hb_blob_create_from_file_or_fail(path.c_str())))
        return nullptr;
    return face;
}

// Takes ownership of the blob; when it returns false after m_hb is set, the unique_ptr in the
// caller still destroys the Face and ~Face releases whatever handles were already created.
bool Face::init(void* blob)
{
    if (!blob)
        return false;
    m_hb = new Handles;
    m_hb->blob = static_cast<hb_blob_t*>(blob);
    m_hb->face = hb_face_create(m_hb->blob, 0);
    m_upem = hb_face_get_upem(m_hb->face);
    m_glyphCount = hb_face_get_glyph_count(m_hb->face);
    // Only TrueType outlines are embedded (as FontFile2).
    hb_blob_t* glyf = hb_face_reference_table(m_hb->face, HB_TAG('g', 'l', 'y', 'f'));
    const bool trueType = hb_blob_get_length(glyf) > 0;
    hb_blob_destroy(glyf);
    if (m_glyphCount == 0 || m_upem == 0 || !trueType)
        return false;
    m_hb->font = hb_font_create(m_hb->face);
    // With the scale equal to units per em, positions arrive in font units; with 2048 units per em
    // an ascender of 1901 becomes 1901 * 1000 / 2048 = 928 through scaled, which truncates.
    hb_font_set_scale(m_hb->font, int(m_upem), int(m_upem));

    hb_position_t value = 0;
    if (hb_ot_metrics_get_position(m_hb->font, HB_OT_METRICS_TAG_HORIZONTAL_ASCENDER, &value))
        m_metrics.ascent = scaled(value);
    if (hb_ot_metrics_get_position(m_hb->font, HB_OT_METRICS_TAG_HORIZONTAL_DESCENDER, &value))
        m_metrics.descent = scaled(value);
    hb_glyph_extents_t extents{};
    hb_codepoint_t gid = 0;
    // Cap height falls back first to the top of the glyph for 'H' (its y_bearing above the
    // baseline), then to the ascent, when the font gives no positive value.
    if (hb_ot_metrics_get_position(m_hb->font, HB_OT_METRICS_TAG_CAP_HEIGHT, &value) && value > 0)
        m_metrics.capHeight = scaled(value);
    else if (hb_font_get_nominal_glyph(m_hb->font, 'H', &gid) && hb_font_get_glyph_extents(m_hb->font, gid, &extents))
        m_metrics.capHeight = scaled(extents.y_bearing);
    else
        m_metrics.capHeight = m_metrics.ascent;
    hb_blob_t* head = hb_face_reference_table(m_hb->face, HB_TAG('h', 'e', 'a', 'd'));
    unsigned headLength = 0;
    const char* headData = hb_blob_get_data(head, &headLength);
    // The head table stores xMin, yMin, xMax, yMax as big-endian signed 16-bit values at bytes 36
    // to 43, so a shorter table leaves the box at zeros; each pair is joined high byte first and
    // cast to int16 to keep its sign.
    if (headData && headLength >= 44) {
        for (int i = 0; i < 4; ++i) {
            const auto* p = reinterpret_cast<const unsigned char*>(headData) + 36 + 2 * i;
            m_metrics.bbox[i] = scaled(std::int16_t(std::uint16_t(p[0] << 8 | p[1])));
        }
    }
    hb_blob_destroy(head);
    return true;
}

// m_hb stays null only when init got no blob; prepared stays null until the first subset.
Face::~Face()
{
    if (!m_hb)
        return;
    hb_font_destroy(m_hb->font);
    hb_face_destroy(m_hb->prepared);
    hb_face_destroy(m_hb->face);
    hb_blob_destroy(m_hb->blob);
    delete m_hb;
}

// Cuts the text after the last dot and turns every character other than ASCII letters, digits and
// '-' into '-', so "My Face_1.ttf" gives "My-Face-1"; a name without a dot is kept whole.
std::string Face::postScriptName() const
{
    std::string name = m_name.substr(0, m_name.rfind('.'));
    for (char& c : name)
        if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-'))
            c = '-';
    return name;
}

bool Face::has(char32_t c) const
{
    return glyphFor(c) != 0;
}

// Glyph 0 is .notdef, so 0 doubles as the answer for a missing character.
std::uint32_t Face::glyphFor(char32_t c) const
{
    hb_codepoint_t gid = 0;
    return hb_font_get_nominal_glyph(m_hb->font, c, &gid) ? gid : 0;
}

// Rounds to the nearest thousandth: 1233 units at 2048 per em gives (1233000 + 1024) / 2048 = 602.
std::uint32_t Face::advance(std::uint32_t gid) const
{
    const hb_position_t units = hb_font_get_glyph_h_advance(m_hb->font, gid);
    return std::uint32_t((std::int64_t(units) * 1000 + m_upem / 2) / m_upem);
}

// Script and language are guessed from the text, then the direction is set from the caller's bidi
// level. Clusters are indices into text because the whole view is added with offset 0. For
// right-to-left text HarfBuzz returns glyphs in drawing order.
void Face::shape(std::u32string_view text, bool rightToLeft, std::vector<ShapedGlyph>& glyphs,
                 std::vector<std::uint32_t>& clusters) const
{
    hb_buffer_t* buffer = hb_buffer_create();
    hb_buffer_add_utf32(buffer, reinterpret_cast<const std::uint32_t*>(text.data()), int(text.size()), 0,
                        int(text.size()));
    hb_buffer_guess_segment_properties(buffer);
    hb_buffer_set_direction(buffer, rightToLeft ? HB_DIRECTION_RTL : HB_DIRECTION_LTR);
    hb_shape(m_hb->font, buffer, nullptr, 0);
    unsigned count = 0;
    const hb_glyph_info_t* info = hb_buffer_get_glyph_infos(buffer, &count);
    const hb_glyph_position_t* pos = hb_buffer_get_glyph_positions(buffer, &count);
    glyphs.clear();
    clusters.clear();
    for (unsigned i = 0; i < count; ++i) {
        const auto units = [this](hb_position_t v) {
            // Rounds half away from zero before the division truncates toward zero: -1025 units at
            // 2048 per em gives (-1025000 - 1024) / 2048, which truncates to -500.
            return std::int32_t((std::int64_t(v) * 1000 + (v >= 0 ? 1 : -1) * std::int64_t(m_upem / 2)) / m_upem);
        };
        glyphs.push_back({info[i].codepoint, units(pos[i].x_advance), units(pos[i].x_offset), units(pos[i].y_offset)});
        clusters.push_back(info[i].cluster);
    }
    hb_buffer_destroy(buffer);
}

// Preprocessing runs once per face; call_once makes concurrent first calls wait for it. Glyph 0 is
// always added so the subset has .notdef, and duplicate ids in gids collapse in the set.
std::optional<Subset> Face::subset(const std::vector<std::uint32_t>& gids) const
{
    std::call_once(m_prepareOnce, [this] { m_hb->prepared = hb_subset_preprocess(m_hb->face); });
    hb_subset_input_t* input = hb_subset_input_create_or_fail();
    if (!input)
        return std::nullopt;
    hb_set_t* glyphs = hb_subset_input_glyph_set(input);
    hb_set_add(glyphs, 0);
    for (std::uint32_t gid : gids)
        hb_set_add(glyphs, gid);
    // A PDF viewer needs outlines and metrics only: no layout tables, no hinting.
    hb_set_t* drop = hb_subset_input_set(input, HB_SUBSET_SETS_DROP_TABLE_TAG);
    for (hb_tag_t tag : {HB_TAG('G', 'S', 'U', 'B'), HB_TAG('G', 'P', 'O', 'S'), HB_TAG('G', 'D', 'E', 'F'),
                         HB_TAG('k', 'e', 'r', 'n'), HB_TAG('g', 'a', 's', 'p'), HB_TAG('F', 'F', 'T', 'M'),
                         HB_TAG('h', 'd', 'm', 'x'), HB_TAG('V', 'D', 'M', 'X'), HB_TAG('L', 'T', 'S', 'H'),
                         HB_TAG('n', 'a', 'm', 'e'), HB_TAG('m', 'a', 't', 'h'), HB_TAG('M', 'A', 'T', 'H'),
                         HB_TAG('v', 'h', 'e', 'a'), HB_TAG('v', 'm', 't', 'x'), HB_TAG('m', 'o', 'r', 'x'),
                         HB_TAG('B', 'A', 'S', 'E'), HB_TAG('J', 'S', 'T', 'F')})
        hb_set_add(drop, tag);
    // Hinting instructions are removed, and .notdef keeps its outline so a character drawn with
    // glyph 0 still shows something.
    hb_subset_input_set_flags(input, HB_SUBSET_FLAGS_NO_HINTING | HB_SUBSET_FLAGS_NOTDEF_OUTLINE);

    std::optional<Subset> result;
    if (hb_subset_plan_t* plan = hb_subset_plan_create_or_fail(m_hb->prepared, input)) {
        // The subset renumbers glyphs; this mapping belongs to the plan, so it is read before the
        // plan is destroyed, and any new id without an entry maps to 0.
        const hb_map_t* newToOld = hb_subset_plan_new_to_old_glyph_mapping(plan);
        if (hb_face_t* face = hb_subset_plan_execute_or_fail(plan)) {
            hb_blob_t* blob = hb_face_reference_blob(face);
            unsigned length = 0;
            const char* data = hb_blob_get_data(blob, &length);
            if (data && length > 0) {
                Subset s;
                s.program.assign(data, length);
                const unsigned count = hb_face_get_glyph_count(face);
                s.oldGids.reserve(count);
                for (unsigned i = 0; i < count; ++i) {
                    const hb_codepoint_t old = hb_map_get(newToOld, i);
                    s.oldGids.push_back(old == HB_MAP_VALUE_INVALID ? 0 : old);
                }
                result = std::move(s);
            }
            hb_blob_destroy(blob);
            hb_face_destroy(face);
        }
        hb_subset_plan_destroy(plan);
    }
    hb_subset_input_destroy(input);
    return result;
}

// ---- The set ------------------------------------------------------------------------------------------------

FontSet& FontSet::get()
{
    // A function-local static is built on first use, once even across threads; if the constructor
    // throws, the next call tries again.
    static FontSet fonts;
    return fonts;
}

// Face 0 is always the embedded face, and a face that init rejects makes construction throw. If
// the box character is missing, glyphFor yields 0 and boxes draw .notdef.
FontSet::FontSet()
{
    auto builtin = Face::open("DejaVuSans.ttf", reinterpret_cast<const char*>(kDejaVuSans), kDejaVuSansSize);
    if (!builtin)
        throw std::runtime_error("built-in font is unusable");
    m_faces.push_back(std::move(builtin));
    const Face& face = *m_faces[0];
    m_space = face.glyphFor(' ');
    m_spaceWidth = face.advance(m_space);
    // Characters no face has show as a hollow box.
    m_box = face.glyphFor(0x25A1);
    m_boxWidth = face.advance(m_box);
}

// The flag is set first so a missing or empty folder is never scanned twice. Callers hold m_mutex,
// since faces are appended. Names with white space are skipped, and "." and ".." fail the
// extension test. A .otf file without glyf outlines is rejected by init, and only the first face
// of a .ttc is opened.
void FontSet::loadFallbacks()
{
    m_fallbacksLoaded = true;
    const std::string folder = moduleFolder() + "/fonts";
    std::vector<std::string> names;
    if (DIR* dir = opendir(folder.c_str())) {
        while (const dirent* entry = readdir(dir)) {
            const std::string name = entry->d_name;
            if (name.find_first_of(" \t\n") == std::string::npos
                && (name.ends_with(".ttf") || name.ends_with(".ttc") || name.ends_with(".otf")))
                names.push_back(name);
        }
        closedir(dir);
    }
    // A name not in kLate ranks as the list's length, 6, so all other names sort alphabetically
    // ahead of the listed ones, which keep the listed order.
    const auto rank = [](const std::string& name) {
        return std::size_t(std::find(std::begin(kLate), std::end(kLate), name) - std::begin(kLate));
    };
    std::sort(names.begin(), names.end(), [&](const std::string& a, const std::string& b) {
        return std::make_pair(rank(a), a) < std::make_pair(rank(b), b);
    });
    for (const std::string& name : names)
        if (auto face = Face::openFile(name, folder + "/" + name))
            m_faces.push_back(std::move(face));
}

// Face 0 is checked without the lock because it is set in the constructor and never replaced; the
// other faces and the cache need the lock because loadFallbacks appends. Only misses in face 0 are
// cached, with -1 when no face has the character, so each such character scans the fallbacks once.
std::optional<std::size_t> FontSet::find(char32_t c)
{
    if (m_faces[0]->has(c))
        return 0;
    std::lock_guard lock(m_mutex);
    if (const auto it = m_found.find(c); it != m_found.end())
        return it->second < 0 ? std::nullopt : std::optional<std::size_t>(std::size_t(it->second));
    if (!m_fallbacksLoaded)
        loadFallbacks();
    std::int32_t found = -1;
    for (std::size_t i = 1; i < m_faces.size() && found < 0; ++i)
        if (m_faces[i]->has(c))
            found = std::int32_t(i);
    m_found.emplace(c, found);
    return found < 0 ? std::nullopt : std::optional<std::size_t>(std::size_t(found));
}

// Asking for the embedded face's name does not load the fallbacks. The first match wins, so a
// fallback file with the same name as face 0 is never returned.
std::optional<std::size_t> FontSet::byName(std::string_view name)
{
    std::lock_guard lock(m_mutex);
    if (!m_fallbacksLoaded && name != m_faces[0]->name())
        loadFallbacks();
    for (std::size_t i = 0; i < m_faces.size(); ++i)
        if (m_faces[i]->name() == name)
            return i;
    return std::nullopt;
}

// A tab is as wide as four spaces; carriage return, vertical tab, form feed, next line and the two
// separator characters take no width. White space the face lacks uses the space glyph, with a full
// em for U+3000 and the space advance otherwise.
Glyph FontSet::glyph(char32_t c) const
{
    const Face& face = *m_faces[0];
    if (c == '\t')
        return {m_space, 4 * m_spaceWidth, true};
    if (c == '\r' || c == 0x0B || c == 0x0C || c == 0x85 || c == 0x2028 || c == 0x2029)
        return {m_space, 0, true};
    const std::uint32_t gid = face.glyphFor(c);
    if (isWhiteSpace(c))
        return gid ? Glyph{gid, face.advance(gid), true} : Glyph{m_space, c == 0x3000 ? 1000 : m_spaceWidth, true};
    if (gid)
        return {gid, face.advance(gid), false};
    if (isDefaultIgnorable(c))
        return {m_space, 0, true};
    return box(c);
}

// Characters isWide accepts get a full em of width, the rest the advance of the box glyph.
Glyph FontSet::box(char32_t c) const
{
    return {m_box, isWide(c) ? 1000 : m_boxWidth, false};
}

} // namespace pdfw
