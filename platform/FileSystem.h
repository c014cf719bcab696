#pragma once
// Files and folders. Nothing here follows a symbolic link when it deletes or creates.
#include <QByteArray>
#include <QString>
#include <QtGlobal>

#include <functional>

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

// The writing calls below never leave half of what they were given in a file: when a write fails,
// the file is cut back to what it held before that write. A failed call leaves its reason in
// LastFileError.

// Appends bytes to a file, creating it when missing; the last component must not be a link.
bool AppendToFile(const QString& path, const void* bytes, qint64 count);
// A file kept open for appending from one call to the next, its bytes gathered into writes of
// up to 64 KiB. Close (also on a different path, and in the destructor) writes what is gathered,
// so the file is complete once the caller closes it. The last component must not be a link.
// Each Append is a whole piece (a line): after a failed write the file ends after the last
// piece that was written whole, and later Appends to it fail at once.
class AppendingFile {
public:
    AppendingFile() = default;
    ~AppendingFile() { Close(); }
    AppendingFile(const AppendingFile&) = delete;
    AppendingFile& operator=(const AppendingFile&) = delete;

    bool Append(const QString& path, const void* bytes, qint64 count);
    // Writes what is gathered and closes the file; false when a write failed, when closing
    // failed, or when the file was deleted while it was open (its bytes went nowhere).
    bool Close();
    // The file held open, or empty.
    const QString& Path() const { return m_path; }

private:
    bool Flush();
    bool WriteWhole(const char* bytes, qint64 count);

    QString m_path;
    int m_fd = -1;
    int m_error = 0;    // the reason the last write failed; the file takes nothing more
    qint64 m_whole = 0; // the file's size after the last whole write
    QByteArray m_pending;
};

// Creates a file, or empties the one there, and writes bytes; the last component must not be a
// link. A failed write leaves the file empty.
bool WriteNewFile(const QString& path, const void* bytes, qint64 count);
// Reads a whole file of at most maxBytes; false when it cannot be read or is larger.
bool ReadWholeFile(const QString& path, QByteArray& out, qint64 maxBytes = qint64(1) << 31);

// The longest start of text that takes at most maxBytes bytes of UTF-8 (never half a character).
QString TruncateToUtf8Bytes(const QString& text, qsizetype maxBytes);

// Turns a name taken from a database into exactly one safe path component: no separators,
// NUL or control characters, none of <>:"|?*, no trailing dot or blank, never "", "." or "..",
// at most 255 bytes of UTF-8.
QString SafePathComponent(const QString& name);

// The system's error code of the last call of this layer that failed on this thread (0: none).
int LastFileError();
// The error code of a file or folder that is not there.
int MissingFileError();
// The system's own text for an error code, such as "No space left on device".
QString ErrorText(int code);
// True for an error of the place written to rather than of one name in it: no space left, a
// read-only file system, no permission, a folder that is gone, an input/output error. Every
// further write there fails the same way.
bool IsStorageFailure(int code);
// Why new files cannot be written in folder: 0 when a file of probeBytes bytes could be written
// there (it is made and removed again) and at least reserveBytes stay free; else the error
// (ENOSPC when less is free).
int WhyFolderRefusesWrites(const QString& folder, qint64 probeBytes, qint64 reserveBytes);

// Tests: asked before every folder creation, every opening of a file for writing and every
// write of this layer. An error code makes that step fail with it (0: it goes on); a failing
// write first writes as many of its bytes as the hook puts into `partial` (none unless it does).
enum class FileStep { CreateFolder, OpenForWriting, Write };
using FileFaultHook = std::function<int(FileStep step, const QString& path, qint64& partial)>;
void SetFileFaultForTests(FileFaultHook hook);

} // namespace platform
