#include "Font.h"

#include "Text.h"

#include <hb-ot.h>
#include <hb-subset.h>
#include <hb.h>

#include <stdexcept>

namespace pdfw {

extern const unsigned char kDejaVuSans[];
extern const std::size_t kDejaVuSansSize;

struct BuiltinFont::Handles {
    hb_blob_t* blob = nullptr;
    hb_face_t* face = nullptr;
    hb_face_t* prepared = nullptr; // kept for faster repeated subsetting
    hb_font_t* font = nullptr;
};

const BuiltinFont& BuiltinFont::get()
{
    static const BuiltinFont font;
    return font;
}

BuiltinFont::BuiltinFont() : m_hb(new Handles)
{
    m_hb->blob = hb_blob_create(reinterpret_cast<const char*>(kDejaVuSans), unsigned(kDejaVuSansSize),
                                HB_MEMORY_MODE_READONLY, nullptr, nullptr);
    m_hb->face = hb_face_create(m_hb->blob, 0);
    m_upem = hb_face_get_upem(m_hb->face);
    if (hb_face_get_glyph_count(m_hb->face) == 0 || m_upem == 0) {
        release();
        throw std::runtime_error("built-in font is unusable");
    }
    m_hb->font = hb_font_create(m_hb->face);
    hb_font_set_scale(m_hb->font, int(m_upem), int(m_upem));
    m_hb->prepared = hb_subset_preprocess(m_hb->face);

    hb_codepoint_t gid = 0;
    if (hb_font_get_nominal_glyph(m_hb->font, ' ', &gid))
        m_space = gid;
    m_spaceWidth = advance(m_space);
    // Characters the face lacks show as a hollow box.
    m_fallback = hb_font_get_nominal_glyph(m_hb->font, 0x25A1, &gid) ? gid : 0;
    m_fallbackWidth = advance(m_fallback);

    hb_position_t value = 0;
    const auto scaled = [this](hb_position_t v) { return int(v * 1000 / int(m_upem)); };
    if (hb_ot_metrics_get_position(m_hb->font, HB_OT_METRICS_TAG_HORIZONTAL_ASCENDER, &value))
        m_metrics.ascent = scaled(value);
    if (hb_ot_metrics_get_position(m_hb->font, HB_OT_METRICS_TAG_HORIZONTAL_DESCENDER, &value))
        m_metrics.descent = scaled(value);
    hb_glyph_extents_t extents{};
    if (hb_ot_metrics_get_position(m_hb->font, HB_OT_METRICS_TAG_CAP_HEIGHT, &value) && value > 0)
        m_metrics.capHeight = scaled(value);
    else if (hb_font_get_nominal_glyph(m_hb->font, 'H', &gid) && hb_font_get_glyph_extents(m_hb->font, gid, &extents))
        m_metrics.capHeight = scaled(extents.y_bearing);
    hb_blob_t* head = hb_face_reference_table(m_hb->face, HB_TAG('h', 'e', 'a', 'd'));
    unsigned headLength = 0;
    const char* headData = hb_blob_get_data(head, &headLength);
    if (headData && headLength >= 44) {
        for (int i = 0; i < 4; ++i) {
            const auto* p = reinterpret_cast<const unsigned char*>(headData) + 36 + 2 * i;
            m_metrics.bbox[i] = scaled(std::int16_t(std::uint16_t(p[0] << 8 | p[1])));
        }
    }
    hb_blob_destroy(head);
}

BuiltinFont::~BuiltinFont()
{
    release();
}

void BuiltinFont::release()
{
    if (!m_hb)
        return;
    hb_font_destroy(m_hb->font);
    hb_face_destroy(m_hb->prepared);
    hb_face_destroy(m_hb->face);
    hb_blob_destroy(m_hb->blob);
    delete m_hb;
    m_hb = nullptr;
}

std::uint32_t BuiltinFont::advance(std::uint32_t gid) const
{
    const hb_position_t units = hb_font_get_glyph_h_advance(m_hb->font, gid);
    return std::uint32_t((std::int64_t(units) * 1000 + m_upem / 2) / m_upem);
}

Glyph BuiltinFont::glyph(char32_t c) const
{
    if (c == '\t')
        return {m_space, 4 * m_spaceWidth, true};
    if (c == '\r' || c == 0x0B || c == 0x0C || c == 0x85 || c == 0x2028 || c == 0x2029)
        return {m_space, 0, true};
    hb_codepoint_t gid = 0;
    const bool found = hb_font_get_nominal_glyph(m_hb->font, c, &gid);
    if (isWhiteSpace(c))
        return found ? Glyph{gid, advance(gid), true} : Glyph{m_space, c == 0x3000 ? 1000 : m_spaceWidth, true};
    if (found)
        return {gid, advance(gid), false};
    if (isDefaultIgnorable(c))
        return {m_space, 0, true};
    return {m_fallback, isWide(c) ? 1000 : m_fallbackWidth, false};
}

std::optional<Subset> BuiltinFont::subset(const std::vector<std::uint32_t>& gids) const
{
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
                         HB_TAG('n', 'a', 'm', 'e'), HB_TAG('m', 'a', 't', 'h'), HB_TAG('M', 'A', 'T', 'H')})
        hb_set_add(drop, tag);
    hb_subset_input_set_flags(input, HB_SUBSET_FLAGS_NO_HINTING | HB_SUBSET_FLAGS_NOTDEF_OUTLINE);

    std::optional<Subset> result;
    if (hb_subset_plan_t* plan = hb_subset_plan_create_or_fail(m_hb->prepared, input)) {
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

} // namespace pdfw
