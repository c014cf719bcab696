#include "ui/ShellOpen.h"

#include "platform/FileSystem.h"

#include <QDesktopServices>
#include <QDir>
#include <QUrl>

namespace ui {

namespace {

std::function<bool(const QString&)>& Opener()
{
    static std::function<bool(const QString&)> opener;
    return opener;
}

} // namespace

bool OpenFolderInShell(const QString& folder)
{
    if (folder.isEmpty() || !QDir::isAbsolutePath(folder) || !platform::IsFolder(folder))
        return false;
    if (Opener())
        return Opener()(folder);
    return QDesktopServices::openUrl(QUrl::fromLocalFile(folder));
}

void SetShellOpenerForTests(std::function<bool(const QString&)> opener)
{
    Opener() = std::move(opener);
}

} // namespace ui
