#include "export/SqliteHelpers.h"

#include "platform/DeepLog.h"
#include "platform/FileSystem.h"
#include "reader/TextConversions.h"

#include <sqlite3.h>

#include <cstring>

namespace {

void MakeDefensive(sqlite3* db)
{
    sqlite3_db_config(db, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
    sqlite3_db_config(db, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr);
    sqlite3_db_config(db, SQLITE_DBCONFIG_ENABLE_LOAD_EXTENSION, 0, nullptr);
    sqlite3_db_config(db, SQLITE_DBCONFIG_ENABLE_FTS3_TOKENIZER, 0, nullptr);
}

// A tiny SQL tokenizer, enough to read the head of a CREATE TABLE statement.
class SqlTokens {
public:
    explicit SqlTokens(QStringView text) : m_text(text) {}

    // The next token: a word, a quoted identifier (quotes kept) or one punctuation character.
    QStringView Next()
    {
        SkipBlanksAndComments();
        if (m_pos >= m_text.size())
            return {};
        const qsizetype start = m_pos;
        const QChar c = m_text[m_pos];
        const char16_t close = c == u'"' ? u'"' : c == u'`' ? u'`' : c == u'[' ? u']' : c == u'\'' ? u'\'' : 0;
        if (close) {
            ++m_pos;
            while (m_pos < m_text.size()) {
                if (m_text[m_pos] == close) {
                    ++m_pos;
                    if (close != u']' && m_pos < m_text.size() && m_text[m_pos] == close) {
                        ++m_pos; // doubled quote inside the identifier
                        continue;
                    }
                    break;
                }
                ++m_pos;
            }
        } else if (c.isLetterOrNumber() || c == u'_' || c.unicode() >= 0x80) {
            while (m_pos < m_text.size()
                   && (m_text[m_pos].isLetterOrNumber() || m_text[m_pos] == u'_' || m_text[m_pos] == u'$'
                       || m_text[m_pos].unicode() >= 0x80))
                ++m_pos;
        } else {
            ++m_pos;
        }
        return m_text.mid(start, m_pos - start);
    }

private:
    void SkipBlanksAndComments()
    {
        while (m_pos < m_text.size()) {
            if (m_text[m_pos].isSpace()) {
                ++m_pos;
            } else if (m_text.mid(m_pos).startsWith(u"--")) {
                while (m_pos < m_text.size() && m_text[m_pos] != u'\n')
                    ++m_pos;
            } else if (m_text.mid(m_pos).startsWith(u"/*")) {
                const qsizetype end = m_text.indexOf(u"*/", m_pos + 2);
                m_pos = end < 0 ? m_text.size() : end + 2;
            } else {
                break;
            }
        }
    }

    QStringView m_text;
    qsizetype m_pos = 0;
};

bool Is(QStringView token, const char* word)
{
    return token.compare(QLatin1String(word), Qt::CaseInsensitive) == 0;
}

bool IsIdentifier(QStringView token)
{
    if (token.isEmpty())
        return false;
    const QChar c = token[0];
    return c == u'"' || c == u'`' || c == u'[' || c == u'\'' || c.isLetter() || c == u'_' || c.unicode() >= 0x80;
}

// Only blanks, comments and semicolons in what is left after the first statement.
bool OnlyTrailingNoise(const char* tail)
{
    const QString rest = Utf8ToCString(tail);
    SqlTokens tokens(rest);
    for (QStringView t = tokens.Next(); !t.isEmpty(); t = tokens.Next())
        if (t != u";")
            return false;
    return true;
}

// Prepares the first statement of sql and runs it when nothing but blanks, comments and
// semicolons follows it.
CreateTableResult RunOneStatement(sqlite3* db, const QString& sql)
{
    const QByteArray utf8 = sql.toUtf8();
    sqlite3_stmt* stmt = nullptr;
    const char* tail = nullptr;
    if (sqlite3_prepare_v2(db, utf8.constData(), int(utf8.size()), &stmt, &tail) != SQLITE_OK || !stmt) {
        LogSqlError(db, nullptr);
        sqlite3_finalize(stmt);
        return CreateTableResult::Failed;
    }
    if (!OnlyTrailingNoise(tail)) {
        sqlite3_finalize(stmt);
        return CreateTableResult::Refused;
    }
    const bool done = sqlite3_step(stmt) == SQLITE_DONE;
    if (!done)
        LogSqlError(db, nullptr);
    sqlite3_finalize(stmt);
    return done ? CreateTableResult::Ran : CreateTableResult::Failed;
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
    const int rc = sqlite3_open_v2(path, &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_URI, nullptr);
    if (rc == SQLITE_OK) {
        MakeDefensive(db);
        return db;
    }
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
    QString text = Utf8ToCString(db ? sqlite3_errmsg(db) : sqlite3_errstr(rc));
    switch (rc & 0xFF) {
    case SQLITE_FULL:
    case SQLITE_IOERR:
    case SQLITE_CANTOPEN:
    case SQLITE_READONLY:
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

CreateTableResult ExecSingleCreateTable(sqlite3* db, const QString& sql)
{
    if (!db)
        return CreateTableResult::Refused;
    // The head: CREATE TABLE [IF NOT EXISTS] [main.]name ( ...
    SqlTokens tokens(sql);
    if (!Is(tokens.Next(), "CREATE") || !Is(tokens.Next(), "TABLE"))
        return CreateTableResult::Refused;
    QStringView t = tokens.Next();
    if (Is(t, "IF")) {
        if (!Is(tokens.Next(), "NOT") || !Is(tokens.Next(), "EXISTS"))
            return CreateTableResult::Refused;
        t = tokens.Next();
    }
    if (!IsIdentifier(t))
        return CreateTableResult::Refused;
    QStringView after = tokens.Next();
    if (after == u".") {
        // Only the main schema: "temp." would make a TEMP table.
        if (!Is(t, "main") && !Is(t, "\"main\"") && !Is(t, "[main]") && !Is(t, "`main`"))
            return CreateTableResult::Refused;
        if (!IsIdentifier(tokens.Next()))
            return CreateTableResult::Refused;
        after = tokens.Next();
    }
    if (after != u"(")
        return CreateTableResult::Refused;

    return RunOneStatement(db, sql);
}

CreateTableResult ExecSingleCreateDefinition(sqlite3* db, const QString& sql, const char* kind)
{
    if (!db)
        return CreateTableResult::Refused;
    SqlTokens tokens(sql);
    if (!Is(tokens.Next(), "CREATE"))
        return CreateTableResult::Refused;
    QStringView t = tokens.Next();
    if (Is(t, "UNIQUE") && std::strcmp(kind, "INDEX") == 0)
        t = tokens.Next();
    if (!Is(t, kind))
        return CreateTableResult::Refused;
    return RunOneStatement(db, sql);
}
