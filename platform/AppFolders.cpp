/*
 * Works out the folders the program uses: the executable's own folder, a program folder for its
 * files, and a per-user temporary root. One mutex guards the test overrides and the cached
 * program-folder choice, so every public call takes it before reading them. The program folder is
 * chosen on first request and kept until the executable override changes.
 */
#include "platform/AppFolders.h"

#include "platform/FileSystem.h"

#include <QDir>
#include <QFile>
#include <QMutex>

#include <climits>
#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {
namespace {

QMutex g_mutex;
QString g_exeOverride;
QString g_programOverride;
QString g_tempOverride;
QString g_programChosen;

QString RealExecutableFolder()
{
    char buf[PATH_MAX + 1];
    // readlink does not add a terminator, so the byte count it returns sizes the text.
    const ssize_t n = ::readlink("/proc/self/exe", buf, PATH_MAX);
    if (n <= 0)
        return QStringLiteral(".");
    const QString exe = QFile::decodeName(QByteArray(buf, n));
    const qsizetype cut = exe.lastIndexOf(PathSeparator());
    // A cut at index 0 means the executable sits in the root, as with "/app", so the root itself
    // is returned.
    return cut <= 0 ? QStringLiteral("/") : exe.left(cut);
}

bool OwnedAndWritable(const QString& folder)
{
    // stat follows links, so a link to a folder owned by this user and writable counts here.
    struct stat st {};
    const QByteArray native = QFile::encodeName(folder);
    return ::stat(native.constData(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid()
        && ::access(native.constData(), W_OK | X_OK) == 0;
}

QString UserDataFolder()
{
    QString base = QFile::decodeName(qgetenv("XDG_DATA_HOME"));
    if (base.isEmpty()) {
        const QString home = QFile::decodeName(qgetenv("HOME"));
        if (home.isEmpty())
            return {};
        base = JoinPath(home, QStringLiteral(".local/share"));
    }
    const QString folder = JoinPath(base, QStringLiteral("Pramblewick SQLite Viewer"));
    // The folder is created on demand; an empty result tells the caller to fall back.
    return QDir().mkpath(folder) ? folder : QString();
}

// A folder of ours: mode 0700, owned by us, a real folder and not a link.
bool IsPrivateFolder(const QString& folder)
{
    // lstat does not follow links, so a link named like the folder fails the directory test.
    struct stat st {};
    return ::lstat(QFile::encodeName(folder).constData(), &st) == 0 && S_ISDIR(st.st_mode)
        && st.st_uid == ::geteuid() && (st.st_mode & 0077) == 0;
}

} // namespace

QString ExecutableFolder()
{
    QMutexLocker lock(&g_mutex);
    return g_exeOverride.isEmpty() ? RealExecutableFolder() : g_exeOverride;
}

QString ProgramFolder()
{
    QMutexLocker lock(&g_mutex);
    if (!g_programOverride.isEmpty())
        return g_programOverride;
    if (g_programChosen.isEmpty()) {
        const QString exe = g_exeOverride.isEmpty() ? RealExecutableFolder() : g_exeOverride;
        // When neither folder is usable, the executable's folder is kept anyway so that the result
        // is never empty.
        g_programChosen = OwnedAndWritable(exe) ? exe : UserDataFolder();
        if (g_programChosen.isEmpty())
            g_programChosen = exe;
    }
    return g_programChosen;
}

QString PrivateTempRoot()
{
    QMutexLocker lock(&g_mutex);
    if (!g_tempOverride.isEmpty())
        return g_tempOverride;
    QString base = QFile::decodeName(qgetenv("TMPDIR"));
    // A TMPDIR that is unset or not a folder falls back to /tmp.
    if (base.isEmpty() || !IsFolder(base))
        base = QStringLiteral("/tmp");
    const QString root = JoinPath(base, QStringLiteral("pramblewick-") + QString::number(::geteuid()));
    if (!PathExists(root))
        CreateNewFolder(root, /*privateMode=*/true);
    // An existing folder of the same name that is not private yields an empty text rather than
    // being used.
    return IsPrivateFolder(root) ? root : QString();
}

void SetExecutableFolderForTests(const QString& folder)
{
    QMutexLocker lock(&g_mutex);
    g_exeOverride = folder;
    // The cached choice depends on the executable folder, so it is dropped and made again on the
    // next request.
    g_programChosen.clear();
}

void SetProgramFolderForTests(const QString& folder)
{
    QMutexLocker lock(&g_mutex);
    g_programOverride = folder;
}

void SetTempRootForTests(const QString& folder)
{
    QMutexLocker lock(&g_mutex);
    g_tempOverride = folder;
}

} // namespace platform
