/*
 * Builds a PDF that grows by incremental sections. Pages are laid out into a content string. A
 * finished page, its deflated content and every full page-tree node are frozen into m_appended
 * with a pending xref entry. After 64 pages, or once the group's character ids fill up, the font
 * group is closed: its font objects are frozen and an xref section is written that links to the
 * previous one through /Prev. The open page, its content, the open group's fonts, the catalog and
 * the unfinished tree nodes form the tail, which render lays out after the frozen bytes with a
 * state stream and a last xref. save first writes that tail as a journal past the file's end, and
 * only then moves it over the old tail.
 */
#include "Document.h"

#include "File.h"
#include "Objects.h"
#include "PdfReader.h"
#include "Text.h"

#include <zlib.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdio>
#include <ctime>
#include <random>
#include <set>

namespace pdfw {
namespace {

// A4 in points, and the page layout.
constexpr double kPageWidth = 595.28;
constexpr double kPageHeight = 841.89;
constexpr double kMargin = 50;
constexpr double kTextWidth = kPageWidth - 2 * kMargin;
constexpr double kIndent = 18;
// Positions are baselines in points, measured up from the bottom edge: the header sits at 806 with
// its rule at 798, the body runs from 790 down to 46, and the footer sits at 26.
constexpr double kHeaderBaseline = 806;
constexpr double kHeaderRule = 798;
constexpr double kBodyTop = 790;
constexpr double kBodyBottom = 46;
constexpr double kFooterBaseline = 26;
// A row heading is 11-point text on a 17-point line, followed by 2.5 points before the row's text.
constexpr double kHeadingSize = 11;
constexpr double kHeadingLeading = 17;
// Space above each row heading, except when the heading opens a page.
constexpr double kRowGap = 9;
constexpr double kAfterHeading = 2.5;
constexpr double kSmallSize = 9;
// How far an empty line inside a paragraph moves the cursor, instead of a full leading.
constexpr double kBlankLineGap = 4;

// A font group is closed (its font written for good) after this many pages.
constexpr std::uint32_t kGroupPages = 64;
// Characters of a paragraph laid out at a time.
constexpr std::size_t kWindow = 8192;
// The final write of a save stays inside one page of this size, so that no crash can tear it.
constexpr std::uint64_t kWritePage = 4096;

// Numbers in PDF syntax, whatever locale the host program has set.
std::string num(double v)
{
    char buf[64];
    // Fixed notation with two decimals, then trailing zeros and a bare point are cut. So 50 gives
    // "50.00" and then "50", and -0.001 gives "-0.00", cut to "-0" and returned as "0". A failed
    // conversion returns an empty string.
    const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, 2);
    std::string s(buf, ec == std::errc() ? end : buf);
    while (!s.empty() && s.back() == '0')
        s.pop_back();
    if (!s.empty() && s.back() == '.')
        s.pop_back();
    return s == "-0" ? "0" : s;
}

std::string deflate(std::string_view data)
{
    // compressBound is the largest output this input can produce. compress2 lowers size to the
    // bytes it wrote, and the string is cut to that. A zlib failure throws, and nothing in this
    // file catches it.
    uLongf size = compressBound(uLong(data.size()));
    std::string out(size, '\0');
    if (compress2(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(data.data()),
                  uLong(data.size()), Z_BEST_COMPRESSION)
        != Z_OK)
        throw std::runtime_error("deflate failed");
    out.resize(size);
    return out;
}

std::string streamObject(std::uint32_t n, std::string_view dict, std::string_view data)
{
    // /Length is the size of data as passed in, so for deflated data it is the compressed size.
    std::string out = std::to_string(n) + " 0 obj\n<<" + std::string(dict) + " /Length " + std::to_string(data.size())
        + " >>\nstream\n";
    out += data;
    out += "\nendstream\nendobj\n";
    return out;
}

std::string utf16Hex(std::u32string_view text)
{
    std::string bytes;
    for (char32_t c : text) {
        // Characters beyond U+FFFF become a surrogate pair: U+1F600 gives v = 0xF600, a high unit
        // of 0xD83D and a low unit of 0xDE00. Every unit is written high byte first.
        if (c >= 0x10000) {
            const char32_t v = c - 0x10000;
            const char16_t hi = char16_t(0xD800 + (v >> 10));
            const char16_t lo = char16_t(0xDC00 + (v & 0x3FF));
            bytes += {char(hi >> 8), char(hi & 0xFF), char(lo >> 8), char(lo & 0xFF)};
        } else {
            bytes += {char(c >> 8), char(c & 0xFF)};
        }
    }
    return hex(bytes);
}

std::string styleOperators(Style style)
{
    // Mode 2 Tr fills and strokes the glyph outlines, so labels and headings look heavier by the
    // stroke width. Body and Muted only fill, in black and in 40% grey.
    switch (style) {
    case Style::Body: return "0 Tr 0 g";
    case Style::Label: return "2 Tr 0.3 w 0.2 g 0.2 G";
    case Style::Heading: return "2 Tr 0.35 w 0 g 0 G";
    case Style::Muted: return "0 Tr 0.4 g";
    }
    return "0 Tr 0 g";
}

std::u32string baseTitle(std::u32string_view title)
{
    std::u32string t(title);
    // Control characters become spaces, because the title ends up in the Info title and in every
    // page header.
    for (char32_t& c : t)
        if (c < 0x20 || c == 0x7F)
            c = ' ';
    return t;
}

} // namespace

