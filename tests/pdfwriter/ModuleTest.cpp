// The PDF module through its two C functions, checked with qpdf, pdfinfo and pdftotext.
#include "PdfTools.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

using namespace pdftest;

namespace {

// Separator written after every "name,value" pair in a row text. The surrogate test also builds
// its UTF-16 input with it, so this token is part of what the module parses, not just test
// formatting.
const std::string kCol = "ColoumSepraterForPDF";

using Columns = std::vector<std::pair<std::string, std::string>>;

// Builds row input as "name,value" plus kCol for each column in order, with a separator after the
// last one too. Example: {{"id","7"},{"price","12,50"}} gives "id,7" kCol "price,12,50" kCol. The
// comma inside "12,50" stays in the value, and LaysOutRowsObjectsAndPlainText expects "price:
// 12,50" back whole.
std::string rowText(const Columns& columns)
{
    std::string text;
    for (const auto& [name, value] : columns)
        text += name + "," + value + kCol;
    return text;
}

// Builds the input for a named database object: the kind and name joined by the
// NameSpecialSeprater, RowSeprater and SchemaNameSpecialSeprater tokens, then the SQL.
// LaysOutRowsObjectsAndPlainText expects a "<kind> Name: <name>" line followed by the SQL.
std::string objectText(const std::string& kind, const std::string& name, const std::string& sql)
{
    return kind + " NameSpecialSeprater" + name + "RowSeprater" + kind + " SchemaNameSpecialSeprater" + sql;
}

// The body text of a file: page headers, footers and repeated row headings left out, wrapped lines joined.
std::string bodyText(const std::string& extracted, const std::string& title)
{
    // regex_match must cover the whole line, so a body line that only contains "Page 3" or "Row 2
    // (continued)" somewhere inside it is kept.
    static const std::regex furniture(R"(^(Page \d+|Row \d+ \(continued\))$)");
    std::istringstream lines(extracted);
    std::string out;
    // Lines are appended with no separator. A value wrapped over several lines therefore reads as
    // one run, and a row split across pages loses the footer, header and continuation heading that
    // would come between its parts.
    for (std::string line; std::getline(lines, line);) {
        // pdftotext puts a form feed before the first line of each later page; without stripping
        // it, the title and footer lines of pages 2 and on would not compare equal and would stay
        // in the body.
        if (!line.empty() && line[0] == '\f')
            line.erase(0, 1);
        // Any line equal to the title is dropped, wherever it stands.
        if (line != title && !std::regex_match(line, furniture))
            out += line;
    }
    return out;
}

// The page numbers in the footers of a file, page by page ("Page k" as a line of its own).
std::vector<int> footerNumbers(const std::string& path)
{
    // Only a line consisting of exactly "Page" and digits counts, so "Page 3 of the report" in a
    // value is not taken as a footer.
    static const std::regex footer(R"(^Page (\d+)$)");
    std::vector<int> numbers;
    std::istringstream lines(pdftotext(path));
    for (std::string line; std::getline(lines, line);) {
        // Same form-feed handling as bodyText; without it every footer after the first page's
        // would still be found, but a footer that is the first line of a page would be missed.
        if (!line.empty() && line[0] == '\f')
            line.erase(0, 1);
        std::smatch m;
        // Numbers are kept in the order they appear. Comparing with oneTo(n) therefore checks that
        // each page has one footer and that numbering runs 1..n without restarting or skipping.
        if (std::regex_match(line, m, footer))
            numbers.push_back(std::stoi(m[1]));
    }
    return numbers;
}

// 1, 2, ..., n.
std::vector<int> oneTo(int n)
{
    // std::max keeps a negative n from wrapping to a huge size_t; n <= 0 gives an empty vector.
    std::vector<int> v(size_t(std::max(n, 0)));
    for (int i = 0; i < n; ++i)
        v[size_t(i)] = i + 1;
    return v;
}

// n <= 0 yields an empty string.
std::string repeat(const std::string& s, int n)
{
    std::string out;
    for (int i = 0; i < n; ++i)
        out += s;
    return out;
}

// A small PDF with a classic cross-reference table, laid out by hand; objects are given in order from 1.
std::string handMadePdf(const std::vector<std::string>& objects, const std::string& trailerExtra = "")
{
    // Each object i+1 gets its offset recorded before its header is written. Example: "%PDF-1.4\n"
    // is 9 bytes, so object 1's entry reads "0000000009 00000 n ".
    std::string pdf = "%PDF-1.4\n";
    std::vector<std::size_t> offsets;
    for (std::size_t i = 0; i < objects.size(); ++i) {
        offsets.push_back(pdf.size());
        pdf += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    const std::size_t xref = pdf.size();
    // One subsection from object 0 with objects.size()+1 entries; entry 0 is the head of the free
    // list, with generation 65535.
    pdf += "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n";
    for (std::size_t off : offsets) {
        char entry[32];
        // Each entry is 20 bytes: a ten-digit offset, a space, a five-digit generation, a space,
        // the type letter, a space and a line feed. The "19-byte entries" case later drops that
        // last space.
        std::snprintf(entry, sizeof entry, "%010zu 00000 n \n", off);
        pdf += entry;
    }
    // /Root is always object 1, so callers put the catalog first unless they mean to build a file
    // without one. startxref gives the byte offset of the "xref" keyword, taken before the table
    // was appended.
    pdf += "trailer\n<< /Size " + std::to_string(objects.size() + 1) + " /Root 1 0 R" + trailerExtra + " >>\nstartxref\n"
        + std::to_string(xref) + "\n%%EOF\n";
    return pdf;
}

std::string pageObject(int parent)
{
    // A page of 200 by 200 units whose /Parent is the given object number; the number must match
    // the Pages node that lists it in /Kids.
    return "<< /Type /Page /Parent " + std::to_string(parent) + " 0 R /MediaBox [0 0 200 200] >>";
}

// Three pages under a nested page tree.
std::string threePagePdf()
{
    // Object 2 is the root with a page (3) and an inner Pages node (4), which holds pages 5 and 6.
    // Counting the leaves gives 1 + 2 = 3, matching the root /Count, so a reader must descend into
    // node 4 to agree.
    return handMadePdf({"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 3 >>",
                        pageObject(2), "<< /Type /Pages /Parent 2 0 R /Kids [5 0 R 6 0 R] /Count 2 >>", pageObject(4),
                        pageObject(4)});
}

// gtest builds a new fixture for each test, so every test starts with its own module handle and
// scratch folder.
class PdfModule : public ::testing::Test {
protected:
    Module module;
    ScratchDir dir;
};

// ---- The module as a file -------------------------------------------------------------------------------------

TEST_F(PdfModule, ExportsOnlyItsTwoFunctionsAndLinksNoQtOrEngine)
{
    // nm -D --defined-only lists the dynamic symbols the module itself defines; a global function
    // there has type letter T.
    const ToolResult symbols = run("nm -D --defined-only " + quoted(PSV_PDF_MODULE));
    ASSERT_EQ(symbols.status, 0) << symbols.out;
    std::set<std::string> exported;
    const std::regex line(R"(^[0-9a-fA-F]+ [A-Za-z] (\S+)$)");
    std::istringstream lines(symbols.out);
    for (std::string l; std::getline(lines, l);) {
        std::smatch m;
        // The line must match the address-type-name form and carry " T ". Local functions ('t')
        // and data symbols are therefore not counted as exports.
        if (std::regex_match(l, m, line) && l.find(" T ") != std::string::npos)
            exported.insert(m[1]);
    }
    EXPECT_EQ(exported, (std::set<std::string>{"GetNumberOfPages", "WriteRowInFile"}));

    // readelf -d prints the dynamic section, including its needed libraries; the check fails on
    // any "Qt" anywhere in that output.
    const ToolResult needed = run("readelf -d " + quoted(PSV_PDF_MODULE));
    ASSERT_EQ(needed.status, 0) << needed.out;
    EXPECT_EQ(needed.out.find("Qt"), std::string::npos) << needed.out;
    EXPECT_EQ(std::filesystem::path(PSV_PDF_MODULE).filename(), "Velkmoor.dll");
}

// ---- Every call leaves a complete, valid file -----------------------------------------------------------------

TEST_F(PdfModule, EveryCallOf300MixedRowsLeavesAValidFileWithEveryValue)
{
    const std::string path = dir.file("mixed.pdf");
    // Chosen by i % 6, the names cycle through Greek, Cyrillic, CJK, emoji, backslashes with
    // nested parentheses, and quotes with markup. Parentheses and backslashes are delimiters
    // inside PDF strings.
    const std::vector<std::string> names = {
        "Ελληνικά: καλημέρα κόσμε", "Кириллица: съешь же ещё этих булок", "中文字符测试，日本語のテキスト",
        "emoji 😀👍🏽🎉 and ✓", "Ann (the \\ first) ((nested)) \\\\", "O'Brien \"quoted\" <b>&amp;</b>"};
    std::vector<Columns> rows;
    for (int i = 1; i <= 300; ++i) {
        std::string longValue;
        // Multiples of 7 get about thirty repeats of a long mixed-script phrase that must wrap.
        // Other multiples of 11 get one unbreakable 1920-character word (16 × 120). Row 77 is a
        // multiple of both and takes the first branch.
        if (i % 7 == 0)
            longValue = repeat("lorem ipsum dolor sit amet, Ελληνικά και Кириллица (" + std::to_string(i) + ") ", 30);
        else if (i % 11 == 0)
            longValue = repeat("0123456789abcdef", 120); // one word far wider than a line
        else
            longValue = "short " + std::to_string(i);
        // "amount" holds a comma inside its value, and "empty" an empty value; both must come back
        // as written.
        rows.push_back({{"id", std::to_string(i)},
                        {"name", names[std::size_t(i) % names.size()]},
                        {"path", "C:\\data\\(" + std::to_string(i) + ")\\file.txt"},
                        {"amount", std::to_string(i) + ",50"},
                        {"note", longValue},
                        {"empty", ""}});
    }

    // The file as it stands after a call is kept aside and checked with the tools afterwards, all snapshots in
    // parallel. Every call that starts a page (where the structure changes) and every fifth call is checked
    // that way; running the tools after each of the 300 calls would take minutes on a busy machine.
    const std::string snapshots = dir.file("snapshots");
    std::filesystem::create_directory(snapshots);
    std::string list;
    std::vector<int> checked;
    // Indexed by row number 1..300; element 0 stays unused.
    std::vector<int> pagesAfter(301);
    for (int i = 1; i <= 300; ++i) {
        const int before = module.pages(path); // the viewer asks before every row
        // The fourth argument is 0 here. ExistingFilesAreNeverStartedAnew shows that 1 must not
        // discard an existing file either.
        ASSERT_EQ(module.write(path, rowText(rows[std::size_t(i) - 1]), i, 0), 1) << "row " << i;
        pagesAfter[std::size_t(i)] = module.pages(path);
        // The count never falls. The first call, when the file does not exist yet and before is 0,
        // must already give at least one page.
        ASSERT_GE(pagesAfter[std::size_t(i)], std::max(before, 1));
        // A snapshot is kept when the call added a page, on every fifth call, and on the last.
        // Example: row 13 without a new page is skipped; row 15 is kept either way.
        if (pagesAfter[std::size_t(i)] == before && i % 5 != 0 && i != 300)
            continue;
        checked.push_back(i);
        std::filesystem::copy_file(path, snapshots + "/" + std::to_string(i) + ".pdf");
        // Each list line reads "row firstPage lastPage". Row i was appended after everything
        // before it, so it must lie between the last page before the call (at least 1) and the
        // last page after. Example: 4 pages before and 5 after gives "i 4 5".
        list += std::to_string(i) + " " + std::to_string(std::max(before, 1)) + " "
            + std::to_string(pagesAfter[std::size_t(i)]) + "\n";
    }
    writeFile(snapshots + "/list", list);
    // xargs -n 3 hands each list line to sh -c as $0 $1 $2, running up to eight at a time. Each
    // job saves qpdf's report and exit code, pdfinfo's page count and the text of pages $1..$2. It
    // then writes "status pages" to <row>.result.
    const ToolResult tools = run("cd " + quoted(snapshots) + " && xargs -P 8 -n 3 sh -c '"
                                   "qpdf --check $0.pdf > $0.qpdf 2>&1; q=$?; "
                                   "p=$(pdfinfo $0.pdf | sed -n \"s/^Pages: *//p\"); "
                                   "pdftotext -enc UTF-8 -f $1 -l $2 $0.pdf $0.txt; echo \"$q $p\" > $0.result' < list");
    ASSERT_EQ(tools.status, 0) << tools.out;
    // Every fifth call alone gives 60 snapshots (300 / 5). More than 60 means at least one page
    // was started on a call that is not a multiple of five, so page-starting calls really were
    // sampled.
    ASSERT_GT(checked.size(), 60u);

    for (int i : checked) {
        const std::string snapshot = snapshots + "/" + std::to_string(i);
        int qpdfStatus = -1;
        int infoPages = -1;
        // Both stay -1 if the result file is missing or unreadable, so a job that never ran fails
        // both expectations below.
        std::istringstream(readFile(snapshot + ".result")) >> qpdfStatus >> infoPages;
        EXPECT_EQ(qpdfStatus, 0) << "after row " << i << ":\n" << readFile(snapshot + ".qpdf");
        EXPECT_EQ(infoPages, pagesAfter[std::size_t(i)]) << "after row " << i;

        // The module prints the file's stem as each page header ("orders_(1)" in
        // LaysOutRowsObjectsAndPlainText), so "mixed" is the title to drop.
        const std::string text = bodyText(readFile(snapshot + ".txt"), "mixed");
        EXPECT_NE(text.find("Row " + std::to_string(i)), std::string::npos) << "row " << i;
        for (const auto& [name, value] : rows[std::size_t(i) - 1])
            EXPECT_NE(text.find(unwrapped(name + ": " + value)), std::string::npos) << "row " << i << ": " << value;
    }

    // Nothing accepted earlier went missing, and the rows stand in order.
    const std::string all = bodyText(pdftotext(path), "mixed");
    // at only moves forward, so rows must stand in order 1..300. Lines are joined without
    // separators, so the heading and first column read as "Row 12id: 12". "Row 1id: 1" cannot
    // match inside that.
    std::size_t at = 0;
    for (int i = 1; i <= 300; ++i) {
        at = all.find("Row " + std::to_string(i) + "id: " + std::to_string(i), at);
        ASSERT_NE(at, std::string::npos) << "row " << i;
        for (const auto& [name, value] : rows[std::size_t(i) - 1])
            EXPECT_NE(all.find(unwrapped(name + ": " + value), at), std::string::npos) << "row " << i;
    }
}

TEST_F(PdfModule, UnloadingAndLoadingAgainContinuesTheSameFile)
{
    const std::string path = dir.file("reload.pdf");
    // Twelve repeats per row make rows long enough that 30 of them need more than one page.
    const auto rowOf = [](int i) {
        return rowText({{"id", std::to_string(i)}, {"text", repeat("Ωmega сила " + std::to_string(i) + " ", 12)}});
    };
    for (int i = 1; i <= 30; ++i)
        ASSERT_EQ(module.write(path, rowOf(i), i, 0), 1);
    const int pagesBefore = module.pages(path);
    const std::string bytesBefore = readFile(path);

    // Unloading drops whatever the loaded module held. The page count and the writes after it must
    // be worked out from the file on disk.
    module.unload();
    module.load();
    EXPECT_EQ(module.pages(path), pagesBefore);
    for (int i = 31; i <= 60; ++i)
        ASSERT_EQ(module.write(path, rowOf(i), i, i == 31 ? 1 : 0), 1);

    // The earlier part of the file is kept as it was; the new rows follow the old ones.
    const std::string bytesAfter = readFile(path);
    // Growth, together with the ordered search below, shows the old rows were kept and the new
    // ones added after them.
    EXPECT_GT(bytesAfter.size(), bytesBefore.size());
    EXPECT_TRUE(qpdfCheck(path));
    EXPECT_EQ(module.pages(path), pdfinfoPages(path));
    EXPECT_GT(module.pages(path), pagesBefore);
    const std::string text = unwrapped(pdftotext(path));
    std::size_t at = 0;
    for (int i = 1; i <= 60; ++i) {
        at = text.find("Row " + std::to_string(i) + "id: " + std::to_string(i), at);
        ASSERT_NE(at, std::string::npos) << "row " << i;
    }
    // Footers must read 1..n across both sessions; numbering restarting at 1 after the reload
    // would fail here.
    EXPECT_EQ(footerNumbers(path), oneTo(pdfinfoPages(path))) << "numbering must go on, not restart";
}

TEST_F(PdfModule, ExistingFilesAreNeverStartedAnew)
{
    const std::string path = dir.file("flag.pdf");
    // The flag is 1 both for a file that does not exist and for one that does; neither call may
    // lose an earlier row.
    ASSERT_EQ(module.write(path, rowText({{"id", "first"}}), 1, 1), 1);
    ASSERT_EQ(module.write(path, rowText({{"id", "second"}}), 2, 1), 1);
    ASSERT_EQ(module.write(path, rowText({{"id", "third"}}), 3, 0), 1);
    const std::string text = pdftotext(path);
    for (const char* id : {"id: first", "id: second", "id: third"})
        EXPECT_NE(text.find(id), std::string::npos) << id;

    // An empty file holds nothing to lose: it becomes a document.
    const std::string empty = dir.file("empty.pdf");
    // An existing but zero-length file is treated like a missing one and becomes a new document.
    writeFile(empty, "");
    ASSERT_EQ(module.write(empty, rowText({{"id", "7"}}), 7, 0), 1);
    EXPECT_TRUE(qpdfCheck(empty));
    EXPECT_NE(pdftotext(empty).find("Row 7"), std::string::npos);

    // An empty text still leaves a valid one-page document.
    const std::string blank = dir.file("blank.pdf");
    // Empty text produces a one-page file and still counts as success.
    ASSERT_EQ(module.write(blank, "", 1, 0), 1);
    EXPECT_TRUE(qpdfCheck(blank));
    EXPECT_EQ(module.pages(blank), 1);
}

// ---- Failures: 0, no crash, nothing harmed --------------------------------------------------------------------

TEST_F(PdfModule, RefusesWhatItCannotWriteAndLeavesFilesAlone)
{
    const std::string ours = dir.file("ours.pdf");
    ASSERT_EQ(module.write(ours, rowText({{"id", "1"}}), 1, 0), 1);
    const std::string oursBytes = readFile(ours);

    struct Case {
        std::string what;
        std::function<std::string()> setup; // returns the path handed over
        // Defaults to 0, the count GetNumberOfPages must give for every case except a readable
        // foreign PDF (3) and the link to our own one-page file (1).
        int pages = 0;                      // what GetNumberOfPages tells of it
    };
    const std::vector<Case> cases = {
        {"missing folder", [&] { return dir.file("no-such-folder/rows.pdf"); }},
        {"a folder", [&] { return dir.file(""); }},
        {"below a plain file", [&] {
             writeFile(dir.file("plain.txt"), "x");
             return dir.file("plain.txt/rows.pdf");
         }},
        {"foreign text file", [&] {
             writeFile(dir.file("notes.pdf"), "just some notes\n");
             return dir.file("notes.pdf");
         }},
        {"foreign PDF", [&] {
             // A valid PDF the module did not write can be counted but not written to.
             writeFile(dir.file("other.pdf"), threePagePdf());
             return dir.file("other.pdf");
         }, 3},
        {"our file cut short", [&] {
             // Half of a valid file of ours must be refused, not repaired.
             writeFile(dir.file("cut.pdf"), oursBytes.substr(0, oursBytes.size() / 2));
             return dir.file("cut.pdf");
         }},
        {"our file with garbage after it", [&] {
             // Five thousand bytes after %%EOF mean the file no longer ends where our writer left
             // it.
             writeFile(dir.file("garbage.pdf"), oursBytes + std::string(5000, 'x'));
             return dir.file("garbage.pdf");
         }},
        {"a FIFO (must not hang)", [&] {
             // Opening a FIFO for reading blocks until a writer appears, so a call that opened it
             // plainly would hang the test.
             mkfifo(dir.file("pipe.pdf").c_str(), 0600);
             return dir.file("pipe.pdf");
         }},
        {"symbolic link to our file", [&] {
             std::filesystem::create_symlink(ours, dir.file("link.pdf"));
             return dir.file("link.pdf");
         }, 1},
    };
    for (const Case& c : cases) {
        const std::string path = c.setup();
        const bool existed = std::filesystem::exists(path);
        // Only regular files are read before the call; reading a FIFO would block.
        const std::string bytes = existed && std::filesystem::is_regular_file(path) ? readFile(path) : "";
        EXPECT_EQ(module.write(path, rowText({{"id", "2"}}), 2, 0), 0) << c.what;
        EXPECT_EQ(module.pages(path), c.pages) << c.what;
        // A refused write may neither create the path nor remove what was there.
        EXPECT_EQ(std::filesystem::exists(path), existed) << c.what;
        if (existed && std::filesystem::is_regular_file(path)) {
            EXPECT_EQ(readFile(path), bytes) << c.what;
        }
    }
    EXPECT_EQ(readFile(ours), oursBytes) << "the link target must stay untouched";

    // chmod 0 blocks reading for any user but root, so the check would not hold when running as
    // root.
    if (geteuid() != 0) { // root reads everything
        const std::string locked = dir.file("locked.pdf");
        writeFile(locked, oursBytes);
        chmod(locked.c_str(), 0);
        EXPECT_EQ(module.write(locked, rowText({{"id", "2"}}), 2, 0), 0);
        EXPECT_EQ(module.pages(locked), 0);
        // Read and write access is given back after the check.
        chmod(locked.c_str(), 0600);
    }

    // The raw entry points take null-terminated UTF-16 strings. A null text, a null path and an
    // empty path must each be refused with 0.
    const std::u16string path16 = utf16(dir.file("null.pdf"));
    const std::u16string text16 = utf16(rowText({{"id", "1"}}));
    EXPECT_EQ(module.writeRaw(path16.c_str(), nullptr, 1, 0), 0);
    EXPECT_FALSE(std::filesystem::exists(dir.file("null.pdf")));
    EXPECT_EQ(module.writeRaw(nullptr, text16.c_str(), 1, 0), 0);
    EXPECT_EQ(module.writeRaw(u"", text16.c_str(), 1, 0), 0);
    // U+DC00 is a low surrogate with no high surrogate before it, so the path cannot be converted
    // to a valid file name.
    const std::u16string brokenPath = utf16(dir.file("broken")) + u"\xDC00.pdf"; // a lone surrogate names no file
    EXPECT_EQ(module.writeRaw(brokenPath.c_str(), text16.c_str(), 1, 0), 0);
    // A file named with U+FFFD in place of the surrogate must not appear either; the module may
    // not substitute a replacement and write anyway.
    EXPECT_FALSE(std::filesystem::exists(dir.file("broken\uFFFD.pdf")));
    EXPECT_EQ(module.pagesRaw(nullptr), 0);
    EXPECT_EQ(module.pagesRaw(u""), 0);
}

// ---- GetNumberOfPages on any ordinary PDF ---------------------------------------------------------------------

TEST_F(PdfModule, CountsThePagesOfOrdinaryPdfsAndZeroWhenItCannotTell)
{
    // An incremental update: the original has one page, the update adds a second.
    std::string updated = handMadePdf({"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                                       pageObject(2)});
    // "startxref\n" is 10 characters, so the substring starts at the offset's digits; stoul stops
    // at the newline.
    const std::size_t firstXref = std::stoul(updated.substr(updated.rfind("startxref") + 10));
    // The appended objects' offsets are the file size just before each is written.
    const std::size_t pagesAt = updated.size();
    updated += "2 0 obj\n<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 >>\nendobj\n";
    const std::size_t pageAt = updated.size();
    // Page 4 names object 2 as parent, whose new version lists both pages and counts 2.
    updated += "4 0 obj\n" + pageObject(2) + "\nendobj\n";
    const std::size_t xref = updated.size();
    char entries[128];
    // Two subsections of one entry each, for objects 2 and 4. Objects 1 and 3 are only found
    // through /Prev in the first table. /Size 5 covers objects 0 to 4.
    std::snprintf(entries, sizeof entries, "xref\n2 1\n%010zu 00000 n \n4 1\n%010zu 00000 n \n", pagesAt, pageAt);
    updated += std::string(entries) + "trailer\n<< /Size 5 /Root 1 0 R /Prev " + std::to_string(firstXref)
        + " >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";

    // Entries of 19 bytes, as some writers make them.
    std::string lineFeedOnly = threePagePdf();
    // Only the table part from "xref" on is rewritten, so object offsets and the startxref value
    // stay correct.
    const std::size_t xrefAt = lineFeedOnly.find("xref\n");
    lineFeedOnly = lineFeedOnly.substr(0, xrefAt)
        + std::regex_replace(lineFeedOnly.substr(xrefAt), std::regex("(\\d{10} \\d{5} [nf]) \n"), "$1\n");
    const std::size_t newXrefAt = lineFeedOnly.find("xref\n");
    // The bytes before the table kept their length, so the entries and startxref still point at
    // the right places.
    ASSERT_EQ(newXrefAt, xrefAt);

    struct Case {
        std::string what;
        std::string bytes;
        int pages;
        // pdfinfo confirms that the fixture itself holds the expected number of pages; cases with
        // 0 or unusual entry lengths skip that check.
        bool checkWithPdfinfo;
    };
    const std::vector<Case> cases = {
        {"nested page tree", threePagePdf(), 3, true},
        {"indirect count",
         handMadePdf({"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [4 0 R 5 0 R] /Count 3 0 R >>", "2",
                      pageObject(2), pageObject(2)}),
         2, true},
        {"incremental update", updated, 2, true},
        {"19-byte entries", lineFeedOnly, 3, false},
        {"no catalog", handMadePdf({"<< /Type /Pages /Kids [] /Count 0 >>"}, " /Foo 1"), 0, false},
        {"negative count", handMadePdf({"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [] /Count -3 >>"}),
         0, false},
        {"cross-reference stream", "%PDF-1.5\n1 0 obj\n<< /Type /XRef /Size 1 /W [1 2 1] /Length 0 >>\nstream\n\nendstream\nendobj\nstartxref\n9\n%%EOF\n", 0, false},
        {"startxref past the end", "%PDF-1.4\nstartxref\n999999\n%%EOF\n", 0, false},
        {"not a PDF", "hello world", 0, false},
        {"empty", "", 0, false},
    };
    for (const Case& c : cases) {
        // Each case overwrites the same path, so nothing from an earlier case is left over.
        const std::string path = dir.file("count.pdf");
        writeFile(path, c.bytes);
        EXPECT_EQ(module.pages(path), c.pages) << c.what;
        if (c.checkWithPdfinfo) {
            EXPECT_EQ(pdfinfoPages(path), c.pages) << c.what << " (fixture)";
        }
    }
    EXPECT_EQ(module.pages(dir.file("missing.pdf")), 0);
    EXPECT_EQ(module.pages(dir.file("")), 0);

    // One of our files as another writer lays it out: linearized with a classic table it is counted; with
    // cross-reference streams the count cannot be told.
    const std::string ours = dir.file("ours.pdf");
    for (int i = 1; i <= 40; ++i)
        ASSERT_EQ(module.write(ours, rowText({{"id", std::to_string(i)}, {"text", repeat("words ", 40)}}), i, 0), 1);
    const int pages = module.pages(ours);
    ASSERT_GT(pages, 3);
    const std::string linearized = dir.file("linearized.pdf");
    const std::string streams = dir.file("streams.pdf");
    // --object-streams=disable keeps a classic cross-reference table; generate writes
    // cross-reference streams, which the module cannot count.
    ASSERT_EQ(run("qpdf --linearize --object-streams=disable " + quoted(ours) + " " + quoted(linearized)).status, 0);
    ASSERT_EQ(run("qpdf --object-streams=generate " + quoted(ours) + " " + quoted(streams)).status, 0);
    EXPECT_EQ(module.pages(linearized), pages);
    EXPECT_EQ(module.pages(streams), 0);
    // The linearized copy is counted, but it is no longer laid out as the module writes, so
    // appending is refused.
    EXPECT_EQ(module.write(linearized, rowText({{"id", "41"}}), 41, 0), 0) << "not a file of ours any more";
}

// ---- What the page shows and what text extraction gives back --------------------------------------------------

TEST_F(PdfModule, TextExtractionGivesValuesBackExactly)
{
    struct Case {
        std::string what;
        std::string value;
    };
    const std::vector<Case> cases = {
        {"runs of blanks", "a  b   c    d"},
        {"leading and trailing blanks", "   lead and trail  "},
        {"a lone blank", " "},
        {"tab", "left\tright"},
        {"no-break space", "100\u00a0km"},
        {"carriage return and line feed", "first\r\nsecond"},
        {"line feeds and empty lines", "first\nsecond\n\n\nfifth\n"},
        {"hyphen at the end", "well-"},
        {"combining marks", "e\u0301te\u0301 a\u0308"},
        {"ligature character", "\ufb01ne \ufb02ow"},
        {"zero width characters", "a\u200bb\u200dc"},
        {"characters the font lacks", "中文 한국어 日本語"},
        {"emoji outside the basic plane", "😀 👍🏽 🎉 𝄞"},
        {"lone surrogate becomes a replacement", "\xef\xbf\xbd"},
        {"PDF delimiters", "(a) [b] <c> {d} /e %f \\g \\\\"},
        {"right-to-left Hebrew", "שלום עולם"},
        {"right-to-left Arabic, joined forms", "مرحبا بالعالم"},
    };
    // One file per case, so that no page break comes between a value and the line after it.
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const std::string path = dir.file("exact" + std::to_string(i) + ".pdf");
        ASSERT_EQ(module.write(path, rowText({{"v", cases[i].value}, {"end", "mark"}}), 1, 0), 1) << cases[i].what;
        // pdftotext wraps right-to-left runs in embedding marks (U+202B ... U+202C); they are not part of the text.
        const std::string text = std::regex_replace(pdftotext(path), std::regex("\xE2\x80[\xAA-\xAE]"), "");
        // The value stands between its label and the next column's line, unchanged.
        const std::string expected = "\nv: " + cases[i].value;
        const std::size_t at = text.find(expected);
        ASSERT_NE(at, std::string::npos) << cases[i].what << "\n" << text;
        const std::size_t next = text.find("\nend: mark\n", at);
        ASSERT_NE(next, std::string::npos) << cases[i].what << "\n" << text;
        // This takes everything from the end of the value up to and including the newline before
        // "end: mark". Example: for "well-", between is what follows the hyphen, and it must be
        // just a newline or one blank and a newline, so nothing was dropped, joined or added.
        const std::string between = text.substr(at + expected.size(), next + 1 - at - expected.size());
        EXPECT_TRUE(between == "\n" || between == " \n") << cases[i].what << ": [" << between << "]";
    }

    // A lone surrogate in the input itself.
    const std::string path = dir.file("surrogate.pdf");
    // U+D800 is a high surrogate with no low surrogate after it. Row number 99 does not matter
    // here; the text must show U+FFFD in its place.
    const std::u16string bad = u"v,x\xD800y" + utf16(kCol);
    ASSERT_EQ(module.writeRaw(utf16(path).c_str(), bad.c_str(), 99, 0), 1);
    EXPECT_NE(pdftotext(path).find("v: x\ufffdy"), std::string::npos);
}

TEST_F(PdfModule, LaysOutRowsObjectsAndPlainText)
{
    const std::string path = dir.file("orders_(1).pdf");
    ASSERT_EQ(module.write(path, rowText({{"id", "7"}, {"price", "12,50"}, {"name", "Ann"}}), 7, 0), 1);
    std::string text = pdftotext(path);
    // rfind with position 0 only looks at the start, so this checks that the text begins with the
    // stem as header.
    EXPECT_EQ(text.rfind("orders_(1)\n", 0), 0u) << "header first:\n" << text;
    EXPECT_NE(text.find("Row 7\nid: 7\nprice: 12,50\nname: Ann\n"), std::string::npos) << text;
    EXPECT_EQ(footerNumbers(path), oneTo(1));

    // A row longer than a page goes on under a repeated heading.
    Columns many;
    for (int c = 0; c < 70; ++c)
        many.push_back({"column" + std::to_string(c), "value " + std::to_string(c)});
    ASSERT_EQ(module.write(path, rowText(many), 8, 0), 1);
    // Seventy one-line columns do not fit on one page, but do fit on two.
    EXPECT_EQ(module.pages(path), 2);
    // Only page 2 is extracted, so the header and the "(continued)" heading found here belong to
    // the second page.
    text = pdftotext(path, 2, 2);
    EXPECT_EQ(text.rfind("orders_(1)\n", 0), 0u) << text;
    EXPECT_NE(text.find("Row 8 (continued)\ncolumn"), std::string::npos) << text;
    EXPECT_NE(text.find("column69: value 69\n"), std::string::npos);
    EXPECT_EQ(footerNumbers(path), oneTo(2));

    struct Case {
        std::string kind;
        std::string label;
    };
    for (const Case& c : std::vector<Case>{{"View", "View Name: "}, {"Index", "Index Name: "}, {"Trigger", "Trigger Name: "}}) {
        const std::string object = dir.file(c.kind + ".pdf");
        // The SQL spans lines with leading spaces, which must come back line by line with the
        // indentation kept.
        const std::string sql = "CREATE " + c.kind + " x_sales\n    AS SELECT a, b\n    FROM t;";
        ASSERT_EQ(module.write(object, objectText(c.kind, "x_sales", sql), 0, 0), 1) << c.kind;
        EXPECT_NE(pdftotext(object).find(c.label + "x_sales\n" + sql + "\n"), std::string::npos)
            << c.kind << "\n" << pdftotext(object);
    }

    // Anything else is shown line by line as it is, tokens included.
    const std::string plain = dir.file("plain.pdf");
    // The last line holds only the first object token. Without the rest of the object format, the
    // input is shown as plain lines, token and commas included.
    ASSERT_EQ(module.write(plain, "first line\nsecond, with comma\nView NameSpecialSeprater but no more", 0, 0), 1);
    EXPECT_NE(pdftotext(plain).find("first line\nsecond, with comma\nView NameSpecialSeprater but no more\n"),
              std::string::npos);
}

// ---- Every script drawn ------------------------------------------------------------------------------------

TEST_F(PdfModule, EveryScriptIsDrawnWithAFaceThatHasItAndExtractsExactly)
{
    struct Case {
        std::string what;
        std::string value;
        std::string face; // the fallback face that must draw it ("" for the built-in one)
    };
    const std::vector<Case> cases = {
        {"Chinese", "数据库恢复工具，简体中文和繁體中文", "DroidSansFallbackFull"},
        {"Japanese", "日本語のテキスト、カタカナとひらがな", "DroidSansFallbackFull"},
        {"Korean", "한국어 데이터베이스 복구", "wqy-microhei"},
        {"Hindi, conjuncts and a vowel sign drawn before its consonant", "हिन्दी भाषा क्षत्रिय श्री", "NotoSansDevanagari-Regular"},
        {"Thai, marks above and below", "ภาษาไทย สวัสดีครับ ผู้ใหญ่", "NotoSansThai-Regular"},
        {"Arabic, joined forms and lam-alef", "السلام عليكم لا إله", ""},
        {"emoji", "😀 👍🏽 🎉 ❤️ 🚀", "Symbola-hint"},
        {"Bengali and Tamil", "বাংলা தமிழ்", "NotoSansBengali-Regular"},
        {"Georgian and Armenian", "ქართული Հայերեն", ""},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        const std::string path = dir.file("script" + std::to_string(i) + ".pdf");
        ASSERT_EQ(module.write(path, rowText({{"v", c.value}, {"end", "mark"}}), 1, 0), 1) << c.what;
        std::string report;
        EXPECT_TRUE(qpdfCheck(path, &report)) << c.what << ": " << report;
        const std::string text = std::regex_replace(pdftotext(path), std::regex("\xE2\x80[\xAA-\xAE]"), "");
        EXPECT_NE(text.find("\nv: " + c.value + "\nend: mark\n"), std::string::npos) << c.what << "\n" << text;

        const GlyphReport glyphs = glyphReport(path);
        EXPECT_GT(glyphs.glyphs, 0) << c.what;
        for (const std::string& problem : glyphs.problems)
            ADD_FAILURE() << c.what << ": " << problem;
        if (!c.face.empty()) {
            // Embedded subset fonts are named with a tag and '+' before the face name, so the
            // match is on the ending.
            EXPECT_TRUE(std::any_of(glyphs.fonts.begin(), glyphs.fonts.end(),
                                    [&](const std::string& f) { return f.ends_with("+" + c.face); }))
                << c.what << ": no font " << c.face;
        }
        // A 40 dpi render must succeed with no output at all; any warning pdftoppm prints fails
        // the case.
        const ToolResult render = run("pdftoppm -r 40 -png " + quoted(path) + " " + quoted(dir.file("page")));
        EXPECT_EQ(render.status, 0) << c.what;
        EXPECT_EQ(render.out, "") << c.what;
    }

    // A character no face has is a visible box, and still gives its text back.
    const std::string path = dir.file("nobody.pdf");
    // U+F0041 lies in a private-use plane. No face is expected to draw it, yet its text must still
    // extract unchanged.
    ASSERT_EQ(module.write(path, rowText({{"v", "a\U000F0041b"}, {"end", "mark"}}), 1, 0), 1);
    EXPECT_EQ(glyphReport(path).boxes, 1);
    EXPECT_NE(pdftotext(path).find("v: a\U000F0041b\n"), std::string::npos);
}

// ---- Cost: each call rewrites a bounded tail; nothing is written twice -------------------------------------------

TEST_F(PdfModule, CallsRewriteOnlyABoundedTailAndLeaveNoDeadCopies)
{
    const std::string path = dir.file("big.pdf");
    const auto rowOf = [](int i) {
        // i * 7919 % 1000 spreads names over 0..999. Example: i = 2 gives 15838 % 1000 = 838.
        return rowText({{"id", std::to_string(i)}, {"name", "Name " + std::to_string(i * 7919 % 1000)},
                        {"greek", "Ελληνικά " + std::to_string(i)}, {"cyrillic", "Кириллица " + std::to_string(i)},
                        {"mixed", "x(" + std::to_string(i) + ")\\y"}, {"empty", ""}});
    };
    // The bytes a call rewrites, over a window of calls early on and one late: the same bound holds.
    std::size_t earlyMax = 0;
    std::size_t lateMax = 0;
    for (int i = 1; i <= 1300; ++i) {
        // File bytes are compared only for calls 21..60 and 1261..1300; reading the whole file on
        // all 1300 calls would cost more than the check needs.
        const bool early = i > 20 && i <= 60;
        const bool late = i > 1260;
        const std::string before = early || late ? readFile(path) : "";
        ASSERT_EQ(module.write(path, rowOf(i), i, 0), 1) << i;
        if (early || late) {
            const std::string after = readFile(path);
            std::size_t same = 0;
            // Length of the common prefix. after.size() - same is what the call rewrote or added
            // from the first changed byte on. Example: a new size of 52000 with the first
            // difference at 48000 counts 4000 bytes.
            while (same < before.size() && same < after.size() && before[same] == after[same])
                ++same;
            (early ? earlyMax : lateMax) = std::max(early ? earlyMax : lateMax, after.size() - same);
        }
    }
    const int pages = module.pages(path);
    // More than 128 pages; as the message says, the run must cross several font groups and
    // page-tree nodes.
    ASSERT_GT(pages, 2 * 64) << "the run must cross several font groups and page-tree nodes";
    EXPECT_TRUE(qpdfCheck(path));
    EXPECT_EQ(pages, pdfinfoPages(path));
    // A fixed cap under 128 KiB, plus a late window within twice the early one, means the
    // rewritten tail does not grow with the file.
    EXPECT_LT(lateMax, 128u * 1024);
    EXPECT_LT(lateMax, earlyMax * 2) << "early " << earlyMax << ", late " << lateMax;

    // Every object is in the file once: no superseded copies pile up.
    const std::string bytes = readFile(path);
    std::map<std::string, int> seen;
    // Counts each "N 0 obj" header that starts a line. A number seen twice would mean an older
    // copy of an object was left in the file.
    const std::regex header("\n(\\d+) 0 obj\n");
    for (auto it = std::sregex_iterator(bytes.begin(), bytes.end(), header); it != std::sregex_iterator(); ++it)
        ++seen[(*it)[1]];
    for (const auto& [number, count] : seen)
        EXPECT_EQ(count, 1) << "object " << number;

    const std::string text = unwrapped(pdftotext(path));
    // Every 37th row is sampled: 1, 38, 75, and so on up to 1296, 36 rows in all.
    for (int i = 1; i <= 1300; i += 37)
        EXPECT_NE(text.find("Row " + std::to_string(i) + "id: " + std::to_string(i) + "name:"), std::string::npos) << i;
}

} // namespace
