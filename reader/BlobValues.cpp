// BLOB values, image files and temporary files.
#include "reader/BlobValueWriter.h"

#include "platform/AppFolders.h"
#include "platform/DeepLog.h"
#include "platform/FileSystem.h"
#include "platform/Guid.h"
#include "platform/MessageBox.h"
#include "reader/TextConversions.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr qint64 kHeadBytes = 8; // enough for every signature GetFormatOfBlob knows

QString TempFolder()
{
    const QString root = platform::PrivateTempRoot();
    return root.isEmpty() ? QString() : platform::JoinPath(root, QStringLiteral("MORVEXSQLITE"));
}

} // namespace

QString CorvanaSQLiteParser::GetFormatOfBlob(const quint8* bytes, qint64 length)
{
    QString type = QStringLiteral("unknown");
    platform::Guarded("CorvanaSQLiteParser::GetFormatOfBlob", __LINE__, [&] {
        static const quint8 kJpg[] = {0xFF, 0xD8, 0xFF};
        static const quint8 kPng[] = {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A};
        static const quint8 kGif[] = {0x47, 0x49, 0x46};
        static const quint8 kBmp[] = {0x42, 0x4D};
        if (!bytes || length < 0)
            return;
        if (length >= 3 && std::memcmp(bytes, kJpg, 3) == 0)
            type = QStringLiteral("jpg");
        else if (length >= 8 && std::memcmp(bytes, kPng, 8) == 0)
            type = QStringLiteral("png");
        else if (length >= 4 && std::memcmp(bytes, kGif, 3) == 0)
            type = QStringLiteral("gif");
        else if (length >= 2 && std::memcmp(bytes, kBmp, 2) == 0)
            type = QStringLiteral("bmp");
    });
    return type;
}

QString CorvanaSQLiteParser::GetTempPathW()
{
    QString path;
    platform::Guarded("CorvanaSQLiteParser::GetTempPathW", __LINE__, [&] {
        const QString folder = TempFolder();
        if (folder.isEmpty())
            return;
        // Our private root holds nothing but what we put there; a link in place of the folder
        // is removed, never followed.
        if (platform::IsSymbolicLink(folder))
            platform::DeleteFile(folder);
        if (!platform::IsFolder(folder) && !platform::CreateNewFolder(folder, /*privateMode=*/true)
            && !platform::IsFolder(folder)) {
            if (m_bExporting)
                ExportFileFailed("CorvanaSQLiteParser::GetTempPathW", __LINE__,
                                 QStringLiteral("Could not create the folder"), folder);
            return;
        }
        path = platform::JoinPath(folder, platform::GuidCompactText(platform::NewGuid()));
    });
    return path;
}

QString CorvanaSQLiteParser::writeFileData(const QString& path, const quint8* bytes, qint64 count)
{
    QString result;
    platform::Guarded("CorvanaSQLiteParser::writeFileData", __LINE__, [&] {
        if (platform::AppendToFile(path, bytes, count)) {
            result = path;
            return;
        }
        // A cut picture is no evidence: the file goes, the message names it.
        platform::DeleteFile(path);
        if (m_bExporting)
            ExportFileFailed("CorvanaSQLiteParser::writeFileData", __LINE__, QStringLiteral("Could not write"), path,
                             /*rowLevel=*/true);
    });
    return result;
}

BlobValueWriter::BlobValueWriter(CorvanaSQLiteParser& engine, qint64 size, bool longText, const QString& strTableName)
    : m_engine(engine)
    , m_size(size)
    , m_longText(longText)
    , m_table(strTableName)
{
}

bool BlobValueWriter::WritesMediaFiles(const CorvanaSQLiteParser& engine)
{
    return engine.m_bExporting && engine.m_bExportMedia && engine.m_bExportActive
        && (engine.m_nExportType == EXPORT_CSV || engine.m_nExportType == EXPORT_PDF);
}

void BlobValueWriter::WriteDefault(CorvanaSQLiteParser& engine, const QString& strTableName, ITEM& item)
{
    BlobValueWriter writer(engine, item.baExact.size(), false, strTableName);
    writer.Piece(reinterpret_cast<const quint8*>(item.baExact.constData()), item.baExact.size());
    if (writer.Ok())
        writer.Finish(item);
}

