/*
 * Turns one text record into styled paragraphs, then shapes, wraps and orders them for drawing.
 * interpret tells three kinds of record apart by their marker tokens: a schema object, a row of
 * columns, or plain text. flatten joins a paragraph's segments into one string with style
 * boundaries; shapeRange splits it at line feeds, finds bidi levels per line with FriBidi, and has
 * HarfBuzz shape runs of equal face, style and level, giving one Item per cluster or per
 * white-space character. wrap breaks Items into lines by width, and clusterLine puts a line's
 * Items in visual order and groups them into Clusters whose text comes back intact from text
 * extraction.
 */
#include "Layout.h"

#include "ModuleAbi.h"
#include "Text.h"

#include <fribidi.h>
#include <hb.h>

#include <algorithm>
#include <optional>

#include <string>

namespace pdfw {
namespace {

// kColumnEnd ends every column of a row record and kNameEnd ends the object name; the last two
// constants cap items per line and the characters of text a blank cluster may gather.
constexpr std::u32string_view kColumnEnd = U"ColoumSepraterForPDF";
constexpr std::u32string_view kNameEnd = U"RowSeprater";
constexpr std::size_t kMaxItemsPerLine = 1000;
constexpr std::size_t kMaxClusterText = 40;

// An object record is nameToken, the name, kNameEnd followed by schemaToken, then the body; label
// is drawn before the name.
struct ObjectKind {
    std::u32string_view nameToken;
    std::u32string_view schemaToken;
    std::u32string_view label;
};

constexpr ObjectKind kObjectKinds[] = {
    {U"View NameSpecialSeprater", U"View SchemaNameSpecialSeprater", U"View Name:"},
    {U"Index NameSpecialSeprater", U"Index SchemaNameSpecialSeprater", U"Index Name:"},
    {U"Trigger NameSpecialSeprater", U"Trigger SchemaNameSpecialSeprater", U"Trigger Name:"},
};

// Puts one space before the value so it stands apart from the label it follows.
std::u32string spaced(std::u32string_view text)
{
    std::u32string out;
    out.reserve(text.size() + 1);
    out += U' ';
    out += text;
    return out;
}

void addPlainLines(Content& content, std::u32string_view text)
{
    // The text, line feeds included, becomes one Body paragraph; shapeRange later splits it into
    // lines at the line feeds.
    content.paragraphs.push_back({{{std::u32string(text), Style::Body}}, 10, false});
}

// One piece of the text (a name, a value, a statement) with its escapes undone (ModuleAbi.h).
std::u32string unescaped(std::u32string_view piece)
{
    std::u32string out;
    out.reserve(piece.size());
    for (std::size_t i = 0; i < piece.size(); ++i) {
        // An escape is kPdfEscape, one to seven decimal digits and ';', replaced by that code
        // point when it is at most 0x10FFFF; so the escape followed by "44;" gives ','. Any other
        // use is copied as it stands, escape included.
        if (piece[i] == kPdfEscape) {
            std::size_t end = i + 1;
            char32_t unit = 0;
            while (end < piece.size() && end - i <= 7 && piece[end] >= U'0' && piece[end] <= U'9')
                unit = unit * 10 + (piece[end++] - U'0');
            if (end > i + 1 && end < piece.size() && piece[end] == U';' && unit <= 0x10FFFF) {
                out += unit;
                i = end;
                continue;
            }
        }
        out += piece[i];
    }
    return out;
}

} // namespace

// The first kind whose nameToken begins the text is used; if its separator is missing, the loop
// breaks and the text is tried as a row, then as plain text.
Content interpret(std::u32string_view text, std::int32_t rowNumber)
{
    Content content;
    for (const ObjectKind& kind : kObjectKinds) {
        if (text.substr(0, kind.nameToken.size()) != kind.nameToken)
            continue;
        const std::u32string_view rest = text.substr(kind.nameToken.size());
        const std::u32string separator = std::u32string(kNameEnd) + std::u32string(kind.schemaToken);
        const std::size_t at = rest.find(separator);
        if (at == std::u32string_view::npos)
            break;
        content.paragraphs.push_back(
            {{{std::u32string(kind.label), Style::Label}, {spaced(unescaped(rest.substr(0, at))), Style::Body}},
             11});
        addPlainLines(content, unescaped(rest.substr(at + separator.size())));
        return content;
    }
    // A row is text ending in kColumnEnd; "a,1" then "b,x,y", each followed by the token, give the
    // paragraphs "a:" " 1" and "b:" " x,y", and a column without a comma gets an empty value.
    if (text.size() >= kColumnEnd.size() && text.substr(text.size() - kColumnEnd.size()) == kColumnEnd) {
        content.row = true;
        content.heading = U"Row " + fromAscii(std::to_string(rowNumber));
        std::vector<std::u32string_view> columns = split(text, kColumnEnd);
        columns.pop_back(); // the text ends with the token
        for (std::u32string_view column : columns) {
            // Values may hold commas; a comma in a name comes escaped.
            const std::size_t comma = column.find(U',');
            const std::u32string_view name = column.substr(0, comma);
            const std::u32string_view value =
                comma == std::u32string_view::npos ? std::u32string_view() : column.substr(comma + 1);
            content.paragraphs.push_back(
                {{{unescaped(name) + U":", Style::Label}, {spaced(unescaped(value)), Style::Body}}, 10});
        }
        return content;
    }
    addPlainLines(content, text);
    return content;
}

// Returns the style of the first segment whose end lies past index; with "Name:" ending at 5 and "
// x" at 7, index 4 is Label and 5 is Body, and an index past every end is Body.
Style Flat::styleAt(std::size_t index) const
{
    for (const auto& [end, style] : styleEnds)
        if (index < end)
            return style;
    return Style::Body;
}

// Each entry holds the cumulative end of its segment; an empty segment repeats the previous end
// and is never chosen by styleAt.
Flat flatten(const Paragraph& paragraph)
{
    Flat flat;
    for (const Segment& segment : paragraph.segments) {
        flat.chars += segment.text;
        flat.styleEnds.emplace_back(flat.chars.size(), segment.style);
    }
    return flat;
}

namespace {

// Characters that belong to the cluster before them and so are drawn with its face.
bool joinsPrevious(char32_t c)
{
    // Besides the mark categories this covers zero-width non-joiner and joiner, variation
    // selectors, emoji skin-tone modifiers, tag characters and supplementary variation selectors.
    switch (hb_unicode_general_category(hb_unicode_funcs_get_default(), c)) {
    case HB_UNICODE_GENERAL_CATEGORY_NON_SPACING_MARK:
    case HB_UNICODE_GENERAL_CATEGORY_SPACING_MARK:
    case HB_UNICODE_GENERAL_CATEGORY_ENCLOSING_MARK:
        return true;
    default:
        break;
    }
    return c == 0x200C || c == 0x200D || (c >= 0xFE00 && c <= 0xFE0F) || (c >= 0x1F3FB && c <= 0x1F3FF)
        || (c >= 0xE0020 && c <= 0xE007F) || (c >= 0xE0100 && c <= 0xE01EF);
}

// Bidi levels of one logical line; its base direction comes from its first strong character.
std::vector<FriBidiLevel> levelsOf(std::u32string_view line)
{
    std::vector<FriBidiLevel> levels(line.size(), 0);
    const auto n = FriBidiStrIndex(line.size());
    std::vector<FriBidiCharType> types(line.size());
    bool rightToLeft = false;
    // A line with no right-to-left or Arabic character keeps all levels 0 and skips FriBidi's
    // level computation.
    for (std::size_t i = 0; i < line.size(); ++i) {
        types[i] = fribidi_get_bidi_type(FriBidiChar(line[i]));
        rightToLeft = rightToLeft || FRIBIDI_IS_RTL(types[i]) || FRIBIDI_IS_ARABIC(types[i]);
    }
    if (!rightToLeft)
        return levels;
    std::vector<FriBidiChar> chars(line.begin(), line.end());
    std::vector<FriBidiBracketType> brackets(line.size());
    fribidi_get_bracket_types(chars.data(), n, types.data(), brackets.data());
    // FRIBIDI_PAR_ON lets FriBidi take the base direction from the first strong character; if it
    // fails, the whole line falls back to level 0.
    FriBidiParType base = FRIBIDI_PAR_ON;
    if (!fribidi_get_par_embedding_levels_ex(types.data(), brackets.data(), n, &base, levels.data()))
        std::fill(levels.begin(), levels.end(), 0);
    return levels;
}

} // namespace

// Works on flat.chars[from, to); the search is bounded by to, so a line feed past it is ignored.
// For "ab\ncd" from 0 to 5 the lines are 0 to 2 and 3 to 5, with a line-feed item at 2 between
// them; the loop ends on the line that reaches to.
Shaped shapeRange(const Flat& flat, std::size_t from, std::size_t to)
{
    FontSet& fonts = FontSet::get();
    Shaped shaped;
    shaped.flat = &flat;
    std::vector<ShapedGlyph> glyphs;
    std::vector<std::uint32_t> clusters;
    std::size_t lineStart = from;
    while (lineStart <= to) {
        std::size_t lineEnd = std::u32string_view(flat.chars).substr(0, to).find(U'\n', lineStart);
        if (lineEnd == std::u32string_view::npos)
            lineEnd = to;
        const std::u32string_view line = std::u32string_view(flat.chars).substr(lineStart, lineEnd - lineStart);
        const std::vector<FriBidiLevel> levels = levelsOf(line);

        // Makes one unshaped item; levels covers only the line, so the line feed at lineEnd gets
        // level 0.
        const auto single = [&](std::size_t i, Glyph glyph, std::uint16_t face) {
            Item item;
            item.c = flat.chars[i];
            item.style = flat.styleAt(i);
            item.glyph = glyph;
            item.face = face;
            item.level = i < lineEnd ? std::uint8_t(levels[i - lineStart]) : 0;
            item.text = std::uint32_t(i);
            shaped.items.push_back(item);
        };
        // Runs of one face, style and level, shaped as a whole.
        std::optional<std::size_t> previousFace;
        std::size_t i = lineStart;
        while (i < lineEnd) {
            const char32_t c = flat.chars[i];
            // White space is never shaped and always takes face 0; clearing previousFace stops a
            // mark after it from joining the face before the space.
            if (isWhiteSpace(c)) {
                single(i++, fonts.glyph(c), 0);
                previousFace.reset();
                continue;
            }
            std::optional<std::size_t> face;
            // A mark stays in the previous cluster's face when that face has it, so a combining
            // sequence is not split across faces even when find would pick another face for the
            // mark.
            if (previousFace && joinsPrevious(c)
                && (fonts.face(*previousFace).has(c) || isDefaultIgnorable(c)))
                face = previousFace;
            else
                face = fonts.find(c);
            // A character no face has becomes a zero-width blank when ignorable and a box
            // otherwise, both from face 0.
            if (!face) {
                single(i++, isDefaultIgnorable(c) ? Glyph{fonts.blankGlyph(), 0, true} : fonts.box(c), 0);
                previousFace.reset();
                continue;
            }
            const Style style = flat.styleAt(i);
            const FriBidiLevel level = levels[i - lineStart];
            std::size_t end = i + 1;
            // The run grows while characters are not white space and keep the style and level, and
            // each one would get the same face by the rule used for the first.
            while (end < lineEnd && !isWhiteSpace(flat.chars[end]) && flat.styleAt(end) == style
                   && levels[end - lineStart] == level) {
                const char32_t next = flat.chars[end];
                const bool same = joinsPrevious(next) ? (fonts.face(*face).has(next) || isDefaultIgnorable(next))
                                                      : fonts.find(next) == face;
                if (!same)
                    break;
                ++end;
            }
            fonts.face(*face).shape(std::u32string_view(flat.chars).substr(i, end - i), level & 1, glyphs, clusters);
            // Clusters in logical order, each with its glyphs in drawing order.
            std::vector<std::uint32_t> starts(clusters);
            std::sort(starts.begin(), starts.end());
            starts.erase(std::unique(starts.begin(), starts.end()), starts.end());
            for (std::size_t k = 0; k < starts.size(); ++k) {
                Item item;
                item.c = flat.chars[i + starts[k]];
                item.style = style;
                item.face = std::uint16_t(*face);
                item.level = std::uint8_t(level);
                item.text = std::uint32_t(i + starts[k]);
                item.textLength = std::uint32_t((k + 1 < starts.size() ? starts[k + 1] : end - i) - starts[k]);
                item.glyphs = std::uint32_t(shaped.glyphs.size());
                std::int64_t width = 0;
                // Scanning all glyphs for each cluster keeps HarfBuzz's drawing order inside the
                // cluster; a negative total width is clamped to 0.
                for (std::size_t g = 0; g < glyphs.size(); ++g) {
                    if (clusters[g] != starts[k])
                        continue;
                    shaped.glyphs.push_back(glyphs[g]);
                    width += glyphs[g].advance;
                }
                item.glyphCount = std::uint32_t(shaped.glyphs.size() - item.glyphs);
                item.glyph = {shaped.glyphs[item.glyphs].gid, std::uint32_t(std::max<std::int64_t>(0, width)), false};
                shaped.items.push_back(item);
            }
            // Kept across the run boundary so a mark starting the next run, after a change of
            // style or level, can still join this face.
            previousFace = face;
            i = end;
        }
        if (lineEnd == to)
            break;
        single(lineEnd, Glyph{fonts.blankGlyph(), 0, true}, 0); // the line feed
        lineStart = lineEnd + 1;
    }
    return shaped;
}

// Widths are thousandths of an em times size / 1000. A line is indented when it continues a
// wrapped line, or when indentAfterLineFeed is set and it is not the paragraph's very first line,
// which notFirst or an earlier bound rules out; firstWrapped marks the first line as a
// continuation.
std::vector<LineBounds> wrap(const std::vector<Item>& items, double size, double lineWidth, double indent,
                             bool indentAfterLineFeed, bool firstWrapped, bool notFirst)
{
    std::vector<LineBounds> bounds;
    const double scale = size / 1000;
    const std::size_t n = items.size();
    std::size_t start = 0;
    bool wrapped = firstWrapped;
    for (;;) {
        const bool indented = wrapped || (indentAfterLineFeed && (notFirst || !bounds.empty()));
        const double avail = indented ? lineWidth - indent : lineWidth;
        double width = 0;
        std::size_t lastBreak = 0;
        bool visible = false;
        std::size_t end = n;
        std::size_t next = n;
        bool forced = false;
        for (std::size_t i = start; i < n; ++i) {
            const Item& item = items[i];
            // A line feed ends the line without being part of it, and the next line starts after
            // it.
            if (item.c == '\n') {
                end = i;
                next = i + 1;
                forced = true;
                break;
            }
            // Past 1000 items a line ends where it stands, whatever its width.
            if (i - start >= kMaxItemsPerLine) {
                end = next = i;
                break;
            }
            const double w = item.glyph.width * scale;
            if (isWhiteSpace(item.c)) {
                // White space hangs past the margin; the line may break after it.
                width += w;
                // The break point is set only after the last white space of a run, so the next
                // line never starts with blanks.
                if (i + 1 == n || !isWhiteSpace(items[i + 1].c) || items[i + 1].c == '\n')
                    lastBreak = i + 1;
                continue;
            }
            // Only a line that already holds a visible item can overflow, so every line takes at
            // least one glyph however wide; 1e-6 absorbs rounding.
            if (visible && width + w > avail + 1e-6) {
                // A word too wide for any line is broken where it stands instead of moving down whole.
                double word = 0;
                // The word from lastBreak is measured against lineWidth - indent, the width of an
                // indented line; if it cannot fit even there, lastBreak returns to start and the
                // word is cut where the overflow happened.
                for (std::size_t k = lastBreak; lastBreak > start && k < n && !isWhiteSpace(items[k].c); ++k) {
                    word += items[k].glyph.width * scale;
                    if (word > lineWidth - indent + 1e-6) {
                        lastBreak = start;
                        break;
                    }
                }
                if (lastBreak > start) {
                    end = next = lastBreak;
                } else {
                    end = i;
                    // Keep combining marks with their base; a line ending in a hyphen would be joined to the
                    // next one by text extraction, so the hyphen moves down too.
                    while (end > start + 1 && items[end].glyph.width == 0)
                        --end;
                    if (end > start + 1 && items[end - 1].c == '-')
                        --end;
                    next = end;
                }
                break;
            }
            width += w;
            visible = true;
        }
        // A paragraph ending in a line feed gets a final empty line, indented only when
        // indentAfterLineFeed is set; a line reached by a width break counts as wrapped.
        bounds.push_back({start, end, wrapped, indented});
        if (end == n && !forced)
            return bounds;
        start = next;
        wrapped = !forced;
        if (start == n && forced) {
            bounds.push_back({n, n, false, indentAfterLineFeed});
            return bounds;
        }
    }
}

namespace {

// Rule L2 of the bidi algorithm over whole clusters: from the highest level down to the lowest odd one, every
// run at that level or above is reversed. Glyphs inside a right-to-left cluster are already in drawing order.
std::vector<Item> visualOrder(const Item* begin, const Item* end)
{
    // lowestOdd starts at 255, so with no odd level nothing is reversed. Levels 0,1,1,2 reverse
    // item 3 at level 2, then items 1 to 3 at level 1, giving the order 0,3,2,1.
    std::vector<Item> items(begin, end);
    std::uint8_t highest = 0;
    std::uint8_t lowestOdd = 255;
    for (const Item& item : items) {
        highest = std::max(highest, item.level);
        if (item.level & 1)
            lowestOdd = std::min(lowestOdd, item.level);
    }
    for (int level = highest; level >= lowestOdd && level > 0; --level) {
        for (std::size_t i = 0; i < items.size();) {
            if (items[i].level < level) {
                ++i;
                continue;
            }
            std::size_t j = i;
            while (j < items.size() && items[j].level >= level)
                ++j;
            std::reverse(items.begin() + std::ptrdiff_t(i), items.begin() + std::ptrdiff_t(j));
            i = j;
        }
    }
    return items;
}

Cluster clusterOf(const Shaped& shaped, const Item& item)
{
    Cluster cluster;
    cluster.face = item.face;
    cluster.style = item.style;
    cluster.text = shaped.flat->chars.substr(item.text, item.textLength);
    // Text extraction reverses the characters of one glyph in a right-to-left line (a lam-alef comes back as
    // alef-lam), so such a cluster gives its characters in reverse.
    if ((item.level & 1) && cluster.text.size() > 1)
        std::reverse(cluster.text.begin(), cluster.text.end());
    // An item without shaped glyphs (white space, a box, an ignorable character) draws its single
    // Glyph with its width as the advance.
    if (item.glyphCount == 0)
        cluster.glyphs.push_back({item.glyph.gid, std::int32_t(item.glyph.width), 0, 0});
    else
        cluster.glyphs.assign(shaped.glyphs.begin() + item.glyphs, shaped.glyphs.begin() + item.glyphs + item.glyphCount);
    return cluster;
}

// A face 0, Body cluster of one blank glyph whose advance carries the width of every character in
// text.
Cluster blankCluster(std::u32string text, std::uint32_t width)
{
    return {0, {{FontSet::get().blankGlyph(), std::int32_t(width), 0, 0}}, std::move(text), Style::Body};
}

} // namespace

// Visible items each become a cluster. White space before the first one is gathered as a prefix
// whose characters go into that cluster's text and whose width becomes line.shift in points; later
// white space is folded into the cluster before it.
Line clusterLine(const Shaped& shaped, const Item* from, const Item* to, double size)
{
    FontSet& fonts = FontSet::get();
    const std::vector<Item> ordered = visualOrder(from, to);
    const Item* const begin = ordered.data();
    const Item* const end = ordered.data() + ordered.size();
    Line line;
    std::u32string prefix;
    std::uint32_t prefixWidth = 0;
    const auto addBlank = [&](char32_t c, std::uint32_t w) {
        // Adds the character to the last cluster's text and its width to that cluster's last
        // glyph, so the drawn positions stay the same.
        Cluster& last = line.clusters.back();
        if (last.text.size() < kMaxClusterText) {
            last.text.push_back(c);
            last.glyphs.back().advance += std::int32_t(w);
            return;
        }
        // Start a new blank cluster; it takes the previous character along so that it never holds a single
        // white-space character, which text extraction would drop.
        const char32_t moved = last.text.back();
        const std::uint32_t movedWidth = fonts.glyph(moved).width;
        last.text.pop_back();
        last.glyphs.back().advance -= std::int32_t(movedWidth);
        line.clusters.push_back(blankCluster(std::u32string{moved, c}, movedWidth + w));
    };
    for (const Item* it = begin; it != end; ++it) {
        if (!isWhiteSpace(it->c)) {
            Cluster cluster = clusterOf(shaped, *it);
            cluster.text.insert(0, prefix);
            if (line.clusters.empty())
                line.shift = prefixWidth * size / 1000;
            prefix.clear();
            line.clusters.push_back(std::move(cluster));
            continue;
        }
        const Item* runEnd = it;
        while (runEnd != end && isWhiteSpace(runEnd->c))
            ++runEnd;
        // The space keeps its item's style; runs longer than one, or at either end of the line,
        // are merged by the loop below.
        if (runEnd - it == 1 && it->c == ' ' && !line.clusters.empty() && runEnd != end) {
            // A single blank between two visible characters: extraction puts it back from the gap.
            line.clusters.push_back(blankCluster(U" ", it->glyph.width));
            line.clusters.back().style = it->style;
            continue;
        }
        for (; it != runEnd; ++it) {
            if (!line.clusters.empty()) {
                addBlank(it->c, it->glyph.width);
            } else if (prefix.size() < kMaxClusterText) {
                prefix.push_back(it->c);
                prefixWidth += it->glyph.width;
            } else {
                line.clusters.push_back(blankCluster(prefix, prefixWidth));
                prefix.clear();
                prefixWidth = 0;
                addBlank(it->c, it->glyph.width);
            }
        }
        // The inner loop left it at runEnd, and the outer loop's increment would skip that item.
        --it;
    }
    if (!prefix.empty())
        line.clusters.push_back(blankCluster(prefix, prefixWidth));
    // Text extraction joins a line that ends in a hyphen with the next one and drops the hyphen.
    if (!line.clusters.empty() && line.clusters.back().text.back() == U'-')
        line.clusters.back().text.push_back(U' ');
    return line;
}

// Shapes and lays out the whole paragraph on one line without wrapping; flat outlives shaped here,
// which keeps a pointer to it, and clusterLine copies the text it needs.
Line singleLine(const Paragraph& paragraph)
{
    const Flat flat = flatten(paragraph);
    const Shaped shaped = shapeRange(flat, 0, flat.chars.size());
    return clusterLine(shaped, shaped.items.data(), shaped.items.data() + shaped.items.size(), paragraph.size);
}

// Only advances count toward the width, offsets do not, plus the leading shift, which is already
// in points.
double widthOf(const Line& line, double size)
{
    double units = 0;
    for (const Cluster& c : line.clusters)
        for (const ShapedGlyph& g : c.glyphs)
            units += g.advance;
    return line.shift + units * size / 1000;
}

} // namespace pdfw
