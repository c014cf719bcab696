// The SQLite export target: tables, their active rows and the definitions of views, indexes
// and triggers, written into a new SQLite database through the export connection.
#include "reader/CorvanaSQLiteParser.h"

#include "export/ExportDatabase.h"
#include "export/ExportTarget.h"
#include "export/PlainDefinition.h"
#include "export/SqliteHelpers.h"
#include "export/SqlTokens.h"
#include "export/TableDefinition.h"
#include "platform/AppFolders.h"
#include "platform/DeepLog.h"
#include "platform/FileSystem.h"

#include <sqlite3.h>

#include <algorithm>
#include <optional>
#include <utility>
#include <vector>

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
// The largest text or BLOB bound into an export database so far: the check of the whole file
// makes no value much larger than the largest it holds.
qint64 g_largestBound = 0;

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

// A table made from the plain form of its text, whose own text is put in its place once the
// rows of the database's tables are written.
struct FileText {
    sqlite3* db = nullptr;
    sqlite3_int64 rowid = 0; // its row in the export's sqlite_master
    QString name;
    QString plain; // the text the library stored for the plain form
    QString file;  // the file's own text, as the library would have stored it
    qint64 largest = 0; // bytes of the largest text or BLOB written into it
};
std::vector<FileText> g_fileTexts;
// The entry of the table whose rows are being written, if it has one.
std::optional<size_t> g_currentText;

QString ColumnText(sqlite3_stmt* stmt, int column)
{
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, column));
    return text ? QString::fromUtf8(text, sqlite3_column_bytes(stmt, column)) : QString();
}

void LogTableText(const QString& name, const QString& what)
{
    platform::WriteDeepLogEntry("PutTableTextsInPlace", __LINE__,
                                QStringLiteral("Table \"%1\": %2\n").arg(name, what));
}

// Remembers the table just created from plain, to be given its own text later.
void RememberFileText(const PlainDefinition& plain)
{
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(g_pExportDb,
                           // The library makes sqlite_sequence right after the first AUTOINCREMENT table.
                           "SELECT rowid, name, sql FROM sqlite_master WHERE type = 'table' "
                           "AND name <> 'sqlite_sequence' ORDER BY rowid DESC LIMIT 1",
                           -1, &stmt, nullptr)
            == SQLITE_OK
        && sqlite3_step(stmt) == SQLITE_ROW) {
        FileText text {g_pExportDb, sqlite3_column_int64(stmt, 0), ColumnText(stmt, 1), ColumnText(stmt, 2), {}, };
        // The library keeps the statement from the table's name to its end: the file's text is the
        // same with its own column list.
        if (text.plain.count(plain.plainList) == 1) {
            text.file = text.plain;
            text.file.replace(plain.plainList, plain.fileList);
            g_fileTexts.push_back(std::move(text));
            g_currentText = g_fileTexts.size() - 1;
        }
    }
    sqlite3_finalize(stmt);
}

bool WriteTableText(sqlite3* db, const FileText& table, const QString& text)
{
    sqlite3_stmt* stmt = nullptr;
    bool written = false;
    if (sqlite3_prepare_v2(db, "UPDATE sqlite_master SET sql = ? WHERE rowid = ? AND type = 'table'", -1, &stmt,
                           nullptr)
        == SQLITE_OK) {
        const QByteArray utf8 = text.toUtf8();
        sqlite3_bind_text(stmt, 1, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT);
        sqlite3_bind_int64(stmt, 2, table.rowid);
        written = sqlite3_step(stmt) == SQLITE_DONE && sqlite3_changes(db) == 1;
    }
    if (!written)
        LogSqlError(db, nullptr);
    sqlite3_finalize(stmt);
    return written;
}