Document Document::create(std::u32string_view title)
{
    Document doc;
    std::random_device random;
    // Four random 32-bit values give sixteen bytes; hex-encoded, they form the id that the trailer
    // repeats in both /ID slots.
    std::string id;
    for (int i = 0; i < 4; ++i) {
        const std::uint32_t v = random();
        id += {char(v), char(v >> 8), char(v >> 16), char(v >> 24)};
    }
    doc.m_id = hex(id);
    doc.m_appended = "%PDF-1.7\n%\xE2\xE3\xCF\xD3\n";
    // If gmtime_r fails the date stays empty, and so does /CreationDate.
    char date[32] = "";
    const std::time_t now = std::time(nullptr);
    std::tm utc{};
    if (gmtime_r(&now, &utc))
        std::strftime(date, sizeof date, "D:%Y%m%d%H%M%SZ", &utc);
    // The Info object is frozen at once, so it is among the first frozen bytes.
    doc.freeze(kInfo, plainObject(kInfo, "<< /Title <FEFF" + utf16Hex(baseTitle(title))
                                             + "> /Producer (Pramblewick SQLite Viewer) /Creator (Pramblewick SQLite Viewer)"
                                             + " /CreationDate (" + date + ") >>"));
    // The page tree starts with a single level, whose new node is both the root and the parent of
    // the first pages.
    doc.m_levels.push_back({doc.allocate(), {}, {}});
    return doc;
}

void Document::freeze(std::uint32_t n, const std::string& bytes)
{
    // The piece records where the bytes sit inside m_appended, for the journal of the next save.
    // The pending xref entry takes the offset appendedEnd gives before the bytes are added, which
    // is where this object starts.
    m_frozenNow.push_back({n, m_appended.size(), bytes.size()});
    m_pending.emplace_back(n, appendedEnd());
    m_appended += bytes;
}

// ---- Layout -------------------------------------------------------------------------------------------------

void Document::add(const Content& content, std::u32string_view title)
{
    const std::u32string pageTitle = baseTitle(title);
    // No page is open right after create or after a page was finished.
    if (m_pageObj == 0)
        newPage(pageTitle);
    if (content.row) {
        // A row needs 9 + 17 + 2.5 points plus 13 for a first line, 41.5 in all. With the cursor
        // at 80 only 38.5 would remain, below the 46 bottom, so the row moves to a new page. A row
        // on an empty page never moves.
        const double need = kRowGap + kHeadingLeading + kAfterHeading + 13;
        if (!pageIsEmpty() && m_cursor - need < kBodyBottom) {
            finishPage(false);
            newPage(pageTitle);
        }
        if (!pageIsEmpty())
            m_cursor -= kRowGap;
        drawRowHeading(content.heading);
    }
    for (const Paragraph& paragraph : content.paragraphs) {
        const Flat flat = flatten(paragraph);
        // Leading is 1.3 times the size, so 9-point text takes 11.7 points per line.
        const double leading = paragraph.size * 1.3;
        // A long paragraph is laid out a window of characters at a time, so that memory follows the window and
        // not the text. The last line of a window is laid out again with the next one.
        std::size_t from = 0;
        bool wrapped = false;
        for (;;) {
            // A window covers up to 8192 characters. A 20,000-character paragraph is laid out in
            // windows, each starting at the held-back line of the one before, until a window
            // reaches the end.
            std::size_t to = std::min(flat.chars.size(), from + kWindow);
            const bool last = to == flat.chars.size();
            const Shaped shaped = shapeRange(flat, from, to);
            const auto bounds =
                wrap(shaped.items, paragraph.size, kTextWidth, kIndent, paragraph.indentAfterLineFeed, wrapped, from > 0);
            // Unless the window reaches the paragraph's end, its last line is held back and laid
            // out again with the next window. A window that yields only one line draws it.
            const std::size_t drawn = last || bounds.size() < 2 ? bounds.size() : bounds.size() - 1;
            std::vector<Line> lines;
            for (std::size_t i = 0; i < drawn; ++i)
                lines.push_back(clusterLine(shaped, shaped.items.data() + bounds[i].begin,
                                            shaped.items.data() + bounds[i].end, paragraph.size));
            // Text extraction shows no empty lines: their line feeds go with the last character before them.
            Cluster* lastDrawn = nullptr;
            for (Line& line : lines) {
                if (!line.clusters.empty())
                    lastDrawn = &line.clusters.back();
                else if (lastDrawn && lastDrawn->text.size() < 4 * 40)
                    lastDrawn->text.push_back(U'\n');
            }
            for (std::size_t i = 0; i < lines.size(); ++i) {
                const Line& line = lines[i];
                // An empty first line of the paragraph's first window does not come here. It falls
                // through, takes a full leading, and drawLine draws nothing for it. Here the small
                // gap is clamped so the cursor never goes below the body bottom.
                if (line.clusters.empty() && (i > 0 || from > 0)) {
                    // An empty line shows as a small gap: a full line's gap would make text extraction start a
                    // new block and add a line feed of its own.
                    m_cursor -= std::min(kBlankLineGap, std::max(0.0, m_cursor - kBodyBottom));
                    continue;
                }
                // The line's glyphs are counted before drawing. If the group's ids plus these
                // could pass kMaxCids, the page is finished with its group closed, and the line
                // goes on a new page in a new group. The count can be higher than needed, because
                // cidFor reuses ids the group already has.
                std::size_t glyphs = 0;
                for (const Cluster& cluster : line.clusters)
                    glyphs += cluster.glyphs.size();
                const bool groupFull = m_group.cidCount() + glyphs > kMaxCids;
                if (m_cursor - leading < kBodyBottom || groupFull) {
                    finishPage(groupFull);
                    newPage(pageTitle);
                    // A page break inside a row repeats the row's heading with " (continued)".
                    if (content.row)
                        drawRowHeading(content.heading + U" (continued)");
                }
                m_cursor -= leading;
                // A line marked indented is drawn kIndent, 18 points, to the right.
                drawLine(line, kMargin + (bounds[i].indented ? kIndent : 0), m_cursor, paragraph.size);
            }
            if (drawn == bounds.size())
                break;
            const LineBounds& next = bounds[drawn];
            // The next window starts at the text index of the held-back line's first item, or at
            // the window's end when that line has no items. The line's wrapped state carries over.
            from = next.begin < shaped.items.size() ? shaped.items[next.begin].text : to;
            wrapped = next.wrapped;
        }
    }
}

