// A process killed at every file-changing step of a call leaves a document that qpdf and poppler open, that the
// module goes on with, and that holds every row an earlier call confirmed.
#include "CrashHarness.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <random>

using namespace pdftest;

namespace {

const std::string kCol = "ColoumSepraterForPDF";

std::string row(const std::string& marker, const std::string& extra = "")
{
    return "id," + marker + kCol + "text,some words " + marker + extra + kCol;
}

TEST(PdfModuleCrash, EveryKilledStepLeavesTheOldOrTheNewDocument)
{
    Module module;
    ScratchDir dir;
    const std::string path = dir.file("crash.pdf");

    // The files before each call, made once.
    const auto build = [&](int rows) {
        std::vector<std::string> markers;
        for (int i = 1; i <= rows; ++i) {
            markers.push_back("rowmark-" + std::to_string(i));
            EXPECT_EQ(module.write(path, row(markers.back()), i, 0), 1);
        }
        std::string bytes = readFile(path);
        std::filesystem::remove(path);
        return std::make_pair(bytes, markers);
    };
    const auto [three, threeMarkers] = build(3);

    std::string manyColumns;
    for (int c = 0; c < 70; ++c)
        manyColumns += "column" + std::to_string(c) + ",value" + kCol;
    std::string pages70;
    for (int line = 0; line < 70 * 62; ++line)
        pages70 += "line " + std::to_string(line) + "\n";

    const std::vector<CrashCall> calls = {
        {"the first call", "", row("crashrow"), 1, {}, "crashrow"},
        {"a row on the current page", three, row("crashrow"), 4, threeMarkers, "crashrow"},
        {"a row that starts a page", three, "id,crashrow" + kCol + manyColumns, 4, threeMarkers, "crashrow"},
        {"a row that closes a font group", three, row("crashrow", pages70), 4, threeMarkers, "crashrow"},
    };
    for (const CrashCall& call : calls) {
        const CrashReport report = crashAtEveryStep(module, path, call);
        EXPECT_GE(report.points, call.before.empty() ? 1 : 6) << call.what << ": the write steps were not reached";
        EXPECT_EQ(report.lostRows, 0) << call.what;
        for (const std::string& problem : report.problems)
            ADD_FAILURE() << problem;
    }
}

} // namespace

namespace {

// Digits changed in the tail. A change inside the saved state leaves the file itself sound: the module then goes
// on from the file's own structure, keeping every row, and the next call loads the state it wrote. A change
// elsewhere (the offsets of the cross-reference section, the trailer) either is refused, leaving the file as it
// was, or is written on into a file that qpdf passes and that still holds every row.
TEST(PdfModuleCrash, ChangedDigitsInTheTailNeverLeadToADamagedFile)
{
    Module module;
    ScratchDir dir;
    const std::string path = dir.file("rows.pdf");
    const auto marker = [](int i) {
        char buf[32];
        std::snprintf(buf, sizeof buf, "rowmark-%03d", i);
        return std::string(buf);
    };
    for (int i = 1; i <= 40; ++i)
        ASSERT_EQ(module.write(path, row(marker(i), " Ελληνικά"), i, 0), 1);
    const std::string original = readFile(path);
    const int originalPages = pdfinfoPages(path);
    const std::size_t from = original.find("PSVPDF-STATE");
    const std::size_t stateEnd = original.find("endstream", from);
    ASSERT_NE(stateEnd, std::string::npos);
    std::vector<std::size_t> digits;
    for (std::size_t i = from; i < original.size(); ++i)
        if (original[i] >= '0' && original[i] <= '9')
            digits.push_back(i);

    const auto holdsEveryRow = [&](const std::string& file, int last) {
        const std::string text = pdftotext(file);
        for (int i = 1; i <= last; ++i)
            if (text.find(marker(i)) == std::string::npos)
                return ::testing::AssertionFailure() << marker(i) << " is missing";
        return ::testing::AssertionSuccess();
    };

    std::mt19937 random(13);
    int passedQpdf = 0, inState = 0;
    for (int round = 0; round < 150; ++round) {
        std::string changed = original;
        const std::size_t at = digits[random() % digits.size()];
        changed[at] = char('0' + (changed[at] - '0' + 1 + random() % 9) % 10);
        const std::string file = dir.file("changed.pdf");
        writeFile(file, changed);
        if (!qpdfCheck(file))
            continue;
        ++passedQpdf;
        const std::string where = "digit at " + std::to_string(at) + " of " + std::to_string(original.size());
        std::string report;
        if (at < stateEnd) {
            ++inState;
            ASSERT_EQ(module.write(file, row(marker(41)), 41, 0), 1) << where;
            ASSERT_EQ(module.write(file, row(marker(42)), 42, 0), 1) << where << ": the recovered file loads again";
            EXPECT_TRUE(qpdfCheck(file, &report)) << where << ": " << report;
            EXPECT_GT(pdfinfoPages(file), originalPages) << where;
            EXPECT_TRUE(holdsEveryRow(file, 42)) << where;
        } else if (module.write(file, row(marker(41)), 41, 0) == 1) {
            EXPECT_TRUE(qpdfCheck(file, &report)) << where << ": " << report;
            EXPECT_TRUE(holdsEveryRow(file, 41)) << where;
        } else {
            EXPECT_EQ(readFile(file), changed) << where << ": a refused file is left as it was";
        }
    }
    EXPECT_GT(passedQpdf, 20);
    EXPECT_GT(inState, 10);
}

} // namespace
