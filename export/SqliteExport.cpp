// The SQLite export target: tables, their active rows and the definitions of views, indexes
// and triggers, written into a new SQLite database through the export connection.
#include "reader/CorvanaSQLiteParser.h"

#include "export/ExportDatabase.h"
#include "export/SqliteHelpers.h"
#include "platform/AppFolders.h"
#include "platform/DeepLog.h"
#include "platform/FileSystem.h"

#include <sqlite3.h>

#include <algorithm>

namespace {

// An identifier in double quotes, its own double quotes doubled.
QString Quoted(const QString& name)
{
    QString inner = name;
    inner.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QLatin1Char('"') + inner + QLatin1Char('"');
}

// The INSERT of the table being exported, prepared once and reset after every row: nothing in
// the export database changes between two rows of a table but the rows themselves.
struct PreparedInsert {
    sqlite3* db = nullptr;
    QByteArray sql;
    sqlite3_stmt* stmt = nullptr;
};
PreparedInsert g_insert;

// The prepared INSERT of the table being written; null, with the library's code in rc, when the
// export database cannot prepare it.
sqlite3_stmt* InsertStatement(const QByteArray& sql, int& rc)
{
    rc = SQLITE_OK;
    if (g_insert.stmt && g_insert.db == g_pExportDb && g_insert.sql == sql)
        return g_insert.stmt;
    ReleaseExportStatements();
    sqlite3_stmt* stmt = nullptr;
    rc = sqlite3_prepare_v2(g_pExportDb, sql.constData(), -1, &stmt, nullptr);
    if (rc != SQLITE_OK) {
        sqlite3_finalize(stmt);
        return nullptr;
    }
    g_insert = PreparedInsert {g_pExportDb, sql, stmt};
    return stmt;
}

// The rows a statement binds leave nothing behind in it. After a failed step the reset answers
// the step's own error again.
int ResetInsert(sqlite3_stmt* stmt)
{
    const int rc = sqlite3_reset(stmt);
    sqlite3_clear_bindings(stmt);
    return rc;
}

int TextEncodingForLibrary(quint32 encoding)
{
    return encoding == TEXTENC_UTF16LE ? SQLITE_UTF16LE : encoding == TEXTENC_UTF16BE ? SQLITE_UTF16BE : SQLITE_UTF8;
}

} // namespace

void ReleaseExportStatements()
{
    if (g_insert.stmt)
        sqlite3_finalize(g_insert.stmt);
    g_insert = PreparedInsert {};
}

bool CorvanaSQLiteParser::CreateTableInSQLFile(const QString& tableName, const QString& createText)
{
    bool result = true;
    const auto step = [](auto&& body) { platform::Guarded("CorvanaSQLiteParser::CreateTableInSQLFile", __LINE__, body); };
    // A statement the export database refused: the save ends, or this table is not saved.
    const auto failed = [&](const char* call) {
        ExportSqliteFailed("CorvanaSQLiteParser::CreateTableInSQLFile", __LINE__, call,
                           sqlite3_extended_errcode(g_pExportDb), false,
                           QStringLiteral("Could not create the table in"));
    };
    bool analyze = false;
    step([&] {
        if (IsStatisticsTable(tableName)) {
            // Statistics tables are made by the library itself.
            if (!ExecSQL(g_pExportDb, "ANALYZE"))
                failed("ANALYZE");
            analyze = true;
        }
    });
    if (analyze)
        return true;
    step([&] {
        QString sql = createText;
        sql.replace(QLatin1String("COLLATE UTF16"), QLatin1String("COLLATE BINARY"));
        sql.remove(QLatin1String("COLLATE UNICODE"));
        m_strLastCreateSql = sql;
        // Exactly one CREATE TABLE with a column list runs; anything else counts as failed.
        // A table whose text the working database did not run either was shown from a definition
        // of our own: the export's table is made from the same one, so its rows are kept.
        const QString standIn = StandInDefinition(tableName);
        QString reason;
        CreateTableResult ran = ExecSingleCreateTable(g_pExportDb, sql, standIn.isEmpty() ? nullptr : &reason);
        if (ran != CreateTableResult::Ran && !standIn.isEmpty()) {
            ran = ExecSingleCreateTable(g_pExportDb, standIn);
            if (ran == CreateTableResult::Ran)
                WriteDeepLog("CorvanaSQLiteParser::CreateTableInSQLFile", __LINE__,
                             QStringLiteral("Table \"%1\": the export database did not run its CREATE statement (%2); "
                                            "it was created from the definition its columns were learned by.")
                                 .arg(tableName, reason));
        }
        result = ran == CreateTableResult::Ran;
        if (ran == CreateTableResult::Failed)
            failed("CREATE TABLE");
        else if (ran == CreateTableResult::Refused)
            m_exportOutcome.ObjectFailed(QStringLiteral("Could not create the table in"), m_strExportDbPath,
                                         QStringLiteral("its definition is not one CREATE TABLE statement"));
    });
    if (!result)
        return false;
    step([&] {
        if (!ExecSQL(g_pExportDb, "PRAGMA synchronous = OFF"))
            failed("PRAGMA synchronous = OFF");
    });
    step([&] {
        if (!ExecSQL(g_pExportDb, "PRAGMA journal_mode = MEMORY"))
            failed("PRAGMA journal_mode = MEMORY");
    });
    return true;
}