// The connection reads its schema again at the next statement.
bool BumpSchemaVersion(sqlite3* db)
{
    sqlite3_stmt* stmt = nullptr;
    qint64 version = -1;
    if (sqlite3_prepare_v2(db, "PRAGMA schema_version", -1, &stmt, nullptr) == SQLITE_OK
        && sqlite3_step(stmt) == SQLITE_ROW)
        version = sqlite3_column_int64(stmt, 0);
    sqlite3_finalize(stmt);
    return version >= 0
        && ExecSQL(db, QStringLiteral("PRAGMA schema_version = %1").arg(version + 1).toUtf8().constData());
}

// The library reads the table under its text.
bool TableReads(sqlite3* db, const QString& name, QString& why)
{
    const QByteArray probe = (QLatin1String("SELECT * FROM ") + DoubleQuoted(name) + QLatin1String(" LIMIT 0")).toUtf8();
    sqlite3_stmt* stmt = nullptr;
    const bool reads = sqlite3_prepare_v2(db, probe.constData(), -1, &stmt, nullptr) == SQLITE_OK;
    if (!reads)
        why = QString::fromUtf8(sqlite3_errmsg(db));
    sqlite3_finalize(stmt);
    return reads;
}

// The library finds every row of the table (of every table when name is empty) sound under its
// text, NOT NULL and CHECK included, within the statement bound. largest: the largest value the
// tables checked hold.
bool IntegrityHolds(sqlite3* db, const QString& name, qint64 largest, QString& why)
{
    const QByteArray check = name.isEmpty()
        ? QByteArray("PRAGMA integrity_check")
        : (QLatin1String("PRAGMA integrity_check(") + DoubleQuoted(name) + QLatin1Char(')')).toUtf8();
    // No value the check makes is much larger than the largest the tables checked hold: a CHECK
    // that builds a huge text fails at once instead of growing it step by step.
    const int length = sqlite3_limit(db, SQLITE_LIMIT_LENGTH, -1);
    sqlite3_limit(db, SQLITE_LIMIT_LENGTH, int(std::min<qint64>(length, std::max<qint64>(1 << 16, 2 * largest + (1 << 16)))));
    StatementBound bound;
    QStringList rows;
    sqlite3_stmt* stmt = nullptr;
    int rc = sqlite3_prepare_v2(db, check.constData(), -1, &stmt, nullptr);
    if (rc == SQLITE_OK) {
        while ((rc = sqlite3_step(stmt)) == SQLITE_ROW)
            rows.append(ColumnText(stmt, 0));
    }
    sqlite3_limit(db, SQLITE_LIMIT_LENGTH, length);
    if (rc != SQLITE_OK && rc != SQLITE_DONE)
        why = bound.Passed() ? QStringLiteral("its check ran past the time bound")
                             : QString::fromUtf8(sqlite3_errmsg(db));
    else if (rows != QStringList {QStringLiteral("ok")})
        why = rows.join(QStringLiteral("; "));
    sqlite3_finalize(stmt);
    return why.isEmpty();
}

