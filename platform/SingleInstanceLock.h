#pragma once
// The pieces of the single-instance guard that need the operating system: a private per-user
// folder for run-time objects and an exclusive lock that the kernel holds for an open file, so
// it is released when the holder closes it or dies (no stale lock after a crash).
#include <QString>

namespace platform {

// The per-user private folder for run-time objects (a real folder, owned by this user, closed to
// others). It depends on the user alone, never on the environment, so every start by the same
// user meets the same objects: "/tmp/pramblewick-<uid>", made when missing; when that name is
// taken by anything else (another user's folder, a folder open to others, a link, a file), the
// folder "pramblewick-<uid>" in the ".cache" folder of the user's home folder. Empty when neither
// can be made safe.
QString PrivateRuntimeFolder();

// The same choice with the two places given: "pramblewick-<uid>" in tmpBase, then in
// homeFolder's ".cache".
QString PrivateRuntimeFolderIn(const QString& tmpBase, const QString& homeFolder);

// Test seam: PrivateRuntimeFolder chooses under these two places in place of "/tmp" and the
// user's home (empty texts restore them).
void SetRuntimePlacesForTests(const QString& tmpBase, const QString& homeFolder);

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
