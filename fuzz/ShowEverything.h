#pragma once
// What the fuzzer does with every input, and what the regression test repeats for every input the
// fuzzer ever found failing: the bytes are opened as a database file the way the viewer opens
// one, and every table is shown with its live and deleted rows.
#include <QString>

// Writes bytes to path, opens it and shows every table. Returns the number of cells shown.
long long ShowEverything(const QString& path, const unsigned char* bytes, size_t size);
