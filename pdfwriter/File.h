// One open file of the module. Every system call on a file's contents goes through here, so the retries on
// interrupted calls, the short reads and writes and the wording of failures are dealt with in one place.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace pdfw {

class File {
public:
    enum class Mode {
        Read,        // an existing file, read only
        Update,      // an existing file, read and written; a symbolic link at the path is refused
        Create,      // a new file, read and written; fails when anything is at the path
        Replacement, // a new file written once and then renamed onto another path
    };
    // Why the last call failed, as far as the callers decide anything by it.
    enum class Failure { None, Missing, Exists, Other };

    // Opening never blocks on a FIFO or device at the path (except for a replacement, always new);
    // such a file is refused by isRegular().
    static File open(const std::string& path, Mode mode);

    File() = default;
    ~File();
    File(File&& other) noexcept;
    File& operator=(File&& other) noexcept;
    File(const File&) = delete;
    File& operator=(const File&) = delete;

    bool isOpen() const { return m_fd >= 0; }
    Failure failure() const { return m_failure; }
    // The last failure in words: the call and the system's reason.
    const std::string& error() const { return m_error; }

    bool isRegular() const;
    std::optional<std::uint64_t> size() const;
    // True while path still names this very file, not one put there since it was opened.
    bool isAt(const std::string& path) const;
    // Waits for the lock; it ends when the file is closed.
    bool lock(bool exclusive);

    // Up to length bytes from the offset: fewer at the end of the file or when reading fails.
    std::string readAt(std::uint64_t at, std::size_t length) const;
    // Writes all of bytes at the offset; false on any failure.
    bool writeAt(std::string_view bytes, std::uint64_t at);
    bool truncate(std::uint64_t length);
    // Closes now; false when the system reports that something written may be lost.
    bool close();

private:
    explicit File(int fd) : m_fd(fd) {}
    bool fail(const char* call) const;

    int m_fd = -1;
    mutable Failure m_failure = Failure::None;
    mutable std::string m_error;
};

} // namespace pdfw
