#pragma once
// A file opened for reading only, read with 64-bit positioned reads. It is never written,
// locked or truncated; other programs may go on reading and writing it.
#include <QString>
#include <QtGlobal>

namespace platform {

class ReadOnlyFile {
public:
    ReadOnlyFile() = default;
    ~ReadOnlyFile();
    ReadOnlyFile(const ReadOnlyFile&) = delete;
    ReadOnlyFile& operator=(const ReadOnlyFile&) = delete;

    // Opens an existing file (not a folder). Closes the file held before.
    bool Open(const QString& path);
    void Close();
    bool IsOpen() const { return m_fd >= 0; }

    // Size in bytes, or -1 when no file is open or the size cannot be read.
    qint64 Size() const;
    // Reads up to count bytes at offset; returns the bytes read (short at the end), or -1.
    qint64 ReadAt(qint64 offset, void* buffer, qint64 count) const;

private:
    int m_fd = -1;
};

} // namespace platform
