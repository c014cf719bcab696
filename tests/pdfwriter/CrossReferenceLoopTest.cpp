// A PDF whose chain of cross-reference sections leads back into itself: the module reads such a
// file (to count its pages, or to go on writing one of its own files) without looping or crashing.
#include "PdfTools.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <dlfcn.h>
#include <regex>
#include <string>
#include <vector>

using namespace pdftest;

namespace {
// Reads the module makes; a chain followed round its loop shows as reads without end.
std::atomic<long> g_reads {0};
} // namespace

// The module's reads come here first (the executable exports its symbols).
extern "C" ssize_t pread(int fd, void* buffer, size_t n, off_t at)
{
    static const auto next = reinterpret_cast<ssize_t (*)(int, void*, size_t, off_t)>(dlsym(RTLD_NEXT, "pread"));
    ++g_reads;
    return next(fd, buffer, n, at);
}

namespace {

// The reads of one call.
template <typename F> long readsOf(F&& call)
{
    const long before = g_reads;
    call();
    return g_reads - before;
}

const std::string kColumnEnd = "ColoumSepraterForPDF";

// Objects 1..n, then one cross-reference section per entry of sections: the objects it lists and
// the section its /Prev names (an index into sections, or -1 for none). The newest is the last.
struct Section {
    std::vector<int> objects;
    int prev = -1;
};

std::string chainedPdf(const std::vector<std::string>& objects, const std::vector<Section>& sections)
{
    std::string pdf = "%PDF-1.4\n";
    std::vector<std::size_t> offsets;
    for (std::size_t i = 0; i < objects.size(); ++i) {
        offsets.push_back(pdf.size());
        pdf += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    // Every section is laid out with a placeholder for its /Prev; the places are known afterwards.
    std::vector<std::size_t> at;
    std::vector<std::size_t> prevField;
    for (const Section& s : sections) {
        at.push_back(pdf.size());
        pdf += "xref\n0 1\n0000000000 65535 f \n";
        for (int n : s.objects) {
            char entry[64];
            std::snprintf(entry, sizeof entry, "%d 1\n%010zu 00000 n \n", n, offsets[size_t(n - 1)]);
            pdf += entry;
        }
        pdf += "trailer\n<< /Size " + std::to_string(objects.size() + 1) + " /Root 1 0 R";
        prevField.push_back(pdf.size());
        pdf += s.prev >= 0 ? " /Prev 0000000000" : "                 ";
        pdf += " >>\n";
    }
    for (std::size_t i = 0; i < sections.size(); ++i)
        if (sections[i].prev >= 0) {
            char field[32];
            std::snprintf(field, sizeof field, " /Prev %010zu", at[size_t(sections[i].prev)]);
            pdf.replace(prevField[i], 17, field);
        }
    return pdf + "startxref\n" + std::to_string(at.back()) + "\n%%EOF\n";
}

std::string page()
{
    return "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] >>";
}

TEST(CrossReferenceLoop, PagesAreCountedOrRefusedWithoutLoopingAndOurFilesAreLeftAlone)
{
    Module module;
    ScratchDir dir;
    const std::vector<std::string> objects = {"<< /Type /Catalog /Pages 2 0 R >>",
                                              "<< /Type /Pages /Kids [3 0 R 4 0 R 5 0 R] /Count 3 >>", page(), page(),
                                              page()};
    struct Case {
        std::string what;
        std::vector<Section> sections;
        int pages;
    };
    const Case cases[] = {
        // The page tree is in no section the chain reaches: the count cannot be told.
        {"a section naming itself", {{{1, 3, 4, 5}, 0}}, 0},
        {"two sections naming each other", {{{3, 4}, 1}, {{1, 5}, 0}}, 0},
        {"a loop back to the newest behind an older section", {{{3}, 2}, {{4}, 0}, {{1, 5}, 1}}, 0},
        // What is needed lies before the loop closes: the count stands.
        {"the objects found before the loop", {{{2, 3, 4, 5}, 1}, {{1}, 0}}, 3},
        {"an ordinary chain, for comparison", {{{2, 3, 4, 5}, -1}, {{1}, 0}}, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = dir.file("loop.pdf");
        const std::string bytes = chainedPdf(objects, c.sections);
        writeFile(path, bytes);
        int pages = -1;
        const long reads = readsOf([&] { pages = module.pages(path); });
        EXPECT_EQ(pages, c.pages);
        EXPECT_LT(reads, 50);
        // Not a file of ours: nothing is written to it.
        EXPECT_LT(readsOf([&] { EXPECT_EQ(module.write(path, "id,1" + kColumnEnd, 1), 0); }), 50);
        EXPECT_EQ(readFile(path), bytes);
    }
}

TEST(CrossReferenceLoop, OurOwnFileWithALoopInItsChainIsRefusedAndKept)
{
    Module module;
    ScratchDir dir;
    const std::string path = dir.file("ours.pdf");
    // Ideographs enough to close a font group, whose fonts end in a cross-reference section of their
    // own: the newest section then names an older one.
    for (int r = 0; r < 24; ++r) {
        std::u16string value;
        for (int k = 0; k < 110; ++k)
            value += char16_t(0x4E00 + r * 110 + k);
        const std::u16string text = u"v," + value + utf16(kColumnEnd);
        ASSERT_EQ(module.writeRaw(utf16(path).c_str(), text.c_str(), r + 1, 0), 1) << r;
    }
    const int pages = module.pages(path);
    ASSERT_GT(pages, 0);
    std::string bytes = readFile(path);
    std::smatch m;
    const std::string tail = bytes.substr(bytes.rfind("trailer"));
    ASSERT_TRUE(std::regex_search(tail, m, std::regex(R"(/Prev (\d+))"))) << "no older section to loop to";
    // The newest section names itself as the one before it.
    const std::string newest = bytes.substr(bytes.rfind("startxref") + 10, bytes.find('\n', bytes.rfind("startxref") + 10)
                                                                                 - bytes.rfind("startxref") - 10);
    const std::string older = m[1];
    ASSERT_LE(newest.size(), older.size() + 1);
    const std::size_t prevAt = bytes.rfind("trailer") + std::size_t(m.position(1));
    std::string replacement = std::string(older.size() > newest.size() ? older.size() - newest.size() : 0, '0') + newest;
    bytes.replace(prevAt, older.size(), replacement);
    // Keep every offset after it: a longer number takes the blanks of the dictionary's end.
    if (replacement.size() > older.size()) {
        const std::size_t close = bytes.find(" >>", prevAt);
        ASSERT_NE(close, std::string::npos);
        bytes.erase(close, replacement.size() - older.size());
        ASSERT_EQ(bytes.compare(close, 2, ">>"), 0);
    }
    writeFile(path, bytes);

    // As many reads as a look at the file's few sections takes, not one more round per loop.
    EXPECT_LT(readsOf([&] { EXPECT_EQ(module.write(path, "v,more" + kColumnEnd, 25), 0); }), 50);
    EXPECT_EQ(readFile(path), bytes);
    int counted = -1;
    EXPECT_LT(readsOf([&] { counted = module.pages(path); }), 50);
    EXPECT_TRUE(counted == 0 || counted == pages) << counted;
}

} // namespace
