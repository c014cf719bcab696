#include "CrashHarness.h"

#include <csignal>
#include <dlfcn.h>
#include <fcntl.h>
#include <filesystem>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

int g_killAt = -1; // step to die at; -1: none
bool g_tear = false;
int g_step = 0;

template <typename F> F real(const char* name)
{
    return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

// True when this step is the one to die at. A torn crash asked for at a step that cannot tear ends the child
// with status 42 and nothing done, so that the same crash is not counted twice.
bool dieHere(bool tearable = false)
{
    if (g_killAt < 0 || g_step++ != g_killAt)
        return false;
    if (g_tear && !tearable)
        _exit(42);
    return true;
}

[[noreturn]] void die()
{
    raise(SIGKILL);
    _exit(99);
}

} // namespace

extern "C" {

ssize_t pwrite(int fd, const void* buf, size_t n, off_t at)
{
    static const auto next = real<ssize_t (*)(int, const void*, size_t, off_t)>("pwrite");
    // A kill tears only writes that cross a page; the module keeps its final small write inside one.
    if (dieHere(n > 64)) {
        if (g_tear)
            next(fd, buf, n / 2, at);
        die();
    }
    return next(fd, buf, n, at);
}

int ftruncate(int fd, off_t length)
{
    static const auto next = real<int (*)(int, off_t)>("ftruncate");
    if (dieHere())
        die();
    return next(fd, length);
}

int posix_fallocate(int fd, off_t at, off_t length)
{
    static const auto next = real<int (*)(int, off_t, off_t)>("posix_fallocate");
    if (dieHere())
        die();
    return next(fd, at, length);
}

int rename(const char* from, const char* to)
{
    static const auto next = real<int (*)(const char*, const char*)>("rename");
    if (dieHere())
        die();
    return next(from, to);
}

} // extern "C"

namespace pdftest {
namespace {

enum class Run { Killed, Finished, NotApplicable };

// The module's call in a child that dies at the given step.
Run killedRun(const Module& module, const std::string& path, const CrashCall& call, int step, bool tear)
{
    const pid_t child = fork();
    if (child == 0) {
        g_killAt = step;
        g_tear = tear;
        g_step = 0;
        _exit(module.write(path, call.text, call.row, 0) == 1 ? 0 : 3);
    }
    int status = 0;
    waitpid(child, &status, 0);
    if (WIFSIGNALED(status))
        return Run::Killed;
    return WIFEXITED(status) && WEXITSTATUS(status) == 42 ? Run::NotApplicable : Run::Finished;
}

bool has(const std::string& text, const std::string& marker)
{
    return text.find(marker) != std::string::npos;
}

} // namespace

CrashReport crashAtEveryStep(const Module& module, const std::string& path, const CrashCall& call)
{
    CrashReport report;
    const std::string folder = std::filesystem::path(path).parent_path().string();
    for (int step = 0; step < 64; ++step) {
        bool finished = false;
        for (bool tear : {false, true}) {
            std::filesystem::remove(path);
            for (const auto& entry : std::filesystem::directory_iterator(folder))
                if (entry.path().filename().string().rfind(".pdfw-", 0) == 0)
                    std::filesystem::remove(entry.path());
            if (!call.before.empty())
                writeFile(path, call.before);
            const Run run = killedRun(module, path, call, step, tear);
            if (run == Run::NotApplicable)
                continue;
            if (run == Run::Finished) {
                finished = true;
                break;
            }
            ++report.points;
            const std::string where = call.what + ", step " + std::to_string(step) + (tear ? " torn" : "");

            // What the crash left: the old document, the new one, or no file yet when the call was the first.
            const bool exists = std::filesystem::exists(path) && std::filesystem::file_size(path) > 0;
            if (exists) {
                std::string qpdf;
                if (!qpdfCheck(path, &qpdf))
                    report.problems.push_back(where + ": qpdf: " + qpdf);
                const int pages = pdfinfoPages(path);
                if (pages < 1 || module.pages(path) != pages)
                    report.problems.push_back(where + ": pdfinfo " + std::to_string(pages) + " pages, module "
                                              + std::to_string(module.pages(path)));
            } else if (!call.confirmed.empty()) {
                report.problems.push_back(where + ": the document is gone");
            }
            // The module goes on with the file, and nothing confirmed is lost.
            const std::string next = "after crash," + call.marker + "-next" + "ColoumSepraterForPDF";
            if (module.write(path, next, call.row + 1, 0) != 1)
                report.problems.push_back(where + ": the module refuses the file");
            std::string qpdf;
            if (!qpdfCheck(path, &qpdf))
                report.problems.push_back(where + ": after the next call, qpdf: " + qpdf);
            const std::string text = pdftotext(path);
            for (const std::string& marker : call.confirmed)
                if (!has(text, marker)) {
                    ++report.lostRows;
                    report.problems.push_back(where + ": lost " + marker);
                }
            if (!has(text, call.marker + "-next"))
                report.problems.push_back(where + ": the next row is missing");
        }
        if (finished)
            break;
    }
    std::filesystem::remove(path);
    return report;
}

} // namespace pdftest
