/*
 * Reads PDF files back through outside tools so tests can check them. pdftotext -bbox gives word
 * boxes per page, and linesOf groups them into lines by baseline, from top to bottom. qpdf
 * rewrites the file with plain streams, so Objects can index each object's dictionary and stream
 * bytes by number. embeddedFonts follows each Type0 font through its descendant font, descriptor,
 * ToUnicode and CIDToGIDMap to its font program. fontFileFor finds the font file on disk for a
 * face name.
 */
#include "PdfInspect.h"

#include "PdfTools.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <map>
#include <regex>

namespace pdftest {
namespace {

// linesOf treats these as the parts of the font size above and below the baseline in a word box,
// so a box height divided by their sum (1.164) gives the size.
constexpr double kAscent = 0.928;
constexpr double kDescent = 0.236;

std::string unescaped(const std::string& text)
{
    // "&amp;" comes last, so "&amp;lt;" becomes "&lt;" rather than "<": each escape is decoded
    // only once.
    static const std::pair<const char*, const char*> entities[] = {
        {"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""}, {"&apos;", "'"}, {"&#39;", "'"}, {"&amp;", "&"}};
    std::string out = text;
    for (const auto& [entity, c] : entities)
        for (std::size_t at = out.find(entity); at != std::string::npos; at = out.find(entity, at + 1))
            out.replace(at, std::strlen(entity), c);
    return out;
}

// Every object of a PDF file as qpdf rewrites it with its streams decompressed: the dictionary
// text and the stream bytes, by object number. One tool run per file.
struct Objects {
    std::map<int, std::pair<std::string, std::string>> byNumber;

    explicit Objects(const std::string& path)
    {
        ScratchDir dir;
        const std::string plain = dir.file("plain.pdf");
        // Plain streams and no object streams put every object at top level as "N 0 obj" text,
        // which the scan below relies on.
        run("qpdf --stream-data=uncompress --object-streams=disable " + quoted(path) + " " + quoted(plain));
        const std::string bytes = readFile(plain);
        static const std::regex header(R"((\d+) 0 obj\n)");
        std::size_t at = 0;
        std::smatch m;
        // The scan resumes after each object's stream bytes, so bytes in a stream that look like
        // an object header are never taken for one.
        while (std::regex_search(bytes.begin() + std::ptrdiff_t(at), bytes.end(), m, header)) {
            const int num = std::stoi(m[1]);
            const std::size_t start = at + std::size_t(m.position(0) + m.length(0));
            const std::size_t end = bytes.find("endobj", start);
            const std::size_t stream = bytes.find("stream\n", start);
            std::string dict = bytes.substr(start, std::min(end, stream) - start);
            std::string data;
            at = end == std::string::npos ? bytes.size() : end;
            if (stream != std::string::npos && stream < end) {
                std::smatch length;
                if (std::regex_search(dict, length, std::regex(R"(/Length (\d+))"))) {
                    // The 7 skips "stream\n"; exactly /Length bytes are taken.
                    data = bytes.substr(stream + 7, std::stoul(length[1]));
                    at = stream + 7 + data.size();
                }
            }
            // If an object number appears twice, the later copy wins.
            byNumber[num] = {std::move(dict), std::move(data)};
        }
    }
    // Unknown numbers give an empty string, including the 0 that refIn returns, so a missing link
    // yields empty strings further down the chain rather than an error.
    std::string text(int num) const
    {
        const auto it = byNumber.find(num);
        return it == byNumber.end() ? std::string() : it->second.first;
    }
    std::string stream(int num) const
    {
        const auto it = byNumber.find(num);
        return it == byNumber.end() ? std::string() : it->second.second;
    }
};

// Takes the first "/Key N 0 R", optionally with an opening bracket as in the DescendantFonts
// array, and returns N, or 0 if there is none.
int refIn(const std::string& text, const std::string& key)
{
    std::smatch m;
    if (!std::regex_search(text, m, std::regex("/" + key + R"(\s*\[?\s*(\d+) 0 R)")))
        return 0;
    return std::stoi(m[1]);
}

// Reads 4 hex digits per UTF-16 unit and joins a high surrogate with the next unit, e.g.
// "D83DDE00": 0x10000 + (0x3D << 10) + 0x200 = 0x1F600. A trailing group of fewer than 4 digits is
// dropped.
std::u32string fromUtf16Hex(const std::string& units)
{
    std::u32string text;
    for (std::size_t i = 0; i + 4 <= units.size(); i += 4) {
        char32_t u = char32_t(std::stoul(units.substr(i, 4), nullptr, 16));
        if (u >= 0xD800 && u <= 0xDBFF && i + 8 <= units.size()) {
            u = 0x10000 + ((u - 0xD800) << 10) + (char32_t(std::stoul(units.substr(i + 4, 4), nullptr, 16)) - 0xDC00);
            i += 4;
        }
        text.push_back(u);
    }
    return text;
}

} // namespace

std::vector<PageWords> wordBoxes(const std::string& path)
{
    std::vector<PageWords> pages;
    static const std::regex page(R"re(<page width="([0-9.]+)" height="([0-9.]+)">)re");
    static const std::regex word(R"re(<word xMin="([-0-9.]+)" yMin="([-0-9.]+)" xMax="([-0-9.]+)" yMax="([-0-9.]+)">)re");
    const std::string out = run("pdftotext -bbox -enc UTF-8 " + quoted(path) + " -").out;
    // A word's text may hold a line feed (an empty line's, given back with the character before it).
    for (std::size_t at = out.find('<'); at != std::string::npos; at = out.find('<', at + 1)) {
        const std::size_t close = out.find('>', at);
        if (close == std::string::npos)
            break;
        const std::string tag = out.substr(at, close + 1 - at);
        std::smatch m;
        if (std::regex_match(tag, m, page)) {
            pages.push_back({std::stod(m[1]), std::stod(m[2]), {}});
        } else if (std::regex_match(tag, m, word) && !pages.empty()) {
            const std::size_t end = out.find("</word>", close);
            if (end == std::string::npos)
                break;
            std::string text = unescaped(out.substr(close + 1, end - close - 1));
            // Trailing line feeds are stripped so that the word text matches what the tests
            // compare.
            while (!text.empty() && text.back() == '\n')
                text.pop_back();
            pages.back().words.push_back({std::stod(m[1]), std::stod(m[2]), std::stod(m[3]), std::stod(m[4]), text});
            at = end;
        }
    }
    return pages;
}

std::string TextLine::joined() const
{
    std::string out;
    for (const WordBox& w : words)
        out += (out.empty() ? "" : " ") + w.text;
    return out;
}

std::vector<TextLine> linesOf(const PageWords& page)
{
    std::vector<TextLine> lines;
    for (const WordBox& w : page.words) {
        // E.g. a box with yMin 100 and yMax 111.64 on an 841.89-point page gives size 10 and
        // baseline 841.89 - (111.64 - 2.36) = 732.61. This turns pdftotext's top-down y into the
        // bottom-up PDF one.
        const double size = (w.yMax - w.yMin) / (kAscent + kDescent);
        const double baseline = page.height - (w.yMax - kDescent * size);
        // Words within 0.05 points of a line's baseline join that line, which keeps the size of
        // its first word.
        auto it = std::find_if(lines.begin(), lines.end(),
                               [&](const TextLine& l) { return std::abs(l.baseline - baseline) < 0.05; });
        if (it == lines.end()) {
            lines.push_back({w.xMin, baseline, size, {}});
            it = lines.end() - 1;
        }
        it->words.push_back(w);
    }
    for (TextLine& l : lines) {
        std::sort(l.words.begin(), l.words.end(), [](const WordBox& a, const WordBox& b) { return a.xMin < b.xMin; });
        l.x = l.words.front().xMin;
    }
    // Highest baseline first, so front() is the header and back() is the footer.
    std::sort(lines.begin(), lines.end(), [](const TextLine& a, const TextLine& b) { return a.baseline > b.baseline; });
    return lines;
}

std::vector<EmbeddedFont> embeddedFonts(const std::string& path)
{
    std::vector<EmbeddedFont> fonts;
    static const std::regex entry(R"(<([0-9A-F]{4})> <([0-9A-F]*)>)");
    static const std::regex baseFont(R"(/BaseFont /(\S+))");
    const Objects objects(path);
    for (const auto& [num, object] : objects.byNumber) {
        const std::string& type0 = object.first;
        std::smatch m;
        if (type0.find("/Subtype /Type0") == std::string::npos || !std::regex_search(type0, m, baseFont))
            continue;
        EmbeddedFont font;
        font.baseFont = m[1];
        // Drops the subset tag up to '+'. With no '+', npos + 1 wraps to 0 and the whole name is
        // kept.
        font.face = font.baseFont.substr(font.baseFont.find('+') + 1);
        const std::string cidFont = objects.text(refIn(type0, "DescendantFonts"));
        const std::string descriptor = objects.text(refIn(cidFont, "FontDescriptor"));
        std::string toUnicode = objects.stream(refIn(type0, "ToUnicode"));
        // Cuts off the codespace range, whose "<hex> <hex>" pairs look like mappings. If the
        // marker is absent, the whole stream is erased and the font gets no cids.
        toUnicode.erase(0, std::min(toUnicode.size(), toUnicode.find("endcodespacerange")));
        const std::string map = objects.stream(refIn(cidFont, "CIDToGIDMap"));
        font.program = objects.stream(refIn(descriptor, "FontFile2"));
        for (auto it = std::sregex_iterator(toUnicode.begin(), toUnicode.end(), entry); it != std::sregex_iterator();
             ++it) {
            CidGlyph g;
            g.cid = unsigned(std::stoul((*it)[1], nullptr, 16));
            g.text = fromUtf16Hex((*it)[2]);
            // The map holds two big-endian bytes per CID, so CID 3 reads bytes 6 and 7. A CID past
            // its end gets glyph 0.
            g.gid = 2 * g.cid + 1 < map.size()
                ? unsigned(static_cast<unsigned char>(map[2 * g.cid]) << 8 | static_cast<unsigned char>(map[2 * g.cid + 1]))
                : 0;
            font.cids.push_back(std::move(g));
        }
        fonts.push_back(std::move(font));
    }
    return fonts;
}

std::string fontsFolder()
{
    return (std::filesystem::path(PSV_PDF_MODULE).parent_path() / "fonts").string();
}

std::string fontFileFor(const std::string& face)
{
    // Drops the extension and turns every character other than a letter, digit or '-' into '-',
    // e.g. "My Font_1.ttf" becomes "My-Font-1".
    const auto nameOf = [](std::string file) {
        file = file.substr(0, file.rfind('.'));
        for (char& c : file)
            if (!std::isalnum(static_cast<unsigned char>(c)) && c != '-')
                c = '-';
        return file;
    };
    if (face == "DejaVuSans")
        return "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
    // If the folder cannot be read, there are no entries and an empty path is returned.
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(fontsFolder(), ec))
        if (nameOf(entry.path().filename().string()) == face)
            return entry.path().string();
    return {};
}

} // namespace pdftest
