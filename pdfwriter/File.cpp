/*
 * Wraps one POSIX file descriptor: open() picks the flags for the mode, and the read and write
 * calls loop over pread and pwrite until done, retrying interrupted calls. Every failure goes
 * through fail(), which stores a Failure kind and a message for the caller to read after a false
 * or short result. The object owns its descriptor: a move hands it over and leaves -1 behind, and
 * the destructor or close() releases it once.
 */
#include "File.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace pdfw {

File File::open(const std::string& path, Mode mode)
{
    int flags = O_CLOEXEC | O_NONBLOCK;
    switch (mode) {
    case Mode::Read: flags |= O_RDONLY; break;
    case Mode::Update: flags |= O_RDWR | O_NOFOLLOW; break;
    case Mode::Create: flags |= O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW; break;
    // This assigns rather than adds, so O_NONBLOCK is dropped; O_EXCL means the path is always
    // newly created.
    case Mode::Replacement: flags = O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC; break;
    }
    // The 0644 permission bits apply only when O_CREAT actually creates the file.
    File file(::open(path.c_str(), flags, 0644));
    if (!file.isOpen())
        file.fail("open");
    return file;
}

File::~File()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

File::File(File&& other) noexcept
    : m_fd(other.m_fd), m_failure(other.m_failure), m_error(std::move(other.m_error))
{
    // The moved-from object would otherwise close a descriptor it no longer owns.
    other.m_fd = -1;
}

File& File::operator=(File&& other) noexcept
{
    if (this != &other) {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = other.m_fd;
        m_failure = other.m_failure;
        m_error = std::move(other.m_error);
        other.m_fd = -1;
    }
    return *this;
}

// Records errno as the reason of the failed call; always false, so that callers can return it.
bool File::fail(const char* call) const
{
    // errno is saved first, since building the message below may change it.
    const int code = errno;
    // For example, Create on a taken path gives EEXIST, so Exists; Read on an absent one gives
    // ENOENT, so Missing.
    m_failure = code == ENOENT ? Failure::Missing : code == EEXIST ? Failure::Exists : Failure::Other;
    m_error = std::string(call) + ": " + std::generic_category().message(code);
    return false;
}

bool File::isRegular() const
{
    struct stat st {};
    if (fstat(m_fd, &st) != 0)
        return fail("fstat");
    return S_ISREG(st.st_mode);
}

std::optional<std::uint64_t> File::size() const
{
    struct stat st {};
    if (fstat(m_fd, &st) != 0) {
        fail("fstat");
        return std::nullopt;
    }
    return std::uint64_t(st.st_size);
}

bool File::isAt(const std::string& path) const
{
    struct stat own {};
    struct stat named {};
    if (fstat(m_fd, &own) != 0)
        return fail("fstat");
    // lstat does not follow a link, so a symbolic link now at the path never matches.
    if (lstat(path.c_str(), &named) != 0)
        return fail("lstat");
    return named.st_ino == own.st_ino && named.st_dev == own.st_dev;
}

bool File::lock(bool exclusive)
{
    while (flock(m_fd, exclusive ? LOCK_EX : LOCK_SH) != 0)
        if (errno != EINTR)
            return fail("flock");
    return true;
}

std::string File::readAt(std::uint64_t at, std::size_t length) const
{
    std::string out(length, '\0');
    std::size_t done = 0;
    while (done < length) {
        const ssize_t n = pread(m_fd, out.data() + done, length - done, off_t(at + done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            fail("pread");
        // A zero count is end of file; a failed read also stops here, and the string is cut to the
        // bytes actually read.
        if (n <= 0)
            break;
        done += std::size_t(n);
    }
    out.resize(done);
    return out;
}

bool File::writeAt(std::string_view bytes, std::uint64_t at)
{
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = pwrite(m_fd, bytes.data() + done, bytes.size() - done, off_t(at + done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return fail("pwrite");
        // A zero count would otherwise loop forever, so it is reported as EIO.
        if (n == 0) {
            errno = EIO;
            return fail("pwrite");
        }
        done += std::size_t(n);
    }
    return true;
}

bool File::truncate(std::uint64_t length)
{
    return ftruncate(m_fd, off_t(length)) == 0 || fail("ftruncate");
}

bool File::close()
{
    const int fd = m_fd;
    // Cleared before closing, so the destructor never closes the descriptor twice, even when close
    // fails.
    m_fd = -1;
    return ::close(fd) == 0 || fail("close");
}

} // namespace pdfw
