// Working databases: the recovered CREATE TABLE statements of each open database are run in a
// scratch SQLite file of the program's own, to learn the table names and every table's columns.
#include "reader/CorvanaSQLiteParser.h"

#include "export/SqliteHelpers.h"
#include "export/TableDefinition.h"
#include "platform/AppFolders.h"
#include "platform/DeepLog.h"
#include "platform/FileSystem.h"
#include "reader/TextConversions.h"

#include <sqlite3.h>

#include <QSet>

#include <algorithm>

namespace {

const QString kFirstWorkingDbName = QStringLiteral("SQLiteDb.db");

// A database file and the files the library keeps beside it.
void DeleteDatabaseFiles(const QString& path)
{
    for (const char* suffix : {"", "-journal", "-wal", "-shm"})
        platform::DeleteFile(path + QLatin1String(suffix));
}

// Letter case folded as the library folds it in names: ASCII letters only.
QString FoldedName(const QString& name)
{
    QString folded = name;
    for (QChar& c : folded)
        if (c >= u'A' && c <= u'Z')
            c = QChar(c.unicode() + 32);
    return folded;
}

// The name each table entry is made under in the working database. Names are compared as the
// file stores them (blanks at the ends kept). A table keeps its own name unless a table listed
// before it took that name, or the name holds a lone UTF-16 surrogate that no UTF-8 text can
// carry; it then gets a name of its own that no stored name takes, and is made from a
// definition of our own, as is a table whose stored text a zero character cuts short.
class TableNamer {
public:
    struct Plan {
        QString sql;     // the text to run, up to a zero character, collations the library lacks made BINARY
        QString stored;  // the name the file gives the table
        QString name;    // the name it is made under
        bool ownOnly = false;
        QString why;     // why it is made from a definition of our own
    };

    TableNamer(CorvanaSQLiteParser& engine, const QStringList& tables) : m_engine(engine)
    {
        for (const QString& entry : tables) {
            const CorvanaSQLiteParser::TableEntry fields = engine.ReadTableEntry(entry);
            m_stored.insert(FoldedName(fields.name));
            m_stored.insert(FoldedName(ReadTableDefinition(Runnable(fields.sql)).name));
        }
    }

    Plan PlanFor(const QString& entry) const
    {
        Plan plan;
        const CorvanaSQLiteParser::TableEntry fields = m_engine.ReadTableEntry(entry);
        plan.sql = Runnable(fields.sql);
        const RecoveredTable read = ReadTableDefinition(plan.sql);
        plan.stored = read.name.isEmpty() ? fields.name : read.name;
        plan.name = plan.stored;
        if (fields.sql.contains(QChar(0))) {
            plan.ownOnly = true;
            plan.why = QStringLiteral("its stored text is cut short by a zero character");
        }
        // The library makes its own tables itself, under their own names.
        if (plan.name.isEmpty() || plan.name.startsWith(QLatin1String("sqlite_"), Qt::CaseInsensitive))
            return plan;
        QString renamed;
        if (!QStringView(plan.name).isValidUtf16()) {
            plan.name = WithoutLoneSurrogates(plan.name);
            renamed = QStringLiteral("its name holds a lone UTF-16 surrogate");
        }
        if (m_made.contains(FoldedName(plan.name)))
            renamed = QStringLiteral("a table of the same name is listed before it");
        if (!renamed.isEmpty()) {
            plan.name = FreeName(plan.name);
            plan.ownOnly = true;
            plan.why = renamed + QStringLiteral("; it is shown and exported as \"%1\" with its own rows").arg(plan.name);
        }
        return plan;
    }

