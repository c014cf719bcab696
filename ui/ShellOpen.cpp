/*
 * Hands a folder or a web address to the desktop and, when the desktop refuses, shows the target
 * in a message box so the user can still reach it. For folders, tests can set a replacement opener
 * that takes the desktop's place.
 */
#include "ui/ShellOpen.h"

#include "platform/FileSystem.h"
#include "platform/MessageBox.h"

#include <QApplication>
#include <QDesktopServices>
#include <QDir>
#include <QUrl>

namespace ui {

namespace {

// A function-local static, so it exists on first use. While it is empty, the desktop opens the
// folder.
std::function<bool(const QString&)>& Opener()
{
    static std::function<bool(const QString&)> opener;
    return opener;
}

// Tells the user what could not be shown (the text can be selected and copied).
void Tell(const QString& text, QWidget* owner)
{
    platform::ShowMessageBox(text, platform::MbIcon::Information, platform::MbButtons::Ok,
                             owner ? owner : QApplication::activeWindow());
}

} // namespace

bool OpenFolderInShell(const QString& folder, QWidget* owner)
{
    // An empty, relative or non-folder path returns false without any message.
    if (folder.isEmpty() || !QDir::isAbsolutePath(folder) || !platform::IsFolder(folder))
        return false;
    const bool opened = Opener() ? Opener()(folder) : QDesktopServices::openUrl(QUrl::fromLocalFile(folder));
    if (!opened)
        Tell(QStringLiteral("No file manager could be started to show the folder. The folder is:\n") + folder, owner);
    return opened;
}

bool OpenWebPage(const QString& address, QWidget* owner)
{
    const bool opened = QDesktopServices::openUrl(QUrl(address));
    if (!opened)
        Tell(QStringLiteral("No web browser could be started to show the page. Its address is:\n") + address, owner);
    return opened;
}

void SetShellOpenerForTests(std::function<bool(const QString&)> opener)
{
    Opener() = std::move(opener);
}

} // namespace ui
