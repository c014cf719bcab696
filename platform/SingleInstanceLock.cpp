/*
 * Chooses a per-user private folder for run-time objects and holds an exclusive flock on a file.
 * PrivateRuntimeFolder copies the test overrides under a mutex and passes them to
 * PrivateRuntimeFolderIn. That function tries a folder named after the effective uid under the
 * temp base, then the same name under the home folder's ".cache". A candidate is accepted only
 * when lstat shows a real folder owned by the effective user with no group or other permission
 * bits. FileLock keeps one descriptor, and the lock lasts while that descriptor stays open.
 */
#include "platform/SingleInstanceLock.h"

#include "platform/FileSystem.h"

#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QFile>
#include <QMutex>

#include <cerrno>
#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {
namespace {

QMutex g_placesMutex;
QString g_tmpBaseOverride;
QString g_homeOverride;

bool IsPrivateFolderOfOurs(const QString& folder)
{
    struct stat st {};
    // lstat judges a link by itself and never by its target. Masking with 0077 passes mode 0700
    // and fails 0755.
    return !folder.isEmpty() && ::lstat(QFile::encodeName(folder).constData(), &st) == 0 && S_ISDIR(st.st_mode)
        && st.st_uid == ::geteuid() && (st.st_mode & 0077) == 0;
}

// The folder, made private when missing; empty when what stands there is not private and ours.
QString PrivateFolderAt(const QString& folder)
{
    if (folder.isEmpty())
        return {};
    // The result is ignored because creation fails when the name already exists; the check below
    // decides in both cases.
    CreateNewFolder(folder, /*privateMode=*/true);
    return IsPrivateFolderOfOurs(folder) ? folder : QString();
}

// The home folder the system records for this user (not $HOME, which the environment sets).
QString UserHomeFolder()
{
    const struct passwd* entry = ::getpwuid(::geteuid());
    return entry && entry->pw_dir ? QFile::decodeName(entry->pw_dir) : QString();
}

} // namespace

QString PrivateRuntimeFolderIn(const QString& tmpBase, const QString& homeFolder)
{
    // With uid 1000 the name ends in "-1000", so two users never share a folder.
    const QString name = QStringLiteral("pramblewick-") + QString::number(::geteuid());
    if (const QString inTmp = PrivateFolderAt(JoinPath(tmpBase, name)); !inTmp.isEmpty())
        return inTmp;
    // Someone else's folder, or one open to others, stands in /tmp: the user's own cache folder.
    if (homeFolder.isEmpty() || !IsFolder(homeFolder))
        return {};
    const QString cache = JoinPath(homeFolder, QStringLiteral(".cache"));
    CreateNewFolder(cache, /*privateMode=*/true);
    struct stat st {};
    // This stat follows a link, so ".cache" may be a link to a folder the user owns. Only the
    // final folder has to be private.
    if (::stat(QFile::encodeName(cache).constData(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid())
        return {};
    return PrivateFolderAt(JoinPath(cache, name));
}

QString PrivateRuntimeFolder()
{
    QString tmpBase;
    QString home;
    {
        // The overrides are copied under the lock, and the lock is released before any file work.
        QMutexLocker lock(&g_placesMutex);
        tmpBase = g_tmpBaseOverride;
        home = g_homeOverride;
    }
    return PrivateRuntimeFolderIn(tmpBase.isEmpty() ? QStringLiteral("/tmp") : tmpBase,
                                  home.isEmpty() ? UserHomeFolder() : home);
}

void SetRuntimePlacesForTests(const QString& tmpBase, const QString& homeFolder)
{
    QMutexLocker lock(&g_placesMutex);
    g_tmpBaseOverride = tmpBase;
    g_homeOverride = homeFolder;
}

QString RuntimeObjectFileName(const QString& objectName)
{
    const QByteArray digest = QCryptographicHash::hash(objectName.toUtf8(), QCryptographicHash::Sha256);
    // 8 bytes of the SHA-256 digest give 16 hex digits, so the name is 20 characters however long
    // the object name is.
    return QStringLiteral("psv-") + QString::fromLatin1(digest.left(8).toHex());
}

FileLock::~FileLock()
{
    Unlock();
}

FileLock::Result FileLock::TryLock(const QString& path)
{
    // A FileLock holds at most one file, so locking again first releases the old one.
    Unlock();
    if (path.isEmpty())
        return Result::Failed;
    // O_NOFOLLOW makes open fail when the last component is a link. O_CLOEXEC keeps the
    // descriptor, and with it the lock, out of programs this process starts.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return Result::Failed;
    struct stat st {};
    // fstat checks the file actually opened, which must be a regular file owned by this user.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid()) {
        ::close(fd);
        return Result::Failed;
    }
    int rc;
    do {
        rc = ::flock(fd, LOCK_EX | LOCK_NB);
    } while (rc != 0 && errno == EINTR);
    if (rc != 0) {
        // errno is read before close, which may change it.
        const bool busy = errno == EWOULDBLOCK;
        ::close(fd);
        return busy ? Result::Busy : Result::Failed;
    }
    m_fd = fd;
    return Result::Acquired;
}

FileLock::Result FileLock::Lock(const QString& path, int timeoutMs)
{
    QElapsedTimer clock;
    clock.start();
    for (;;) {
        const Result r = TryLock(path);
        // TryLock is retried every 5 ms. Acquired or Failed returns at once, and timeoutMs 0 makes
        // exactly one try.
        if (r != Result::Busy || clock.elapsed() >= timeoutMs)
            return r;
        ::usleep(5000);
    }
}

void FileLock::Unlock()
{
    if (m_fd >= 0) {
        ::flock(m_fd, LOCK_UN);
        ::close(m_fd);
        m_fd = -1;
    }
}

} // namespace platform