// Schema rows are written on the export connection alone, our own new file, and only here:
// the connection is defensive again on every way out.
class SchemaWriting {
public:
    explicit SchemaWriting(sqlite3* db) : m_db(db)
    {
        sqlite3_db_config(m_db, SQLITE_DBCONFIG_DEFENSIVE, 0, nullptr);
        m_ok = ExecSQL(m_db, "PRAGMA writable_schema = ON");
    }
    ~SchemaWriting()
    {
        ExecSQL(m_db, "PRAGMA writable_schema = OFF");
        sqlite3_db_config(m_db, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
    }
    SchemaWriting(const SchemaWriting&) = delete;
    SchemaWriting& operator=(const SchemaWriting&) = delete;
    bool Ok() const { return m_ok; }
    // Writable schema off, then read again as any reader will: true when it reads.
    bool ReadsWhenClosed()
    {
        ExecSQL(m_db, "PRAGMA writable_schema = OFF");
        bool reads = BumpSchemaVersion(m_db);
        sqlite3_stmt* stmt = nullptr;
        reads = reads && sqlite3_prepare_v2(m_db, "SELECT count(*) FROM sqlite_master", -1, &stmt, nullptr) == SQLITE_OK
            && sqlite3_step(stmt) == SQLITE_ROW;
        sqlite3_finalize(stmt);
        return reads;
    }
    void Reopen() { m_ok = ExecSQL(m_db, "PRAGMA writable_schema = ON"); }

private:
    sqlite3* m_db;
    bool m_ok = false;
};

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

void PutTableTextsInPlace()
{
    std::vector<FileText> texts;
    texts.swap(g_fileTexts);
    g_currentText.reset();
    sqlite3* db = g_pExportDb;
    std::erase_if(texts, [&](const FileText& t) { return t.db != db; });
    if (texts.empty())
        return;
    ReleaseExportStatements();
    SchemaWriting writing(db);
    if (!writing.Ok())
        return;
    // All texts at once, so the schema is read again a few times per database, not per table.
    const auto writeAll = [&](bool file) {
        ExecSQL(db, "BEGIN");
        std::vector<bool> written;
        for (const FileText& t : texts)
            written.push_back(WriteTableText(db, t, file ? t.file : t.plain));
        ExecSQL(db, "COMMIT");
        BumpSchemaVersion(db);
        return written;
    };
    const std::vector<bool> written = writeAll(true);
    // One check of the whole file first: a check of one table finds it by walking every table of
    // the schema, so checking each table in turn would cost the square of their number. Only
    // when the whole check does not pass is each table checked on its own.
    QString whyNot;
    bool allStand = IntegrityHolds(db, QString(), g_largestBound, whyNot);
    for (size_t i = 0; i < texts.size() && allStand; ++i)
        allStand = !written[i] || TableReads(db, texts[i].name, whyNot);
    std::vector<size_t> failed;
    for (size_t i = 0; i < texts.size() && !allStand; ++i) {
        QString why;
        if (written[i]
            && !(TableReads(db, texts[i].name, why) && IntegrityHolds(db, texts[i].name, texts[i].largest, why))) {
            LogTableText(texts[i].name,
                         QStringLiteral("its own CREATE text does not stand in the export database (%1); the table "
                                        "keeps it without DEFAULT, CHECK, NOT NULL and generated-column expressions.")
                             .arg(why));
            failed.push_back(i);
        }
    }
    if (!failed.empty()) {
        ExecSQL(db, "BEGIN");
        for (size_t i : failed)
            WriteTableText(db, texts[i], texts[i].plain);
        ExecSQL(db, "COMMIT");
        BumpSchemaVersion(db);
    }
    if (!writing.ReadsWhenClosed()) {
        // Never leave a schema that other readers cannot read: every table keeps its plain text.
        writing.Reopen();
        writeAll(false);
        for (const FileText& t : texts)
            LogTableText(t.name, QStringLiteral("the export database could not read its schema with the tables' "
                                                "own texts; the table keeps its text without its expressions."));
        writing.ReadsWhenClosed();
    }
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
        // The table is made from the plain form of the text, so no DEFAULT, CHECK or generated
        // expression of the file runs for its rows; the text itself is put in place after them.
        // A table whose text the working database did not run was shown from a definition of
        // our own, which names the columns its rows are read by: the export's table is made from
        // the same one.
        const QString standIn = StandInDefinition(tableName);
        g_currentText.reset();
        CreateTableResult ran = CreateTableResult::Refused;
        if (standIn.isEmpty()) {
            const PlainDefinition plain = PlainTableDefinition(sql);
            QString reason;
            ran = ExecSingleCreateTable(g_pExportDb, plain.sql.isEmpty() ? sql : plain.sql, &reason);
            if (ran == CreateTableResult::Ran && !plain.sql.isEmpty() && plain.sql != sql)
                RememberFileText(plain);
            if (ran == CreateTableResult::Failed) {
                // Still the rows: a definition of our own from the same column list.
                const RecoveredTable read = ReadTableDefinition(sql);
                if (read.hasColumnList && !read.columns.empty()
                    && ExecSingleCreateTable(g_pExportDb, ColumnsDefinition(read, tableName))
                        == CreateTableResult::Ran) {
                    ran = CreateTableResult::Ran;
                    WriteDeepLog("CorvanaSQLiteParser::CreateTableInSQLFile", __LINE__,
                                 QStringLiteral("Table \"%1\": the export database did not run its CREATE statement "
                                                "(%2); it was created from its column list, without the clauses the "
                                                "export database cannot run.")
                                     .arg(tableName, reason));
                } else {
                    LogSqlError(g_pExportDb, reason.toUtf8().constData());
                }
            }
        } else {
            ran = ExecSingleCreateTable(g_pExportDb, standIn);
            if (ran == CreateTableResult::Ran)
                WriteDeepLog("CorvanaSQLiteParser::CreateTableInSQLFile", __LINE__,
                             QStringLiteral("Table \"%1\": the export database did not run its CREATE statement (the "
                                            "working database did not run it); it was created from the definition "
                                            "its columns were learned by.")
                                 .arg(tableName));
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

void CorvanaSQLiteParser::FinishSqliteTables(bool carrySequence)
{
    PutTableTextsInPlace();
    if (!carrySequence || !g_pExportDb || m_exportOutcome.Ended() || !m_bExportActive)
        return;
    // The file's sqlite_sequence rows, read by the page walk like any table's.
    struct SequenceRows : IExportTarget {
        explicit SequenceRows(CorvanaSQLiteParser& e) : engine(e) {}
        bool CreateTableInFile(const QString&) override { return true; }
        bool InsertRowInTable(const ItemList* values, IStatusText*, const QString&, const QString&, const QString&,
                              bool deleted) override
        {
            if (!deleted && values && !values->empty())
                rows.push_back({engine.m_strLastRowId.isEmpty() ? std::nullopt : std::optional(engine.m_nLastRowId),
                                *values});
            return true;
        }
        CorvanaSQLiteParser& engine;
        std::vector<std::pair<std::optional<qint64>, ItemList>> rows;
    };
    SequenceRows read(*this);
    IExportTarget* const target = m_pExportTarget;
    const bool exporting = m_bExporting;
    const ObjectKind kind = m_nObjectKind;
    m_pExportTarget = &read;
    m_bExporting = true;
    m_nObjectKind = OBJKIND_TABLE;
    platform::Guarded("CorvanaSQLiteParser::FinishSqliteTables", __LINE__, [&] {
        ShowSQLiteTableData(QStringLiteral("sqlite_sequence"), nullptr, nullptr, nullptr, nullptr, nullptr);
    });
    m_pExportTarget = target;
    m_bExporting = exporting;
    m_nObjectKind = kind;

    platform::Guarded("CorvanaSQLiteParser::FinishSqliteTables", __LINE__, [&] {
        sqlite3_stmt* stmt = nullptr;
        bool present = sqlite3_prepare_v2(g_pExportDb,
                                          "SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = 'sqlite_sequence'",
                                          -1, &stmt, nullptr)
                == SQLITE_OK
            && sqlite3_step(stmt) == SQLITE_ROW;
        sqlite3_finalize(stmt);
        if (!present) {
            if (!read.rows.empty())
                WriteDeepLog("CorvanaSQLiteParser::FinishSqliteTables", __LINE__,
                             QStringLiteral("The values of sqlite_sequence were not carried into %1: none of its "
                                            "tables uses AUTOINCREMENT.")
                                 .arg(m_strExportDbPath));
            return;
        }
        const auto failed = [&](const char* call, int rc) {
            ExportSqliteFailed("CorvanaSQLiteParser::FinishSqliteTables", __LINE__, call, rc, false,
                               QStringLiteral("Could not write the values of sqlite_sequence into"));
        };
        ReleaseExportStatements();
        // The file's rows replace those the export's own rows left, each under its own rowid.
        if (!ExecSQL(g_pExportDb, "BEGIN"))
            return failed("BEGIN", sqlite3_extended_errcode(g_pExportDb));
        if (!ExecSQL(g_pExportDb, "DELETE FROM sqlite_sequence")) {
            failed("DELETE FROM sqlite_sequence", sqlite3_extended_errcode(g_pExportDb));
            ExecSQL(g_pExportDb, "ROLLBACK");
            return;
        }
        int rc = sqlite3_prepare_v2(g_pExportDb, "INSERT INTO sqlite_sequence(rowid, name, seq) VALUES(?, ?, ?)", -1,
                                    &stmt, nullptr);
        for (size_t r = 0; rc == SQLITE_OK && r < read.rows.size(); ++r) {
            const auto& [rowid, values] = read.rows[r];
            rc = rowid ? sqlite3_bind_int64(stmt, 1, *rowid) : sqlite3_bind_null(stmt, 1);
            for (qint32 c = 0; rc == SQLITE_OK && c < 2; ++c)
                rc = size_t(c) < values.size() ? SQLiteBindData(stmt, values[size_t(c)], c + 2)
                                               : sqlite3_bind_null(stmt, c + 2);
            if (rc == SQLITE_OK && (rc = sqlite3_step(stmt)) == SQLITE_DONE)
                rc = SQLITE_OK;
            if (rc != SQLITE_OK)
                failed("INSERT INTO sqlite_sequence", rc); // the next row is still tried
            sqlite3_reset(stmt);
            sqlite3_clear_bindings(stmt);
            rc = SQLITE_OK;
        }
        if (rc != SQLITE_OK)
            failed("sqlite3_prepare_v2", rc);
        sqlite3_finalize(stmt);
        if (!ExecSQL(g_pExportDb, "COMMIT")) {
            failed("COMMIT", sqlite3_extended_errcode(g_pExportDb));
            // Nothing written after this may run inside the transaction that did not end.
            if (!sqlite3_get_autocommit(g_pExportDb))
                ExecSQL(g_pExportDb, "ROLLBACK");
        }
    });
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
        // The file's own text runs here, within the bound of the export's statements.
        StatementBound bound;
        const CreateTableResult ran = ExecSingleCreateDefinition(g_pExportDb, createText, kind);
        result = ran == CreateTableResult::Ran;
        if (!result && bound.Passed())
            m_exportOutcome.ObjectFailed(QStringLiteral("Could not create the definition in"), m_strExportDbPath,
                                         QStringLiteral("it ran longer than the export gives one statement "
                                                        "and was stopped"));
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
            g_largestBound = std::max(g_largestBound, qint64(std::max<qsizetype>(size, value.strText.size() * 2)));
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
            g_largestBound = std::max(g_largestBound, qint64(size));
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
        // Every name quoted; every column the records hold gets the row's value (a short record
        // comes with the values the reader gives the columns it lacks), a STORED generated one
        // too, so the new table evaluates nothing for it. A VIRTUAL column is in no record. A
        // damaged row with fewer values names only its own. The rowid comes first when no column
        // carries it.
        table.rowidName = ExplicitRowidName();
        QString columns = table.rowidName.isEmpty() ? QString() : Quoted(table.rowidName);
        QString placeholders = table.rowidName.isEmpty() ? QString() : QStringLiteral("?");
        table.insertColumns.clear();
        for (qsizetype i = 0; i < n; ++i) {
            const SQLiteColumnInfo* column = GetColumnInfoAt(qint32(i));
            if (column && !column->IsInRecord())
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
        const ITEM& value = (*values)[size_t(table.insertColumns[p])];
        if (const int rc = SQLiteBindData(stmt, value, parameter++); rc != SQLITE_OK)
            return failed("sqlite3_bind", rc);
        if (g_currentText && *g_currentText < g_fileTexts.size())
            g_fileTexts[*g_currentText].largest = std::max<qint64>(
                g_fileTexts[*g_currentText].largest, std::max<qint64>(value.baExact.size(), value.strText.size() * 2));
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
