#include "platform/SingleInstanceLock.h"

#include "platform/AppFolders.h"
#include "platform/FileSystem.h"

#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {
namespace {

bool IsPrivateFolderOfOurs(const QString& folder)
{
    struct stat st {};
    return !folder.isEmpty() && ::lstat(QFile::encodeName(folder).constData(), &st) == 0 && S_ISDIR(st.st_mode)
        && st.st_uid == ::geteuid() && (st.st_mode & 0077) == 0;
}

} // namespace

QString PrivateRuntimeFolder()
{
    // A place that depends on the user id alone, so every start by this user meets the same
    // lock whatever its environment says (TMPDIR, XDG_RUNTIME_DIR).
    const QString fixed = QStringLiteral("/tmp/pramblewick-") + QString::number(::geteuid());
    if (!PathExists(fixed))
        CreateNewFolder(fixed, /*privateMode=*/true);
    if (IsPrivateFolderOfOurs(fixed))
        return fixed;
    // Someone else's folder stands there: the session's own run-time folder, when it is private.
    const QString runtime = QFile::decodeName(qgetenv("XDG_RUNTIME_DIR"));
    return IsPrivateFolderOfOurs(runtime) ? runtime : QString();
}

QString RuntimeObjectFileName(const QString& objectName)
{
    const QByteArray digest = QCryptographicHash::hash(objectName.toUtf8(), QCryptographicHash::Sha256);
    return QStringLiteral("psv-") + QString::fromLatin1(digest.left(8).toHex());
}

FileLock::~FileLock()
{
    Unlock();
}

FileLock::Result FileLock::TryLock(const QString& path)
{
    Unlock();
    if (path.isEmpty())
        return Result::Failed;
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return Result::Failed;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid()) {
        ::close(fd);
        return Result::Failed;
    }
    int rc;
    do {
        rc = ::flock(fd, LOCK_EX | LOCK_NB);
    } while (rc != 0 && errno == EINTR);
    if (rc != 0) {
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
