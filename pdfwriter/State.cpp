// The crash-safe state: written into the file's tail at every call, read back, checked against the file, and,
// when it does not fit, the document recovered from the file's own structure instead.
#include "Document.h"

#include "File.h"
#include "Font.h"
#include "Objects.h"
#include "PdfReader.h"

#include <zlib.h>

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <set>

namespace pdfw {
namespace {

// Words and numbers of the state's text, which blanks and line ends separate alike.
class Tokens {
public:
    explicit Tokens(std::string_view text) : m_text(text) {}
    std::string_view next()
    {
        while (m_pos < m_text.size() && (m_text[m_pos] == ' ' || m_text[m_pos] == '\n'))
            ++m_pos;
        const std::size_t start = m_pos;
        while (m_pos < m_text.size() && m_text[m_pos] != ' ' && m_text[m_pos] != '\n')
            ++m_pos;
        return m_text.substr(start, m_pos - start);
    }
    template <typename T> T number()
    {
        const std::string_view t = next();
        T v{};
        const auto [p, ec] = std::from_chars(t.data(), t.data() + t.size(), v);
        if (ec != std::errc() || p != t.data() + t.size())
            throw ParseError("bad state number");
        return v;
    }
    void expect(std::string_view word)
    {
        if (next() != word)
            throw ParseError("bad state layout");
    }

private:
    std::string_view m_text;
    std::size_t m_pos = 0;
};

template <typename T> std::string text(T v)
{
    char buf[40];
    const auto [p, ec] = std::to_chars(buf, buf + sizeof buf, v);
    return std::string(buf, p);
}

std::string crcLine(std::string_view text)
{
    char crc[24];
    std::snprintf(crc, sizeof crc, "crc %08lx\n",
                  crc32(0, reinterpret_cast<const Bytef*>(text.data()), uInt(text.size())));
    return crc;
}

// Puts the fields into the state's text: a record per line, its words and numbers apart by one blank.
class StateWriter {
public:
    static constexpr bool kReading = false;

    void line() { m_separator = '\n'; }
    void key(std::string_view word)
    {
        line();
        this->word(word);
    }
    void word(std::string_view word)
    {
        if (!m_text.empty())
            m_text += m_separator;
        m_text += word;
        m_separator = ' ';
    }
    template <typename T> void number(const T& v) { word(text(v)); }
    void token(const std::string& v) { word(v); }
    // Characters as hexadecimal code points, a comma between; "-" for none.
    void chars(const std::u32string& chars)
    {
        std::string out = chars.empty() ? "-" : "";
        for (std::size_t i = 0; i < chars.size(); ++i)
            out += (i ? "," : "") + hexText(std::uint32_t(chars[i]));
        word(out);
    }
    std::size_t count(std::size_t size, std::size_t)
    {
        number(size);
        return size;
    }
    template <typename C> const auto& element(const C& items, std::size_t i) { return items[i]; }
    void require(bool) {}

    std::string finish()
    {
        m_text += '\n';
        return m_text + crcLine(m_text);
    }

private:
    static std::string hexText(std::uint32_t v)
    {
        char buf[16];
        const auto [p, ec] = std::to_chars(buf, buf + sizeof buf, v, 16);
        return std::string(buf, p);
    }

    std::string m_text;
    char m_separator = ' ';
};

// Takes the fields back from the state's text; anything out of place or out of bounds throws.
class StateReader {
public:
    static constexpr bool kReading = true;