bool Document::pageIsEmpty() const
{
    // newPage sets the cursor to kBodyTop, and the header and footer do not move it. So a page
    // holding only those counts as empty.
    return m_cursor >= kBodyTop;
}

void Document::drawRowHeading(std::u32string_view heading)
{
    // The grey band spans the text width: it starts 4.5 points below the heading's baseline and is
    // 16 points high.
    m_cursor -= kHeadingLeading;
    m_content += "0.9 g " + num(kMargin) + " " + num(m_cursor - 4.5) + " " + num(kTextWidth) + " "
        + num(kHeadingLeading - 1) + " re f\n";
    // The heading text is set 4 points in from the margin, inside the band.
    drawLine(singleLine({{{std::u32string(heading), Style::Heading}}, kHeadingSize}), kMargin + 4, m_cursor,
             kHeadingSize);
    m_cursor -= kAfterHeading;
}

std::size_t Document::FontGroup::cidCount() const
{
    // Ids summed over every font in the group; each font numbers its own ids from 1.
    std::size_t count = 0;
    for (const GroupFont& font : fonts)
        count += font.cids.size();
    return count;
}

std::size_t Document::fontFor(std::size_t face)
{
    // A face gets at most one font per group, found by linear search. Font index i is named
    // /F(i+1) in the content and in the page resources.
    std::vector<GroupFont>& fonts = m_group.fonts;
    for (std::size_t i = 0; i < fonts.size(); ++i)
        if (fonts[i].face == face)
            return i;
    GroupFont& font = fonts.emplace_back();
    font.face = face;
    font.faceName = FontSet::get().face(face).name();
    // All six object numbers are taken now, so pages can name the font before its objects are
    // written when the group closes or the document is saved.
    for (std::uint32_t* n : {&font.descriptor, &font.type0, &font.file, &font.cidToGid, &font.toUnicode, &font.cidFont})
        *n = allocate();
    return fonts.size() - 1;
}

std::uint16_t Document::cidFor(GroupFont& font, std::uint32_t gid, std::int32_t width, const std::u32string& text)
{
    // An id is shared only by the same glyph, width and text, so one glyph drawn with two widths
    // or for two texts gets two ids. Ids count from 1, the size after the push, so 0 is never
    // handed out.
    auto key = std::make_tuple(gid, width, text);
    const auto found = font.index.find(key);
    if (found != font.index.end())
        return found->second;
    font.cids.push_back({gid, width, text});
    const auto cid = std::uint16_t(font.cids.size());
    font.index.emplace(std::move(key), cid);
    // Tells fontObject that the loaded mapping objects no longer cover every id.
    font.cidsChanged = true;
    return cid;
}

