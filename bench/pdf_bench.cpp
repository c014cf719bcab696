// Writes 5,000 rows of 6 columns into one PDF file through the PDF module, the way the viewer's export does:
// GetNumberOfPages before every row once the file exists, then WriteRowInFile. Then: the box glyphs drawn for a
// row of common Chinese, Japanese, Korean, Hindi and Thai words and emoji; the confirmed rows lost when the
// process is killed at each write step of a call; the peak memory of one call with a 10-million-character value.
// Prints name=value lines.
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <dlfcn.h>
#include <filesystem>
#include <string>
#include <vector>

#include "pdfwriter/ModuleAbi.h"
#include "tests/pdfwriter/CrashHarness.h"

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Builds row i as six name,value columns, each ended by the separator string. Cities and notes
// cycle every six rows, so empty, Greek, Cyrillic, path-like and wrapping notes all recur. The
// amount column holds two numbers: i=150 gives amount,5550,50.
std::string rowText(int i)
{
    static const char* const cities[] = {"Zürich", "Αθήνα", "Москва", "São Paulo", "Kraków", "Lyon (Rhône)"};
    static const char* const notes[] = {
        "",
        "short note",
        "Delivered on time, customer asked for an invoice copy; see ticket 4711 for details",
        "Ζητήθηκε νέα αποστολή / Повторная отправка по запросу клиента",
        "C:\\exports\\2024\\(draft)\\summary.txt",
        "A longer remark that wraps over more than one line of the page because it goes on and on about the order, "
        "the parcel, the weather and the unusually long name of the street it was sent to."};
    const std::string sep = "ColoumSepraterForPDF";
    return "id," + std::to_string(i) + sep + "name,Customer " + std::to_string(i * 7919 % 100000) + sep + "email,user"
        + std::to_string(i) + "@example.com" + sep + "city," + cities[i % 6] + sep + "amount,"
        + std::to_string(i * 37 % 10000) + "," + std::to_string(i % 100) + sep + "note," + notes[i % 6] + sep;
}

} // namespace

