// Opening a database file and reading its header; the schema walk of every Open.
#include "reader/CorvanaSQLiteParser.h"

#include "platform/DeepLog.h"
#include "platform/MessageBox.h"
#include "reader/PageFormat.h"

#include <array>

bool CorvanaSQLiteParser::OpenDatabaseFile(const QString& path)
{
    m_file.Close();
    return m_file.Open(path);
}

bool CorvanaSQLiteParser::ParseSQLiteFile(const QString& path)
{
    bool result = true;
    platform::Guarded("CorvanaSQLiteParser::ParseSQLiteFile", __LINE__, [&] {
        m_lstColumnInfo.clear();
        m_vecRecordColumns.clear();
        m_bWithoutRowid = false;
        m_lstColumnNames.clear();
        m_bSchemaRead = false;
        result = GettableName(path);
    });
    return result;
}

bool CorvanaSQLiteParser::GettableName(const QString& path)
{
    bool result = true;
    // Only the walk of page 1 files schema rows: on every way out, later walks decode ordinary rows.
    struct SchemaReadOnExit {
        bool& flag;
        ~SchemaReadOnExit() { flag = true; }
    } schemaReadOnExit {m_bSchemaRead};
    platform::Guarded("CorvanaSQLiteParser::GettableName", __LINE__, [&] {
        m_file.Close();
        if (!m_file.Open(path.trimmed())) {
            platform::ShowMessageBox(QStringLiteral("File Not Open !"));
            result = false;
            return;
        }
        m_nFileSize = m_file.GetLength();

        std::array<quint8, 100> header {};
        m_file.ReadAt(0, header.data(), qint64(header.size())); // missing bytes stay zero
        m_nPageSize = qint64(header[16]) * 256 + header[17];
        if (m_nPageSize == 1)
            m_nPageSize = 65536;
        if (m_nPageSize < 512) {
            platform::ShowMessageBox(QStringLiteral("File Corrupted."));
            result = false;
            return;
        }
        // The file format needs at least 480 usable bytes per page; a larger reserve is damage,
        // and reading the page whole then loses less than trusting it.
        m_nReservedBytes = header[20];
        if (m_nPageSize - m_nReservedBytes < 480)
            m_nReservedBytes = 0;
        m_nTextEncoding = btree::Get32(&header[56]);
        m_nPageCount = m_nFileSize / m_nPageSize;
        if (m_nPageCount < 1) {
            platform::ShowMessageBox(QStringLiteral("File Corrupted."));
            result = false;
            return;
        }
        // Only a header that passed enters the per-database maps; a new Open replaces them.
        (*m_pPageSizeMap)[m_strCurrentDbKey] = m_nPageSize;
        (*m_pPageCountMap)[m_strCurrentDbKey] = m_nPageCount;
        (*m_pDatabaseFactsMap)[m_strCurrentDbKey] = DatabaseFacts {m_nTextEncoding, m_nFileSize, m_nReservedBytes};

        m_bSchemaRead = false;
        platform::Guarded("CorvanaSQLiteParser::GettableName", __LINE__, [&] {
            WalkBtree(1, Windows {}, false, QString());
        });
    });
    return result;
}