    void Made(const Plan& plan, qsizetype entry, WorkingDatabase& working)
    {
        m_made.insert(FoldedName(plan.name));
        working.AddSource(plan.name, WorkingDatabase::Source {entry, plan.ownOnly});
    }

private:
    static QString Runnable(const QString& stored)
    {
        QString sql = stored;
        if (const qsizetype zero = sql.indexOf(QChar(0)); zero >= 0)
            sql.truncate(zero); // the library's own reading of the text ends there too
        sql.replace(QLatin1String("COLLATE UTF16"), QLatin1String("COLLATE BINARY"));
        sql.remove(QLatin1String("COLLATE UNICODE"));
        return sql;
    }

    static QString WithoutLoneSurrogates(const QString& name)
    {
        QString out;
        for (qsizetype i = 0; i < name.size(); ++i) {
            const QChar c = name[i];
            if (c.isHighSurrogate() && i + 1 < name.size() && name[i + 1].isLowSurrogate()) {
                out += c;
                out += name[++i];
            } else {
                out += c.isSurrogate() ? QChar(QChar::ReplacementCharacter) : c;
            }
        }
        return out;
    }

    // The name itself when neither a table made so far nor any stored name takes it, else the
    // first such name with "_2", "_3", ... after it.
    QString FreeName(const QString& name) const
    {
        const auto free = [&](const QString& candidate) {
            const QString folded = FoldedName(candidate);
            return !m_made.contains(folded) && !m_stored.contains(folded);
        };
        if (free(name))
            return name;
        for (int n = 2;; ++n)
            if (const QString candidate = name + QStringLiteral("_%1").arg(n); free(candidate))
                return candidate;
    }

    CorvanaSQLiteParser& m_engine;
    QSet<QString> m_stored;
    QSet<QString> m_made;
};

} // namespace

WorkingDatabase::~WorkingDatabase()
{
    if (m_db)
        sqlite3_close_v2(m_db);
    DeleteDatabaseFiles(m_path);
}

QString CorvanaSQLiteParser::CreateDBOpenFilde()
{
    // The list and the connection are taken once: the yield callback may run other work in between.
    const SchemaList tables = m_pTableSqlList;
    const QString key = m_strCurrentDbKey;
    sqlite3* db = nullptr;
    WorkingDatabase* workingDb = nullptr;

    platform::Guarded("CorvanaSQLiteParser::CreateDBOpenFilde", __LINE__, [&] {
        m_pSchemaDbMap->erase(key);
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
            (*m_pSchemaDbMap)[key] = std::move(entry);
        }
    });
    if (!db)
        return m_strWorkingDbPath;

    TableNamer namer(*this, *tables);
    for (qsizetype i = 0; i < tables->size(); ++i) {
        platform::Guarded("CorvanaSQLiteParser::CreateDBOpenFilde", __LINE__, [&] {
            Yield(); // the schema is always run to its end
            const QString& entry = tables->at(i);
            TableNamer::Plan plan = namer.PlanFor(entry);
            bool made = false;
            if (!plan.ownOnly) {
                // Only exactly one CREATE TABLE statement with a column list is ever run.
                QString reason;
                made = ExecSingleCreateTable(db, plan.sql, &reason) == CreateTableResult::Ran
                    || CreateStandInTable(*workingDb, entry, plan.sql, reason, plan.name);
            } else {
                made = CreateStandInTable(*workingDb, entry, plan.sql, plan.why, plan.name, true);
            }
            if (made)
                namer.Made(plan, i, *workingDb);
        });
    }
    platform::Guarded("CorvanaSQLiteParser::CreateDBOpenFilde", __LINE__, [&] {
        if (!TableName().isEmpty())
            ExecSQL(db, "ANALYZE");
    });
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
    ForEachRow(db, "SELECT wr FROM pragma_table_list WHERE schema = 'main' AND name = ?", table,
               [&](sqlite3_stmt* s) { m_bWithoutRowid = sqlite3_column_int(s, 0) != 0; });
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

void CorvanaSQLiteParser::DeleteTMPDatabase()
{
    platform::Guarded("CorvanaSQLiteParser::DeleteTMPDatabase", __LINE__, [&] { m_pSchemaDbMap->clear(); });
}
