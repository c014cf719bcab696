#pragma once
// Showing a folder in the desktop's file manager. Only an existing folder named by an absolute
// path is handed on (a symbolic link is not followed); nothing else ever reaches the desktop.
#include <QString>

#include <functional>

namespace ui {

// True when the folder was handed to the desktop.
bool OpenFolderInShell(const QString& folder);

// Tests receive the folder in place of the desktop; an empty function restores the desktop.
void SetShellOpenerForTests(std::function<bool(const QString&)> opener);

} // namespace ui
