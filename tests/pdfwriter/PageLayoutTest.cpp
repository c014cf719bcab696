// Where the module puts text on its pages, read back word by word with pdftotext -bbox: inside the
// margins, between the header and the footer, wrapped lines indented, every line where the one
// before it leaves the pen, and no page ended before it was full.
#include "PdfInspect.h"
#include "PdfTools.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

using namespace pdftest;

namespace {

// The page as the module lays it out: A4 with 50-point margins, wrapped lines 18 points in.
constexpr double kWidth = 595.28;
constexpr double kLeft = 50;
constexpr double kRight = kWidth - 50;
constexpr double kIndented = kLeft + 18;
constexpr double kHeadingX = kLeft + 4;
constexpr double kBodyTop = 790;   // no body line above this baseline
constexpr double kBodyBottom = 46; // nor below this one
constexpr double kHeaderBaseline = 806;
constexpr double kFooterBaseline = 26;
// Baseline to baseline: a row's heading from the line before it, its first line from the heading.
constexpr double kBeforeHeading = 9 + 17;
constexpr double kAfterHeading = 2.5 + 13;
// A new row starts a new page when its heading and first line do not fit.
constexpr double kRowNeeds = kBeforeHeading + kAfterHeading;
constexpr double kBlankWidth = 3.18; // a blank of the body text, 10 points
constexpr double kTolerance = 0.02;

const std::string kColumnEnd = "ColoumSepraterForPDF";

// A paragraph as it is written: logical lines, the first one starting with its label.
struct Paragraph {
    std::vector<std::string> lines;
    double size = 10;
    bool indentAfterLineFeed = true;
};

// One call of the module: a table row (heading "Row N") or an object definition.
struct Block {
    int row = 0; // 0: an object definition
    std::vector<Paragraph> paragraphs;
};

std::vector<std::string> splitLines(const std::string& text)
{
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t at = text.find('\n'); at != std::string::npos; at = text.find('\n', start)) {
        lines.push_back(text.substr(start, at - start));
        start = at + 1;
    }
    lines.push_back(text.substr(start));
    return lines;
}

std::string withoutBlanks(const std::string& text)
{
    std::string out;
    for (char c : text)
        if (c != ' ' && c != '\n')
            out += c;
    return out;
}

// Words of varied widths, the same for the same seed.
std::string words(int count, int seed)
{
    static const char* const stems[] = {"a", "Wm", "lil", "mWmW", "ttt", "ok", "QQ", "fill", "MMMM"};
    std::string out;
    for (int i = 0; i < count; ++i)
        out += (i ? " " : "") + std::string(stems[(seed + i * 5) % 9]) + std::to_string((seed * 31 + i) % 997);
    return out;
}

// Writes the blocks as the viewer hands them over; returns what each one should show.
std::vector<Block> writeRows(const Module& module, const std::string& path,
                             const std::vector<std::vector<std::pair<std::string, std::string>>>& rows)
{
    std::vector<Block> blocks;
    for (std::size_t r = 0; r < rows.size(); ++r) {
        std::string text;
        Block block {int(r) + 1, {}};
        for (const auto& [name, value] : rows[r]) {
            text += name + "," + value + kColumnEnd;
            Paragraph p;
            p.lines = splitLines(name + ": " + value);
            block.paragraphs.push_back(p);
        }
        EXPECT_EQ(module.write(path, text, int(r) + 1), 1) << r;
        blocks.push_back(block);
    }
    return blocks;
}

