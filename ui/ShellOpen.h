#pragma once
// Showing a folder in the desktop's file manager, and a web page in its browser. Only an
// existing folder named by an absolute path is handed on (a symbolic link is not followed), and
// only the fixed web addresses; nothing else ever reaches the desktop.
#include <QString>

#include <functional>

class QWidget;

namespace ui {

// True when the folder was handed to the desktop. When the desktop has nothing to show it with
// (no file manager), a message gives the folder instead (owned by owner, or the active window).
bool OpenFolderInShell(const QString& folder, QWidget* owner = nullptr);

// Opens a web page in the desktop's browser; when there is none, a message gives its address.
bool OpenWebPage(const QString& address, QWidget* owner = nullptr);

// Tests receive the folder in place of the desktop; an empty function restores the desktop.
void SetShellOpenerForTests(std::function<bool(const QString&)> opener);

} // namespace ui
