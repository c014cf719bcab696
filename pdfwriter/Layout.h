// What a text becomes on the page: its kind (table row, object definition or plain text), the logical lines it
// is made of, how those lines wrap, and how each wrapped line is cut into clusters, the units that get a
// character id in the font.
#pragma once

#include "Font.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace pdfw {

enum class Style : std::uint8_t { Body, Label, Heading, Muted };

struct Segment {
    std::u32string text;
    Style style = Style::Body;
};

// One logical line; a line feed inside it starts a new wrapped line.
struct Paragraph {
    std::vector<Segment> segments;
    double size = 10;
    bool indentAfterLineFeed = true; // lines after a line feed are indented like wrapped ones
};

struct Content {
    bool row = false;
    std::u32string heading; // "Row N" for a table row
    std::vector<Paragraph> paragraphs;
};

// Reads the text the viewer hands over: "name,value" pairs each ended by the column token, an object
// definition with its name and schema tokens, or anything else as plain lines.
Content interpret(std::u32string_view text, std::int32_t rowNumber);

// The characters of a paragraph, each stretch with its style.
struct Flat {
    std::u32string chars;
    std::vector<std::pair<std::size_t, Style>> styleEnds; // style of the characters before each end
    Style styleAt(std::size_t index) const;
};

Flat flatten(const Paragraph& paragraph);

// A drawn cluster in the making: one or more characters and the glyphs shaping gave them.
struct Item {
    char32_t c = 0; // the cluster's first character
    Style style = Style::Body;
    Glyph glyph; // width: the cluster's advance; gid: the glyph of a cluster that was not shaped
    std::uint16_t face = 0;
    std::uint8_t level = 0;         // bidi embedding level; odd runs right to left
    std::uint32_t text = 0;         // first character in the flat text
    std::uint32_t textLength = 1;
    std::uint32_t glyphs = 0;       // first shaped glyph; a count of 0 means glyph.gid alone
    std::uint32_t glyphCount = 0;
};

struct Shaped {
    const Flat* flat = nullptr;
    std::vector<Item> items;
    std::vector<ShapedGlyph> glyphs;
};

// Characters [from, to) of a flat text as clusters in logical order. Each character is drawn with the first face
// that has it (marks and joiners stay with their base), runs of one face, style and direction are shaped
// together, white space and line feeds are items of their own, and a character no face has becomes a box.
Shaped shapeRange(const Flat& flat, std::size_t from, std::size_t to);

// A drawn unit: glyphs standing for one or more characters. White space other than a single blank between two
// visible characters is folded into its neighbour, so text extraction gives it back unchanged.
struct Cluster {
    std::uint16_t face = 0;
    std::vector<ShapedGlyph> glyphs; // in drawing order; the first carries the text
    std::u32string text;
    Style style = Style::Body;
};

struct Line {
    std::vector<Cluster> clusters;
    double shift = 0; // leading white space folded into the first cluster, in points
};

struct LineBounds {
    std::size_t begin = 0;
    std::size_t end = 0;
    bool wrapped = false;  // false for the first line and lines after a line feed
    bool indented = false;
};

// Breaks items into lines no wider than width points (white space may hang past that), lines that continue a
// wrapped one being indent points narrower; a line feed always ends a line and is left out. The first line
// continues a wrapped one when firstWrapped, and follows earlier lines when notFirst.
std::vector<LineBounds> wrap(const std::vector<Item>& items, double size, double width, double indent,
                             bool indentAfterLineFeed, bool firstWrapped = false, bool notFirst = false);

// Puts the items into visual order by their bidi levels, then cuts the line into clusters.
Line clusterLine(const Shaped& shaped, const Item* begin, const Item* end, double size);

// A whole paragraph as one line (headers, footers and headings).
Line singleLine(const Paragraph& paragraph);

double widthOf(const Line& line, double size);

} // namespace pdfw