    explicit StateReader(std::string_view text) : m_tokens(text) {}
    void line() {}
    void key(std::string_view word) { m_tokens.expect(word); }
    void word(std::string_view word) { m_tokens.expect(word); }
    template <typename T> void number(T& v) { v = m_tokens.number<T>(); }
    void token(std::string& v) { v = std::string(m_tokens.next()); }
    void chars(std::u32string& chars)
    {
        const std::string_view t = m_tokens.next();
        if (t == "-")
            return;
        for (std::size_t p = 0; p < t.size();) {
            const std::size_t q = std::min(t.find(',', p), t.size());
            std::uint32_t c = 0;
            const auto [ptr, ec] = std::from_chars(t.data() + p, t.data() + q, c, 16);
            require(ec == std::errc() && ptr == t.data() + q && c <= 0x10FFFF);
            chars.push_back(char32_t(c));
            p = q + 1;
        }
        require(!chars.empty());
    }
    std::size_t count(std::size_t, std::size_t most)
    {
        const auto n = m_tokens.number<std::size_t>();
        require(n <= most);
        return n;
    }
    // Grows the list by one: a count read from the file never sizes anything ahead of its items.
    template <typename C> auto& element(C& items, std::size_t) { return items.emplace_back(); }
    void require(bool ok)
    {
        if (!ok)
            throw ParseError("bad state");
    }

private:
    Tokens m_tokens;
};

} // namespace

// The one list of the state's fields, in the order they stand in the text.
template <typename Io, typename Doc, typename Number, typename Entries>
void Document::stateFields(Io& io, Doc& doc, Number& tailStart, Number& prev, Entries& pending)
{
    io.word("PSVPDF-STATE");
    io.word("2");
    io.key("tail");
    io.number(tailStart);
    io.key("id");
    io.token(doc.m_id);
    io.require(doc.m_id.size() == 32);
    io.key("next");
    io.number(doc.m_next);
    io.key("prev");
    io.number(prev);
    io.key("pages");
    io.number(doc.m_pages);
    io.key("page");
    io.number(doc.m_pageObj);
    io.number(doc.m_contentObj);
    io.key("cursor");
    io.number(doc.m_cursor);
    io.key("serial");
    io.number(doc.m_groupSerial);

    io.key("pending");
    for (std::size_t i = 0, n = io.count(pending.size(), SIZE_MAX); i < n; ++i) {
        auto& [num, offset] = io.element(pending, i);
        io.line();
        io.number(num);
        io.number(offset);
    }

    io.key("levels");
    const std::size_t levels = io.count(doc.m_levels.size(), 16);
    io.require(levels != 0);
    for (std::size_t i = 0; i < levels; ++i) {
        auto& level = io.element(doc.m_levels, i);
        io.key("level");
        io.number(level.obj);
        for (std::size_t k = 0, kids = io.count(level.kids.size(), kFanout); k < kids; ++k) {
            io.number(io.element(level.kids, k));
            io.number(io.element(level.counts, k));
        }
    }

    auto& group = doc.m_group;
    if constexpr (Io::kReading)
        group.open = true;
    io.key("group");
    io.number(group.serial);
    io.number(group.pages);
    for (std::size_t f = 0, fonts = io.count(group.fonts.size(), 4096); f < fonts; ++f) {
        auto& font = io.element(group.fonts, f);
        io.key("font");
        io.token(font.faceName);
        // A face no longer found keeps its glyphs as they are; the bound then is that of any font.
        std::uint32_t glyphCount = 0x10000;
        if constexpr (Io::kReading) {
            font.face = FontSet::get().byName(font.faceName);
            if (font.face)
                glyphCount = FontSet::get().face(*font.face).glyphCount();
        }
        for (auto* n : {&font.descriptor, &font.type0, &font.file, &font.cidToGid, &font.toUnicode, &font.cidFont})
            io.number(*n);
        io.key("program");
        for (std::size_t i = 0, glyphs = io.count(font.programGlyphs.size(), glyphCount); i < glyphs; ++i) {
            if (i % 16 == 0)
                io.line();
            auto& glyph = io.element(font.programGlyphs, i);
            io.number(glyph);
            io.require(glyph < glyphCount);
        }
        io.key("cids");
        for (std::size_t i = 0, cids = io.count(font.cids.size(), kMaxCids + 2 * kGroupCids); i < cids; ++i) {
            auto& cid = io.element(font.cids, i);
            io.line();
            io.number(cid.gid);
            io.number(cid.width);
            io.chars(cid.text);
            io.require(cid.gid < glyphCount);
            if constexpr (Io::kReading)
                font.index.emplace(std::make_tuple(cid.gid, cid.width, cid.text), std::uint16_t(i + 1));
        }
    }
    io.key("end");
}

std::optional<Document> Document::load(const File& pdf)
{
    try {
        FileView file(pdf);
        const std::uint64_t xrefAt = findStartXref(file);
        const XrefSection section = readXrefSection(file, xrefAt);
        const PdfValue* stateRef = section.trailer.get("PWState");
        if (!stateRef || !stateRef->isRef() || stateRef->refNum != kState)
            return std::nullopt;
        const auto stateEntry = findEntry(file, section, kState);
        if (!stateEntry || !stateEntry->inUse || stateEntry->offset >= xrefAt)
            return recover(file, xrefAt);
        const IndirectObject state = readObjectAt(file, stateEntry->offset, kState);
        if (!state.hasStream)
            return recover(file, xrefAt);
        Document doc;
        std::uint64_t tailStart = 0;
        if (!doc.parseState(state.stream, tailStart))
            return recover(file, xrefAt);
        if (tailStart > stateEntry->offset || file.size() - tailStart > kMaxTail
            || !doc.matchesFile(file, section, tailStart))
            return recover(file, xrefAt);
        doc.m_oldTailStart = tailStart;
        doc.m_oldTail = file.read(tailStart, std::size_t(file.size() - tailStart));
        if (doc.m_oldTail.size() != file.size() - tailStart)
            return std::nullopt;
        doc.m_loadedXref = xrefAt;
        doc.m_loadedPrev = doc.m_prevXref;
        doc.m_loadedPending = doc.m_pending;

        // Cut the tail into its objects; each runs to the start of the next one.
        std::vector<std::pair<std::uint64_t, std::uint32_t>> inTail;
        for (const auto& [n, offset] : allEntries(file, section))
            if (offset >= tailStart && offset < xrefAt)
                inTail.emplace_back(offset, n);
        std::sort(inTail.begin(), inTail.end());
        for (std::size_t i = 0; i < inTail.size(); ++i) {
            const std::uint64_t end = i + 1 < inTail.size() ? inTail[i + 1].first : xrefAt;
            doc.m_oldObjects[inTail[i].second] = {std::size_t(inTail[i].first - tailStart),
                                                 std::size_t(end - inTail[i].first)};
        }
        const auto contentAt = findEntry(file, section, doc.m_contentObj);
        if (!contentAt || !contentAt->inUse)
            return std::nullopt;
        const IndirectObject content = readObjectAt(file, contentAt->offset, doc.m_contentObj);
        if (!content.hasStream)
            return std::nullopt;
        doc.m_content = content.stream;
        return doc;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

// When the saved state does not fit the file, the file itself is all there is to go on. It is used only when
// its structure holds together throughout: every cross-reference section of the chain lists objects where they
// are, no object number reaches /Size, and the page tree counts its pages right. Nothing of it is rewritten:
// the new document adds a section after the old end whose page-tree root holds the old root as its first kid,
// starts a new page and a new font group, and keeps the old newest section as the one before its own.
std::optional<Document> Document::recover(const FileView& file, std::uint64_t xrefAt)
{
    try {
        std::map<std::uint32_t, std::uint64_t> objects; // the newest place of each object
        std::optional<PdfValue> newestTrailer;
        std::uint32_t highest = 0;
        for (std::uint64_t at = xrefAt, sections = 0;; ++sections) {
            const XrefSection section = readXrefSection(file, at);
            if (!newestTrailer)
                newestTrailer = section.trailer;
            for (const auto& [n, offset] : allEntries(file, section)) {
                if (offset >= at || file.read(offset, 32).rfind(std::to_string(n) + " 0 obj\n", 0) != 0)
                    return std::nullopt;
                objects.emplace(n, offset);
                highest = std::max(highest, n);
            }
            const PdfValue* prev = section.trailer.get("Prev");
            if (!prev)
                break;
            if (!prev->isInt() || prev->integer <= 0 || std::uint64_t(prev->integer) >= at || sections > 100000)
                return std::nullopt;
            at = std::uint64_t(prev->integer);
        }
        const PdfValue& trailer = *newestTrailer;
        const PdfValue* size = trailer.get("Size");
        const PdfValue* root = trailer.get("Root");
        const PdfValue* info = trailer.get("Info");
        const PdfValue* id = trailer.get("ID");
        if (!size || !size->isInt() || size->integer <= highest || size->integer > 0x7FFFFFFF || !root
            || !root->isRef() || root->refNum != kCatalog || !info || !info->isRef() || info->refNum != kInfo
            || !objects.count(kInfo) || !id || id->kind != PdfValue::Kind::Array || id->items.empty()
            || id->items[0].text.size() != 16)
            return std::nullopt;

        // The page tree, walked whole: each node's count is the sum of its kids', each kid names its parent.
        const auto object = [&](std::uint32_t n) {
            const auto it = objects.find(n);
            if (it == objects.end())
                throw ParseError("missing object");
            return readObjectAt(file, it->second, n).value;
        };
        const PdfValue catalog = object(kCatalog);
        const PdfValue* pages = catalog.get("Pages");
        if (!pages || !pages->isRef())
            return std::nullopt;
        const std::uint32_t oldRoot = pages->refNum;
        std::set<std::uint32_t> seen;
        const auto count = [&](const auto& self, std::uint32_t n, std::uint32_t parent, int depth) -> std::uint64_t {
            const PdfValue node = object(n);
            const PdfValue* type = node.get("Type");
            const PdfValue* up = node.get("Parent");
            if (!seen.insert(n).second || depth > 32 || !type || type->kind != PdfValue::Kind::Name
                || (parent ? !(up && up->isRef() && up->refNum == parent) : up != nullptr))
                throw ParseError("bad page tree");
            if (type->text == "Page")
                return 1;
            const PdfValue* kids = node.get("Kids");
            const PdfValue* total = node.get("Count");
            if (type->text != "Pages" || !kids || kids->kind != PdfValue::Kind::Array || !total || !total->isInt())
                throw ParseError("bad page tree");
            std::uint64_t sum = 0;
            for (const PdfValue& kid : kids->items) {
                if (!kid.isRef())
                    throw ParseError("bad page tree");
                sum += self(self, kid.refNum, n, depth + 1);
            }
            if (sum != std::uint64_t(total->integer))
                throw ParseError("bad page tree");
            return sum;
        };
        const std::uint64_t pageCount = count(count, oldRoot, 0, 0);
        if (pageCount == 0 || pageCount >= 0x7FFFFFFF)
            return std::nullopt;
        const PdfValue oldRootNode = object(oldRoot);

        Document doc;
        doc.m_id = hex(id->items[0].text);
        doc.m_next = std::uint32_t(size->integer);
        doc.m_pages = std::uint32_t(pageCount);
        doc.m_prevXref = doc.m_loadedPrev = doc.m_loadedXref = xrefAt;
        doc.m_oldTailStart = file.size();
        // The old root becomes the first kid of a new one; its own kids stay as they are.
        const std::uint32_t newRoot = doc.allocate();
        std::string body = "<< /Type /Pages /Kids [";
        for (std::size_t k = 0; k < oldRootNode.get("Kids")->items.size(); ++k)
            body += (k ? " " : "") + ref(oldRootNode.get("Kids")->items[k].refNum);
        body += "] /Count " + std::to_string(pageCount) + " /Parent " + ref(newRoot) + " >>";
        doc.freeze(oldRoot, plainObject(oldRoot, body));
        doc.m_levels = {Level{}, Level{newRoot, {oldRoot}, {pageCount}}};
        return doc;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

// The state is used only when the file's newest cross-reference section says the same: the same objects at the
// same places, the same chain to the section before it, the same page count in the page tree. Anything else
// means the state or the tail was changed after it was written, and writing on would damage the file.
bool Document::matchesFile(const FileView& file, const XrefSection& section, std::uint64_t tailStart) const
{
    const PdfValue* size = section.trailer.get("Size");
    if (!size || !size->isInt() || size->integer != m_next)
        return false;
    const PdfValue* prev = section.trailer.get("Prev");
    if (m_prevXref ? !(prev && prev->isInt() && std::uint64_t(prev->integer) == m_prevXref) : prev != nullptr)
        return false;
    if (m_prevXref && (m_prevXref >= tailStart || file.read(m_prevXref, 5) != "xref\n"))
        return false;
    const PdfValue* id = section.trailer.get("ID");
    if (!id || id->kind != PdfValue::Kind::Array || id->items.empty() || hex(id->items[0].text) != m_id)
        return false;

    std::map<std::uint32_t, std::uint64_t> listed;
    for (const auto& [n, offset] : allEntries(file, section))
        if (!listed.emplace(n, offset).second)
            return false;
    std::set<std::uint32_t> tail = {kCatalog, kState, m_pageObj, m_contentObj};
    for (const Level& level : m_levels)
        tail.insert(level.obj);
    for (const GroupFont& font : m_group.fonts)
        tail.insert({font.descriptor, font.type0, font.file, font.cidToGid, font.toUnicode, font.cidFont});
    if (tail.count(0) || tail.size() != 4 + m_levels.size() + 6 * m_group.fonts.size()
        || listed.size() != m_pending.size() + tail.size())
        return false;
    for (const auto& [n, offset] : m_pending) {
        const auto it = listed.find(n);
        if (it == listed.end() || it->second != offset || offset >= tailStart || tail.count(n)
            || file.read(offset, 32).rfind(std::to_string(n) + " 0 obj\n", 0) != 0)
            return false;
    }
    std::uint64_t first = UINT64_MAX;
    for (std::uint32_t n : tail) {
        const auto it = listed.find(n);
        if (it == listed.end() || it->second < tailStart || it->second >= section.offset)
            return false;
        first = std::min(first, it->second);
    }
    if (first != tailStart)
        return false;
    const IndirectObject root = readObjectAt(file, listed[m_levels.back().obj], m_levels.back().obj);
    const PdfValue* count = root.value.get("Count");
    return count && count->isInt() && count->integer == m_pages;
}

bool Document::parseState(std::string_view stateText, std::uint64_t& tailStart)
{
    try {
        // The state's own check sum: a changed digit is caught here rather than written on.
        const std::size_t crcAt = stateText.rfind("\ncrc ");
        if (crcAt == std::string_view::npos || stateText.substr(crcAt + 1) != crcLine(stateText.substr(0, crcAt + 1)))
            return false;
        StateReader reader(stateText.substr(0, crcAt + 1));
        stateFields(reader, *this, tailStart, m_prevXref, m_pending);
        return m_pageObj != 0 && m_contentObj != 0;
    } catch (const std::exception&) {
        return false;
    }
}

std::string Document::stateText(std::uint64_t tailStart,
                                const std::vector<std::pair<std::uint32_t, std::uint64_t>>& pending,
                                std::uint64_t prev) const
{
    StateWriter writer;
    stateFields(writer, *this, tailStart, prev, pending);
    return writer.finish();
}

} // namespace pdfw
