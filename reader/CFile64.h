#pragma once
// The database file being read: opened read-only with read and write sharing, read with
// positioned reads. Never written.
#include "platform/File.h"

class CFile64 {
public:
    enum Origin { FILE_BEGIN = 0, FILE_CURRENT = 1, FILE_END = 2 };

    bool Open(const QString& path) { m_nPosition = 0; return m_file.Open(path); }
    void Close() { m_file.Close(); m_nPosition = 0; }
    bool IsOpen() const { return m_file.IsOpen(); }
    qint64 GetLength() const { return m_file.Size(); }

    // Moves the file position; returns the new position, or -1 when it would be invalid.
    qint64 Seek(qint64 offset, int origin);
    // Reads at the current position and moves past what was read; -1 on failure.
    qint64 Read(void* buffer, qint64 count);
    // One positioned read; the file position is not used or changed.
    qint64 ReadAt(qint64 offset, void* buffer, qint64 count) const { return m_file.ReadAt(offset, buffer, count); }

private:
    platform::ReadOnlyFile m_file;
    qint64 m_nPosition = 0;
};
