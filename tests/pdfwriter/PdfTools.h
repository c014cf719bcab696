// Test helpers: the module loaded by path, the command-line PDF tools, UTF-8/UTF-16 text and scratch folders.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "pdfwriter/ModuleAbi.h"

namespace pdftest {

class Module {
public:
    Module();
    ~Module();
    Module(const Module&) = delete;
    Module& operator=(const Module&) = delete;

    void load();
    void unload();
    std::int32_t pages(const std::string& path) const;
    std::int32_t write(const std::string& path, const std::string& text, std::int32_t row, std::int32_t flag = 0) const;
    std::int32_t writeRaw(const char16_t* path, const char16_t* text, std::int32_t row, std::int32_t flag) const;
    std::int32_t pagesRaw(const char16_t* path) const;

private:
    void* m_handle = nullptr;
    GetNumberOfPagesFn m_pages = nullptr;
    WriteRowInFileFn m_write = nullptr;
};

struct ToolResult {
    int status = -1;
    std::string out;
};

// Runs a shell command; stdout and stderr are captured together.
ToolResult run(const std::string& command);
std::string quoted(const std::string& path);

bool qpdfCheck(const std::string& path, std::string* report = nullptr);
int pdfinfoPages(const std::string& path);
std::string pdftotext(const std::string& path, int first = 0, int last = 0);

std::u16string utf16(const std::string& utf8);
std::string readFile(const std::string& path);
void writeFile(const std::string& path, const std::string& bytes);

// Drops line feeds: wrapped lines come back from text extraction as separate lines.
std::string unwrapped(std::string text);

class ScratchDir {
public:
    ScratchDir();
    ~ScratchDir();
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;
    std::string file(const std::string& name) const { return (m_path / name).string(); }

private:
    std::filesystem::path m_path;
};

} // namespace pdftest

namespace pdftest {

// What the fonts of a file of ours draw, found from each font's ToUnicode map, CIDToGIDMap and embedded program.
struct GlyphReport {
    int glyphs = 0;      // character ids with text, over all fonts
    int boxes = 0;       // characters drawn with the built-in face's box because it lacks them
    int empty = 0;       // character ids drawn with no outline (.notdef or an empty glyph) for visible text
    std::vector<std::string> fonts;    // base font names
    std::vector<std::string> problems; // one line per box or empty glyph
};
GlyphReport glyphReport(const std::string& path);

} // namespace pdftest
