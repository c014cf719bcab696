#pragma once
// Run-time modules, loaded by absolute path only.
#include <QString>

namespace platform {

using ModuleHandle = void*;

// Loads the module at an absolute path; null when the path is relative or loading fails, with
// the system's reason in *error when given.
ModuleHandle LoadModule(const QString& absolutePath, QString* error = nullptr);
// The address of an exported function, or null.
void* ModuleSymbol(ModuleHandle module, const char* name);
void UnloadModule(ModuleHandle module);

} // namespace platform