bool CorvanaSQLiteParser::CreateViewInSQLite(const QString& name, const QString& createText)
{
    Q_UNUSED(name);
    bool result = false;
    platform::Guarded("CorvanaSQLiteParser::CreateViewInSQLite", __LINE__, [&] {
        const char* kind = m_nObjectKind == OBJKIND_VIEW ? "VIEW"
            : m_nObjectKind == OBJKIND_INDEX             ? "INDEX"
            : m_nObjectKind == OBJKIND_TRIGGER           ? "TRIGGER"
                                                         : nullptr;
        if (!kind)
            return;
        const CreateTableResult ran = ExecSingleCreateDefinition(g_pExportDb, createText, kind);
        result = ran == CreateTableResult::Ran;
        if (result)
            m_exportOutcome.Written();
        else if (ran == CreateTableResult::Failed)
            ExportSqliteFailed("CorvanaSQLiteParser::CreateViewInSQLite", __LINE__, "CREATE",
                               sqlite3_extended_errcode(g_pExportDb), false,
                               QStringLiteral("Could not create the definition in"));
        else
            m_exportOutcome.ObjectFailed(QStringLiteral("Could not create the definition in"), m_strExportDbPath,
                                         QStringLiteral("it is not one CREATE %1 statement").arg(QLatin1String(kind)));
    });
    return result;
}

int CorvanaSQLiteParser::SQLiteBindData(sqlite3_stmt* statement, const ITEM& value, qint32 index)
{
    int rc = 0;
    platform::Guarded("CorvanaSQLiteParser::SQLiteBindData", __LINE__, [&] {
        // A value of no bytes still needs a pointer that is not null, or the library binds NULL.
        static const char kNoBytes[1] = {0};
        const char* bytes = value.baExact.isEmpty() ? kNoBytes : value.baExact.constData();
        const auto size = sqlite3_uint64(value.baExact.size());
        switch (value.eType) {
        case StoredType::Null:
            rc = sqlite3_bind_null(statement, index);
            break;
        case StoredType::Integer:
            rc = sqlite3_bind_int64(statement, index, value.nInteger);
            break;
        case StoredType::Real:
            rc = sqlite3_bind_double(statement, index, value.dReal);
            break;
        case StoredType::Text:
            // The record's own bytes in the database's encoding, zeros and blanks included; a text
            // that has only its display form goes as that.
            if (value.baExact.isNull())
                rc = sqlite3_bind_text16(statement, index, value.strText.utf16(), int(value.strText.size() * 2),
                                         SQLITE_TRANSIENT);
            else
                rc = sqlite3_bind_text64(statement, index, bytes, size, SQLITE_STATIC,
                                         quint8(TextEncodingForLibrary(m_nTextEncoding)));
            break;
        case StoredType::Blob:
            rc = sqlite3_bind_blob64(statement, index, bytes, size, SQLITE_STATIC);
            break;
        }
    });
    return rc;
}

