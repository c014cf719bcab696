// Reading PDF files: objects, classic cross-reference tables and the page count.
// Every read is bounded: a lookup touches the trailer and the objects it needs, never the whole file.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace pdfw {

class File;

struct ParseError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// The buffer ended before the value did; reading a larger window may help.
struct Truncated : ParseError {
    Truncated() : ParseError("truncated") {}
};

struct PdfValue {
    enum class Kind { Null, Bool, Int, Real, Name, String, Array, Dict, Ref };
    Kind kind = Kind::Null;
    bool boolean = false;
    std::int64_t integer = 0;
    double real = 0;
    std::string text; // name or string bytes
    std::vector<PdfValue> items;
    std::vector<std::pair<std::string, PdfValue>> entries;
    std::uint32_t refNum = 0;
    std::uint32_t refGen = 0;

    const PdfValue* get(std::string_view key) const;
    bool isInt() const { return kind == Kind::Int; }
    bool isRef() const { return kind == Kind::Ref; }
    bool isDict() const { return kind == Kind::Dict; }
};

class Lexer {
public:
    explicit Lexer(std::string_view data, std::size_t pos = 0) : m_data(data), m_pos(pos) {}

    PdfValue value(int depth = 0);
    // The next bare word or number, or "" at a delimiter; the position moves past it.
    std::string word();
    void skipSpace();
    bool atEnd() { skipSpace(); return m_pos >= m_data.size(); }
    std::size_t pos() const { return m_pos; }
    void setPos(std::size_t pos) { m_pos = pos; }
    std::string_view data() const { return m_data; }

private:
    char peek() const;
    std::string literalString();
    std::string hexString();
    std::string name();

    std::string_view m_data;
    std::size_t m_pos;
};

// Random access reads through a file that the caller keeps open. Small reads are served from one cached
// window, so parsing a cross-reference table or neighbouring objects costs few system calls.
class FileView {
public:
    explicit FileView(const File& file);
    std::uint64_t size() const { return m_size; }
    std::string read(std::uint64_t offset, std::size_t length) const;

private:
    std::string readDirect(std::uint64_t offset, std::size_t length) const;

    const File& m_file;
    std::uint64_t m_size = 0;
    mutable std::string m_window;
    mutable std::uint64_t m_windowAt = 0;
};

struct XrefSection {
    struct Range {
        std::uint32_t first = 0;
        std::uint32_t count = 0;
        std::uint64_t entries = 0; // file offset of the first entry
    };
    std::uint64_t offset = 0;
    std::vector<Range> ranges;
    unsigned stride = 20;
    PdfValue trailer;
};

struct XrefEntry {
    std::uint64_t offset = 0;
    bool inUse = false;
};

std::uint64_t findStartXref(const FileView& file);
XrefSection readXrefSection(const FileView& file, std::uint64_t offset);
std::optional<XrefEntry> findEntry(const FileView& file, const XrefSection& section, std::uint32_t num);
// Every in-use entry of a section (used on our own small sections only).
std::vector<std::pair<std::uint32_t, std::uint64_t>> allEntries(const FileView& file, const XrefSection& section);

struct IndirectObject {
    PdfValue value;
    std::string stream; // raw stream bytes when the object is a stream with a direct /Length
    bool hasStream = false;
};

IndirectObject readObjectAt(const FileView& file, std::uint64_t offset, std::uint32_t num);

// Follows the chain of cross-reference sections from the newest one.
class Resolver {
public:
    explicit Resolver(const FileView& file);
    const PdfValue& trailer() const { return m_sections.front().trailer; }
    const XrefSection& newest() const { return m_sections.front(); }
    std::optional<std::uint64_t> offsetOf(std::uint32_t num);
    PdfValue resolve(const PdfValue& value);

private:
    const FileView& m_file;
    std::vector<XrefSection> m_sections;
    bool m_complete = false;
};

// The page count from the document catalog; 0 when it cannot be told.
std::int32_t countPages(const File& file);

} // namespace pdfw
