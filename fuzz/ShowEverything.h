#pragma once
// What the fuzzer does with every input, and what the regression test repeats for every input the
// fuzzer ever found failing: the bytes are opened as a database file the way the viewer opens
// one, and every table is shown with its live and deleted rows, then exported to a target that
// only counts what it is given.
#include <QString>

// Writes bytes to path, opens it, shows and exports every table. Returns a count of what came out.
long long ShowEverything(const QString& path, const unsigned char* bytes, size_t size);