QString CorvanaSQLiteParser::ExplicitRowidName() const
{
    // A rowid table whose rowid no column carries names it itself, by a name no column takes.
    if (m_bWithoutRowid || RowidColumn() >= 0)
        return {};
    for (const char* name : {"rowid", "_rowid_", "oid"}) {
        const QLatin1String candidate(name);
        if (std::none_of(m_lstColumnNames.begin(), m_lstColumnNames.end(),
                         [&](const QString& column) { return column.compare(candidate, Qt::CaseInsensitive) == 0; }))
            return candidate;
    }
    return {};
}

bool CorvanaSQLiteParser::InsertSqliteRow(const ItemList* values, IStatusText* statusWindow,
                                          const QString& statusText)
{
    const qsizetype n = values ? qsizetype(values->size()) : 0;
    if (n == 0 || n > m_lstColumnNames.size())
        return true;
    ExportTableFiles& table = m_exportTable;
    if (table.insertSqlValues != n) {
        // Every name quoted; a row with fewer values than columns names only its own columns, so
        // the table's defaults apply to the others. Generated columns take no value: the library
        // computes them in the new table. The rowid comes first when no column carries it.
        table.rowidName = ExplicitRowidName();
        QString columns = table.rowidName.isEmpty() ? QString() : Quoted(table.rowidName);
        QString placeholders = table.rowidName.isEmpty() ? QString() : QStringLiteral("?");
        table.insertColumns.clear();
        for (qsizetype i = 0; i < n; ++i) {
            const SQLiteColumnInfo* column = GetColumnInfoAt(qint32(i));
            if (column && column->IsGenerated())
                continue;
            if (!columns.isEmpty()) {
                columns += QLatin1String(", ");
                placeholders += QLatin1String(", ");
            }
            columns += Quoted(m_lstColumnNames[i]);
            placeholders += QLatin1Char('?');
            table.insertColumns.push_back(i);
        }
        table.insertSql = (QLatin1String("\r\nINSERT INTO ") + m_strInsertTableName + QLatin1String("( ") + columns
                           + QLatin1String(")\r\nVALUES ( ") + placeholders + QLatin1Char(')'))
                              .toUtf8();
        table.insertSqlValues = n;
    }
    if (table.insertColumns.empty())
        return true; // nothing of this row can be stored
    int prepared = SQLITE_OK;
    sqlite3_stmt* stmt = InsertStatement(table.insertSql, prepared);
    if (!stmt) {
        ExportSqliteFailed("CorvanaSQLiteParser::InsertRowInTable", __LINE__, "sqlite3_prepare_v2", prepared, true);
        return false; // the row cannot be written
    }
    // A call the export database refused: recorded (the save ends when the place written to
    // failed), and the statement is ready for the next row.
    const auto failed = [&](const char* call, int rc) {
        ExportSqliteFailed("CorvanaSQLiteParser::InsertRowInTable", __LINE__, call, rc, true);
        ResetInsert(stmt);
        return false;
    };
    qint32 parameter = 1;
    if (!table.rowidName.isEmpty()) {
        // The cell's rowid; without one the library gives the row a new one.
        if (!m_strLastRowId.isEmpty())
            if (const int rc = sqlite3_bind_int64(stmt, parameter, m_nLastRowId); rc != SQLITE_OK)
                return failed("sqlite3_bind", rc);
        ++parameter;
    }
    for (size_t p = 0; p < table.insertColumns.size(); ++p) {
        if (p == 0 && statusWindow)
            statusWindow->SetText(statusText);
        if (Yield()) {
            ResetInsert(stmt);
            return false;
        }
        if (const int rc = SQLiteBindData(stmt, (*values)[size_t(table.insertColumns[p])], parameter++);
            rc != SQLITE_OK)
            return failed("sqlite3_bind", rc);
    }
    if (const int rc = sqlite3_step(stmt); rc != SQLITE_DONE)
        return failed("sqlite3_step", rc);
    if (const int rc = ResetInsert(stmt); rc != SQLITE_OK) {
        ExportSqliteFailed("CorvanaSQLiteParser::InsertRowInTable", __LINE__, "sqlite3_reset", rc, true);
        return false;
    }
    m_exportOutcome.Written();
    return true;
}
