#include "Layout.h"

#include "Text.h"

#include <fribidi.h>

#include <string>

namespace pdfw {
namespace {

constexpr std::u32string_view kColumnEnd = U"ColoumSepraterForPDF";
constexpr std::u32string_view kNameEnd = U"RowSeprater";
constexpr std::size_t kMaxItemsPerLine = 1000;
constexpr std::size_t kMaxClusterText = 40;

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
    content.paragraphs.push_back({{{std::u32string(text), Style::Body}}, 10, false});
}

} // namespace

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
            {{{std::u32string(kind.label), Style::Label}, {spaced(rest.substr(0, at)), Style::Body}},
             11});
        addPlainLines(content, rest.substr(at + separator.size()));
        return content;
    }
    if (text.size() >= kColumnEnd.size() && text.substr(text.size() - kColumnEnd.size()) == kColumnEnd) {
        content.row = true;
        content.heading = U"Row " + fromAscii(std::to_string(rowNumber));
        std::vector<std::u32string_view> columns = split(text, kColumnEnd);
        columns.pop_back(); // the text ends with the token
        for (std::u32string_view column : columns) {
            // Values may hold commas; names are taken to hold none.
            const std::size_t comma = column.find(U',');
            const std::u32string_view name = column.substr(0, comma);
            const std::u32string_view value =
                comma == std::u32string_view::npos ? std::u32string_view() : column.substr(comma + 1);
            content.paragraphs.push_back(
                {{{std::u32string(name) + U":", Style::Label}, {spaced(value), Style::Body}}, 10});
        }
        return content;
    }
    addPlainLines(content, text);
    return content;
}

std::vector<Item> itemsOf(const Paragraph& paragraph)
{
    const BuiltinFont& font = BuiltinFont::get();
    std::vector<Item> items;
    for (const Segment& segment : paragraph.segments)
        for (char32_t c : segment.text)
            items.push_back({c, segment.style, c == '\n' ? Glyph{font.blankGlyph(), 0, true} : font.glyph(c)});
    return items;
}

