#pragma once
// Where the program finds and keeps its own files.
#include <QString>

namespace platform {

// The folder that holds the running executable (no trailing separator).
QString ExecutableFolder();

// The program's own folder for the deep log and the working databases: the executable's folder
// when it is writable and owned by the current user, otherwise a per-user data folder.
// Chosen once per run.
QString ProgramFolder();

// The per-user private temporary root (mode 0700, owned by this user, not a symbolic link),
// created when missing. Empty when no such folder can be made safe.
QString PrivateTempRoot();

// Test seams: replace the folders above (an empty text restores the real one).
void SetExecutableFolderForTests(const QString& folder);
void SetProgramFolderForTests(const QString& folder);
void SetTempRootForTests(const QString& folder);

} // namespace platform
