#pragma once
// The two functions through which every SQLite connection is opened and every SQL text
// without result rows is run.
#include <QString>

struct sqlite3;

// Opens (creating when missing) a database for reading and writing. Every connection is made
// defensive at once: DEFENSIVE on, TRUSTED_SCHEMA off, extension loading and the FTS3 tokenizer
// off. On failure one deep-log entry "<name>: can't open <path> (<reason>)" and null; the
// reason also goes to *reason when given.
sqlite3* OpenSQLiteDatabase(const char* name, const char* path, QString* reason = nullptr);

// Runs an SQL text; false (and one deep-log entry "SQL error: <reason>") when it fails.
bool ExecSQL(sqlite3* db, const char* sql);

// One deep-log entry "SQL error: <reason>" with the library's error text (error, else the
// connection's last message).
void LogSqlError(sqlite3* db, const char* error);

// True for a result that no later call on the connection will escape: the disk is full, an
// input/output error, the file is read-only, cannot be opened, is damaged or is not a database.
bool IsStorageSqliteError(int rc);
// The library's text for the connection's last failure; for a failure of the file the system's
// own reason follows in parentheses ("database or disk is full (No space left on device)").
QString SqliteFailureText(sqlite3* db, int rc);

// Row callback of ExecSQL: ignores the row and lets the library go on.
int ExecRowCallback(void* context, int columnCount, char** values, char** names);

// Runs a recovered table definition only when it is exactly one CREATE TABLE statement with a
// column list (not TEMP, not AS SELECT; table options allowed), by the library's own parse: the
// statement it prepared is the one that runs, and only blanks, comments and semicolons may follow
// it. A statement the library refuses is logged like a failed ExecSQL, or, when reason is given,
// the library's reason is put there instead (for a text not run at all, a reason of our own).
enum class CreateTableResult { Ran, Refused, Failed };
CreateTableResult ExecSingleCreateTable(sqlite3* db, const QString& sql, QString* reason = nullptr);

// Runs a recovered view, index or trigger definition only when it is exactly one statement of
// that kind: "CREATE VIEW", "CREATE [UNIQUE] INDEX" or "CREATE TRIGGER" (never TEMP), with only
// blanks, comments and semicolons after it. kind is "VIEW", "INDEX" or "TRIGGER".
CreateTableResult ExecSingleCreateDefinition(sqlite3* db, const QString& sql, const char* kind);

// The statistics tables the library makes itself with ANALYZE: exactly "sqlite_stat1" to
// "sqlite_stat4".
bool IsStatisticsTable(const QString& name);

// Bounds for the statements of an export that run a file's own SQL text (its indexes, views and
// triggers, the check of its table definitions): no string or BLOB longer than largestValue bytes
// on the connection, and a time limit for each statement run under a StatementBound.
void BoundConnection(sqlite3* db, qint64 largestValue);

// While one lives, a statement of a bounded connection that runs longer than the limit (measured
// on the platform's steady clock) is interrupted between two of its steps: it fails with
// SQLITE_INTERRUPT. The statements of one export database share a budget: once it is spent,
// each gets the least limit.
class StatementBound {
public:
    static constexpr qint64 kMilliseconds = 15000;
    static constexpr qint64 kLeastMilliseconds = 1000;
    static constexpr qint64 kBudgetMilliseconds = 60000;
    StatementBound();
    ~StatementBound();
    StatementBound(const StatementBound&) = delete;
    StatementBound& operator=(const StatementBound&) = delete;
    // The limit stopped a statement run under this bound.
    bool Passed() const;
};