void Document::drawLine(const Line& line, double x, double y, double size)
{
    if (line.clusters.empty())
        return;
    // Text is placed with absolute text matrices. pen holds the x position in points, and advances
    // are in thousandths of the size, so advance 500 at 11 points moves the pen 5.5.
    double pen = x + line.shift;
    std::string ops = "BT 1 0 0 1 " + num(pen) + " " + num(y) + " Tm";
    std::optional<Style> currentStyle;
    std::optional<std::size_t> currentFont;
    std::string run;
    // Codes in a row share one Tj. The viewer then advances by each id's /W width, which cidFor
    // keyed from the same advance, so the viewer and pen stay in step.
    const auto flush = [&] {
        if (!run.empty())
            ops += " <" + run + "> Tj";
        run.clear();
    };
    // Each id is written as two bytes, high byte first, as the Identity-H encoding of the Type0
    // font takes them.
    const auto code = [](std::uint16_t cid) { return hex(std::string{char(cid >> 8), char(cid & 0xFF)}); };
    for (const Cluster& cluster : line.clusters) {
        // A change of style or font first ends the current run, so the new operators apply only to
        // the glyphs that follow.
        if (currentStyle != cluster.style) {
            flush();
            ops += " " + styleOperators(cluster.style);
            currentStyle = cluster.style;
        }
        const std::size_t font = fontFor(cluster.face);
        if (currentFont != font) {
            flush();
            ops += " /F" + std::to_string(font + 1) + " " + num(size) + " Tf";
            currentFont = font;
        }
        GroupFont& groupFont = m_group.fonts[font];
        // show draws one glyph at its own position, then moves the matrix back to the baseline at
        // then, so whatever follows starts from the pen.
        const auto show = [&](std::uint16_t cid, double atX, double atY, double then) {
            flush();
            ops += " 1 0 0 1 " + num(atX) + " " + num(atY) + " Tm <" + code(cid) + "> Tj 1 0 0 1 " + num(then) + " "
                + num(y) + " Tm";
        };
        if (cluster.glyphs.size() == 1) {
            const ShapedGlyph& g = cluster.glyphs[0];
            const std::uint16_t cid = cidFor(groupFont, g.gid, g.advance, cluster.text);
            const double start = pen;
            pen += g.advance * size / 1000;
            if (g.dx == 0 && g.dy == 0)
                run += code(cid);
            else // a mark placed by the face: drawn at its offset, then the pen goes on from where it was
                show(cid, start + g.dx * size / 1000, y + g.dy * size / 1000, pen);
            continue;
        }
        // A cluster of several glyphs: text extraction sees its first glyph only, as wide as the whole cluster
        // and standing for all its characters; the others are placed one by one, with no width and no text.
        std::int32_t total = 0;
        for (const ShapedGlyph& g : cluster.glyphs)
            total += g.advance;
        const double start = pen;
        double at = start;
        for (std::size_t i = 0; i < cluster.glyphs.size(); ++i) {
            const ShapedGlyph& g = cluster.glyphs[i];
            // Only the first glyph's id carries width and text. Glyphs with advances 300, 0 and
            // 200 get ids of width 500, 0 and 0, and after each glyph the matrix returns to start
            // plus 500 thousandths of the size.
            const std::uint16_t cid = cidFor(groupFont, g.gid, i == 0 ? total : 0, i == 0 ? cluster.text : U"");
            show(cid, at + g.dx * size / 1000, y + g.dy * size / 1000, start + total * size / 1000);
            at += g.advance * size / 1000;
        }
        pen = start + total * size / 1000;
    }
    flush();
    m_content += ops + " ET\n";
}

void Document::newPage(std::u32string_view title)
{
    // A closed group is replaced by an empty one with the next serial number, which goes into the
    // group's subset tags.
    if (!m_group.open) {
        m_group = FontGroup{};
        m_group.open = true;
        m_group.serial = ++m_groupSerial;
    }
    m_pageObj = allocate();
    m_contentObj = allocate();
    ++m_pages;
    ++m_group.pages;
    // The page joins the tree as soon as it opens, so the node counts include it before it is
    // finished.
    addPageToTree(m_pageObj);
    m_content.clear();
    m_cursor = kBodyTop;

    // Header: the file's name, cut with an ellipsis when it does not fit; a rule below it.
    const auto header = [](std::u32string_view text) {
        return singleLine({{{std::u32string(text), Style::Muted}}, kSmallSize});
    };
    Line line = header(title);
    if (widthOf(line, kSmallSize) > kTextWidth) {
        // Binary search for the longest prefix that fits with an ellipsis: keep always fits and
        // over never does. For a 100-character title the first test keeps 50 characters, then 75
        // or 25, and so on until keep + 1 == over.
        std::size_t keep = 0;
        std::size_t over = title.size();
        while (keep + 1 < over) {
            const std::size_t mid = (keep + over) / 2;
            if (widthOf(header(std::u32string(title.substr(0, mid)) + U'\u2026'), kSmallSize) <= kTextWidth)
                keep = mid;
            else
                over = mid;
        }
        line = header(std::u32string(title.substr(0, keep)) + U'\u2026');
    }
    drawLine(line, kMargin, kHeaderBaseline, kSmallSize);
    m_content += "q 0.7 G 0.5 w " + num(kMargin) + " " + num(kHeaderRule) + " m " + num(kPageWidth - kMargin) + " "
        + num(kHeaderRule) + " l S Q\n";

    // Footer: the page number, centred.
    line = singleLine({{{U"Page " + fromAscii(std::to_string(m_pages)), Style::Muted}}, kSmallSize});
    // Centred on the measured width, so a 40-point label starts at (595.28 - 40) / 2 = 277.64.
    drawLine(line, (kPageWidth - widthOf(line, kSmallSize)) / 2, kFooterBaseline, kSmallSize);
}

