#include "platform/FileSystem.h"

#include <QFile>

#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {
namespace {

QByteArray Native(const QString& path)
{
    return QFile::encodeName(path);
}

constexpr int kMaxTreeDepth = 256;

void DeleteEntryAt(int parentFd, const char* name, int depth)
{
    const int fd = ::openat(parentFd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        // Not a folder, or a link: remove the name itself.
        ::unlinkat(parentFd, name, 0);
        return;
    }
    DIR* dir = ::fdopendir(fd);
    if (!dir) {
        ::close(fd);
        return;
    }
    if (depth < kMaxTreeDepth) {
        while (const dirent* entry = ::readdir(dir)) {
            const char* child = entry->d_name;
            if (child[0] == '.' && (child[1] == 0 || (child[1] == '.' && child[2] == 0)))
                continue;
            bool folder = entry->d_type == DT_DIR;
            if (entry->d_type == DT_UNKNOWN) {
                struct stat st {};
                folder = ::fstatat(fd, child, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode);
            }
            if (folder)
                DeleteEntryAt(fd, child, depth + 1);
            else
                ::unlinkat(fd, child, 0);
        }
    }
    ::closedir(dir);
    ::unlinkat(parentFd, name, AT_REMOVEDIR);
}

} // namespace

QChar PathSeparator()
{
    return QLatin1Char('/');
}

QString JoinPath(const QString& a, const QString& b)
{
    if (a.isEmpty())
        return b;
    if (a.endsWith(PathSeparator()))
        return a + b;
    return a + PathSeparator() + b;
}

QString FileNameOf(const QString& path)
{
    const qsizetype cut = path.lastIndexOf(PathSeparator());
    return cut < 0 ? path : path.mid(cut + 1);
}

bool PathExists(const QString& path)
{
    struct stat st {};
    return !path.isEmpty() && ::lstat(Native(path).constData(), &st) == 0;
}

bool IsFolder(const QString& path)
{
    struct stat st {};
    return !path.isEmpty() && ::lstat(Native(path).constData(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool IsSymbolicLink(const QString& path)
{
    struct stat st {};
    return !path.isEmpty() && ::lstat(Native(path).constData(), &st) == 0 && S_ISLNK(st.st_mode);
}

bool CreateFolder(const QString& path)
{
    if (path.isEmpty())
        return false;
    if (::mkdir(Native(path).constData(), 0777) == 0)
        return true;
    return errno == EEXIST && IsFolder(path);
}

bool CreateNewFolder(const QString& path, bool privateMode)
{
    return !path.isEmpty() && ::mkdir(Native(path).constData(), privateMode ? 0700 : 0777) == 0;
}

bool DeleteFile(const QString& path)
{
    return !path.isEmpty() && ::unlink(Native(path).constData()) == 0;
}

void DeleteFolderTree(const QString& path)
{
    if (path.isEmpty())
        return;
    QString trimmed = path;
    while (trimmed.size() > 1 && trimmed.endsWith(PathSeparator()))
        trimmed.chop(1);
    const qsizetype cut = trimmed.lastIndexOf(PathSeparator());
    const QString parent = cut < 0 ? QStringLiteral(".") : (cut == 0 ? QStringLiteral("/") : trimmed.left(cut));
    const QByteArray name = Native(cut < 0 ? trimmed : trimmed.mid(cut + 1));
    if (name.isEmpty() || name == "." || name == "..")
        return;
    const int parentFd = ::open(Native(parent).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (parentFd < 0)
        return;
    DeleteEntryAt(parentFd, name.constData(), 0);
    ::close(parentFd);
}

namespace {

bool WriteAll(int fd, const void* bytes, qint64 count)
{
    const char* p = static_cast<const char*>(bytes);
    qint64 left = count;
    while (left > 0) {
        const ssize_t n = ::write(fd, p, size_t(left));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        p += n;
        left -= n;
    }
    return true;
}

bool WriteFile(const QString& path, const void* bytes, qint64 count, int mode)
{
    if (path.isEmpty() || count < 0)
        return false;
    const int fd = ::open(Native(path).constData(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC | mode, 0644);
    if (fd < 0)
        return false;
    const bool ok = WriteAll(fd, bytes, count);
    ::close(fd);
    return ok;
}

} // namespace

bool AppendToFile(const QString& path, const void* bytes, qint64 count)
{
    return WriteFile(path, bytes, count, O_APPEND);
}

bool AppendingFile::Append(const QString& path, const void* bytes, qint64 count)
{
    constexpr qsizetype kGather = 64 * 1024;
    if (path.isEmpty() || count < 0)
        return false;
    if (m_fd < 0 || path != m_path) {
        Close();
        m_fd = ::open(Native(path).constData(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_APPEND, 0644);
        if (m_fd < 0)
            return false;
        m_path = path;
        m_ok = true;
    }
    if (m_pending.size() + count > kGather && !Flush())
        return false;
    if (count >= kGather)
        return m_ok = WriteAll(m_fd, bytes, count);
    m_pending.append(static_cast<const char*>(bytes), qsizetype(count));
    return m_ok;
}

bool AppendingFile::Flush()
{
    if (!m_pending.isEmpty() && m_fd >= 0 && !WriteAll(m_fd, m_pending.constData(), m_pending.size()))
        m_ok = false;
    m_pending.clear();
    return m_ok;
}

bool AppendingFile::Close()
{
    const bool ok = Flush();
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
    m_path.clear();
    m_ok = true;
    return ok;
}

bool WriteNewFile(const QString& path, const void* bytes, qint64 count)
{
    return WriteFile(path, bytes, count, O_TRUNC);
}

bool ReadWholeFile(const QString& path, QByteArray& out, qint64 maxBytes)
{
    out.clear();
    // Non-blocking, so that a named pipe in its place cannot keep the open waiting.
    const int fd = ::open(Native(path).constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return false;
    struct stat st {};
    bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size <= maxBytes;
    if (ok) {
        out.resize(qsizetype(st.st_size));
        qint64 done = 0;
        while (done < st.st_size) {
            const ssize_t n = ::read(fd, out.data() + done, size_t(st.st_size - done));
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                break;
            done += n;
        }
        out.resize(qsizetype(done));
    }
    ::close(fd);
    return ok;
}

QString TruncateToUtf8Bytes(const QString& text, qsizetype maxBytes)
{
    qsizetype bytes = 0;
    qsizetype i = 0;
    while (i < text.size()) {
        const char16_t u = text[i].unicode();
        const bool pair = QChar::isHighSurrogate(u) && i + 1 < text.size() && text[i + 1].isLowSurrogate();
        const qsizetype need = pair ? 4 : (u < 0x80 ? 1 : u < 0x800 ? 2 : 3);
        if (bytes + need > maxBytes)
            break;
        bytes += need;
        i += pair ? 2 : 1;
    }
    return i == text.size() ? text : text.left(i);
}

QString SafePathComponent(const QString& name)
{
    static const QString kForbidden = QStringLiteral("<>:\"|?*/\\");
    QString out;
    out.reserve(name.size());
    for (QChar ch : name) {
        const char16_t u = ch.unicode();
        out.append((u < 0x20 || u == 0x7F || kForbidden.contains(ch)) ? QLatin1Char('_') : ch);
    }
    out = TruncateToUtf8Bytes(out, 255);
    while (!out.isEmpty() && (out.endsWith(QLatin1Char('.')) || out.endsWith(QLatin1Char(' '))))
        out.chop(1);
    if (out.isEmpty())
        out = QStringLiteral("_");
    return out;
}

} // namespace platform
