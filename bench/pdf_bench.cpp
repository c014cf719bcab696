// Writes 5,000 rows of 6 columns into one PDF file through the PDF module, the way the viewer's export does:
// GetNumberOfPages before every row once the file exists, then WriteRowInFile. Prints name=value lines, the
// rows per second last.
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <dlfcn.h>
#include <filesystem>
#include <string>
#include <vector>

#include "pdfwriter/ModuleAbi.h"

namespace {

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
    const int rows = argc > 1 ? std::atoi(argv[1]) : 5000;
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
        if (std::filesystem::exists(file))
            lastPages = pages(path.c_str());
        if (!write(path.c_str(), text.c_str(), i, 0)) {
            std::fprintf(stderr, "row %d was not written\n", i);
            return 1;
        }
        callSeconds.push_back(std::chrono::duration<double>(Clock::now() - t0).count());
    }
    const double total = std::chrono::duration<double>(Clock::now() - start).count();
    lastPages = pages(path.c_str());
    const auto bytes = std::filesystem::file_size(file);

    const auto meanMs = [&](std::size_t from, std::size_t to) {
        double sum = 0;
        for (std::size_t k = from; k < to; ++k)
            sum += callSeconds[k];
        return to > from ? 1000 * sum / double(to - from) : 0.0;
    };
    const std::size_t window = std::min<std::size_t>(500, callSeconds.size());
    std::printf("pdf_rows=%d\n", rows);
    std::printf("pdf_pages=%d\n", lastPages);
    std::printf("pdf_total_s=%.3f\n", total);
    std::printf("pdf_file_bytes=%llu\n", static_cast<unsigned long long>(bytes));
    std::printf("pdf_first500_ms_per_row=%.3f\n", meanMs(0, window));
    std::printf("pdf_last500_ms_per_row=%.3f\n", meanMs(callSeconds.size() - window, callSeconds.size()));
    std::printf("pdf_rows_per_s=%.0f\n", total > 0 ? rows / total : 0.0);

    std::error_code ec;
    std::filesystem::remove_all(dirPattern, ec);
    dlclose(module);
    return 0;
}