void Document::finishPage(bool forceClose)
{
    // The content is deflated only when its page is finished; the open page's content goes into
    // the tail uncompressed.
    freeze(m_contentObj, streamObject(m_contentObj, " /Filter /FlateDecode", deflate(m_content)));
    // The page object lists the current group's fonts, whose objects are written later under the
    // numbers already taken.
    freeze(m_pageObj, pageObject());
    afterPageFinished();
    m_pageObj = m_contentObj = 0;
    m_content.clear();
    // The group closes when forced because its ids would overflow, after 64 pages, or when its ids
    // reach kGroupCids.
    if (forceClose || m_group.pages >= kGroupPages || m_group.cidCount() >= kGroupCids)
        closeGroup();
}

void Document::closeGroup()
{
    for (GroupFont& font : m_group.fonts) {
        // All six objects of every font are frozen. A failed subset throws before the group is
        // marked closed.
        for (std::uint32_t n : {font.descriptor, font.type0, font.file, font.cidToGid, font.toUnicode, font.cidFont}) {
            const auto bytes = fontObject(font, n);
            if (!bytes)
                throw std::runtime_error("font subsetting failed");
            freeze(n, *bytes);
        }
    }
    m_group.open = false;
    // The xref section written on closing indexes every object frozen since the previous section.
    writeFrozenXref();
}

namespace {

std::string xrefTable(std::vector<std::pair<std::uint32_t, std::uint64_t>> entries)
{
    // Entries sorted by object number are split into runs of consecutive numbers, one subsection
    // per run. Objects 3, 4, 5 and 9 give a "3 3" subsection with three lines and a "9 1"
    // subsection with one. Each line is 20 bytes, with the offset in ten digits.
    std::sort(entries.begin(), entries.end());
    // Every table opens with object 0 as the free entry.
    std::string out = "xref\n0 1\n0000000000 65535 f\r\n";
    std::size_t i = 0;
    while (i < entries.size()) {
        std::size_t j = i + 1;
        while (j < entries.size() && entries[j].first == entries[j - 1].first + 1)
            ++j;
        out += std::to_string(entries[i].first) + " " + std::to_string(j - i) + "\n";
        for (std::size_t k = i; k < j; ++k) {
            char line[24];
            std::snprintf(line, sizeof line, "%010llu 00000 n\r\n", static_cast<unsigned long long>(entries[k].second));
            out += line;
        }
        i = j;
    }
    return out;
}

} // namespace

std::string Document::trailer(std::uint64_t prev, bool withState) const
{
    // /Size is m_next, and the trailer links to the previous section through /Prev when there is
    // one. /PWState points at the state stream only in a section rendered for a save or an image.
    std::string t = "trailer\n<< /Size " + std::to_string(m_next) + " /Root " + ref(kCatalog) + " /Info " + ref(kInfo)
        + " /ID [<" + m_id + "> <" + m_id + ">]";
    if (prev)
        t += " /Prev " + std::to_string(prev);
    if (withState)
        t += " /PWState " + ref(kState);
    return t + " >>\n";
}

void Document::writeFrozenXref()
{
    // The section starts at the current end, and that offset becomes the next section's /Prev. The
    // pending entries are cleared because this section now indexes them.
    const std::uint64_t at = appendedEnd();
    m_appended += xrefTable(m_pending) + trailer(m_prevXref, false) + "startxref\n" + std::to_string(at) + "\n%%EOF\n";
    m_prevXref = at;
    m_pending.clear();
}

// ---- Page tree ----------------------------------------------------------------------------------------------

void Document::addPageToTree(std::uint32_t page)
{
    // Reopen the levels closed when their node was written for good, from the root down.
    for (std::size_t i = m_levels.size() - 1; i-- > 0;) {
        // Level 0 holds the pages and the last level is the root. A level whose obj is 0 was
        // closed by afterPageFinished, so it gets a new node, added to its parent with a count of
        // 0. The loop never visits the root.
        if (m_levels[i].obj != 0)
            continue;
        m_levels[i] = Level{allocate(), {}, {}};
        m_levels[i + 1].kids.push_back(m_levels[i].obj);
        m_levels[i + 1].counts.push_back(0);
    }
    // The page counts 1 in its node. Each higher level's last count, the one on the path to this
    // page, grows by one.
    m_levels[0].kids.push_back(page);
    m_levels[0].counts.push_back(1);
    for (std::size_t i = 1; i < m_levels.size(); ++i)
        ++m_levels[i].counts.back();
}

void Document::afterPageFinished()
{
    // From level 0 upward, each level with kFanout kids is frozen and emptied, then the check
    // moves to its parent, which may now be full too. A full top level first gets a new root above
    // it, holding the old node with its summed count, so the frozen node has a parent to name.
    for (std::size_t i = 0; m_levels[i].kids.size() == kFanout; ++i) {
        if (i + 1 == m_levels.size()) {
            std::uint64_t count = 0;
            for (std::uint64_t c : m_levels[i].counts)
                count += c;
            m_levels.push_back(Level{allocate(), {m_levels[i].obj}, {count}});
        }
        freeze(m_levels[i].obj, nodeObject(i, m_levels[i + 1].obj));
        // Level{} has obj 0, the mark addPageToTree looks for when it reopens a level.
        m_levels[i] = Level{};
    }
}

