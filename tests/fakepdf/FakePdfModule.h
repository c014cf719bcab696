#pragma once
// A stand-in for the PDF module that records every call. It is built as its own module under
// the module's file name, so the engine loads it by path like the real one; a test opens it too
// and reads the record through FakePdfState.
#include <cstdint>
#include <string>
#include <vector>

struct FakePdfCall {
    std::string function; // "GetNumberOfPages" or "WriteRowInFile"
    std::string path;     // UTF-8
    std::string text;     // UTF-8
    std::int32_t row = 0;
    std::int32_t flag = 0;
};

struct FakePdfState {
    std::vector<FakePdfCall> calls;
    int rowsPerPage = 10;         // GetNumberOfPages: rows written to the path, this many a page
    std::int32_t writeResult = 1; // what WriteRowInFile answers
    std::vector<std::int32_t> refuseRows; // row numbers answered with 0 (once each)
};

using FakePdfStateFn = FakePdfState* (*)();
