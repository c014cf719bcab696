/*
 * Opens SQLite connections, runs plain SQL, and runs recovered CREATE statements only after a
 * token check of their head and a check that the library's own parse leaves nothing but noise
 * behind. BoundConnection caps value length and installs PastDeadline, which reads the file-wide
 * deadline that each StatementBound sets when built and clears when destroyed. The time budget is
 * also file-wide: BoundConnection resets it, and each bound's elapsed time is taken from it. So
 * BoundConnection comes first, and a StatementBound must live around each statement it should
 * limit.
 */
#include "export/SqliteHelpers.h"

#include "export/SqlTokens.h"
#include "platform/Clock.h"
#include "platform/DeepLog.h"
#include "platform/FileSystem.h"
#include "reader/TextConversions.h"

#include <sqlite3.h>

#include <algorithm>
#include <cstring>

namespace {

// The time limit in force (0: none), whether it stopped a statement, and what is left of the
// time the statements of one export database may take together.
qint64 g_deadline = 0;
bool g_deadlinePassed = false;
qint64 g_boundStart = 0;
qint64 g_budgetLeft = 0;

// Progress handler: a nonzero return makes SQLite interrupt the running statement. While no
// StatementBound lives, g_deadline is 0 and nothing is interrupted. The flag it sets is what
// Passed reports.
int PastDeadline(void*)
{
    if (g_deadline == 0)
        return 0;
    if (platform::SteadyMilliseconds() < g_deadline)
        return 0;
    g_deadlinePassed = true;
    return 1;
}

void MakeDefensive(sqlite3* db)
{
    sqlite3_db_config(db, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
    sqlite3_db_config(db, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr);
    sqlite3_db_config(db, SQLITE_DBCONFIG_ENABLE_LOAD_EXTENSION, 0, nullptr);
    sqlite3_db_config(db, SQLITE_DBCONFIG_ENABLE_FTS3_TOKENIZER, 0, nullptr);
}

// Only blanks, comments and semicolons in what is left after the first statement.
bool OnlyTrailingNoise(const char* tail)
{
    const QString rest = Utf8ToCString(tail);
    SqlTokens tokens(rest);
    // An empty token marks the end of the text. Any other token opens a second statement, e.g.
    // "CREATE TABLE a(x); DROP TABLE b" stops at "DROP".
    for (QStringView t = tokens.Next(); !t.isEmpty(); t = tokens.Next())
        if (t != u";")
            return false;
    return true;
}

// A failure of the library: handed to the caller when it asks for the reason, else logged.
void Failure(sqlite3* db, QString* reason)
{
    if (reason)
        *reason = Utf8ToCString(sqlite3_errmsg(db));
    else
        LogSqlError(db, nullptr);
}

// Prepares the first statement of sql and runs it when nothing but blanks, comments and
// semicolons follows it.
CreateTableResult RunOneStatement(sqlite3* db, const QString& sql, QString* reason)
{
    const QByteArray utf8 = sql.toUtf8();
    sqlite3_stmt* stmt = nullptr;
    const char* tail = nullptr;
    // A null statement with SQLITE_OK comes from a text of only blanks or comments. Finalizing
    // null is a no-op in SQLite.
    if (sqlite3_prepare_v2(db, utf8.constData(), int(utf8.size()), &stmt, &tail) != SQLITE_OK || !stmt) {
        Failure(db, reason);
        sqlite3_finalize(stmt);
        return CreateTableResult::Failed;
    }
    // The tail is checked after prepare, so what is checked is exactly what the library did not
    // consume.
    if (!OnlyTrailingNoise(tail)) {
        sqlite3_finalize(stmt);
        return CreateTableResult::Refused;
    }
    // A definition yields no rows, so anything but SQLITE_DONE counts as failed, including
    // SQLITE_INTERRUPT from the deadline.
    const bool done = sqlite3_step(stmt) == SQLITE_DONE;
    if (!done)
        Failure(db, reason);
    sqlite3_finalize(stmt);
    return done ? CreateTableResult::Ran : CreateTableResult::Failed;
}

// ExecSingleCreateTable without the reason for a text it does not run.
CreateTableResult RunSingleCreateTable(sqlite3* db, const QString& sql, QString* reason)
{
    if (!db)
        return CreateTableResult::Refused;
    // The head: CREATE TABLE [IF NOT EXISTS] [main.]name ( ...
    SqlTokens tokens(sql);
    // Any other word in these places refuses the text, e.g. "CREATE TEMP TABLE" stops at "TEMP".
    if (!IsWord(tokens.Next(), "CREATE") || !IsWord(tokens.Next(), "TABLE"))
        return CreateTableResult::Refused;
    QStringView t = tokens.Next();
    if (IsWord(t, "IF")) {
        if (!IsWord(tokens.Next(), "NOT") || !IsWord(tokens.Next(), "EXISTS"))
            return CreateTableResult::Refused;
        t = tokens.Next();
    }
    if (!IsIdentifier(t))
        return CreateTableResult::Refused;
    QStringView after = tokens.Next();
    // A dot means t was a schema name, and the table name follows it.
    if (after == u".") {
        // Only the main schema: "temp." would make a TEMP table.
        if (!IsWord(t, "main") && !IsWord(t, "\"main\"") && !IsWord(t, "[main]") && !IsWord(t, "`main`"))
            return CreateTableResult::Refused;
        if (!IsIdentifier(tokens.Next()))
            return CreateTableResult::Refused;
        after = tokens.Next();
    }
    // This refuses "CREATE TABLE t AS SELECT ...", where "AS" follows the name.
    if (after != u"(")
        return CreateTableResult::Refused;

    // The head check only looks at the start; RunOneStatement makes sure the rest is one
    // statement.
    return RunOneStatement(db, sql, reason);
}

} // namespace

void LogSqlError(sqlite3* db, const char* error)
{
    const QString reason = Utf8ToCString(error ? error : sqlite3_errmsg(db));
    platform::WriteDeepLogEntry("ExecSQL", __LINE__, QStringLiteral("SQL error: %1\n").arg(reason));
}

sqlite3* OpenSQLiteDatabase(const char* name, const char* path, QString* reason)
{
    sqlite3* db = nullptr;
    // With SQLITE_OPEN_URI, path may also be a "file:" URI.
    const int rc = sqlite3_open_v2(path, &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_URI, nullptr);
    if (rc == SQLITE_OK) {
        MakeDefensive(db);
        return db;
    }
    // sqlite3_open_v2 can hand back a connection even on failure, so its message is used before it
    // is closed.
    const QString text = SqliteFailureText(db, rc);
    if (reason)
        *reason = text;
    const QString message =
        QStringLiteral("%1: can't open %2 (%3)\n").arg(Utf8ToCString(name), Utf8ToCString(path), text);
    platform::WriteDeepLogEntry("OpenSQLiteDatabase", __LINE__, message);
    if (db)
        sqlite3_close(db);
    return nullptr;
}

bool ExecSQL(sqlite3* db, const char* sql)
{
    if (!db)
        return false;
    char* error = nullptr;
    if (sqlite3_exec(db, sql, ExecRowCallback, nullptr, &error) == SQLITE_OK)
        return true;
    LogSqlError(db, error);
    sqlite3_free(error);
    return false;
}

bool IsStorageSqliteError(int rc)
{
    // Masking reduces an extended result code to its primary one, e.g. SQLITE_IOERR_WRITE becomes
    // SQLITE_IOERR.
    switch (rc & 0xFF) {
    case SQLITE_FULL:
    case SQLITE_IOERR:
    case SQLITE_READONLY:
    case SQLITE_CANTOPEN:
    case SQLITE_CORRUPT:
    case SQLITE_NOTADB:
    case SQLITE_PERM:
    case SQLITE_NOMEM:
    case SQLITE_NOLFS:
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
    case SQLITE_MISUSE:
        return true;
    default:
        return false;
    }
}

QString SqliteFailureText(sqlite3* db, int rc)
{
    // Without a connection only the library's generic text for rc is available.
    QString text = Utf8ToCString(db ? sqlite3_errmsg(db) : sqlite3_errstr(rc));
    switch (rc & 0xFF) {
    case SQLITE_FULL:
    case SQLITE_IOERR:
    case SQLITE_CANTOPEN:
    case SQLITE_READONLY:
        // A system error number of 0 means none was recorded, and nothing is appended.
        if (const int system = db ? sqlite3_system_errno(db) : 0)
            text += QStringLiteral(" (%1)").arg(platform::ErrorText(system));
        break;
    default:
        break;
    }
    return text;
}

int ExecRowCallback(void*, int, char**, char**)
{
    return 0;
}

CreateTableResult ExecSingleCreateTable(sqlite3* db, const QString& sql, QString* reason)
{
    const CreateTableResult result = RunSingleCreateTable(db, sql, reason);
    // On Failed, reason keeps the library's message. Only a refused text gets this fixed one.
    if (result == CreateTableResult::Refused && reason)
        *reason = QStringLiteral("not exactly one CREATE TABLE statement with a column list");
    return result;
}

CreateTableResult ExecSingleCreateDefinition(sqlite3* db, const QString& sql, const char* kind)
{
    if (!db)
        return CreateTableResult::Refused;
    SqlTokens tokens(sql);
    if (!IsWord(tokens.Next(), "CREATE"))
        return CreateTableResult::Refused;
    QStringView t = tokens.Next();
    // UNIQUE is skipped only for INDEX, so "CREATE UNIQUE VIEW" is refused.
    if (IsWord(t, "UNIQUE") && std::strcmp(kind, "INDEX") == 0)
        t = tokens.Next();
    if (!IsWord(t, kind))
        return CreateTableResult::Refused;
    // With no reason pointer, library failures go to the deep log.
    return RunOneStatement(db, sql, nullptr);
}

bool IsStatisticsTable(const QString& name)
{
    for (const char* table : {"sqlite_stat1", "sqlite_stat2", "sqlite_stat3", "sqlite_stat4"})
        if (name == QLatin1String(table))
            return true;
    return false;
}

void BoundConnection(sqlite3* db, qint64 largestValue)
{
    if (!db)
        return;
    // A limit of -1 reads the current value without changing it.
    const int current = sqlite3_limit(db, SQLITE_LIMIT_LENGTH, -1);
    // The clamp never raises the limit: largestValue 0 becomes 1, and a value above the current
    // limit keeps the current one.
    sqlite3_limit(db, SQLITE_LIMIT_LENGTH, int(std::clamp<qint64>(largestValue, 1, current)));
    // Looked at often: a statement of the file's text may spend long in each of few steps.
    sqlite3_progress_handler(db, 10, PastDeadline, nullptr);
    // This resets the single budget that all bounds share.
    g_budgetLeft = StatementBound::kBudgetMilliseconds;
}

StatementBound::StatementBound()
{
    g_deadlinePassed = false;
    g_boundStart = platform::SteadyMilliseconds();
    // Example: a fresh budget of 60000 gives 15000 ms. With 5000 ms left, the limit is 5000. Once
    // the budget is spent or negative, the limit is 1000.
    g_deadline = g_boundStart + std::clamp(g_budgetLeft, kLeastMilliseconds, kMilliseconds);
}

StatementBound::~StatementBound()
{
    // The budget may go below zero; the next bound then gets the least limit.
    g_budgetLeft -= std::max<qint64>(0, platform::SteadyMilliseconds() - g_boundStart);
    // Clearing the deadline turns the progress handler back into a no-op.
    g_deadline = 0;
}

bool StatementBound::Passed() const
{
    return g_deadlinePassed;
}
