/*
 * Reads just enough of a PDF to follow classic cross-reference tables and fetch single objects by
 * number. FileView serves bounded reads, keeping small ones in one cached window, and Lexer turns
 * a window of bytes into PdfValues. When a window ends before a value does, Lexer throws
 * Truncated, and readXrefSection and readObjectAt retry with a window four times larger, up to a
 * cap. Resolver reads the section that startxref points to, and pulls older sections in through
 * /Prev only when a lookup misses every section already read. countPages follows Root, Pages and
 * Count through the resolver and turns any failure into 0.
 */
#include "PdfReader.h"

#include "File.h"

#include <algorithm>
#include <charconv>
#include <set>

namespace pdfw {
namespace {

// Bounds the recursion of value() through nested arrays and dictionaries, so deep nesting fails
// with ParseError instead of using up the stack.
constexpr int kMaxDepth = 64;
// Caps how far a retry window may grow, and caps a stream's /Length. Starting at 4096 and growing
// by 4, the window reaches 4096 * 4^6 = 16 MiB after six retries, and the next Truncated becomes a
// ParseError.
constexpr std::size_t kMaxObjectWindow = 16u << 20;
// Caps how many sections offsetOf chains through /Prev.
constexpr std::size_t kMaxSections = 100000;

bool isSpace(char c)
{
    // PDF counts NUL as white space, next to the usual five.
    return c == 0 || c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == ' ';
}

bool isDelimiter(char c)
{
    return c == '(' || c == ')' || c == '<' || c == '>' || c == '[' || c == ']' || c == '{' || c == '}'
        || c == '/' || c == '%';
}

bool isRegular(char c)
{
    return !isSpace(c) && !isDelimiter(c);
}

int hexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Accepts only an optional sign followed by digits, covering the whole string. For example "+12"
// gives 12, while "1.0", "-" and "" fail, and a number past the int64 range fails through
// from_chars' range error.
bool parseInt(std::string_view s, std::int64_t& out)
{
    if (s.empty())
        return false;
    std::size_t i = (s[0] == '+' || s[0] == '-') ? 1 : 0;
    if (i == s.size())
        return false;
    for (std::size_t j = i; j < s.size(); ++j)
        if (s[j] < '0' || s[j] > '9')
            return false;
    // from_chars takes a leading '-' but not '+', so only a '+' is stepped over.
    const char* begin = s.data() + (s[0] == '+' ? 1 : 0);
    const auto [ptr, ec] = std::from_chars(begin, s.data() + s.size(), out);
    return ec == std::errc() && ptr == s.data() + s.size();
}

// The character check lets through digits, at most one '.', and a sign only in first place, and it
// needs one digit at least. So "-.5" reaches from_chars, while "." and "1.2.3" are refused before
// it.
bool parseReal(std::string_view s, double& out)
{
    bool digit = false;
    bool dot = false;
    for (std::size_t i = 0; i < s.size(); ++i) {
        const char c = s[i];
        if (c >= '0' && c <= '9')
            digit = true;
        else if (c == '.' && !dot)
            dot = true;
        else if (!((c == '+' || c == '-') && i == 0))
            return false;
    }
    if (!digit)
        return false;
    // Locale-independent, unlike strtod; from_chars takes no leading '+'.
    const std::string_view text = s.substr(s[0] == '+' ? 1 : 0);
    return std::from_chars(text.data(), text.data() + text.size(), out).ec == std::errc();
}

} // namespace

// A linear search in insertion order, so the first of duplicate keys wins. It returns null on
// anything but a dictionary, so callers can chain get on a resolved value without checking its
// kind first.
const PdfValue* PdfValue::get(std::string_view key) const
{
    if (kind != Kind::Dict)
        return nullptr;
    for (const auto& [k, v] : entries)
        if (k == key)
            return &v;
    return nullptr;
}

// Running off the end throws Truncated rather than a plain ParseError; that is the signal callers
// use to retry with a larger window.
char Lexer::peek() const
{
    if (m_pos >= m_data.size())
        throw Truncated();
    return m_data[m_pos];
}

void Lexer::skipSpace()
{
    while (m_pos < m_data.size()) {
        const char c = m_data[m_pos];
        if (isSpace(c)) {
            ++m_pos;
        } else if (c == '%') {
            // The comment runs up to the line end but not through it; the next pass consumes the
            // line end as white space.
            while (m_pos < m_data.size() && m_data[m_pos] != '\n' && m_data[m_pos] != '\r')
                ++m_pos;
        } else {
            break;
        }
    }
}

// Returns "" without moving when the next byte after white space is a delimiter, or when the data
// has run out.
std::string Lexer::word()
{
    skipSpace();
    const std::size_t start = m_pos;
    while (m_pos < m_data.size() && isRegular(m_data[m_pos]))
        ++m_pos;
    return std::string(m_data.substr(start, m_pos - start));
}

// Expects m_pos on the '/'. A '#' is decoded only when two hex digits follow it, so "/A#20B" gives
// "A B", while a '#' without them is kept as it is.
std::string Lexer::name()
{
    ++m_pos; // '/'
    std::string out;
    while (m_pos < m_data.size() && isRegular(m_data[m_pos])) {
        const char c = m_data[m_pos++];
        if (c == '#' && m_pos + 1 < m_data.size() && hexDigit(m_data[m_pos]) >= 0 && hexDigit(m_data[m_pos + 1]) >= 0) {
            out.push_back(char(hexDigit(m_data[m_pos]) * 16 + hexDigit(m_data[m_pos + 1])));
            m_pos += 2;
        } else {
            out.push_back(c);
        }
    }
    return out;
}

std::string Lexer::literalString()
{
    ++m_pos; // '('
    std::string out;
    // Unescaped parentheses inside the string must balance. The counter keeps "(a(b)c)" as "a(b)c"
    // and ends only at the closing bracket that matches.
    int nesting = 1;
    for (;;) {
        const char c = peek();
        ++m_pos;
        if (c == '(') {
            ++nesting;
        } else if (c == ')') {
            if (--nesting == 0)
                return out;
        } else if (c == '\\') {
            const char e = peek();
            ++m_pos;
            switch (e) {
            case 'n': out.push_back('\n'); continue;
            case 'r': out.push_back('\r'); continue;
            case 't': out.push_back('\t'); continue;
            case 'b': out.push_back('\b'); continue;
            case 'f': out.push_back('\f'); continue;
            // A backslash before a line end continues the line and adds nothing. CR LF counts as
            // one line end.
            case '\r':
                if (m_pos < m_data.size() && m_data[m_pos] == '\n')
                    ++m_pos;
                continue;
            case '\n': continue;
            default:
                // Takes up to three octal digits: "\101" gives 'A', "\0411" gives '!' and then
                // '1', and "\777" keeps only its low byte, 0xFF.
                if (e >= '0' && e <= '7') {
                    int v = e - '0';
                    for (int k = 0; k < 2 && m_pos < m_data.size() && m_data[m_pos] >= '0' && m_data[m_pos] <= '7'; ++k)
                        v = v * 8 + (m_data[m_pos++] - '0');
                    out.push_back(char(v & 0xFF));
                } else {
                    // An unknown escape yields the character itself, which is how "\(", "\)" and
                    // "\\" give literal brackets and backslashes.
                    out.push_back(e);
                }
                continue;
            }
        }
        out.push_back(c);
    }
}

std::string Lexer::hexString()
{
    ++m_pos; // '<'
    std::string out;
    int high = -1;
    for (;;) {
        const char c = peek();
        ++m_pos;
        if (c == '>')
            break;
        // White space between digits is ignored. An odd digit count pads the last digit with 0, so
        // "<ABC>" gives the bytes AB C0.
        if (isSpace(c))
            continue;
        const int d = hexDigit(c);
        if (d < 0)
            throw ParseError("bad hex string");
        if (high < 0) {
            high = d;
        } else {
            out.push_back(char(high * 16 + d));
            high = -1;
        }
    }
    if (high >= 0)
        out.push_back(char(high * 16));
    return out;
}

PdfValue Lexer::value(int depth)
{
    if (depth > kMaxDepth)
        throw ParseError("nesting too deep");
    skipSpace();
    PdfValue v;
    const char c = peek();
    if (c == '<') {
        // A second '<' separates a dictionary from a hex string, so one byte of lookahead is
        // needed.
        if (m_pos + 1 < m_data.size() && m_data[m_pos + 1] == '<') {
            m_pos += 2;
            v.kind = PdfValue::Kind::Dict;
            for (;;) {
                skipSpace();
                if (peek() == '>') {
                    // A lone '>' at the end of the window can't be told from the start of ">>"
                    // yet, so the caller is asked for more data.
                    if (m_pos + 1 >= m_data.size())
                        throw Truncated();
                    if (m_data[m_pos + 1] != '>')
                        throw ParseError("bad dictionary end");
                    m_pos += 2;
                    return v;
                }
                if (peek() != '/')
                    throw ParseError("dictionary key is not a name");
                std::string key = name();
                PdfValue item = value(depth + 1);
                v.entries.emplace_back(std::move(key), std::move(item));
            }
        }
        // A '<' that is the last byte of the window may still be the first half of "<<".
        if (m_pos + 1 >= m_data.size())
            throw Truncated();
        v.kind = PdfValue::Kind::String;
        v.text = hexString();
        return v;
    }
    if (c == '[') {
        ++m_pos;
        v.kind = PdfValue::Kind::Array;
        for (;;) {
            skipSpace();
            if (peek() == ']') {
                ++m_pos;
                return v;
            }
            v.items.push_back(value(depth + 1));
        }
    }
    if (c == '(') {
        v.kind = PdfValue::Kind::String;
        v.text = literalString();
        return v;
    }
    if (c == '/') {
        v.kind = PdfValue::Kind::Name;
        v.text = name();
        return v;
    }
    const std::size_t start = m_pos;
    std::string w = word();
    if (w.empty())
        throw ParseError("unexpected delimiter");
    // A word that reaches the end of the window may go on past it. A bare value therefore needs at
    // least one byte after it inside the window, even when it is complete.
    if (m_pos >= m_data.size())
        throw Truncated(); // the word may go on past the window
    if (w == "true" || w == "false") {
        v.kind = PdfValue::Kind::Bool;
        v.boolean = w == "true";
        return v;
    }
    // A default PdfValue already has Kind::Null.
    if (w == "null")
        return v;
    std::int64_t number = 0;
    if (parseInt(w, number)) {
        v.kind = PdfValue::Kind::Int;
        v.integer = number;
        // "num gen R" is a reference.
        const std::size_t after = m_pos;
        std::int64_t gen = 0;
        const std::string second = word();
        // The second word may be cut off at the window end, or may still be followed by "R", so
        // the lookahead asks for more data instead of guessing.
        if (m_pos >= m_data.size() && !second.empty())
            throw Truncated();
        // Only a number that fits 32 bits and a generation that fits 16 bits can form a reference.
        if (parseInt(second, gen) && number >= 0 && gen >= 0 && number <= 0xFFFFFFFF && gen <= 0xFFFF) {
            const std::string third = word();
            if (m_pos >= m_data.size() && !third.empty())
                throw Truncated();
            if (third == "R") {
                v.kind = PdfValue::Kind::Ref;
                v.refNum = std::uint32_t(number);
                v.refGen = std::uint32_t(gen);
                return v;
            }
        }
        // When no "R" follows, the position goes back to after the integer, so the words read
        // ahead come up again. For example "[1 2 3]" gives three Ints, while "[1 0 R 5]" gives a
        // Ref and then Int 5.
        m_pos = after;
        return v;
    }
    double real = 0;
    if (parseReal(w, real)) {
        v.kind = PdfValue::Kind::Real;
        v.real = real;
        return v;
    }
    m_pos = start;
    throw ParseError("unexpected keyword");
}

FileView::FileView(const File& file) : m_file(file)
{
    const std::optional<std::uint64_t> size = file.size();
    // The size is taken once. Reads are clamped to it, so a file that grows later is seen at its
    // old length.
    if (!size)
        throw ParseError(file.error());
    m_size = *size;
}

std::string FileView::read(std::uint64_t offset, std::size_t length) const
{
    constexpr std::size_t kWindow = 64 * 1024;
    if (offset >= m_size)
        return {};
    length = std::size_t(std::min<std::uint64_t>(length, m_size - offset));
    // A request larger than half the window (32 KiB) bypasses the cache and leaves the window as
    // it was.
    if (length > kWindow / 2)
        return readDirect(offset, length);
    // The window is refilled, starting at offset, only when the request doesn't lie wholly inside
    // it. Forward scans in small steps then hit the cache.
    if (offset < m_windowAt || offset + length > m_windowAt + m_window.size()) {
        m_window = readDirect(offset, kWindow);
        m_windowAt = offset;
    }
    // If the refilled window ends before offset + length, only what it holds from offset is
    // returned, and the caller sees a short result.
    if (offset + length > m_windowAt + m_window.size())
        return m_window.substr(std::size_t(offset - m_windowAt));
    return m_window.substr(std::size_t(offset - m_windowAt), length);
}

std::string FileView::readDirect(std::uint64_t offset, std::size_t length) const
{
    if (offset >= m_size)
        return {};
    return m_file.readAt(offset, std::size_t(std::min<std::uint64_t>(length, m_size - offset)));
}

std::uint64_t findStartXref(const FileView& file)
{
    // Only the last 4096 bytes, or the whole file when it is smaller, are searched, and the last
    // "startxref" in them is used.
    const std::uint64_t window = std::min<std::uint64_t>(file.size(), 4096);
    const std::string tail = file.read(file.size() - window, std::size_t(window));
    const std::size_t at = tail.rfind("startxref");
    if (at == std::string::npos)
        throw ParseError("no startxref");
    // 9 is the length of "startxref", so the lexer starts right after the keyword.
    Lexer lex(tail, at + 9);
    std::int64_t offset = -1;
    if (!parseInt(lex.word(), offset) || offset < 0 || std::uint64_t(offset) >= file.size())
        throw ParseError("bad startxref");
    return std::uint64_t(offset);
}

XrefSection readXrefSection(const FileView& file, std::uint64_t offset)
{
    XrefSection section;
    section.offset = offset;
    std::uint64_t pos = offset;
    std::string buf = file.read(pos, 64);
    Lexer head(buf);
    if (head.word() != "xref")
        throw ParseError("not a cross-reference table");
    pos += head.pos();
    // The entry width is measured once, on the first non-empty subsection, and then used for every
    // entry of the section.
    bool strideKnown = false;
    for (;;) {
        buf = file.read(pos, 64);
        Lexer lex(buf);
        const std::string first = lex.word();
        if (first == "trailer") {
            pos += lex.pos();
            break;
        }
        std::int64_t start = 0;
        std::int64_t count = 0;
        // start + count must stay within 32-bit object numbers, since Range stores both as uint32.
        if (!parseInt(first, start) || !parseInt(lex.word(), count) || start < 0 || count < 0
            || start + count > 0xFFFFFFFFll)
            throw ParseError("bad subsection header");
        // Entries start on the line after the header.
        std::size_t p = lex.pos();
        while (p < buf.size() && (buf[p] == ' ' || buf[p] == '\t'))
            ++p;
        if (p < buf.size() && buf[p] == '\r')
            ++p;
        if (p < buf.size() && buf[p] == '\n')
            ++p;
        XrefSection::Range range{std::uint32_t(start), std::uint32_t(count), pos + p};
        if (count > 0 && !strideKnown) {
            // Entries are 20 bytes by the book; some writers end them with a single end-of-line byte.
            const std::string entry = file.read(range.entries, 21);
            if (entry.size() < 19)
                throw ParseError("short entry");
            // An entry is a 10-digit offset, a space, a 5-digit generation, a space and the type
            // byte at index 17. Bytes 18 and 19 hold the line end: two line-end bytes give 20, one
            // gives 19.
            if (entry.size() >= 20 && (entry[18] == '\r' || entry[18] == '\n' || entry[18] == ' ')
                && (entry[19] == '\n' || entry[19] == '\r'))
                section.stride = 20;
            else if (entry[18] == '\n' || entry[18] == '\r')
                section.stride = 19;
            else
                throw ParseError("bad entry");
            strideKnown = true;
        }
        // The entries themselves aren't read here. They are only checked to lie inside the file,
        // and pos jumps past them to the next header.
        const std::uint64_t length = std::uint64_t(count) * section.stride;
        if (range.entries + length > file.size())
            throw ParseError("entries run past the end");
        section.ranges.push_back(range);
        pos = range.entries + length;
        if (section.ranges.size() > 1000000)
            throw ParseError("too many subsections");
    }
    std::size_t window = 4096;
    for (;;) {
        const std::string text = file.read(pos, window);
        try {
            Lexer lex(text);
            section.trailer = lex.value();
            break;
        } catch (const Truncated&) {
            // A result shorter than the window means the file has ended, so a larger window can't
            // help.
            if (text.size() < window || window >= kMaxObjectWindow)
                throw ParseError("trailer cut short");
            window *= 4;
        }
    }
    if (!section.trailer.isDict())
        throw ParseError("trailer is not a dictionary");
    return section;
}

std::optional<XrefEntry> findEntry(const FileView& file, const XrefSection& section, std::uint32_t num)
{
    // The newest subsection listing an object wins, so search from the back.
    for (auto it = section.ranges.rbegin(); it != section.ranges.rend(); ++it) {
        if (num < it->first || num - it->first >= it->count)
            continue;
        // Only the first 18 bytes are needed: the offset in bytes 0 to 9 and the type in byte 17.
        const std::string entry = file.read(it->entries + std::uint64_t(num - it->first) * section.stride, 18);
        if (entry.size() < 18)
            throw ParseError("short entry");
        std::int64_t offset = 0;
        if (!parseInt(std::string_view(entry).substr(0, 10), offset))
            throw ParseError("bad entry offset");
        XrefEntry e;
        // A free entry ('f') is still returned, with inUse false, so the caller stops looking in
        // older sections.
        e.inUse = entry[17] == 'n';
        e.offset = std::uint64_t(offset);
        return e;
    }
    return std::nullopt;
}

std::vector<std::pair<std::uint32_t, std::uint64_t>> allEntries(const FileView& file, const XrefSection& section)
{
    std::vector<std::pair<std::uint32_t, std::uint64_t>> out;
    for (const auto& range : section.ranges) {
        // Each subsection is read as one block, however long, rather than entry by entry.
        const std::string block = file.read(range.entries, std::size_t(range.count) * section.stride);
        if (block.size() < std::size_t(range.count) * section.stride)
            throw ParseError("short entries");
        for (std::uint32_t i = 0; i < range.count; ++i) {
            const std::string_view entry = std::string_view(block).substr(std::size_t(i) * section.stride, 18);
            std::int64_t offset = 0;
            if (!parseInt(entry.substr(0, 10), offset))
                throw ParseError("bad entry offset");
            if (entry[17] == 'n')
                out.emplace_back(range.first + i, std::uint64_t(offset));
        }
    }
    return out;
}

IndirectObject readObjectAt(const FileView& file, std::uint64_t offset, std::uint32_t num)
{
    std::size_t window = 4096;
    for (;;) {
        const std::string text = file.read(offset, window);
        try {
            Lexer lex(text);
            std::int64_t n = 0;
            std::int64_t gen = 0;
            // The generation is parsed but not compared; only the object number has to match.
            if (!parseInt(lex.word(), n) || !parseInt(lex.word(), gen) || lex.word() != "obj")
                throw ParseError("not an object");
            if (n != num)
                throw ParseError("object number does not match");
            IndirectObject obj;
            obj.value = lex.value();
            const std::size_t afterValue = lex.pos();
            if (obj.value.isDict() && lex.word() == "stream") {
                std::size_t p = lex.pos();
                if (p < text.size() && text[p] == '\r')
                    ++p;
                // At least one byte must follow the CR, to tell whether an LF belongs to the end
                // of line after "stream".
                if (p >= text.size())
                    throw Truncated();
                if (text[p] == '\n')
                    ++p;
                const PdfValue* length = obj.value.get("Length");
                // Stream bytes are taken only for a direct, non-negative /Length. An indirect
                // length leaves hasStream false.
                if (length && length->isInt() && length->integer >= 0) {
                    if (std::uint64_t(length->integer) > kMaxObjectWindow)
                        throw ParseError("stream too long");
                    if (p + std::size_t(length->integer) > text.size())
                        throw Truncated();
                    obj.stream = text.substr(p, std::size_t(length->integer));
                    obj.hasStream = true;
                }
            } else {
                lex.setPos(afterValue);
            }
            return obj;
        } catch (const Truncated&) {
            if (text.size() < window || window >= kMaxObjectWindow)
                throw ParseError("object cut short");
            window *= 4;
        }
    }
}

Resolver::Resolver(const FileView& file) : m_file(file)
{
    // The newest section is read at once, so constructing a Resolver throws on a file without a
    // usable table.
    m_sections.push_back(readXrefSection(file, findStartXref(file)));
}

std::optional<std::uint64_t> Resolver::offsetOf(std::uint32_t num)
{
    std::set<std::uint64_t> seen;
    // Sections already loaded are searched newest first. When all of them miss, the /Prev of the
    // last one is loaded, and the loop goes on with it at index i.
    for (std::size_t i = 0;; ++i) {
        if (i == m_sections.size()) {
            if (m_complete)
                return std::nullopt;
            const PdfValue* prev = m_sections.back().trailer.get("Prev");
            if (!prev || !prev->isInt() || prev->integer < 0 || m_sections.size() >= kMaxSections) {
                // The end of the chain is remembered, so later misses return without reading the
                // trailer again.
                m_complete = true;
                return std::nullopt;
            }
            for (const auto& s : m_sections)
                seen.insert(s.offset);
            // A /Prev pointing at any section already loaded is a loop, and reading it again would
            // never end.
            if (seen.count(std::uint64_t(prev->integer)))
                throw ParseError("cross-reference loop");
            m_sections.push_back(readXrefSection(m_file, std::uint64_t(prev->integer)));
        }
        if (const auto entry = findEntry(m_file, m_sections[i], num)) {
            // A free entry in a newer section hides any older entry for the same number.
            if (!entry->inUse)
                return std::nullopt;
            return entry->offset;
        }
    }
}

PdfValue Resolver::resolve(const PdfValue& value)
{
    // Anything but a reference comes back unchanged. A resolved object that is itself a reference
    // is not followed further.
    if (!value.isRef())
        return value;
    const auto offset = offsetOf(value.refNum);
    // A missing or free object resolves to Null, which get() then treats as having no keys.
    if (!offset)
        return {};
    return readObjectAt(m_file, *offset, value.refNum).value;
}

std::int32_t countPages(const File& pdf)
{
    try {
        FileView file(pdf);
        Resolver resolver(file);
        const PdfValue* rootRef = resolver.trailer().get("Root");
        if (!rootRef)
            return 0;
        const PdfValue root = resolver.resolve(*rootRef);
        const PdfValue* pagesRef = root.get("Pages");
        if (!pagesRef)
            return 0;
        const PdfValue pages = resolver.resolve(*pagesRef);
        const PdfValue* countRef = pages.get("Count");
        if (!countRef)
            return 0;
        const PdfValue count = resolver.resolve(*countRef);
        if (!count.isInt() || count.integer < 0 || count.integer > 0x7FFFFFFF)
            return 0;
        return std::int32_t(count.integer);
    } catch (const std::exception&) {
        return 0;
    }
}

} // namespace pdfw
