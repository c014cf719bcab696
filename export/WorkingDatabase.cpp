// Working databases: the recovered CREATE TABLE statements of each open database are run in a
// scratch SQLite file of the program's own, to learn the table names and every table's columns.
#include "reader/CorvanaSQLiteParser.h"

#include "export/SqliteHelpers.h"
#include "export/TableNamer.h"
#include "platform/AppFolders.h"
#include "platform/DeepLog.h"
#include "platform/FileSystem.h"
#include "reader/TextConversions.h"

#include <sqlite3.h>

#include <algorithm>

namespace {

const QString kFirstWorkingDbName = QStringLiteral("SQLiteDb.db");

// A database file and the files the library keeps beside it.
void DeleteDatabaseFiles(const QString& path)
{
    for (const char* suffix : {"", "-journal", "-wal", "-shm"})
        platform::DeleteFile(path + QLatin1String(suffix));
}

} // namespace

WorkingDatabase::~WorkingDatabase()
{
    if (m_db)
        sqlite3_close_v2(m_db);
    DeleteDatabaseFiles(m_path);
}

const std::map<QByteArray, bool>& WorkingDatabase::WithoutRowidTables()
{
    if (!m_withoutRowid) {
        m_withoutRowid.emplace();
        sqlite3_stmt* stmt = nullptr;
        if (m_db
            && sqlite3_prepare_v2(m_db, "SELECT name, wr FROM pragma_table_list WHERE schema = 'main'", -1, &stmt,
                                  nullptr)
                == SQLITE_OK)
            while (sqlite3_step(stmt) == SQLITE_ROW)
                (*m_withoutRowid)[QByteArray(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0)),
                                             sqlite3_column_bytes(stmt, 0))] = sqlite3_column_int(stmt, 1) != 0;
        sqlite3_finalize(stmt);
    }
    return *m_withoutRowid;
}

QString CorvanaSQLiteParser::CreateDBOpenFilde()
{
    // The list and the connection are taken once: the yield callback may run other work in between.
    const SchemaList tables = m_pTableSqlList;
    const QString key = m_strCurrentDbKey;
    sqlite3* db = nullptr;
    WorkingDatabase* workingDb = nullptr;

    platform::Guarded("CorvanaSQLiteParser::CreateDBOpenFilde", __LINE__, [&] {
        SetWorkingDatabase(key, nullptr);
        const QString folder = platform::ProgramFolder();
        auto taken = [&](const QString& path) {
            for (const auto& [otherKey, working] : *m_pSchemaDbMap)
                if (working->Path() == path)
                    return true;
            return false;
        };
        QString path = platform::JoinPath(folder, kFirstWorkingDbName);
        for (int n = 1; taken(path); ++n)
            path = platform::JoinPath(folder, QStringLiteral("SQLiteDb_%1.db").arg(n));
        m_strWorkingDbPath = path;
        DeleteDatabaseFiles(path);
        const QByteArray utf8 = path.toUtf8();
        db = OpenSQLiteDatabase(utf8.constData(), utf8.constData());
        if (db) {
            auto entry = std::make_unique<WorkingDatabase>(db, path);
            workingDb = entry.get();
            SetWorkingDatabase(key, std::move(entry));
        }
    });
    if (!db)
        return m_strWorkingDbPath;

    // Runs every entry's CREATE; false when a transaction it ran in was rolled back under it.
    const auto runSchema = [&](bool inTransaction) {
        TableNamer namer(*this, *tables);
        bool rolledBack = false;
        for (qsizetype i = 0; i < tables->size() && !rolledBack; ++i) {
            platform::Guarded("CorvanaSQLiteParser::CreateDBOpenFilde", __LINE__, [&] {
                Yield(); // the schema is always run to its end
                const QString& entry = tables->at(i);
                const TableNamer::Plan plan = namer.PlanFor(entry);
                // Only exactly one CREATE TABLE statement with a column list is ever run.
                QString reason = plan.why;
                bool made = !plan.ownOnly && ExecSingleCreateTable(db, plan.sql, &reason) == CreateTableResult::Ran;
                // A full disk or an I/O error can make the library roll the whole transaction back.
                rolledBack = inTransaction && sqlite3_get_autocommit(db);
                if (!made && !rolledBack)
                    made = CreateStandInTable(*workingDb, entry, plan.sql, reason, plan.name, plan.ownOnly);
                rolledBack = inTransaction && sqlite3_get_autocommit(db);
                if (made && !rolledBack)
                    namer.Made(plan, i, *workingDb);
            });
        }
        return !rolledBack;
    };
    // The whole schema is one transaction: a commit per table would sync the file once per table.
    // When that transaction cannot be completed, every entry runs again in a commit of its own,
    // so that what can be made is made as before.
    bool ran = false;
    platform::Guarded("CorvanaSQLiteParser::CreateDBOpenFilde", __LINE__, [&] {
        if (!ExecSQL(db, "BEGIN"))
            return;
        ran = runSchema(true) && ExecSQL(db, "COMMIT");
        if (!ran && !sqlite3_get_autocommit(db))
            ExecSQL(db, "ROLLBACK");
    });
    if (!ran) {
        workingDb->ClearStandIns();
        runSchema(false);
    }
    platform::Guarded("CorvanaSQLiteParser::CreateDBOpenFilde", __LINE__, [&] {
        if (!TableName().isEmpty())
            ExecSQL(db, "ANALYZE");
    });
    workingDb->SchemaChanged();
    platform::Guarded("CorvanaSQLiteParser::CreateDBOpenFilde", __LINE__, [&] {
        GetTableNameSql(db, "SELECT name FROM sqlite_master WHERE type = 'table'");
    });
    return m_strWorkingDbPath;
}

