#pragma once
// Files and folders. Nothing here follows a symbolic link when it deletes or creates.
#include <QByteArray>
#include <QString>
#include <QtGlobal>

namespace platform {

// The platform's path separator ('/' here).
QChar PathSeparator();
// a + separator + b (no doubled separator when a already ends in one).
QString JoinPath(const QString& a, const QString& b);
// The last component of a path.
QString FileNameOf(const QString& path);

// True when something (file, folder or link) has that name.
bool PathExists(const QString& path);
// True for a folder; a symbolic link is not followed.
bool IsFolder(const QString& path);
bool IsSymbolicLink(const QString& path);

// Creates one folder level; true when it exists as a folder afterwards.
bool CreateFolder(const QString& path);
// Creates one folder level that must not exist yet; false when the name is taken.
bool CreateNewFolder(const QString& path, bool privateMode = false);

// Deletes a file or a link (never what the link points to).
bool DeleteFile(const QString& path);
// Deletes a folder with everything in it, depth first. Links are removed as links and never
// entered; a link in place of the folder itself is removed as a link. Failures are skipped.
void DeleteFolderTree(const QString& path);

// Appends bytes to a file, creating it when missing; the last component must not be a link.
bool AppendToFile(const QString& path, const void* bytes, qint64 count);
// A file kept open for appending from one call to the next, its bytes gathered into writes of
// up to 64 KiB. Close (also on a different path, and in the destructor) writes what is gathered,
// so the file is complete once the caller closes it. The last component must not be a link.
class AppendingFile {
public:
    AppendingFile() = default;
    ~AppendingFile() { Close(); }
    AppendingFile(const AppendingFile&) = delete;
    AppendingFile& operator=(const AppendingFile&) = delete;

    bool Append(const QString& path, const void* bytes, qint64 count);
    // Writes what is gathered and closes the file; false when a write failed.
    bool Close();

private:
    bool Flush();

    QString m_path;
    int m_fd = -1;
    bool m_ok = true;
    QByteArray m_pending;
};

// Creates a file, or empties the one there, and writes bytes; the last component must not be a link.
bool WriteNewFile(const QString& path, const void* bytes, qint64 count);
// Reads a whole file of at most maxBytes; false when it cannot be read or is larger.
bool ReadWholeFile(const QString& path, QByteArray& out, qint64 maxBytes = qint64(1) << 31);

// The longest start of text that takes at most maxBytes bytes of UTF-8 (never half a character).
QString TruncateToUtf8Bytes(const QString& text, qsizetype maxBytes);

// Turns a name taken from a database into exactly one safe path component: no separators,
// NUL or control characters, none of <>:"|?*, no trailing dot or blank, never "", "." or "..",
// at most 255 bytes of UTF-8.
QString SafePathComponent(const QString& name);

} // namespace platform