std::vector<LineBounds> wrap(const std::vector<Item>& items, double size, double lineWidth, double indent,
                             bool indentAfterLineFeed)
{
    std::vector<LineBounds> bounds;
    const double scale = size / 1000;
    const std::size_t n = items.size();
    std::size_t start = 0;
    bool wrapped = false;
    for (;;) {
        const bool indented = wrapped || (indentAfterLineFeed && !bounds.empty());
        const double avail = indented ? lineWidth - indent : lineWidth;
        double width = 0;
        std::size_t lastBreak = 0;
        bool visible = false;
        std::size_t end = n;
        std::size_t next = n;
        bool forced = false;
        for (std::size_t i = start; i < n; ++i) {
            const Item& item = items[i];
            if (item.c == '\n') {
                end = i;
                next = i + 1;
                forced = true;
                break;
            }
            if (i - start >= kMaxItemsPerLine) {
                end = next = i;
                break;
            }
            const double w = item.glyph.width * scale;
            if (isWhiteSpace(item.c)) {
                // White space hangs past the margin; the line may break after it.
                width += w;
                if (i + 1 == n || !isWhiteSpace(items[i + 1].c) || items[i + 1].c == '\n')
                    lastBreak = i + 1;
                continue;
            }
            if (visible && width + w > avail + 1e-6) {
                // A word too wide for any line is broken where it stands instead of moving down whole.
                double word = 0;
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
        bounds.push_back({start, end, wrapped});
        if (end == n && !forced)
            return bounds;
        start = next;
        wrapped = !forced;
        if (start == n && forced) {
            bounds.push_back({n, n, false});
            return bounds;
        }
    }
}

std::vector<Item> visualOrder(const Item* begin, const Item* end)
{
    std::vector<Item> items(begin, end);
    const auto n = FriBidiStrIndex(items.size());
    std::vector<FriBidiChar> chars(items.size());
    std::vector<FriBidiCharType> types(items.size());
    bool rightToLeft = false;
    for (std::size_t i = 0; i < items.size(); ++i) {
        chars[i] = items[i].c;
        types[i] = fribidi_get_bidi_type(chars[i]);
        rightToLeft = rightToLeft || FRIBIDI_IS_RTL(types[i]) || FRIBIDI_IS_ARABIC(types[i]);
    }
    if (!rightToLeft)
        return items;

    // Each line is its own paragraph; its base direction comes from its first strong character.
    std::vector<FriBidiBracketType> brackets(items.size());
    fribidi_get_bracket_types(chars.data(), n, types.data(), brackets.data());
    std::vector<FriBidiLevel> levels(items.size());
    FriBidiParType base = FRIBIDI_PAR_ON;
    if (!fribidi_get_par_embedding_levels_ex(types.data(), brackets.data(), n, &base, levels.data()))
        return items;
    // Joined Arabic forms and mirrored brackets; ligatures stay off so that each character keeps its glyph.
    const FriBidiFlags flags = FRIBIDI_FLAG_SHAPE_MIRRORING | FRIBIDI_FLAG_REORDER_NSM | FRIBIDI_FLAG_SHAPE_ARAB_PRES;
    std::vector<FriBidiArabicProp> joining(items.size());
    fribidi_get_joining_types(chars.data(), n, joining.data());
    fribidi_join_arabic(types.data(), n, levels.data(), joining.data());
    std::vector<FriBidiChar> shaped = chars;
    fribidi_shape(flags, levels.data(), n, joining.data(), shaped.data());
    std::vector<FriBidiStrIndex> map(items.size());
    for (std::size_t i = 0; i < map.size(); ++i)
        map[i] = FriBidiStrIndex(i);
    if (!fribidi_reorder_line(flags, types.data(), n, 0, base, levels.data(), nullptr, map.data()))
        return items;

    // Drawn in visual order; every item keeps its own character for text extraction.
    const BuiltinFont& font = BuiltinFont::get();
    std::vector<Item> visual;
    visual.reserve(items.size());
    for (FriBidiStrIndex logical : map) {
        Item item = items[std::size_t(logical)];
        if (shaped[std::size_t(logical)] != chars[std::size_t(logical)]) {
            const Glyph g = font.glyph(char32_t(shaped[std::size_t(logical)]));
            if (!g.blank)
                item.glyph = g;
        }
        visual.push_back(item);
    }
    return visual;
}

Line clusterLine(const Item* from, const Item* to, double size)
{
    const BuiltinFont& font = BuiltinFont::get();
    const std::vector<Item> ordered = visualOrder(from, to);
    const Item* const begin = ordered.data();
    const Item* const end = ordered.data() + ordered.size();
    Line line;
    std::u32string prefix;
    std::uint32_t prefixWidth = 0;
    const auto addBlank = [&](char32_t c, std::uint32_t w) {
        Cluster& last = line.clusters.back();
        if (last.text.size() < kMaxClusterText) {
            last.text.push_back(c);
            last.width += w;
            return;
        }
        // Start a new blank cluster; it takes the previous character along so that it never holds a single
        // white-space character, which text extraction would drop.
        const char32_t moved = last.text.back();
        const std::uint32_t movedWidth = font.glyph(moved).width;
        last.text.pop_back();
        last.width -= movedWidth;
        line.clusters.push_back({font.blankGlyph(), movedWidth + w, std::u32string{moved, c}, Style::Body});
    };
    for (const Item* it = begin; it != end; ++it) {
        if (!isWhiteSpace(it->c)) {
            Cluster cluster{it->glyph.gid, it->glyph.width, prefix + it->c, it->style};
            if (line.clusters.empty())
                line.shift = prefixWidth * size / 1000;
            prefix.clear();
            line.clusters.push_back(std::move(cluster));
            continue;
        }
        const Item* runEnd = it;
        while (runEnd != end && isWhiteSpace(runEnd->c))
            ++runEnd;
        if (runEnd - it == 1 && it->c == ' ' && !line.clusters.empty() && runEnd != end) {
            // A single blank between two visible characters: extraction puts it back from the gap.
            line.clusters.push_back({it->glyph.gid, it->glyph.width, U" ", it->style});
            continue;
        }
        for (; it != runEnd; ++it) {
            if (!line.clusters.empty()) {
                addBlank(it->c, it->glyph.width);
            } else if (prefix.size() < kMaxClusterText) {
                prefix.push_back(it->c);
                prefixWidth += it->glyph.width;
            } else {
                line.clusters.push_back({font.blankGlyph(), prefixWidth, prefix, Style::Body});
                prefix.clear();
                prefixWidth = 0;
                addBlank(it->c, it->glyph.width);
            }
        }
        --it;
    }
    if (!prefix.empty())
        line.clusters.push_back({font.blankGlyph(), prefixWidth, prefix, Style::Body});
    // Text extraction joins a line that ends in a hyphen with the next one and drops the hyphen.
    if (!line.clusters.empty() && line.clusters.back().text.back() == U'-')
        line.clusters.back().text.push_back(U' ');
    return line;
}

double widthOf(const Line& line, double size)
{
    double units = 0;
    for (const Cluster& c : line.clusters)
        units += c.width;
    return line.shift + units * size / 1000;
}

} // namespace pdfw