// Checks every page of the file against the blocks written into it, in order.
void checkLayout(const std::string& path, const std::string& title, const std::vector<Block>& blocks)
{
    const std::vector<PageWords> pages = wordBoxes(path);
    ASSERT_FALSE(pages.empty());
    std::size_t block = 0;
    std::size_t paragraph = 0;
    std::size_t logical = 0;
    std::string left;     // what is still to come of the current logical line, without blanks
    bool started = false; // the current block's heading or first line was seen
    double cursor = 0;    // where the last line stands, less the gaps of empty lines after it
    // On to the next logical line of the block; false after its last one.
    const auto advance = [&]() {
        const Block& b = blocks[block];
        if (++logical >= b.paragraphs[paragraph].lines.size()) {
            logical = 0;
            if (++paragraph >= b.paragraphs.size())
                return false;
        }
        left = withoutBlanks(b.paragraphs[paragraph].lines[logical]);
        return true;
    };
    // An empty line inside a value is a small gap, never below the text area.
    const auto emptyLine = [&] { cursor -= std::min(4.0, std::max(0.0, cursor - kBodyBottom)); };
    const auto startBlock = [&] {
        paragraph = 0;
        logical = 0;
        left = withoutBlanks(blocks[block].paragraphs[0].lines[0]);
        started = true;
    };
    // The rest of the block must be empty lines.
    const auto finishBlock = [&] {
        EXPECT_TRUE(left.empty()) << "missing: " << left;
        while (advance()) {
            EXPECT_EQ(blocks[block].paragraphs[paragraph].lines[logical], "") << "missing";
            emptyLine();
        }
    };
    for (std::size_t p = 0; p < pages.size(); ++p) {
        SCOPED_TRACE("page " + std::to_string(p + 1));
        std::vector<TextLine> lines = linesOf(pages[p]);
        ASSERT_GE(lines.size(), 3u);
        EXPECT_NEAR(pages[p].width, kWidth, kTolerance);
        // The header: the file's name; the footer: the page number, centred.
        EXPECT_EQ(lines.front().joined(), title);
        EXPECT_NEAR(lines.front().baseline, kHeaderBaseline, kTolerance);
        EXPECT_NEAR(lines.front().x, kLeft, kTolerance);
        EXPECT_EQ(lines.back().joined(), "Page " + std::to_string(p + 1));
        EXPECT_NEAR(lines.back().baseline, kFooterBaseline, kTolerance);
        EXPECT_NEAR((lines.back().x + lines.back().words.back().xMax) / 2, kWidth / 2, kTolerance);
        const double footerTop = std::min_element(lines.back().words.begin(), lines.back().words.end(),
                                                  [](const WordBox& a, const WordBox& b) { return a.yMin < b.yMin; })
                                     ->yMin;
        lines.erase(lines.begin());
        lines.pop_back();

        const TextLine* previous = nullptr;
        bool previousHeading = false;
        for (const TextLine& line : lines) {
            SCOPED_TRACE("line \"" + line.joined() + "\"");
            // Every word inside the text area; white space may hang past the right margin.
            for (const WordBox& w : line.words) {
                const std::size_t blanks = w.text.size() - w.text.find_last_not_of(' ') - 1;
                EXPECT_GE(w.xMin, kLeft - kTolerance) << w.text;
                EXPECT_LE(w.xMax - double(blanks) * kBlankWidth, kRight + kTolerance) << w.text;
                EXPECT_LE(w.yMax, footerTop) << w.text << " reaches into the footer";
            }
            EXPECT_GE(line.baseline, kBodyBottom - kTolerance) << "below the text area";
            EXPECT_LE(line.baseline, kBodyTop + kTolerance) << "above the text area";

            const bool heading = line.words.front().text == "Row" && line.size > 10.5;
            const bool continued = heading && line.joined().find("(continued)") != std::string::npos;
            if (heading && !continued && started) {
                finishBlock();
                ++block;
            }
            ASSERT_LT(block, blocks.size()) << "a block too many";
            if (heading && !continued)
                startBlock();
            // Where this line stands: under the one before it, or at the top of the page.
            double expectedBaseline = 0;
            if (!previous)
                expectedBaseline = kBodyTop - (heading ? 17 : line.size * 1.3);
            else if (heading)
                expectedBaseline = cursor - kBeforeHeading;
            else if (previousHeading)
                expectedBaseline = cursor - kAfterHeading;

            if (heading) {
                EXPECT_NEAR(line.baseline, expectedBaseline, kTolerance) << "a line too many or too few before it";
                EXPECT_NEAR(line.x, kHeadingX, kTolerance);
                // A row going on over a page break names its row at the top of the new page.
                if (continued) {
                    EXPECT_EQ(previous, nullptr);
                }
                EXPECT_EQ(line.joined(), "Row " + std::to_string(blocks[block].row) + (continued ? " (continued)" : ""));
                previous = &line;
                previousHeading = true;
                cursor = line.baseline;
                continue;
            }
            if (!started) // an object definition has no heading
                startBlock();
            // A row that goes on over a page break names itself at the top of the new page.
            if (!previous) {
                EXPECT_EQ(blocks[block].row, 0) << "a row going on without its heading";
            }
            while (left.empty()) {
                ASSERT_TRUE(advance()) << "a stray line after the block's last value";
                if (blocks[block].paragraphs[paragraph].lines[logical].empty())
                    emptyLine();
            }
            if (previous && !previousHeading)
                expectedBaseline = cursor - line.size * 1.3;
            EXPECT_NEAR(line.baseline, expectedBaseline, kTolerance) << "a line too many or too few before it";
            const Paragraph& para = blocks[block].paragraphs[paragraph];
            const bool firstOfLogical = left == withoutBlanks(para.lines[logical]);
            const bool firstOfParagraph = firstOfLogical && logical == 0;
            // Wrapped lines keep their indent; so do lines after a line feed inside a row's value.
            const bool indented = !firstOfParagraph && (!firstOfLogical || para.indentAfterLineFeed);
            // Blanks that lead a logical line move its first word along.
            const std::string& whole = para.lines[logical];
            const double lead = firstOfLogical ? double(whole.find_first_not_of(' ')) * kBlankWidth : 0;
            EXPECT_NEAR(line.x, (indented ? kIndented : kLeft) + lead, kTolerance);
            EXPECT_NEAR(line.size, para.size, 0.05);
            const std::string shown = withoutBlanks(line.joined());
            ASSERT_EQ(left.substr(0, shown.size()), shown) << "expected " << left;
            left.erase(0, shown.size());
            previous = &line;
            previousHeading = false;
            cursor = line.baseline;
        }
        // A page ends only when the next line, or a new row's heading and first line, would not
        // have fitted above the footer; never with a heading alone.
        EXPECT_FALSE(previousHeading) << "a heading without its row at the foot of the page";
        if (p + 1 < pages.size() && previous) {
            const double room = cursor - kBodyBottom;
            const std::vector<TextLine> next = linesOf(pages[p + 1]);
            const bool newRow = next.size() > 1 && next[1].words.front().text == "Row"
                && next[1].joined().find("(continued)") == std::string::npos;
            EXPECT_LT(room, newRow ? kRowNeeds : 13) << "page ended early with " << room << " points left";
        }
    }
    ASSERT_TRUE(started);
    finishBlock();
    EXPECT_EQ(block + 1, blocks.size()) << "blocks missing at the end";
}

