/*
 * Stands in for the PDF module's exported write and page-count entry points and records every
 * call, as UTF-8, in a shared FakePdfState. WriteRowInFile appends a line to the real file at the
 * path and counts it per path, and GetNumberOfPages derives pages from that count. A test reads
 * the record through FakePdfGetState and calls FakePdfReset between cases.
 */
#include "fakepdf/FakePdfModule.h"

#include "pdfwriter/ModuleAbi.h"

#include <algorithm>
#include <fstream>
#include <map>

#define FAKE_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

FakePdfState g_state;
std::map<std::string, int> g_rowsIn; // rows written per path

std::string Utf8(const char16_t* text)
{
    std::string out;
    for (const char16_t* p = text; p && *p; ++p) {
        char32_t c = *p;
        // A high surrogate followed by a low one becomes one code point: D83D DE00 gives 0x10000 +
        // (0x3D << 10) + 0x200 = 0x1F600.
        if (c >= 0xD800 && c < 0xDC00 && p[1] >= 0xDC00 && p[1] < 0xE000) {
            c = 0x10000 + ((c - 0xD800) << 10) + (p[1] - 0xDC00);
            ++p;
        }
        if (c < 0x80) {
            out += char(c);
        } else if (c < 0x800) {
            out += char(0xC0 | (c >> 6));
            out += char(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += char(0xE0 | (c >> 12));
            out += char(0x80 | ((c >> 6) & 0x3F));
            out += char(0x80 | (c & 0x3F));
        } else {
            out += char(0xF0 | (c >> 18));
            out += char(0x80 | ((c >> 12) & 0x3F));
            out += char(0x80 | ((c >> 6) & 0x3F));
            out += char(0x80 | (c & 0x3F));
        }
    }
    return out;
}

} // namespace

FAKE_EXPORT FakePdfState* FakePdfGetState()
{
    return &g_state;
}

FAKE_EXPORT void FakePdfReset()
{
    g_state = FakePdfState {};
    g_rowsIn.clear();
}

FAKE_EXPORT std::int32_t GetNumberOfPages(const char16_t* path)
{
    const std::string p = Utf8(path);
    g_state.calls.push_back({"GetNumberOfPages", p, {}, 0, 0});
    const int rows = g_rowsIn[p];
    // Rounds up, so 21 rows at 10 a page give 3 pages, and a path with no rows gives 0.
    return std::int32_t((rows + g_state.rowsPerPage - 1) / g_state.rowsPerPage);
}

FAKE_EXPORT std::int32_t WriteRowInFile(const char16_t* path, const char16_t* text, std::int32_t row,
                                        std::int32_t flag)
{
    const std::string p = Utf8(path);
    g_state.calls.push_back({"WriteRowInFile", p, Utf8(text), row, flag});
    // The call is recorded before any refusal, and erasing the entry refuses that row number only
    // once.
    auto refused = std::find(g_state.refuseRows.begin(), g_state.refuseRows.end(), row);
    if (refused != g_state.refuseRows.end()) {
        g_state.refuseRows.erase(refused);
        return 0;
    }
    // A zero writeResult leaves the file and the row count untouched.
    if (!g_state.writeResult)
        return 0;
    std::ofstream(p, std::ios::app) << "row\n"; // the file exists from its first row on
    ++g_rowsIn[p];
    return g_state.writeResult;
}