int main(int argc, char** argv)
{
    // Without an argument, 5,000 rows are written.
    const int rows = argc > 1 ? std::atoi(argv[1]) : 5000;
    // RTLD_NOW resolves every symbol when the module loads, so an incomplete module fails here;
    // RTLD_LOCAL keeps its symbols out of later lookups.
    void* module = dlopen(PSV_PDF_MODULE, RTLD_NOW | RTLD_LOCAL);
    if (!module) {
        std::fprintf(stderr, "cannot load %s: %s\n", PSV_PDF_MODULE, dlerror());
        return 1;
    }
    const auto pages = reinterpret_cast<GetNumberOfPagesFn>(dlsym(module, "GetNumberOfPages"));
    const auto write = reinterpret_cast<WriteRowInFileFn>(dlsym(module, "WriteRowInFile"));
    if (!pages || !write) {
        std::fprintf(stderr, "the module lacks its functions\n");
        return 1;
    }

    // mkdtemp replaces the trailing XXXXXX in place, so the pattern lives in a writable string and
    // its buffer is passed.
    std::string dirPattern = (std::filesystem::temp_directory_path() / "pdf-bench-XXXXXX").string();
    if (!mkdtemp(dirPattern.data())) {
        std::perror("mkdtemp");
        return 1;
    }
    const std::filesystem::path file = std::filesystem::path(dirPattern) / "bench_table.pdf";
    const std::u16string path = Utf8ToUtf16(file.string());

    using Clock = std::chrono::steady_clock;
    std::vector<double> callSeconds;
    callSeconds.reserve(std::size_t(rows));
    std::int32_t lastPages = 0;
    const auto start = Clock::now();
    for (int i = 1; i <= rows; ++i) {
        const std::u16string text = Utf8ToUtf16(rowText(i));
        const auto t0 = Clock::now();
        // The first call finds no file and skips the page query. t0 is taken before the query, so
        // each row's time includes it.
        if (std::filesystem::exists(file))
            lastPages = pages(path.c_str());
        // Row numbers start at 1 and go in as the third argument; the first row that is not
        // written ends the benchmark.
        if (!write(path.c_str(), text.c_str(), i, 0)) {
            std::fprintf(stderr, "row %d was not written\n", i);
            return 1;
        }
        callSeconds.push_back(std::chrono::duration<double>(Clock::now() - t0).count());
    }
    const double total = std::chrono::duration<double>(Clock::now() - start).count();
    // The count taken inside the loop predates the last row, so it is asked once more.
    lastPages = pages(path.c_str());
    const auto bytes = std::filesystem::file_size(file);

    // Mean time per call in milliseconds over the calls from index from up to but not including
    // to; an empty range gives 0.
    const auto meanMs = [&](std::size_t from, std::size_t to) {
        double sum = 0;
        for (std::size_t k = from; k < to; ++k)
            sum += callSeconds[k];
        return to > from ? 1000 * sum / double(to - from) : 0.0;
    };
    // With fewer than 1,000 rows the two windows overlap; with 300 rows both means cover all 300
    // calls.
    const std::size_t window = std::min<std::size_t>(500, callSeconds.size());
    std::printf("pdf_rows=%d\n", rows);
    std::printf("pdf_pages=%d\n", lastPages);
    std::printf("pdf_total_s=%.3f\n", total);
    std::printf("pdf_file_bytes=%llu\n", static_cast<unsigned long long>(bytes));
    std::printf("pdf_first500_ms_per_row=%.3f\n", meanMs(0, window));
    std::printf("pdf_last500_ms_per_row=%.3f\n", meanMs(callSeconds.size() - window, callSeconds.size()));
    std::printf("pdf_rows_per_s=%.0f\n", total > 0 ? rows / total : 0.0);

    const std::string sep = "ColoumSepraterForPDF";
    const std::filesystem::path scripts = std::filesystem::path(dirPattern) / "scripts.pdf";
    const std::string words = "zh,数据库 恢复 文件 删除 记录" + sep + "ja,日本語 データベース ひらがな" + sep
        + "ko,데이터베이스 복구 파일" + sep + "hi,हिन्दी फ़ाइल क्षत्रिय श्री" + sep + "th,ภาษาไทย สวัสดี ผู้ใหญ่" + sep
        + "emoji,😀 👍 🎉 ❤️ 🚀 🙏 😂" + sep;
    // Written to a file of its own as row 1, so the glyph report counts only this row's boxes.
    if (!write(Utf8ToUtf16(scripts.string()).c_str(), Utf8ToUtf16(words).c_str(), 1, 0)) {
        std::fprintf(stderr, "the scripts row was not written\n");
        return 1;
    }
    std::printf("pdf_box_glyphs=%d\n", pdftest::glyphReport(scripts.string()).boxes);

    {
        pdftest::Module crashModule;
        const std::string crashPath = (std::filesystem::path(dirPattern) / "crash.pdf").string();
        std::vector<std::string> confirmed;
        // Each label is recorded as confirmed, then written as rows 1 to 3; before holds the file
        // bytes after row 3, and both crash cases start from it and write row 4.
        for (int i = 1; i <= 3; ++i) {
            confirmed.push_back("rowmark-" + std::to_string(i));
            crashModule.write(crashPath, "id," + confirmed.back() + sep, i, 0);
        }
        const std::string before = pdftest::readFile(crashPath);
        std::string manyColumns;
        // Seventy extra columns lengthen the second case's row, the one its label names as
        // starting a page.
        for (int c = 0; c < 70; ++c)
            manyColumns += "column" + std::to_string(c) + ",value" + sep;
        int lost = 0;
        int points = 0;
        for (const pdftest::CrashCall& call :
             {pdftest::CrashCall{"a row on the page", before, "id,crashrow" + sep, 4, confirmed, "crashrow"},
              pdftest::CrashCall{"a row starting a page", before, "id,crashrow" + sep + manyColumns, 4, confirmed,
                                 "crashrow"}}) {
            // Points and lost rows are summed over both cases.
            const pdftest::CrashReport report = pdftest::crashAtEveryStep(crashModule, crashPath, call);
            lost += report.lostRows;
            points += report.points;
        }
        std::printf("pdf_crash_points=%d\n", points);
        std::printf("pdf_crash_lost_rows=%d\n", lost);
    }

    // One call with a single value of 10,000,000 characters, in a child so that its peak memory is its own.
    std::fflush(stdout);
    // stdout was flushed just before, or its unwritten buffer would be copied into the child and
    // printed twice.
    const pid_t child = fork();
    if (child == 0) {
        std::u16string huge = u"id,1" + Utf8ToUtf16(sep) + u"text,";
        // Appends numbered phrases until the value reaches at least 10,000,000 UTF-16 units; the
        // last phrase can overshoot.
        for (int i = 0; huge.size() < 10'000'000; ++i)
            huge += u"lorem ipsum dolor sit amet " + Utf8ToUtf16(std::to_string(i)) + u" ";
        huge += Utf8ToUtf16(sep);
        const std::u16string hugePath = Utf8ToUtf16((std::filesystem::path(dirPattern) / "huge.pdf").string());
        rusage before{};
        getrusage(RUSAGE_SELF, &before);
        // The peak before the call is printed so that the text built above can be told from the
        // write's own share; on Linux ru_maxrss is in kilobytes, so dividing by 1024 gives MB.
        std::printf("pdf_huge_value_rss_before_mb=%.0f\n", before.ru_maxrss / 1024.0);
        std::fflush(stdout);
        // _exit leaves without running the exit handlers inherited from the parent; the status is
        // 0 only when write returns 1.
        _exit(write(hugePath.c_str(), huge.c_str(), 1, 0) == 1 ? 0 : 1);
    }
    int status = 0;
    waitpid(child, &status, 0);
    rusage usage{};
    // For RUSAGE_CHILDREN, ru_maxrss is the largest peak among the children already waited for,
    // this one included.
    getrusage(RUSAGE_CHILDREN, &usage);
    // A missing file reports 0 MB.
    const auto hugeBytes = std::filesystem::exists(std::filesystem::path(dirPattern) / "huge.pdf")
        ? std::filesystem::file_size(std::filesystem::path(dirPattern) / "huge.pdf")
        : 0;
    // A crash, a signal or any nonzero exit prints 0.
    std::printf("pdf_huge_value_written=%d\n", WIFEXITED(status) && WEXITSTATUS(status) == 0 ? 1 : 0);
    std::printf("pdf_huge_value_file_mb=%.1f\n", double(hugeBytes) / (1 << 20));
    std::printf("pdf_huge_value_peak_mb=%.0f\n", usage.ru_maxrss / 1024.0);

    // The error_code overload reports a failed removal in ec instead of throwing.
    std::error_code ec;
    std::filesystem::remove_all(dirPattern, ec);
    // The function pointers taken from the module are used for the last time above; after dlclose
    // they must not be called.
    dlclose(module);
    return 0;
}