std::string Document::nodeObject(std::size_t level, std::uint32_t parent) const
{
    const Level& l = m_levels[level];
    std::string body = "<< /Type /Pages /Kids [";
    // The count is the sum of the kids' counts. The root, called with parent 0, gets no /Parent.
    std::uint64_t count = 0;
    for (std::size_t k = 0; k < l.kids.size(); ++k) {
        if (k)
            body += ' ';
        body += ref(l.kids[k]);
        count += l.counts[k];
    }
    body += "] /Count " + std::to_string(count);
    if (parent)
        body += " /Parent " + ref(parent);
    return plainObject(l.obj, body + " >>");
}

std::string Document::pageObject() const
{
    std::string fonts;
    for (std::size_t i = 0; i < m_group.fonts.size(); ++i)
        fonts += " /F" + std::to_string(i + 1) + " " + ref(m_group.fonts[i].type0);
    // The parent is the level-0 node, the one holding the open page.
    return plainObject(m_pageObj, "<< /Type /Page /Parent " + ref(m_levels[0].obj) + " /MediaBox [0 0 " + num(kPageWidth)
                                      + " " + num(kPageHeight) + "] /Resources << /Font <<" + fonts
                                      + " >> >> /Contents " + ref(m_contentObj) + " >>");
}

std::string Document::catalogObject() const
{
    // The catalog points at the current root, the last level. It is part of the tail, so it
    // follows any root added later.
    return plainObject(kCatalog, "<< /Type /Catalog /Pages " + ref(m_levels.back().obj) + " >>");
}

// ---- Fonts --------------------------------------------------------------------------------------------------

bool Document::ensureProgram(GroupFont& g)
{
    // A program built once in this session is used as it is.
    if (g.program)
        return true;
    // A program loaded with the file is kept when it holds the glyph of every id. program then
    // stays empty, so fontObject copies the loaded bytes.
    const std::set<std::uint32_t> have(g.programGlyphs.begin(), g.programGlyphs.end());
    bool complete = !g.programGlyphs.empty() && m_oldObjects.count(g.file);
    for (const CidEntry& e : g.cids)
        complete = complete && have.count(e.gid);
    if (complete)
        return true;
    // Otherwise a new subset needs the face, and a font without one fails.
    if (!g.face)
        return false;
    std::vector<std::uint32_t> gids;
    for (const CidEntry& e : g.cids)
        gids.push_back(e.gid);
    // The subset gets every id's glyph. oldGids lists the program's glyphs in their new order, so
    // index i is the new number of glyph oldGids[i].
    const auto subset = FontSet::get().face(*g.face).subset(gids);
    if (!subset)
        return false;
    g.programGlyphs = subset->oldGids;
    // /Length1 records the program's size before it is deflated.
    g.program = streamObject(g.file, " /Filter /FlateDecode /Length1 " + std::to_string(subset->program.size()),
                             deflate(subset->program));
    return true;
}

