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
    m_handle = nullptr;
    m_pages = nullptr;
    m_write = nullptr;
}

std::int32_t Module::pages(const std::string& path) const
{
    return m_pages(utf16(path).c_str());
}

std::int32_t Module::write(const std::string& path, const std::string& text, std::int32_t row, std::int32_t flag) const
{
    return m_write(utf16(path).c_str(), utf16(text).c_str(), row, flag);
}

std::int32_t Module::writeRaw(const char16_t* path, const char16_t* text, std::int32_t row, std::int32_t flag) const
{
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
    if (!pipe)
        return result;
    char buffer[65536];
    std::size_t n = 0;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0)
        result.out.append(buffer, n);
    const int status = pclose(pipe);
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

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
    while (std::getline(lines, line))
        if (line.rfind("Pages:", 0) == 0)
            return std::atoi(line.c_str() + 6);
    return -1;
}

std::string pdftotext(const std::string& path, int first, int last)
{
    std::string command = "pdftotext -enc UTF-8";
    if (first > 0)
        command += " -f " + std::to_string(first) + " -l " + std::to_string(last);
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
    std::string pattern = (std::filesystem::temp_directory_path() / "pdfwriter-XXXXXX").string();
    if (!mkdtemp(pattern.data()))
        throw std::runtime_error("mkdtemp failed");
    m_path = pattern;
}

ScratchDir::~ScratchDir()
{
    std::error_code ec;
    std::filesystem::remove_all(m_path, ec);
}

} // namespace pdftest

#include <hb.h>

#include <map>
#include <regex>

namespace pdftest {
namespace {

std::string objectText(const std::string& path, int num, bool stream)
{
    return run("qpdf --show-object=" + std::to_string(num) + (stream ? " --filtered-stream-data " : " ") + quoted(path))
        .out;
}

int refIn(const std::string& text, const std::string& key)
{
    std::smatch m;
    if (!std::regex_search(text, m, std::regex("/" + key + R"(\s*\[?\s*(\d+) 0 R)")))
        return 0;
    return std::stoi(m[1]);
}

bool blankOrIgnorable(char32_t c)
{
    return c <= 0x20 || c == 0xA0 || (c >= 0x2000 && c <= 0x200F) || (c >= 0x2028 && c <= 0x202F) || c == 0x3000
        || (c >= 0xFE00 && c <= 0xFE0F) || c == 0xFEFF || (c >= 0x1F3FB && c <= 0x1F3FF) || (c >= 0xE0000 && c <= 0xE0FFF);
}

} // namespace

GlyphReport glyphReport(const std::string& path)
{
    GlyphReport report;
    hb_blob_t* dejavuBlob = hb_blob_create_from_file("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");
    hb_face_t* dejavuFace = hb_face_create(dejavuBlob, 0);
    hb_font_t* dejavu = hb_font_create(dejavuFace);

    // Type0 fonts from pdffonts: name, then the object number near the end of the line.
    const std::regex line(R"(^(\S+)\s+CID TrueType.*\s(\d+)\s+0\s*$)");
    std::istringstream lines(run("pdffonts " + quoted(path)).out);
    for (std::string l; std::getline(lines, l);) {
        std::smatch m;
        if (!std::regex_match(l, m, line))
            continue;
        const std::string name = m[1];
        report.fonts.push_back(name);
        const std::string type0 = objectText(path, std::stoi(m[2]), false);
        const std::string cidFont = objectText(path, refIn(type0, "DescendantFonts"), false);
        const std::string descriptor = objectText(path, refIn(cidFont, "FontDescriptor"), false);
        std::string toUnicode = objectText(path, refIn(type0, "ToUnicode"), true);
        toUnicode.erase(0, std::min(toUnicode.size(), toUnicode.find("endcodespacerange")));
        const std::string map = objectText(path, refIn(cidFont, "CIDToGIDMap"), true);
        const std::string program = objectText(path, refIn(descriptor, "FontFile2"), true);

        hb_blob_t* blob = hb_blob_create(program.data(), unsigned(program.size()), HB_MEMORY_MODE_READONLY, nullptr, nullptr);
        hb_face_t* face = hb_face_create(blob, 0);
        hb_font_t* font = hb_font_create(face);
        const bool builtin = name.size() > 11 && name.substr(name.size() - 11) == "+DejaVuSans";
        const std::regex entry(R"(<([0-9A-F]{4})> <([0-9A-F]*)>)");
        for (auto it = std::sregex_iterator(toUnicode.begin(), toUnicode.end(), entry); it != std::sregex_iterator(); ++it) {
            const unsigned cid = unsigned(std::stoul((*it)[1], nullptr, 16));
            const std::string units = (*it)[2];
            std::u32string text;
            for (std::size_t i = 0; i + 4 <= units.size(); i += 4) {
                char32_t u = char32_t(std::stoul(units.substr(i, 4), nullptr, 16));
                if (u >= 0xD800 && u <= 0xDBFF && i + 8 <= units.size()) {
                    u = 0x10000 + ((u - 0xD800) << 10) + (char32_t(std::stoul(units.substr(i + 4, 4), nullptr, 16)) - 0xDC00);
                    i += 4;
                }
                text.push_back(u);
            }
            char32_t first = 0;
            for (char32_t c : text)
                if (!blankOrIgnorable(c)) {
                    first = c;
                    break;
                }
            if (first == 0)
                continue; // white space: nothing to see
            ++report.glyphs;
            const unsigned gid = 2 * cid + 1 < map.size()
                ? unsigned(static_cast<unsigned char>(map[2 * cid]) << 8 | static_cast<unsigned char>(map[2 * cid + 1]))
                : 0;
            hb_glyph_extents_t extents{};
            hb_codepoint_t unused = 0;
            const std::string what = name + " character id " + std::to_string(cid) + " U+" + [&] {
                char b[16];
                std::snprintf(b, sizeof b, "%04X", unsigned(first));
                return std::string(b);
            }();
            if (builtin && !hb_font_get_nominal_glyph(dejavu, first, &unused)) {
                ++report.boxes;
                report.problems.push_back(what + ": drawn as a box");
            } else if (gid == 0 || !hb_font_get_glyph_extents(font, gid, &extents) || extents.width == 0) {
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
