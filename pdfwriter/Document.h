// One PDF file being extended a call at a time.
//
// The file is a fixed head (header and the information dictionary), then the parts that never change again
// (finished pages, full page-tree nodes, the fonts of closed font groups, each closed group followed by its own
// cross-reference section), then the tail: the open font group, the catalog, the current page, the open
// page-tree nodes, a private state stream and the newest cross-reference section. A call rewrites the tail
// only, so its cost depends on the current page and the open group, never on how much the file already holds.
// Everything needed to go on is read back from the tail: no state lives between calls. The state is checked
// against the file's own cross-reference section and objects before it is used. When it does not fit (a changed
// digit, say), the document goes on from the file's own structure after its old end, on a new page, and only a
// file whose structure does not hold together either is refused.
//
// A call never overwrites a byte that the document on disk still uses. It first writes a complete copy of the
// new state past both the old and the new end of the file (a journal), made current by one small final write
// of its "startxref"; only then is the tail rewritten in place, and cutting the file at the end of that tail
// makes it current. A process killed at any point leaves either the old document or the new one.
//
// Text is drawn with the built-in face as a composite font per font group (up to 64 pages or 2,000 character
// ids). A character id stands for one glyph and the exact text it gives back (ToUnicode); characters the face
// lacks get ids of their own mapped to a fallback glyph, so extraction still returns them. The group's font
// program is a subset holding just the glyphs its pages use; it is made again only when a new glyph appears.
#pragma once

#include "Layout.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

namespace pdfw {

class File;
class FileView;
struct XrefSection;

class Document {
public:
    // The document the file holds, or nothing when the file is not one we wrote or is damaged.
    static std::optional<Document> load(const File& file);
    static Document create(std::u32string_view title);

    void add(const Content& content, std::u32string_view title);
    // Writes the new tail; true when the new document is the one on disk.
    bool save(File& file);
    // The whole file of a document made by create().
    std::string image();

private:
    struct CidEntry {
        std::uint32_t gid = 0;
        std::int32_t width = 0;
        std::u32string text; // empty for the further glyphs of a cluster
    };
    // One face's composite font within a font group.
    struct GroupFont {
        std::string faceName;
        std::optional<std::size_t> face; // nothing when the face is not found any more: no new glyphs then
        std::uint32_t descriptor = 0, type0 = 0, file = 0, cidToGid = 0, toUnicode = 0, cidFont = 0;
        std::vector<CidEntry> cids; // character id = index + 1
        std::vector<std::uint32_t> programGlyphs; // glyphs of the embedded program, by their id in it
        std::map<std::tuple<std::uint32_t, std::int32_t, std::u32string>, std::uint16_t> index;
        bool cidsChanged = false;
        std::optional<std::string> program; // compressed font program made during this call
    };
    struct FontGroup {
        bool open = false;
        std::uint32_t serial = 0;
        std::uint32_t pages = 0;
        std::vector<GroupFont> fonts; // resource /F1 is fonts[0], and so on
        std::size_t cidCount() const;
    };
    struct Level {
        std::uint32_t obj = 0; // 0: closed, reopened when the next page needs it
        std::vector<std::uint32_t> kids;
        std::vector<std::uint64_t> counts;
    };

    Document() = default;

    std::uint32_t allocate() { return m_next++; }
    std::uint64_t appendedEnd() const { return m_oldTailStart + m_appended.size(); }
    void freeze(std::uint32_t num, const std::string& bytes);

    void newPage(std::u32string_view title);
    void finishPage(bool closeGroup);
    void closeGroup();
    void writeFrozenXref();
    void addPageToTree(std::uint32_t page);
    void afterPageFinished();
    std::string nodeObject(std::size_t level, std::uint32_t parent) const;
    std::string pageObject() const;
    std::string catalogObject() const;

    std::size_t fontFor(std::size_t face);
    std::uint16_t cidFor(GroupFont& font, std::uint32_t gid, std::int32_t width, const std::u32string& text);
    void drawLine(const Line& line, double x, double y, double size);
    void drawRowHeading(std::u32string_view text);
    bool pageIsEmpty() const;

    bool ensureProgram(GroupFont& font);
    std::optional<std::string> fontObject(GroupFont& font, std::uint32_t num);
    struct Rendered {
        std::string bytes;
        std::uint64_t xrefAt = 0;
    };
    // The bytes from base on: the given frozen objects, the tail objects and the state, the cross-reference
    // section listing entries plus everything after them, the trailer and "startxref".
    Rendered render(std::uint64_t base, const std::string& frozen, std::vector<std::pair<std::uint32_t, std::uint64_t>> entries,
                    std::uint64_t prev, const std::vector<std::pair<std::uint32_t, std::string>>& tail) const;
    std::vector<std::pair<std::uint32_t, std::string>> tailObjects();
    // The saved state, kept in the file so that the next call can go on. Its fields are listed once, in
    // stateFields, which Io either writes to text or reads back from it.
    std::string stateText(std::uint64_t tailStart, const std::vector<std::pair<std::uint32_t, std::uint64_t>>& pending,
                          std::uint64_t prev) const;
    bool parseState(std::string_view text, std::uint64_t& tailStart);
    template <typename Io, typename Doc, typename Number, typename Entries>
    static void stateFields(Io& io, Doc& doc, Number& tailStart, Number& prev, Entries& pending);
    bool matchesFile(const FileView& file, const XrefSection& section, std::uint64_t tailStart) const;
    // A document that goes on after everything the file holds, built from the file's own structure alone.
    static std::optional<Document> recover(const FileView& file, std::uint64_t xrefAt);
    std::string trailer(std::uint64_t prev, bool withState) const;

    // Kept in the file.
    std::string m_id;
    std::uint32_t m_next = 4;
    std::uint64_t m_prevXref = 0;
    std::vector<std::pair<std::uint32_t, std::uint64_t>> m_pending; // frozen, not yet in a closed section
    std::uint32_t m_pages = 0;
    std::uint32_t m_pageObj = 0;
    std::uint32_t m_contentObj = 0;
    double m_cursor = 0;
    std::string m_content; // drawing operators of the current page
    std::vector<Level> m_levels; // [0] holds pages, back() is the root
    std::uint32_t m_groupSerial = 0;
    FontGroup m_group;

    // Of this call.
    std::uint64_t m_loadedXref = 0; // the cross-reference section the loaded state came from
    std::uint64_t m_loadedPrev = 0;
    std::vector<std::pair<std::uint32_t, std::uint64_t>> m_loadedPending;
    struct Piece {
        std::uint32_t num = 0;
        std::size_t at = 0; // in m_appended
        std::size_t length = 0;
    };
    std::vector<Piece> m_frozenNow; // objects frozen by this call
    std::uint64_t m_oldTailStart = 0;
    std::string m_oldTail; // the file from m_oldTailStart to its end, as loaded
    std::map<std::uint32_t, std::pair<std::size_t, std::size_t>> m_oldObjects; // tail objects: start, length in m_oldTail
    std::string m_appended; // frozen bytes added by this call, starting at m_oldTailStart
};

} // namespace pdfw
