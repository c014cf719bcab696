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

struct Item {
    char32_t c = 0;
    Style style = Style::Body;
    Glyph glyph;
};

// A drawn unit: one glyph standing for one or more characters. White space other than a single blank between
// two visible characters is folded into its neighbour, so text extraction gives it back unchanged.
struct Cluster {
    std::uint32_t gid = 0;
    std::uint32_t width = 0; // thousandths of an em
    std::u32string text;
    Style style = Style::Body;
};

struct Line {
    std::vector<Cluster> clusters;
    double shift = 0; // leading white space folded into the first cluster, in points
};

std::vector<Item> itemsOf(const Paragraph& paragraph);

struct LineBounds {
    std::size_t begin = 0;
    std::size_t end = 0;
    bool wrapped = false; // false for the first line and lines after a line feed
};

// Breaks items into lines no wider than width points (white space may hang past that), lines that continue a
// wrapped one being indent points narrower; a line feed always ends a line and is left out.
std::vector<LineBounds> wrap(const std::vector<Item>& items, double size, double width, double indent,
                             bool indentAfterLineFeed);

// Puts right-to-left runs into visual order (with joined Arabic forms and mirrored brackets), then cuts the
// line into clusters.
Line clusterLine(const Item* begin, const Item* end, double size);

double widthOf(const Line& line, double size);

} // namespace pdfw
