// What a text becomes on the page: its kind (table row, object definition or plain text), the logical lines it
// is made of, how those lines wrap, and how each wrapped line is cut into clusters, the units that get a
// character id in the font.
#pragma once

#include "Font.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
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

// Breaks items into lines no wider than firstWidth, then restWidth points (white space may hang past that);
// a line feed always ends a line. Returns [begin, end) of each line, line feeds left out.
std::vector<std::pair<std::size_t, std::size_t>> wrap(const std::vector<Item>& items, double size, double firstWidth,
                                                       double restWidth);

Line clusterLine(const Item* begin, const Item* end, double size);

double widthOf(const Line& line, double size);

} // namespace pdfw
