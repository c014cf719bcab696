// The SQLite export target: tables, their active rows and the definitions of views, indexes
// and triggers, written into a new SQLite database through the export connection.
#include "reader/CorvanaSQLiteParser.h"

#include "export/ExportDatabase.h"
#include "export/SqliteHelpers.h"
#include "platform/AppFolders.h"
#include "platform/DeepLog.h"
#include "platform/FileSystem.h"

#include <sqlite3.h>

#include <array>
#include <climits>
#include <utility>

namespace {

// The declared-type names looked for, in this order; the first one found decides.
constexpr std::array<std::pair<const char*, CorvanaSQLiteParser::BindKind>, 27> kSqlTypeNames {{
    {"INT", CorvanaSQLiteParser::BIND_INTEGER},
    {"INTEGER", CorvanaSQLiteParser::BIND_INTEGER},
    {"TINYINT", CorvanaSQLiteParser::BIND_INTEGER},
    {"SMALLINT", CorvanaSQLiteParser::BIND_INTEGER},
    {"MEDIUMINT", CorvanaSQLiteParser::BIND_INTEGER},
    {"BIGINT", CorvanaSQLiteParser::BIND_INTEGER},
    {"UNSIGNED BIG INT", CorvanaSQLiteParser::BIND_INTEGER},
    {"INT2", CorvanaSQLiteParser::BIND_INTEGER},
    {"INT8", CorvanaSQLiteParser::BIND_INTEGER},
    {"CHARACTER", CorvanaSQLiteParser::BIND_TEXT},
    {"VARCHAR", CorvanaSQLiteParser::BIND_TEXT},
    {"VARYING CHARACTER", CorvanaSQLiteParser::BIND_TEXT},
    {"NCHAR", CorvanaSQLiteParser::BIND_TEXT},
    {"CHAR", CorvanaSQLiteParser::BIND_TEXT},
    {"NATIVE CHARACTER", CorvanaSQLiteParser::BIND_TEXT},
    {"NVARCHAR", CorvanaSQLiteParser::BIND_TEXT},
    {"TEXT", CorvanaSQLiteParser::BIND_TEXT},
    {"CLOB", CorvanaSQLiteParser::BIND_TEXT},
    {"BLOB", CorvanaSQLiteParser::BIND_TEMPFILE},
    {"REAL", CorvanaSQLiteParser::BIND_REAL},
    {"DOUBLE", CorvanaSQLiteParser::BIND_REAL},
    {"DOUBLE PRECISION", CorvanaSQLiteParser::BIND_REAL},
    {"FLOAT", CorvanaSQLiteParser::BIND_REAL},
    {"NUMERIC", CorvanaSQLiteParser::BIND_NUMERIC},
    {"DECIMAL", CorvanaSQLiteParser::BIND_NUMERIC},
    {"BOOLEAN", CorvanaSQLiteParser::BIND_NUMERIC},
    {"DATE", CorvanaSQLiteParser::BIND_NUMERIC},
}};

// True only for a file the reader wrote: directly in our own temporary BLOB folder.
bool IsOwnTempFile(const QString& path)
{
    const QString root = platform::PrivateTempRoot();
    if (root.isEmpty())
        return false;
    const QString folder = platform::JoinPath(root, QStringLiteral("MORVEXSQLITE"));
    const QString prefix = folder + platform::PathSeparator();
    if (!path.startsWith(prefix))
        return false;
    const QString name = path.mid(prefix.size());
    return !name.isEmpty() && name != QLatin1String("..") && !name.contains(platform::PathSeparator());
}

// An identifier in double quotes, its own double quotes doubled.
QString Quoted(const QString& name)
{
    QString inner = name;
    inner.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QLatin1Char('"') + inner + QLatin1Char('"');
}

} // namespace

