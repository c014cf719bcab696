// Kills a call of the PDF module at each of its file-changing steps and checks what is left on disk.
//
// The executable that links this file defines pwrite, ftruncate, posix_fallocate and rename itself (it must be
// linked with its symbols exported), so the module's calls come here first. In a forked child the chosen step
// kills the process: before the step, or, for a larger write, after half of it, as the kernel leaves a write
// that a kill interrupts between pages.
#pragma once

#include "PdfTools.h"

#include <string>
#include <vector>

namespace pdftest {

struct CrashCall {
    std::string what;
    std::string before;                 // the file before the call ("" for none)
    std::string text;                   // the row handed over
    std::int32_t row = 0;
    std::vector<std::string> confirmed; // markers of rows that an earlier call confirmed
    std::string marker;                 // this call's own row
};

struct CrashReport {
    int points = 0;    // crash points tried
    int lostRows = 0;  // confirmed rows missing afterwards, over all points
    std::vector<std::string> problems; // one line per fault found
};

// Runs the call once per crash point, each time on a fresh copy of the file at path.
CrashReport crashAtEveryStep(const Module& module, const std::string& path, const CrashCall& call);

} // namespace pdftest
