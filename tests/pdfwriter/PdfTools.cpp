/*
 * Drives the PDF module and the command-line PDF tools for the tests, and checks what the fonts of
 * a written file draw. Module opens the shared library with dlopen in its constructor, looks up
 * its two entry points, and hands them UTF-16 paths and text. unload clears the handle and both
 * pointers, so a later load can open the library again. run feeds a shell command through popen,
 * and quoted, qpdfCheck, pdfinfoPages and pdftotext build on it. glyphReport opens each embedded
 * font program with HarfBuzz and compares what each character id draws with the text its ToUnicode
 * map gives.
 */
#include "PdfTools.h"

#include <cstdio>
#include <cstdlib>
#include <dlfcn.h>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <sys/wait.h>

namespace pdftest {

Module::Module()
{
    load();
}

Module::~Module()
{
    unload();
}

void Module::load()
{
    // RTLD_NOW resolves every symbol at once, so a module with an unresolved symbol fails here
    // rather than at its first call, and RTLD_LOCAL keeps its symbols out of later lookups by
    // other libraries.
    m_handle = dlopen(PSV_PDF_MODULE, RTLD_NOW | RTLD_LOCAL);
    if (!m_handle)
        throw std::runtime_error(std::string("cannot load the PDF module: ") + dlerror());
    m_pages = reinterpret_cast<decltype(m_pages)>(dlsym(m_handle, "GetNumberOfPages"));
    m_write = reinterpret_cast<decltype(m_write)>(dlsym(m_handle, "WriteRowInFile"));
    if (!m_pages || !m_write)
        throw std::runtime_error("the PDF module lacks its functions");
}

void Module::unload()
{
    if (m_handle)
        dlclose(m_handle);
    // The handle and both pointers are cleared even when nothing was loaded, so calling unload
    // twice, or the destructor after an explicit unload, closes the library only once.
    m_handle = nullptr;
    m_pages = nullptr;
    m_write = nullptr;
}

std::int32_t Module::pages(const std::string& path) const
{
    // The UTF-16 temporary lives until the end of the full expression, so its buffer stays valid
    // for the whole call into the module.
    return m_pages(utf16(path).c_str());
}

std::int32_t Module::write(const std::string& path, const std::string& text, std::int32_t row, std::int32_t flag) const
{
    return m_write(utf16(path).c_str(), utf16(text).c_str(), row, flag);
}

std::int32_t Module::writeRaw(const char16_t* path, const char16_t* text, std::int32_t row, std::int32_t flag) const
{
    // The raw forms pass the caller's pointers on unchanged, with no conversion.
    return m_write(path, text, row, flag);
}

std::int32_t Module::pagesRaw(const char16_t* path) const
{
    return m_pages(path);
}

ToolResult run(const std::string& command)
{
    ToolResult result;
    FILE* pipe = popen((command + " 2>&1").c_str(), "r");
    // When the pipe cannot be opened the result keeps its defaults: status -1 and empty output.
    if (!pipe)
        return result;
    char buffer[65536];
    std::size_t n = 0;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0)
        result.out.append(buffer, n);
    const int status = pclose(pipe);
    // pclose gives a wait status, and a command ended by a signal has no exit code, so it is
    // reported as -1, the same as a failed popen.
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

// Wraps the path in single quotes for the shell; each quote inside becomes a close, an escaped
// quote and a reopen, so it's becomes 'it'\''s'.
std::string quoted(const std::string& path)
{
    std::string out = "'";
    for (char c : path) {
        if (c == '\'')
            out += "'\\''";
        else
            out += c;
    }
    return out + "'";
}

bool qpdfCheck(const std::string& path, std::string* report)
{
    // Exit status 0: no errors and no warnings.
    const ToolResult r = run("qpdf --check " + quoted(path));
    if (report)
        *report = r.out;
    return r.status == 0;
}

int pdfinfoPages(const std::string& path)
{
    const ToolResult r = run("pdfinfo " + quoted(path));
    if (r.status != 0)
        return -1;
    std::istringstream lines(r.out);
    std::string line;
    // rfind with position 0 matches only at the start of a line, and atoi skips the blanks after
    // the colon, so "Pages:     3" gives 3.
    while (std::getline(lines, line))
        if (line.rfind("Pages:", 0) == 0)
            return std::atoi(line.c_str() + 6);
    return -1;
}

std::string pdftotext(const std::string& path, int first, int last)
{
    std::string command = "pdftotext -enc UTF-8";
    // A first page of 0, the default, extracts the whole file.
    if (first > 0)
        command += " -f " + std::to_string(first) + " -l " + std::to_string(last);
    // The final "-" makes pdftotext write the text to standard output, which run captures.
    return run(command + " " + quoted(path) + " -").out;
}

std::u16string utf16(const std::string& utf8)
{
    return Utf8ToUtf16(utf8);
}

std::string readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

void writeFile(const std::string& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

std::string unwrapped(std::string text)
{
    std::erase(text, '\n');
    return text;
}

ScratchDir::ScratchDir()
{
    // mkdtemp replaces the six X's in place, which is why the pattern lives in a mutable string
    // whose data() is passed; the folder is made with mode 0700.
    std::string pattern = (std::filesystem::temp_directory_path() / "pdfwriter-XXXXXX").string();
    if (!mkdtemp(pattern.data()))
        throw std::runtime_error("mkdtemp failed");
    m_path = pattern;
}

ScratchDir::~ScratchDir()
{
    std::error_code ec;
    // The error_code overload keeps remove_all from throwing inside a destructor, and a failed
    // cleanup is ignored.
    std::filesystem::remove_all(m_path, ec);
}

} // namespace pdftest

#include "PdfInspect.h"

#include <hb.h>

namespace pdftest {
namespace {

// Characters that draw nothing visible: controls and space, no-break space, the
// general-punctuation spaces and marks, the ideographic space, variation selectors, the byte order
// mark, emoji skin-tone modifiers and tag characters.
bool blankOrIgnorable(char32_t c)
{
    return c <= 0x20 || c == 0xA0 || (c >= 0x2000 && c <= 0x200F) || (c >= 0x2028 && c <= 0x202F) || c == 0x3000
        || (c >= 0xFE00 && c <= 0xFE0F) || c == 0xFEFF || (c >= 0x1F3FB && c <= 0x1F3FF) || (c >= 0xE0000 && c <= 0xE0FFF);
}

} // namespace

GlyphReport glyphReport(const std::string& path)
{
    GlyphReport report;
    // The system copy of DejaVu Sans answers whether the built-in face has a glyph for a
    // character, and it is consulted only for fonts whose face is DejaVuSans.
    hb_blob_t* dejavuBlob = hb_blob_create_from_file("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");
    hb_face_t* dejavuFace = hb_face_create(dejavuBlob, 0);
    hb_font_t* dejavu = hb_font_create(dejavuFace);

    for (const EmbeddedFont& embedded : embeddedFonts(path)) {
        report.fonts.push_back(embedded.baseFont);
        // The blob reads the program in place without copying, so embedded must outlive font and
        // face, which are destroyed before the loop moves on.
        hb_blob_t* blob = hb_blob_create(embedded.program.data(), unsigned(embedded.program.size()),
                                         HB_MEMORY_MODE_READONLY, nullptr, nullptr);
        hb_face_t* face = hb_face_create(blob, 0);
        hb_font_t* font = hb_font_create(face);
        const bool builtin = embedded.face == "DejaVuSans";
        for (const CidGlyph& g : embedded.cids) {
            // The first visible character of the id's text decides; an id whose text is empty or
            // all blank or ignorable is skipped and not counted in glyphs.
            char32_t first = 0;
            for (char32_t c : g.text)
                if (!blankOrIgnorable(c)) {
                    first = c;
                    break;
                }
            if (first == 0)
                continue; // white space: nothing to see
            ++report.glyphs;
            hb_glyph_extents_t extents{};
            hb_codepoint_t unused = 0;
            char code[16];
            // %04X pads to four hex digits, so 0xE9 is written U+00E9, while code points above
            // FFFF print with five or six.
            std::snprintf(code, sizeof code, "%04X", unsigned(first));
            const std::string what = embedded.baseFont + " character id " + std::to_string(g.cid) + " U+" + code;
            // The box check comes first: for the built-in face, a character the reference DejaVu
            // lacks is a box and the outline is not looked at; otherwise glyph 0, a glyph with no
            // extents or one of zero width counts as empty.
            if (builtin && !hb_font_get_nominal_glyph(dejavu, first, &unused)) {
                ++report.boxes;
                report.problems.push_back(what + ": drawn as a box");
            } else if (g.gid == 0 || !hb_font_get_glyph_extents(font, g.gid, &extents) || extents.width == 0) {
                ++report.empty;
                report.problems.push_back(what + ": no outline");
            }
        }
        hb_font_destroy(font);
        hb_face_destroy(face);
        hb_blob_destroy(blob);
    }
    hb_font_destroy(dejavu);
    hb_face_destroy(dejavuFace);
    hb_blob_destroy(dejavuBlob);
    return report;
}

} // namespace pdftest