QString CorvanaSQLiteParser::TableName()
{
    QString result;
    platform::Guarded("CorvanaSQLiteParser::TableName", __LINE__, [&] {
        for (const QString& entry : *m_pTableSqlList) {
            const QString name = ReadTableEntry(entry).name;
            if (IsStatisticsTable(name)) {
                result = name;
                return;
            }
        }
    });
    return result;
}

bool CorvanaSQLiteParser::GetTableNameSql(sqlite3* db, const char* query)
{
    sqlite3_stmt* stmt = nullptr;
    if (!db || sqlite3_prepare_v2(db, query, -1, &stmt, nullptr) != SQLITE_OK) {
        sqlite3_finalize(stmt);
        return false;
    }
    platform::Guarded("CorvanaSQLiteParser::GetTableNameSql", __LINE__, [&] {
        while (sqlite3_step(stmt) == SQLITE_ROW)
            m_arrTableNames.append(
                Utf8ToCString(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0))));
    });
    sqlite3_finalize(stmt);
    return true;
}

namespace {

// Runs a one-parameter query and hands every row to onRow; false when it cannot be prepared.
template <class F>
bool ForEachRow(sqlite3* db, const char* sql, const QByteArray& parameter, F&& onRow)
{
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr) != SQLITE_OK) {
        sqlite3_finalize(stmt);
        return false;
    }
    sqlite3_bind_text(stmt, 1, parameter.constData(), int(parameter.size()), SQLITE_TRANSIENT);
    while (sqlite3_step(stmt) == SQLITE_ROW)
        onRow(stmt);
    sqlite3_finalize(stmt);
    return true;
}

} // namespace

bool CorvanaSQLiteParser::GetCoulumnSql(sqlite3* db, const QString& tableName)
{
    // The table's name is bound as a value, never pasted into the SQL text. table_xinfo lists
    // generated columns too, so the columns match what the records hold.
    sqlite3_stmt* stmt = nullptr;
    if (!db
        || sqlite3_prepare_v2(db,
                              "SELECT cid, name, type, \"notnull\", dflt_value, pk, hidden FROM pragma_table_xinfo(?)",
                              -1, &stmt, nullptr)
            != SQLITE_OK) {
        sqlite3_finalize(stmt);
        return false;
    }
    const QByteArray table = tableName.toUtf8();
    sqlite3_bind_text(stmt, 1, table.constData(), int(table.size()), SQLITE_TRANSIENT);
    platform::Guarded("CorvanaSQLiteParser::GetCoulumnSql", __LINE__, [&] {
        auto text = [&](int column) {
            return Utf8ToCString(reinterpret_cast<const char*>(sqlite3_column_text(stmt, column)));
        };
        while (sqlite3_step(stmt) == SQLITE_ROW) {
            auto info = std::make_shared<SQLiteColumnInfo>();
            info->m_strName = text(1);
            const QByteArray column = info->m_strName.toUtf8();
            int notNull = 0;
            int primaryKey = 0;
            int autoIncrement = 0;
            if (sqlite3_table_column_metadata(db, "main", table.constData(), column.constData(), nullptr, nullptr,
                                              &notNull, &primaryKey, &autoIncrement)
                != SQLITE_OK)
                autoIncrement = 0;
            info->m_strAutoIncrement = QString::number(autoIncrement ? 1 : 0);
            m_lstColumnNames.append(info->m_strName);
            info->m_strType = text(2);
            info->m_strNotNull = text(3);
            info->m_strDefaultValue = text(4);
            info->m_strPrimaryKey = text(5);
            info->m_nHidden = sqlite3_column_int(stmt, 6);
            m_lstColumnInfo.push_back(std::move(info));
        }
    });
    sqlite3_finalize(stmt);
    platform::Guarded("CorvanaSQLiteParser::GetCoulumnSql", __LINE__, [&] { ReadRecordOrder(db, table); });
    return true;
}

