#pragma once
// The pieces of the single-instance guard that need the operating system: a private per-user
// folder for run-time objects and an exclusive lock that the kernel holds for an open file, so
// it is released when the holder closes it or dies (no stale lock after a crash).
#include <QString>

namespace platform {

// The per-user private folder for run-time objects: $XDG_RUNTIME_DIR when it is a real folder
// owned by this user and closed to others, otherwise the private temp root. Empty when neither
// can be made safe.
QString PrivateRuntimeFolder();

// A short file name for a run-time object, derived from a long object name (Unix socket
// paths are limited to about 100 bytes): "psv-" and 16 hex digits of a hash of the name.
QString RuntimeObjectFileName(const QString& objectName);

class FileLock {
public:
    enum class Result { Acquired, Busy, Failed };

    FileLock() = default;
    ~FileLock();
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;

    // Opens (creating, mode 0600, never through a symbolic link) and locks the file without
    // waiting: Busy when another open file holds the lock, in this process or another.
    Result TryLock(const QString& path);
    // As TryLock, retrying for up to timeoutMs while the lock is busy.
    Result Lock(const QString& path, int timeoutMs);
    void Unlock();
    bool IsLocked() const { return m_fd >= 0; }

private:
    int m_fd = -1;
};

} // namespace platform