std::optional<std::string> Document::fontObject(GroupFont& g, std::uint32_t n)
{
    const auto old = m_oldObjects.find(n);
    const bool haveOld = old != m_oldObjects.end();
    // m_oldObjects maps an object number to an offset and length in m_oldTail, so loaded objects
    // can be copied byte for byte.
    const auto reuse = [&] { return m_oldTail.substr(old->second.first, old->second.second); };
    if (!ensureProgram(g))
        return std::nullopt;
    const bool fresh = g.program.has_value();

    // The subset tag: six capitals, the same every time this font's objects are made (FNV-1a of id, group serial
    // and the font's object number).
    std::uint32_t v = 2166136261u;
    for (char c : m_id + "/" + std::to_string(m_group.serial) + "/" + std::to_string(g.type0))
        v = (v ^ std::uint8_t(c)) * 16777619u;
    std::string tag;
    for (int i = 0; i < 6; ++i, v /= 26)
        tag.push_back(char('A' + v % 26));
    // The PostScript part is the face name up to its last dot, or the whole name when it has no
    // dot. Every character other than letters, digits and '-' becomes '-'.
    std::string postScript = g.faceName.substr(0, g.faceName.rfind('.'));
    for (char& c : postScript)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '-')
            c = '-';
    const std::string baseFont = "/" + tag + "+" + postScript;

    // The program is the new subset when one was made, and the loaded bytes otherwise.
    if (n == g.file)
        return fresh ? *g.program : reuse();
    if (n == g.descriptor || n == g.type0) {
        // The descriptor and the Type0 font do not change once written, so loaded ones are copied.
        if (haveOld)
            return reuse();
        if (n == g.type0)
            return plainObject(n, "<< /Type /Font /Subtype /Type0 /BaseFont " + baseFont
                                      + " /Encoding /Identity-H /DescendantFonts [" + ref(g.cidFont) + "] /ToUnicode "
                                      + ref(g.toUnicode) + " >>");
        if (!g.face)
            return std::nullopt;
        const FontMetrics& m = FontSet::get().face(*g.face).metrics();
        return plainObject(n, "<< /Type /FontDescriptor /FontName " + baseFont + " /Flags 4 /FontBBox ["
                                  + std::to_string(m.bbox[0]) + " " + std::to_string(m.bbox[1]) + " "
                                  + std::to_string(m.bbox[2]) + " " + std::to_string(m.bbox[3])
                                  + "] /ItalicAngle 0 /Ascent " + std::to_string(m.ascent) + " /Descent "
                                  + std::to_string(m.descent) + " /CapHeight " + std::to_string(m.capHeight)
                                  + " /StemV 80 /FontFile2 " + ref(g.file) + " >>");
    }
    // Loaded mapping objects stay valid while no ids were added. A new program renumbers its
    // glyphs, so in that case the CIDToGIDMap is rebuilt anyway.
    if (haveOld && !g.cidsChanged && !(fresh && n == g.cidToGid))
        return reuse();
    if (n == g.cidToGid) {
        std::map<std::uint32_t, std::uint16_t> newGid;
        for (std::size_t i = 0; i < g.programGlyphs.size(); ++i)
            newGid.emplace(g.programGlyphs[i], std::uint16_t(i));
        // Two bytes per id, high byte first, with slot 0 left zero for the unused id 0. With
        // program glyphs [0, 37, 52], an id for glyph 52 maps to 2. A glyph missing from the
        // program maps to 0.
        std::string map(2 * (g.cids.size() + 1), '\0');
        for (std::size_t i = 0; i < g.cids.size(); ++i) {
            const std::uint16_t gid = newGid.count(g.cids[i].gid) ? newGid[g.cids[i].gid] : 0;
            map[2 * (i + 1)] = char(gid >> 8);
            map[2 * (i + 1) + 1] = char(gid & 0xFF);
        }
        return streamObject(n, " /Filter /FlateDecode", deflate(map));
    }
    if (n == g.toUnicode) {
        // The further glyphs of a cluster stand for no text of their own: the first one carries it all.
        std::vector<std::size_t> mapped;
        for (std::size_t i = 0; i < g.cids.size(); ++i)
            if (!g.cids[i].text.empty())
                mapped.push_back(i);
        std::string cmap = "/CIDInit /ProcSet findresource begin\n12 dict begin\nbegincmap\n"
                           "/CIDSystemInfo << /Registry (Adobe) /Ordering (UCS) /Supplement 0 >> def\n"
                           "/CMapName /Adobe-Identity-UCS def\n/CMapType 2 def\n"
                           "1 begincodespacerange\n<0000> <FFFF>\nendcodespacerange\n";
        // A bfchar block holds at most 100 entries, so 250 mapped ids give blocks of 100, 100 and
        // 50. Each code is its id in four hex digits.
        for (std::size_t i = 0; i < mapped.size(); i += 100) {
            const std::size_t count = std::min<std::size_t>(100, mapped.size() - i);
            cmap += std::to_string(count) + " beginbfchar\n";
            for (std::size_t k = i; k < i + count; ++k) {
                char code[8];
                std::snprintf(code, sizeof code, "%04X", unsigned(mapped[k] + 1));
                cmap += "<" + std::string(code) + "> <" + utf16Hex(g.cids[mapped[k]].text) + ">\n";
            }
            cmap += "endbfchar\n";
        }
        cmap += "endcmap\nCMapName currentdict /CMap defineresource pop\nend\nend\n";
        return streamObject(n, " /Filter /FlateDecode", deflate(cmap));
    }
    // The descendant font with the width of every character id.
    std::string widths = " /W [1 [";
    // /W lists the widths in order from id 1. With no ids the array is left out and /DW 1000
    // applies.
    for (std::size_t i = 0; i < g.cids.size(); ++i)
        widths += (i ? " " : "") + std::to_string(g.cids[i].width);
    widths += "]]";
    return plainObject(n, "<< /Type /Font /Subtype /CIDFontType2 /BaseFont " + baseFont
                              + " /CIDSystemInfo << /Registry (Adobe) /Ordering (Identity) /Supplement 0 >>"
                              + " /FontDescriptor " + ref(g.descriptor) + " /DW 1000"
                              + (g.cids.empty() ? std::string() : widths) + " /CIDToGIDMap " + ref(g.cidToGid) + " >>");
}

// ---- Writing ------------------------------------------------------------------------------------------------

std::vector<std::pair<std::uint32_t, std::string>> Document::tailObjects()
{
    // Least often changed first, so that an unchanged front of the tail is not written again.
    std::vector<std::pair<std::uint32_t, std::string>> out;
    // The order is each open font's six objects, then the catalog, the open page, the tree nodes
    // from the root down, and last the open page's content, uncompressed.
    for (GroupFont& font : m_group.fonts) {
        for (std::uint32_t n : {font.descriptor, font.type0, font.file, font.cidToGid, font.toUnicode, font.cidFont}) {
            auto bytes = fontObject(font, n);
            if (!bytes)
                throw std::runtime_error("font subsetting failed");
            out.emplace_back(n, std::move(*bytes));
        }
    }
    out.emplace_back(kCatalog, catalogObject());
    out.emplace_back(m_pageObj, pageObject());
    for (std::size_t i = m_levels.size(); i-- > 0;)
        out.emplace_back(m_levels[i].obj, nodeObject(i, i + 1 < m_levels.size() ? m_levels[i + 1].obj : 0));
    out.emplace_back(m_contentObj, streamObject(m_contentObj, "", m_content));
    return out;
}