// A row's values are made so that wrapped lines fit on a line with room to spare, just fit, or
// need a break inside a word; the greedy wrap is checked where the next line's first word is
// known: it would not have fitted on the line before.
void checkWrapsAreFull(const std::string& path)
{
    for (const PageWords& page : wordBoxes(path)) {
        const std::vector<TextLine> lines = linesOf(page);
        for (std::size_t i = 0; i + 1 < lines.size(); ++i) {
            const TextLine& line = lines[i];
            const TextLine& next = lines[i + 1];
            if (std::abs(next.x - kIndented) > kTolerance || std::abs(line.baseline - next.baseline - 13) > kTolerance)
                continue;
            const WordBox& last = line.words.back();
            const WordBox& first = next.words.front();
            if (last.text.back() != ' ')
                continue; // a line feed or a word broken where it stands
            EXPECT_GT(last.xMax + (first.xMax - first.xMin), kRight - kTolerance)
                << "\"" << first.text << "\" would have fitted after \"" << line.joined() << "\"";
            // A word too wide for a wrapped line (the long runs of "x" here) is broken where it
            // stands, not moved down whole first: it never starts a line after one with room left.
            const bool longWord = first.text.find_first_not_of('x') == std::string::npos && first.text.size() > 40;
            const double charWidth = (first.xMax - first.xMin) / double(first.text.size());
            if (longWord) {
                EXPECT_GT(last.xMax + charWidth, kRight - kTolerance)
                    << "\"" << first.text << "\" moved down whole after \"" << line.joined() << "\"";
            }
        }
    }
}

class PageLayout : public ::testing::Test {
protected:
    Module module;
    ScratchDir dir;
};

TEST_F(PageLayout, RowsStayInsideTheTextAreaWithTheirIndentsAndNoStrayLines)
{
    using Row = std::vector<std::pair<std::string, std::string>>;
    struct Case {
        std::string name;
        std::vector<Row> rows;
    };
    std::vector<Case> cases;
    {
        // Rows of every length from one line to a dozen, so that every way a page can fill up
        // comes along: a row that fits, a row that starts a page, a row broken over a page.
        Case c {"rows of every length", {}};
        for (int r = 0; r < 90; ++r)
            c.rows.push_back({{"c1", std::to_string(r + 1)},
                              {"c2", words((r * 7) % 31, r)},
                              {"c3", words(1 + r % 4, r + 3) + "\n" + words(1 + (r * 5) % 19, r + 7) + "\n" + words(2, r)},
                              // Empty lines inside a value, and a line feed at its end.
                              {"c4", words(r % 3, r + 11) + (r % 4 == 1 ? "\n\n" + words(2, r) : "") + (r % 5 == 2 ? "\n" : "")}});
        cases.push_back(c);
    }
    {
        Case c {"a row longer than a page", {}};
        Row row;
        for (int k = 1; k <= 85; ++k)
            row.push_back({"c" + std::to_string(k), words(k % 5 == 0 ? 40 : 3, k)});
        c.rows = {row, {{"c1", "after"}}};
        cases.push_back(c);
    }
    {
        // 53 one-line values end the first row where a heading would still fit but not the line
        // after it: the second row starts the next page.
        Row first;
        for (int k = 1; k <= 53; ++k)
            first.push_back({"c" + std::to_string(k), "v"});
        cases.push_back({"a row ending just above the room a new row needs", {first, {{"c1", "next"}}}});
    }
    // Laid out a window of characters at a time; the windows meet in the middle of a line.
    cases.push_back({"a value longer than the layout window", {{{"c1", words(1500, 1)}, {"c2", "end"}}}});
    cases.push_back({"a word wider than any line",
                     {{{"c1", std::string(300, 'x')},
                       {"c2", "a " + std::string(120, 'x') + " b"},
                       // Wider than a wrapped line, narrower than a first one.
                       {"c3", "a " + std::string(82, 'x') + " b"},
                       {"c4", "end"}}}});

    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].name);
        const std::string title = "layout" + std::to_string(i);
        const std::string path = dir.file(title + ".pdf");
        const std::vector<Block> blocks = writeRows(module, path, cases[i].rows);
        checkLayout(path, title, blocks);
        checkWrapsAreFull(path);
    }
}

