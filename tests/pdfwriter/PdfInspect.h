// Test helpers that read a PDF back as a reader sees it: where each word stands on its page
// (pdftotext -bbox), and what each embedded font draws for each character id (qpdf).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace pdftest {

// A word's box in points, y growing downwards from the top of the page, as pdftotext gives it.
struct WordBox {
    double xMin = 0, yMin = 0, xMax = 0, yMax = 0;
    std::string text;
};

struct PageWords {
    double width = 0, height = 0;
    std::vector<WordBox> words;
};

std::vector<PageWords> wordBoxes(const std::string& path);

// One line of a page: its words left to right, all on one baseline.
struct TextLine {
    double x = 0;        // left end of the first word
    double baseline = 0; // from the bottom of the page
    double size = 0;     // font size
    std::vector<WordBox> words;
    std::string joined() const; // the words' texts joined by single blanks
};

// The words of a page grouped into lines, top to bottom. The baseline and size come from the box
// of a word drawn with the built-in face (DejaVu Sans: ascent 0.928, descent 0.236 of the size).
std::vector<TextLine> linesOf(const PageWords& page);

// One character id of an embedded composite font.
struct CidGlyph {
    unsigned cid = 0;
    unsigned gid = 0;       // the glyph in the embedded program (from the CIDToGIDMap)
    std::u32string text;    // what the ToUnicode map gives back ("" for none)
};

struct EmbeddedFont {
    std::string baseFont; // "ABCDEF+Face-Name"
    std::string face;     // the part after the subset tag
    std::string program;  // the embedded TrueType program
    std::vector<CidGlyph> cids;
};

std::vector<EmbeddedFont> embeddedFonts(const std::string& path);

// The fonts folder beside the module, and the font file a face name of the PDF stands for (the
// module names a face after its file name, with every character other than a letter, a digit or
// "-" made "-"); "" when there is none.
std::string fontsFolder();
std::string fontFileFor(const std::string& face);

} // namespace pdftest