void BlobValueWriter::Piece(const quint8* bytes, qint64 count)
{
    if (!m_ok || !WritesMediaFiles(m_engine))
        return; // nothing to write: the pieces only move the record on
    if (!m_chosen) {
        const qint64 want = std::min(kHeadBytes, m_size) - m_head.size();
        const qint64 take = std::min(want, count);
        m_head.append(reinterpret_cast<const char*>(bytes), qsizetype(take));
        bytes += take;
        count -= take;
        if (m_head.size() < std::min(kHeadBytes, m_size))
            return;
        ChooseFile();
        if (!m_ok)
            return;
        Write(reinterpret_cast<const quint8*>(m_head.constData()), m_head.size());
    }
    if (count > 0)
        Write(bytes, count);
}

void BlobValueWriter::Write(const quint8* bytes, qint64 count)
{
    // After a failed piece the file is left alone: its failure is recorded once.
    if (!m_writeFailed)
        m_writeFailed = m_engine.writeFileData(m_path, bytes, count).isEmpty();
}

QString BlobValueWriter::MediaFilePath(const QString& type)
{
    const QString media = platform::JoinPath(m_engine.m_strOutputFolder, QStringLiteral("Media Files"));
    const QString folder = platform::JoinPath(media, platform::SafePathComponent(m_table));
    if (!platform::IsFolder(folder) && !platform::CreateFolder(folder)) {
        // A place that takes no files ends the save, and that is told when the save has ended;
        // any other failure is told once for the folder, and each record it cuts short counts.
        if (!m_engine.ExportFileFailed("CorvanaSQLiteParser::describeContent", __LINE__,
                                       QStringLiteral("Could not create the folder"), folder, /*rowLevel=*/true)
            && m_engine.m_exportOutcome.FirstMessage(QStringLiteral("media folder"), folder))
            platform::ShowMessageBox(QStringLiteral("Failed to create folder at path") + folder);
        m_ok = false;
        return {};
    }
    return platform::JoinPath(folder, QStringLiteral("Image_") + platform::GuidBracedText(platform::NewGuid())
                                          + QLatin1Char('.') + type);
}

void BlobValueWriter::ChooseFile()
{
    m_chosen = true;
    m_path = MediaFilePath(m_engine.GetFormatOfBlob(reinterpret_cast<const quint8*>(m_head.constData()), m_size));
}

void BlobValueWriter::ConvertLongUtf16Text(bool bigEndian)
{
    QByteArray utf16;
    if (!platform::ReadWholeFile(m_path, utf16))
        return; // the first file keeps its path
    QString text(qsizetype(utf16.size() / 2), Qt::Uninitialized);
    const int high = bigEndian ? 0 : 1;
    for (qsizetype i = 0; i < text.size(); ++i)
        text[i] = QChar(char16_t(quint8(utf16[2 * i + 1 - high]) | (quint8(utf16[2 * i + high]) << 8)));
    int length = 0;
    const MallocBuffer utf8 = WideToUtf8(text, &length);
    const qint64 bytes = std::max(0, length - 1); // the terminating zero is not written
    const quint8* data = reinterpret_cast<const quint8*>(utf8.get());
    // The converted text goes to the media folder, which outlives the next table.
    const QString target = MediaFilePath(m_engine.GetFormatOfBlob(data, bytes));
    if (target.isEmpty())
        return;
    m_engine.writeFileData(target, data, bytes);
    platform::DeleteFile(m_path);
    m_path = target;
}

void BlobValueWriter::Finish(ITEM& item)
{
    if (!m_engine.m_bExporting) {
        item.strText = QStringLiteral("Blob");
        return;
    }
    if (!WritesMediaFiles(m_engine))
        return; // empty text: no file was chosen
    if (!m_chosen) {
        ChooseFile(); // an empty value (or one shorter than the head) still gets its file
        if (!m_ok)
            return;
        Write(reinterpret_cast<const quint8*>(m_head.constData()), m_head.size());
    }
    const quint32 encoding = m_engine.m_nTextEncoding;
    if (m_longText && (encoding == TEXTENC_UTF16LE || encoding == TEXTENC_UTF16BE) && !m_path.isEmpty())
        ConvertLongUtf16Text(encoding == TEXTENC_UTF16BE);
    item.strText = m_path;
}