void CorvanaSQLiteParser::ReadRecordOrder(sqlite3* db, const QByteArray& table)
{
    m_vecRecordColumns.clear();
    m_bWithoutRowid = false;
    m_bPrimaryKeyIndex = false;
    // The working database's tables are looked up in its map, read once; any other connection
    // is asked for the one table (the pragma given its name, so that it lists no other).
    WorkingDatabase* working = nullptr;
    for (const auto& [key, each] : *m_pSchemaDbMap)
        if (each->Connection() == db)
            working = each.get();
    if (working) {
        const auto& tables = working->WithoutRowidTables();
        const auto found = tables.find(table);
        m_bWithoutRowid = found != tables.end() && found->second;
    } else {
        ForEachRow(db, "SELECT wr FROM pragma_table_list(?1) WHERE schema = 'main' AND name = ?1", table,
                   [&](sqlite3_stmt* s) { m_bWithoutRowid = sqlite3_column_int(s, 0) != 0; });
    }
    if (m_bWithoutRowid) {
        // The primary key's index lists the record: its key columns, then the others.
        QByteArray index;
        ForEachRow(db, "SELECT name FROM pragma_index_list(?) WHERE origin = 'pk'", table, [&](sqlite3_stmt* s) {
            index = QByteArray(reinterpret_cast<const char*>(sqlite3_column_text(s, 0)));
        });
        ForEachRow(db, "SELECT cid FROM pragma_index_xinfo(?) ORDER BY seqno", index, [&](sqlite3_stmt* s) {
            const int cid = sqlite3_column_int(s, 0);
            if (cid >= 0 && size_t(cid) < m_lstColumnInfo.size())
                m_vecRecordColumns.push_back(cid);
        });
        return;
    }
    for (size_t c = 0; c < m_lstColumnInfo.size(); ++c)
        if (m_lstColumnInfo[c]->IsInRecord())
            m_vecRecordColumns.push_back(int(c));
    // A primary key with an index of its own is no rowid (INTEGER PRIMARY KEY DESC is one).
    ForEachRow(db, "SELECT 1 FROM pragma_index_list(?) WHERE origin = 'pk'", table,
               [&](sqlite3_stmt*) { m_bPrimaryKeyIndex = true; });
}

std::vector<int> CorvanaSQLiteParser::RecordColumns() const
{
    const size_t columns = m_lstColumnInfo.size();
    const bool fits = !m_vecRecordColumns.empty() && m_vecRecordColumns.size() <= columns
        && std::all_of(m_vecRecordColumns.begin(), m_vecRecordColumns.end(),
                       [&](int c) { return c >= 0 && size_t(c) < columns; });
    if (fits)
        return m_vecRecordColumns;
    std::vector<int> all(columns);
    for (size_t c = 0; c < columns; ++c)
        all[c] = int(c);
    return all;
}

void CorvanaSQLiteParser::DeleteTableColumnInfo()
{
    platform::Guarded("CorvanaSQLiteParser::DeleteTableColumnInfo", __LINE__, [&] {
        m_lstColumnInfo.clear();
        m_vecRecordColumns.clear();
        m_bWithoutRowid = false;
        m_bPrimaryKeyIndex = false;
        m_deletedColumnsKey.clear(); // the deleted-row search works its columns out afresh
    });
}