Document::Rendered Document::render(std::uint64_t base, const std::string& frozen,
                                    std::vector<std::pair<std::uint32_t, std::uint64_t>> entries, std::uint64_t prev,
                                    const std::vector<std::pair<std::uint32_t, std::string>>& tail) const
{
    Rendered r;
    r.bytes = frozen;
    // The state stream is built before the tail entries are added. It therefore records where the
    // tail starts, the entries of the frozen objects only, and prev.
    const std::string state = streamObject(kState, "", stateText(base + frozen.size(), entries, prev));
    for (const auto& [n, bytes] : tail) {
        // Each tail object is indexed at base plus its position, so the same tail can be laid out
        // either at the old tail's place or past the file's end.
        entries.emplace_back(n, base + r.bytes.size());
        r.bytes += bytes;
    }
    entries.emplace_back(kState, base + r.bytes.size());
    r.bytes += state;
    r.xrefAt = base + r.bytes.size();
    r.bytes += xrefTable(entries) + trailer(prev, true) + "startxref\n" + std::to_string(r.xrefAt) + "\n%%EOF\n";
    return r;
}

std::string Document::image()
{
    // The frozen bytes and the tail, laid out as they belong from m_oldTailStart on.
    return render(m_oldTailStart, m_appended, m_pending, m_prevXref, tailObjects()).bytes;
}

bool Document::save(File& file)
{
    const auto tail = tailObjects();
    const std::string image = render(m_oldTailStart, m_appended, m_pending, m_prevXref, tail).bytes;
    // same counts the leading bytes of the new tail that already match the file, so the move below
    // rewrites only from the first difference.
    std::size_t same = 0;
    const std::size_t limit = std::min(image.size(), m_oldTail.size());
    while (same < limit && image[same] == m_oldTail[same])
        ++same;
    const std::uint64_t oldEnd = m_oldTailStart + m_oldTail.size();
    const std::uint64_t newEnd = m_oldTailStart + image.size();

    // The journal: everything this call froze and the whole new tail, laid out past both ends, with the
    // pending objects of the loaded state and its chain of sections. Its "startxref" goes last, inside one page.
    std::string frozen;
    for (const Piece& piece : m_frozenNow)
        frozen.append(m_appended, piece.at, piece.length);
    // The journal starts past both the old end and the new end, so neither the file's current
    // document nor the later move overlaps it.
    std::uint64_t at = std::max(oldEnd, newEnd);
    Rendered journal;
    std::size_t switchLength = 0;
    for (int attempt = 0;; ++attempt) {
        // The journal's xref indexes the loaded state's pending objects, this call's frozen
        // objects at their journal offsets, and the tail. It links to m_loadedPrev, so it stands
        // as a complete section of its own.
        auto entries = m_loadedPending;
        std::uint64_t offset = at;
        for (const Piece& piece : m_frozenNow) {
            entries.emplace_back(piece.num, offset);
            offset += piece.length;
        }
        journal = render(at, frozen, std::move(entries), m_loadedPrev, tail);
        switchLength = journal.bytes.size() - journal.bytes.rfind("startxref");
        const std::uint64_t switchAt = at + journal.bytes.size() - switchLength;
        // If the final startxref would cross a 4096-byte page, the journal moves to the next page
        // boundary and is laid out again, since its offsets change. After four tries it is kept
        // where it falls. For example, switchAt 8180 with a 30-byte switch would cross 8192, so at
        // grows by 12.
        if (switchAt % kWritePage + switchLength <= kWritePage || attempt == 3)
            break;
        at += kWritePage - switchAt % kWritePage;
    }
    const std::uint64_t switchAt = at + journal.bytes.size() - switchLength;
    // Until the switch the file's last "startxref" names the section the document was loaded from.
    const std::string digits = std::to_string(journal.xrefAt);
    // The placeholder has the switch's exact length: the loaded xref offset is zero-padded to the
    // journal's digit count, so 9000 against 123456 gives "009000". If the old offset has more
    // digits, no such placeholder exists and the save gives up before writing anything.
    std::string old = std::to_string(m_loadedXref);
    if (old.size() > digits.size())
        return false;
    const std::string placeholder = "startxref\n" + std::string(digits.size() - old.size(), '0') + old + "\n%%EOF\n";

    // Write order: first the placeholder, so the file's last startxref still names the loaded
    // section; then the journal up to the switch; then the switch in one write inside one page,
    // after which the journal is the document.
    const auto undo = [&] {
        // Should the cut fail, the file keeps a few unused bytes; the document in it is the old one either way.
        file.truncate(oldEnd);
        return false;
    };
    // A full disk fails one of these writes; cutting the file back leaves the document as it was.
    if (!file.writeAt(placeholder, switchAt) || !file.writeAt(std::string_view(journal.bytes).substr(0, switchAt - at), at)
        || !file.writeAt(std::string_view(journal.bytes).substr(switchAt - at), switchAt))
        return undo();

    // The new document is on disk. Moving it into place keeps the file from growing by a tail per call; when
    // the move or the cut fails, the journal stays the document until a later call moves it.
    if (file.writeAt(std::string_view(image).substr(same), m_oldTailStart + same))
        file.truncate(newEnd);
    // Returns true once the switch is written, whether or not the move and the cut succeeded.
    return true;
}

} // namespace pdfw
