// The engine object's life cycle and the per-database switch.
#include "reader/CorvanaSQLiteParser.h"

#include "platform/DeepLog.h"

// Every per-database map starts empty and every current list starts as an empty shared list, so
// later methods can use them without checking for null.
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
    , m_pDatabaseFactsMap(std::make_unique<std::map<QString, DatabaseFacts>>())
{
}

CorvanaSQLiteParser::~CorvanaSQLiteParser()
{
    // Resetting the schema map ends each WorkingDatabase it owns, before the PDF module is
    // unloaded.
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
    // Returns null for a negative index or one at or past the end. With three columns, n = 3 gives
    // null. The list keeps ownership of the record it returns.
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
    // The switch needs the key in all six of these maps; if any one lacks it, nothing changes and
    // false is returned. The facts map is optional.
    if (count == m_pPageCountMap->end() || size == m_pPageSizeMap->end() || tables == m_pTableListMap->end()
        || indexes == m_pIndexListMap->end() || views == m_pViewListMap->end()
        || triggers == m_pTriggerListMap->end())
        return false;
    m_nPageCount = count->second;
    m_nPageSize = size->second;
    if (const auto facts = m_pDatabaseFactsMap->find(key); facts != m_pDatabaseFactsMap->end()) {
        m_nTextEncoding = facts->second.textEncoding;
        m_nFileSize = facts->second.fileSize;
        m_nReservedBytes = facts->second.reservedBytes;
    } else {
        // Without facts, only the reserved-byte count is reset; the text encoding and file size
        // keep the values of the previous switch.
        m_nReservedBytes = 0;
    }
    m_strCurrentDbKey = key;
    // These assignments share the filed lists rather than copy them, so later changes through the
    // current lists reach the map entries.
    m_pTableSqlList = tables->second;
    m_pIndexList = indexes->second;
    m_pTriggerList = triggers->second;
    m_pViewList = views->second;
    // The file is opened only after all of this database's state has been set.
    OpenDatabaseFile(key);
    return true;
}

bool CorvanaSQLiteParser::AddDatabase(const QString& path)
{
    m_arrTableNames.clear();
    // Fresh lists keep the parse from writing into the previous database's lists, which stay
    // shared with their map entries.
    m_pTableSqlList = std::make_shared<QStringList>();
    m_pIndexList = std::make_shared<QStringList>();
    m_pTriggerList = std::make_shared<QStringList>();
    m_pViewList = std::make_shared<QStringList>();
    m_strCurrentDbKey = path;

    const bool read = ParseSQLiteFile(path);
    if (read)
        CreateDBOpenFilde();
    // The lists filed now are the ones this Open filled, so the tree built from them and the
    // objects shown from them agree.
    (*m_pTableListMap)[path] = m_pTableSqlList;
    (*m_pIndexListMap)[path] = m_pIndexList;
    (*m_pTriggerListMap)[path] = m_pTriggerList;
    (*m_pViewListMap)[path] = m_pViewList;
    // The lists are filed under the path even when the parse fails; only the return value tells
    // the caller.
    return read;
}

void CorvanaSQLiteParser::RemoveDatabase(const QString& key)
{
    // Erasing an absent key does nothing, so removing the same key twice changes nothing more.
    SetWorkingDatabase(key, nullptr);
    m_pTableListMap->erase(key);
    m_pPageCountMap->erase(key);
    m_pPageSizeMap->erase(key);
    m_pIndexListMap->erase(key);
    m_pTriggerListMap->erase(key);
    m_pViewListMap->erase(key);
    m_pDatabaseFactsMap->erase(key);
    // Every later fill or save switches to (and opens) its own file first.
    if (key == m_strCurrentDbKey) {
        // The open file is closed only when the current database is removed.
        m_strCurrentDbKey.clear();
        m_file.Close();
    }
}

void CorvanaSQLiteParser::SetWorkingDatabase(const QString& key, std::unique_ptr<WorkingDatabase> working)
{
    // The entry's end closes its connection and deletes its file.
    if (working)
        (*m_pSchemaDbMap)[key] = std::move(working);
    else
        m_pSchemaDbMap->erase(key);
}

void CorvanaSQLiteParser::DeleteTMPDatabase()
{
    // Clearing the map ends every working database at once, inside the guarded call.
    platform::Guarded("CorvanaSQLiteParser::DeleteTMPDatabase", __LINE__, [&] { m_pSchemaDbMap->clear(); });
}

void CorvanaSQLiteParser::WriteDeepLog(const char* method, int line, const QString& message)
{
    platform::WriteDeepLogEntry(method, line, message);
}

void AddListCellText(int column, IRecordPane* pDataDlg, const QString& text)
{
    // A null pane is ignored; the text always goes to list 0.
    if (pDataDlg)
        pDataDlg->AddCell(column, text, 0);
}