CorvanaSQLiteParser::BindKind CorvanaSQLiteParser::IsKnownSqlType(const QString& declaredType)
{
    QString upper = declaredType;
    for (QChar& c : upper)
        if (c >= u'a' && c <= u'z')
            c = QChar(c.unicode() - u'a' + u'A');
    for (const auto& [name, kind] : kSqlTypeNames)
        if (upper.contains(QLatin1String(name)))
            return kind;
    return BIND_TEXT;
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

int CorvanaSQLiteParser::SQLiteBindData(sqlite3_stmt* statement, const QString& value, BindKind kind, qint32 index,
                                        bool isNull)
{
    int rc = 0;
    platform::Guarded("CorvanaSQLiteParser::SQLiteBindData", __LINE__, [&] {
        switch (kind) {
        case BIND_INTEGER:
        case BIND_TEXT:
        case BIND_REAL:
        case BIND_NUMERIC:
            // A real NULL leaves the parameter NULL; a stored text "NULL" is text.
            if (!isNull)
                rc = sqlite3_bind_text16(statement, index, value.utf16(), int(value.size() * 2), SQLITE_TRANSIENT);
            break;
        case BIND_TEMPFILE: {
            if (!IsOwnTempFile(value))
                break; // never read nor delete a file the reader did not write
            QByteArray bytes;
            const bool read = platform::ReadWholeFile(value, bytes, qint64(INT_MAX)) && !bytes.isEmpty();
            rc = read ? sqlite3_bind_blob(statement, index, bytes.constData(), int(bytes.size()), SQLITE_TRANSIENT)
                      : sqlite3_bind_null(statement, index);
            platform::DeleteFile(value);
            break;
        }
        }
    });
    return rc;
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
        // computes them in the new table.
        QString columns;
        QString placeholders;
        table.insertColumns.clear();
        for (qsizetype i = 0; i < n; ++i) {
            const SQLiteColumnInfo* column = GetColumnInfoAt(qint32(i));
            if (column && column->IsGenerated())
                continue;
            if (!table.insertColumns.empty()) {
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
    sqlite3_stmt* stmt = nullptr;
    if (const int rc = sqlite3_prepare_v2(g_pExportDb, table.insertSql.constData(), -1, &stmt, nullptr);
        rc != SQLITE_OK) {
        sqlite3_finalize(stmt);
        ExportSqliteFailed("CorvanaSQLiteParser::InsertRowInTable", __LINE__, "sqlite3_prepare_v2", rc, true);
        return false; // the row cannot be written
    }
    if (table.bindKinds.size() != size_t(m_lstColumnNames.size())) {
        table.bindKinds.clear();
        // The declared type cut before its last "(": DECIMAL(10,5) is DECIMAL.
        for (qsizetype i = 0; i < m_lstColumnNames.size(); ++i) {
            const SQLiteColumnInfo* column = GetColumnInfoAt(qint32(i));
            QString type = column ? column->m_strType : QString();
            const qsizetype paren = type.lastIndexOf(QLatin1Char('('));
            if (paren >= 0)
                type.truncate(paren);
            table.bindKinds.push_back(IsKnownSqlType(type));
        }
    }
    for (size_t p = 0; p < table.insertColumns.size(); ++p) {
        const qsizetype i = table.insertColumns[p];
        const ITEM& item = (*values)[size_t(i)];
        BindKind kind = BindKind(table.bindKinds[size_t(i)]);
        if (p == 0 && statusWindow)
            statusWindow->SetText(statusText);
        if (Yield()) {
            sqlite3_finalize(stmt);
            return false;
        }
        // Only a file the reader marked as its own temporary BLOB file is read; any other text is text.
        const bool tempFile = item.bTempFile && IsOwnTempFile(item.strText);
        if (tempFile)
            kind = BIND_TEMPFILE;
        else if (kind == BIND_TEMPFILE)
            kind = BIND_TEXT;
        // The rowid column (stored as NULL) receives the row's rowid.
        const qint32 parameter = qint32(p + 1);
        const int rc = (item.bNull && IsRowidColumn(int(i)))
            ? SQLiteBindData(stmt, m_strLastRowId, kind, parameter, false)
            : SQLiteBindData(stmt, item.strText, kind, parameter, item.bNull);
        if (rc != SQLITE_OK) {
            sqlite3_finalize(stmt);
            ExportSqliteFailed("CorvanaSQLiteParser::InsertRowInTable", __LINE__, "sqlite3_bind", rc, true);
            return false;
        }
    }
    const int stepped = sqlite3_step(stmt);
    const int finalized = sqlite3_finalize(stmt);
    if (stepped != SQLITE_DONE) {
        ExportSqliteFailed("CorvanaSQLiteParser::InsertRowInTable", __LINE__, "sqlite3_step", stepped, true);
        return false;
    }
    if (finalized != SQLITE_OK) {
        ExportSqliteFailed("CorvanaSQLiteParser::InsertRowInTable", __LINE__, "sqlite3_finalize", finalized, true);
        return false;
    }
    m_exportOutcome.Written();
    return true;
}