TEST_F(PageLayout, DefinitionsIndentWrappedLinesButNotLinesAfterALineFeed)
{
    struct Case {
        std::string kind;
        std::string sql;
    };
    const Case cases[] = {
        {"View", "CREATE VIEW report AS\nSELECT " + words(60, 2) + "\n  FROM t\nWHERE " + words(25, 9)},
        // Longer than the layout window, whose edge falls inside a wrapped line.
        {"Trigger", "CREATE TRIGGER audit AFTER INSERT ON t\nBEGIN " + words(1700, 4) + "\nEND"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        const std::string path = dir.file(c.kind + ".pdf");
        ASSERT_EQ(module.write(path, c.kind + " NameSpecialSepraterobjRowSeprater" + c.kind + " SchemaNameSpecialSeprater" + c.sql, 0), 1);
        Paragraph name {{c.kind + " Name: obj"}, 11, true};
        Paragraph text {splitLines(c.sql), 10, false};
        checkLayout(path, c.kind, {Block {0, {name, text}}});
        checkWrapsAreFull(path);
    }
}

TEST_F(PageLayout, AFileNameTooLongForTheHeaderIsCutToItsWidth)
{
    // All of one letter: the header holds as many of them as fit before the ellipsis.
    const std::string name(60, 'm'); // wider than the text, narrower than the page
    const std::string path = dir.file(name + ".pdf");
    ASSERT_EQ(module.write(path, "c1,v" + kColumnEnd, 1), 1);
    for (const PageWords& page : wordBoxes(path)) {
        const TextLine header = linesOf(page).front();
        ASSERT_EQ(header.words.size(), 1u);
        const std::string& text = header.words[0].text;
        EXPECT_TRUE(text.ends_with("\u2026")) << text;
        EXPECT_EQ(name.rfind(text.substr(0, text.size() - 3), 0), 0u) << text;
        EXPECT_NEAR(header.x, kLeft, kTolerance);
        EXPECT_LE(header.words[0].xMax, kRight + kTolerance);
        EXPECT_GT(header.words[0].xMax, kRight - 8.8) << "one more letter would have fitted";
    }
}

TEST_F(PageLayout, PagesAreNumberedThroughTheFileWhenItsFontsStartAfresh)
{
    // Over 2000 distinct characters on the first page close its fonts; the pages after it start
    // new ones, and still go on numbering from where the file stands.
    std::string many;
    for (char32_t c = 0x4E00; c < 0x4E00 + 2100; ++c) {
        const char bytes[] = {char(0xE0 | (c >> 12)), char(0x80 | ((c >> 6) & 0x3F)), char(0x80 | (c & 0x3F))};
        many.append(bytes, 3);
    }
    std::string full; // 53 one-line values: a page of their own
    for (int k = 1; k <= 53; ++k)
        full += "c" + std::to_string(k) + ",v" + kColumnEnd;
    const std::string path = dir.file("numbers.pdf");
    ASSERT_EQ(module.write(path, "c1," + many + kColumnEnd, 1), 1);
    for (int r = 2; r <= 4; ++r)
        ASSERT_EQ(module.write(path, full, r), 1);
    const std::vector<PageWords> pages = wordBoxes(path);
    ASSERT_GE(pages.size(), 4u);
    for (std::size_t p = 0; p < pages.size(); ++p)
        EXPECT_EQ(linesOf(pages[p]).back().joined(), "Page " + std::to_string(p + 1));
}

} // namespace
