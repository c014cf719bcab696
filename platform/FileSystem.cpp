/*
 * Wraps POSIX calls for paths, folders, whole-file writes and reads, and a buffering appender. A
 * failing call keeps its errno-style reason in a per-thread value that LastFileError answers. A
 * test hook is asked before folder creation, opening for writing and writing; a nonzero answer
 * counts as that error, and for writes it may also cap how many bytes really go out. After a
 * failed write the file is cut back to its length before that write. Recursive deletion works on
 * open folder descriptors and does not follow links.
 */
#include "platform/FileSystem.h"

#include "platform/Guid.h"

#include <QFile>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace platform {
namespace {

QByteArray Native(const QString& path)
{
    return QFile::encodeName(path);
}

// Per thread, so concurrent failures do not overwrite each other; a success leaves the old reason
// in place.
thread_local int t_lastError = 0;

FileFaultHook& FaultHook()
{
    static FileFaultHook hook;
    return hook;
}

// The test hook's answer for one step (0: go on).
int Fault(FileStep step, const QString& path, qint64& bytes)
{
    const FileFaultHook& hook = FaultHook();
    // No hook means zero, that is, go on normally.
    return hook ? hook(step, path, bytes) : 0;
}

int Fault(FileStep step, const QString& path)
{
    qint64 none = 0;
    return Fault(step, path, none);
}

// Keeps the reason of a failed call; false.
bool Failed(int code)
{
    t_lastError = code;
    return false;
}

// Folders deeper than this are not emptied, so their removal and their parents' removal leave them
// in place.
constexpr int kMaxTreeDepth = 256;

void DeleteEntryAt(int parentFd, const char* name, int depth)
{
    // O_NOFOLLOW with O_DIRECTORY makes a link to a folder fail here, so the link itself is
    // unlinked and the target's contents are left alone.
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
            // Some file systems report DT_UNKNOWN; fstatat without following links decides
            // instead.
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
    // ("a/", "b") and ("a", "b") both give "a/b"; ("", "b") gives "b".
    if (a.endsWith(PathSeparator()))
        return a + b;
    return a + PathSeparator() + b;
}

QString FileNameOf(const QString& path)
{
    const qsizetype cut = path.lastIndexOf(PathSeparator());
    // No separator answers the whole path; a trailing separator answers an empty name.
    return cut < 0 ? path : path.mid(cut + 1);
}

bool PathExists(const QString& path)
{
    struct stat st {};
    // lstat does not follow links: a dangling link exists, and a link to a folder is not a folder.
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
        return Failed(ENOENT);
    if (const int fault = Fault(FileStep::CreateFolder, path))
        return Failed(fault);
    if (::mkdir(Native(path).constData(), 0777) == 0)
        return true;
    const int error = errno;
    // An existing folder counts as success; an existing file of that name fails with EEXIST.
    return (error == EEXIST && IsFolder(path)) || Failed(error);
}

bool CreateNewFolder(const QString& path, bool privateMode)
{
    if (path.isEmpty())
        return Failed(ENOENT);
    if (const int fault = Fault(FileStep::CreateFolder, path))
        return Failed(fault);
    // Unlike CreateFolder, any existing entry is a failure; 0700 keeps the folder to its owner,
    // and the umask may narrow either mode.
    return ::mkdir(Native(path).constData(), privateMode ? 0700 : 0777) == 0 || Failed(errno);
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
    // "/tmp/x//" becomes "/tmp/x" with parent "/tmp" and name "x"; "x" has parent "."; "/x" has
    // parent "/".
    while (trimmed.size() > 1 && trimmed.endsWith(PathSeparator()))
        trimmed.chop(1);
    const qsizetype cut = trimmed.lastIndexOf(PathSeparator());
    const QString parent = cut < 0 ? QStringLiteral(".") : (cut == 0 ? QStringLiteral("/") : trimmed.left(cut));
    const QByteArray name = Native(cut < 0 ? trimmed : trimmed.mid(cut + 1));
    // "/" trims to itself and leaves an empty name, so the root, "." and ".." are never deleted.
    if (name.isEmpty() || name == "." || name == "..")
        return;
    const int parentFd = ::open(Native(parent).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (parentFd < 0)
        return;
    DeleteEntryAt(parentFd, name.constData(), 0);
    ::close(parentFd);
}

namespace {

// Writes every byte; false (and the reason kept) when a write fails, some bytes possibly written.
bool WriteAll(int fd, const QString& path, const void* bytes, qint64 count)
{
    const char* p = static_cast<const char*>(bytes);
    qint64 left = count;
    qint64 partial = 0;
    // The hook may set partial to the bytes that really go out; the fault is reported after they
    // are written.
    const int fault = Fault(FileStep::Write, path, partial);
    if (fault)
        left = std::clamp<qint64>(partial, 0, count);
    while (left > 0) {
        const ssize_t n = ::write(fd, p, size_t(left));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return Failed(errno);
        }
        p += n;
        left -= n;
    }
    return fault == 0 || Failed(fault);
}

int OpenForWriting(const QString& path, int mode)
{
    if (const int fault = Fault(FileStep::OpenForWriting, path)) {
        Failed(fault);
        return -1;
    }
    // O_NOFOLLOW refuses a link as the last path part; mode 0644 applies only when the file is
    // created.
    const int fd = ::open(Native(path).constData(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC | mode, 0644);
    if (fd < 0)
        Failed(errno);
    return fd;
}

// Closes a file written to; false when closing failed or the file was deleted meanwhile.
bool CloseWritten(int fd)
{
    struct stat st {};
    // A link count of zero means the file was deleted while open, so its data is unreachable and
    // ENOENT is reported.
    const bool gone = ::fstat(fd, &st) == 0 && st.st_nlink == 0;
    if (::close(fd) != 0 && errno != EINTR)
        return Failed(errno);
    return !gone || Failed(ENOENT);
}

// The file's size now, or 0.
qint64 SizeOf(int fd)
{
    struct stat st {};
    return ::fstat(fd, &st) == 0 ? qint64(st.st_size) : 0;
}

bool WriteFile(const QString& path, const void* bytes, qint64 count, int mode)
{
    if (path.isEmpty() || count < 0)
        return Failed(EINVAL);
    const int fd = OpenForWriting(path, mode);
    if (fd < 0)
        return false;
    // O_TRUNC starts from an empty file, so a failed write cuts back to zero; an append cuts back
    // to its earlier size.
    const qint64 before = (mode & O_APPEND) ? SizeOf(fd) : 0;
    if (!WriteAll(fd, path, bytes, count)) {
        // Kept before ftruncate and close, which may change the per-thread reason.
        const int error = t_lastError;
        // Nothing of a failed write stays behind.
        if (::ftruncate(fd, off_t(before)) != 0) {
        }
        ::close(fd);
        return Failed(error);
    }
    return CloseWritten(fd);
}

} // namespace

bool AppendToFile(const QString& path, const void* bytes, qint64 count)
{
    return WriteFile(path, bytes, count, O_APPEND);
}

bool AppendingFile::Append(const QString& path, const void* bytes, qint64 count)
{
    // Small pieces gather up to 64 KiB: with 60 KiB pending, an 8 KiB piece first flushes the 60;
    // a piece of 64 KiB or more goes out directly after any flush.
    constexpr qsizetype kGather = 64 * 1024;
    if (path.isEmpty() || count < 0)
        return Failed(EINVAL);
    // A new path closes and flushes the old file, then m_whole starts at the new file's current
    // size.
    if (m_fd < 0 || path != m_path) {
        // The file held before is complete once it is closed; a failure there is this call's.
        if (!Close())
            return false;
        m_fd = OpenForWriting(path, O_APPEND);
        if (m_fd < 0)
            return false;
        m_path = path;
        m_whole = SizeOf(m_fd);
    }
    // After one failed write, every later append to the same file fails with that reason until
    // Close.
    if (m_error)
        return Failed(m_error);
    if (m_pending.size() + count > kGather && !Flush())
        return false;
    if (count >= kGather)
        return WriteWhole(static_cast<const char*>(bytes), count);
    m_pending.append(static_cast<const char*>(bytes), qsizetype(count));
    return true;
}

bool AppendingFile::WriteWhole(const char* bytes, qint64 count)
{
    if (m_error)
        return Failed(m_error);
    if (WriteAll(m_fd, m_path, bytes, count)) {
        m_whole += count;
        return true;
    }
    // The file ends after the last whole piece; nothing more goes into it.
    m_error = t_lastError;
    if (::ftruncate(m_fd, off_t(m_whole)) != 0) {
    }
    return Failed(m_error);
}

bool AppendingFile::Flush()
{
    // With nothing pending, a stored failure is still reported.
    if (m_pending.isEmpty())
        return m_error == 0 || Failed(m_error);
    const bool ok = WriteWhole(m_pending.constData(), m_pending.size());
    // Pending bytes are dropped even when the write failed, since the file is closed to further
    // data.
    m_pending.clear();
    return ok;
}

bool AppendingFile::Close()
{
    // State is reset even on failure, so the next Append opens afresh; a flush failure outranks a
    // close failure.
    const bool flushed = m_fd < 0 || Flush();
    const int error = m_error;
    const bool closed = m_fd < 0 || CloseWritten(m_fd);
    m_fd = -1;
    m_path.clear();
    m_error = 0;
    m_pending.clear();
    if (!flushed)
        return Failed(error);
    return closed;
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
    // Only regular files up to maxBytes; anything else answers false with out empty.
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
        // Shrinks to the bytes really read, so a file that shrank meanwhile still answers true
        // with fewer bytes.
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
        // UTF-8 lengths: ASCII 1, below 0x800 2, else 3, a valid surrogate pair 4. With maxBytes
        // 5, "aé€" needs 1+2+3 and becomes "aé"; a pair is never split.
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
        // Controls and characters some file systems forbid become "_": "a/b:c" gives "a_b_c".
        out.append((u < 0x20 || u == 0x7F || kForbidden.contains(ch)) ? QLatin1Char('_') : ch);
    }
    out = TruncateToUtf8Bytes(out, 255);
    // Trailing dots and spaces go after the byte cut, and an empty result becomes "_": "..." gives
    // "_".
    while (!out.isEmpty() && (out.endsWith(QLatin1Char('.')) || out.endsWith(QLatin1Char(' '))))
        out.chop(1);
    if (out.isEmpty())
        out = QStringLiteral("_");
    return out;
}

int LastFileError()
{
    return t_lastError;
}

int MissingFileError()
{
    return ENOENT;
}

QString ErrorText(int code)
{
    return QString::fromLocal8Bit(std::strerror(code));
}

bool IsStorageFailure(int code)
{
    switch (code) {
    case ENOSPC:
    case EDQUOT:
    case EROFS:
    case EACCES:
    case EPERM:
    case ENOENT:
    case ENOTDIR:
    case EIO:
    case EFBIG:
    case ENXIO:
    case ENODEV:
    case ESTALE:
        return true;
    default:
        return false;
    }
}

int WhyFolderRefusesWrites(const QString& folder, qint64 probeBytes, qint64 reserveBytes)
{
    struct stat st {};
    if (::stat(Native(folder).constData(), &st) != 0)
        return errno;
    if (!S_ISDIR(st.st_mode))
        return ENOTDIR;
    // A fresh GUID keeps the probe name unique, and O_EXCL refuses to reuse an existing entry.
    const QString probe = JoinPath(folder, QStringLiteral(".probe-") + GuidCompactText(NewGuid()));
    const int fd = OpenForWriting(probe, O_EXCL);
    if (fd < 0)
        return t_lastError;
    // A negative probe size counts as zero, so the probe then tests only file creation.
    const QByteArray zeros(qsizetype(std::max<qint64>(probeBytes, 0)), '\0');
    const bool written = WriteAll(fd, probe, zeros.constData(), zeros.size());
    const int error = written ? 0 : t_lastError;
    ::close(fd);
    ::unlink(Native(probe).constData());
    if (error)
        return error;
    struct statvfs fs {};
    // Free blocks for unprivileged users times fragment size; when statvfs fails, the space check
    // is skipped and 0 is answered.
    if (::statvfs(Native(folder).constData(), &fs) == 0 && qint64(fs.f_bavail) * qint64(fs.f_frsize) < reserveBytes)
        return ENOSPC;
    return 0;
}

void SetFileFaultForTests(FileFaultHook hook)
{
    FaultHook() = std::move(hook);
}

} // namespace platform
