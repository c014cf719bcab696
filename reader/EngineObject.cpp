// The engine object's life cycle and the per-database switch.
#include "reader/CorvanaSQLiteParser.h"

#include "platform/DeepLog.h"

CorvanaSQLiteParser::CorvanaSQLiteParser()
    : m_pTableSqlList(std::make_shared<QStringList>())
    , m_pIndexList(std::make_shared<QStringList>())
    , m_pViewList(std::make_shared<QStringList>())
    , m_pTriggerList(std::make_shared<QStringList>())
    , m_pSchemaDbMap(std::make_unique<std::map<QString, std::unique_ptr<WorkingDatabase>>>())
    , m_pTableListMap(std::make_unique<std::map<QString, SchemaList>>())
    , m_pPageCountMap(std::make_unique<std::map<QString, qint64>>())
    , m_pPageSizeMap(std::make_unique<std::map<QString, qint64>>())
    , m_pIndexListMap(std::make_unique<std::map<QString, SchemaList>>())
    , m_pViewListMap(std::make_unique<std::map<QString, SchemaList>>())
    , m_pTriggerListMap(std::make_unique<std::map<QString, SchemaList>>())
    , m_pTextEncodingMap(std::make_unique<std::map<QString, quint32>>())
    , m_pFileSizeMap(std::make_unique<std::map<QString, qint64>>())
    , m_pReservedBytesMap(std::make_unique<std::map<QString, qint64>>())
{
}

CorvanaSQLiteParser::~CorvanaSQLiteParser()
{
    m_lstColumnInfo.clear();
    m_file.Close();
    m_pSchemaDbMap.reset();
    if (m_hPdfLibrary) {
        platform::UnloadModule(m_hPdfLibrary);
        m_hPdfLibrary = nullptr;
    }
}

SQLiteColumnInfo* CorvanaSQLiteParser::GetColumnInfoAt(qint32 n) const
{
    if (n < 0 || size_t(n) >= m_lstColumnInfo.size())
        return nullptr;
    return m_lstColumnInfo[size_t(n)].get();
}

bool CorvanaSQLiteParser::SwitchToDatabase(const QString& key)
{
    const auto count = m_pPageCountMap->find(key);
    const auto size = m_pPageSizeMap->find(key);
    const auto tables = m_pTableListMap->find(key);
    const auto indexes = m_pIndexListMap->find(key);
    const auto views = m_pViewListMap->find(key);
    const auto triggers = m_pTriggerListMap->find(key);
    if (count == m_pPageCountMap->end() || size == m_pPageSizeMap->end() || tables == m_pTableListMap->end()
        || indexes == m_pIndexListMap->end() || views == m_pViewListMap->end()
        || triggers == m_pTriggerListMap->end())
        return false;
    m_nPageCount = count->second;
    m_nPageSize = size->second;
    if (const auto enc = m_pTextEncodingMap->find(key); enc != m_pTextEncodingMap->end())
        m_nTextEncoding = enc->second;
    if (const auto bytes = m_pFileSizeMap->find(key); bytes != m_pFileSizeMap->end())
        m_nFileSize = bytes->second;
    const auto reserved = m_pReservedBytesMap->find(key);
    m_nReservedBytes = reserved != m_pReservedBytesMap->end() ? reserved->second : 0;
    m_strCurrentDbKey = key;
    m_pTableSqlList = tables->second;
    m_pIndexList = indexes->second;
    m_pTriggerList = triggers->second;
    m_pViewList = views->second;
    OpenDatabaseFile(key);
    return true;
}

void CorvanaSQLiteParser::WriteDeepLog(const char* method, int line, const QString& message)
{
    platform::WriteDeepLogEntry(method, line, message);
}

void AddListCellText(int column, IRecordPane* pDataDlg, const QString& text)
{
    if (pDataDlg)
        pDataDlg->AddCell(column, text, 0);
}
