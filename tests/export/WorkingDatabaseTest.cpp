// Working databases: recovered CREATE TABLE statements are run in a scratch database of the
// program's own, one per open database; only exactly one CREATE TABLE statement ever runs.
#include "export/SqliteHelpers.h"
#include "fixtures/DbBuilder.h"
#include "fixtures/TestEnvironment.h"
#include "platform/AppFolders.h"

#include <QDir>
#include <QFileInfo>

#include <sqlite3.h>

namespace {

// Orders two texts by their bytes: the first min(n1, n2) bytes decide, and on a tie the shorter
// text sorts first. For "ab" against "abc", memcmp over 2 bytes gives 0, so the result is 2 - 3 =
// -1.
int NoCase(void*, int n1, const void* a, int n2, const void* b)
{
    const int n = std::min(n1, n2);
    const int c = std::memcmp(a, b, size_t(n));
    return c ? c : n1 - n2;
}

// A fixture for the working databases that the engine makes in the program folder. Each test opens
// its own files through folders and reads back what the engine made.
class Working : public testing::Test {
protected:
    // Supplies each test's file paths and the program folder where working databases are created.
    TestFolders folders;
    // Records message box requests, so a test can check that no message box was raised.
    MessageBoxRecorder boxes;

    // The pattern "SQLiteDb*" also matches side files such as "SQLiteDb.db-journal". A check for
    // exactly {"SQLiteDb.db"} therefore also proves that no such side file is left.
    QStringList WorkingFiles() const
    {
        return QDir(folders.ProgramFolder()).entryList({"SQLiteDb*"}, QDir::Files);
    }
    static void SetStoredSql(DbBuilder& b, const std::string& name, const std::string& sql)
    {
        b.Exec("PRAGMA writable_schema = ON");
        b.Run("UPDATE sqlite_master SET sql = ? WHERE name = ?", {sql, name});
        b.Exec("PRAGMA writable_schema = OFF");
    }
    // Shows the table through the engine and then reads m_lstColumnInfo. Each column's name, type,
    // not-null, default, primary key and autoincrement fields are joined with '|', for example
    // "n|TEXT|1|'x''y'|0|0".
    QStringList Columns(CorvanaSQLiteParser& engine, const QString& db, const QString& table)
    {
        auto shown = ShowTable(engine, db, table);
        QStringList out;
        for (const auto& c : engine.m_lstColumnInfo)
            out.append(QStringList {c->m_strName, c->m_strType, c->m_strNotNull, c->m_strDefaultValue,
                                    c->m_strPrimaryKey, c->m_strAutoIncrement}
                           .join('|'));
        return out;
    }
};

// Stores hostile or unusual CREATE texts in an ordinary file, then checks that the engine still
// lists every table and runs none of the extra statements.
TEST_F(Working, CraftedDefinitionsAreNeverRun)
{
    const QString db = folders.Path("crafted.db");
    const QString attached = folders.Path("attached.db");
    {
        DbBuilder b(db);
        for (const char* t : {"good", "two", "asselect", "temp1", "attach", "trigger1", "lower1", "spaced"})
            b.Exec(std::string("CREATE TABLE ") + t + "(a)");
        SetStoredSql(b, "two", "CREATE TABLE two(a); CREATE TABLE pwned(b)");
        SetStoredSql(b, "asselect", "CREATE TABLE asselect AS SELECT 1 AS a");
        SetStoredSql(b, "temp1", "CREATE TABLE temp.temp1(a)");
        // If the ATTACH ran, the library would create the attached file. The check below that the
        // file does not exist proves it never ran.
        SetStoredSql(b, "attach", "CREATE TABLE attach(a); ATTACH '" + attached.toStdString() + "' AS e");
        // Empty statements and a line comment follow the one CREATE.
        SetStoredSql(b, "trigger1", "CREATE TABLE trigger1(a) ; ; -- fine\n");
        SetStoredSql(b, "lower1", "create table lower1(a)");
        // Leading spaces, IF NOT EXISTS, a quoted name qualified with main, and WITHOUT ROWID, all
        // in one text.
        SetStoredSql(b, "spaced", "  CREATE TABLE IF NOT EXISTS main.\"spaced\" (a) WITHOUT ROWID");
    }
    CorvanaSQLiteParser engine;
    ASSERT_TRUE(OpenLikeTheViewer(engine, db));
    QStringList names = engine.m_arrTableNames;
    names.sort();
    // The refused texts never run; their tables are made from definitions of our own instead
    // ("spaced": WITHOUT ROWID needs a primary key, so from its column names alone). A lower-case
    // text is a table like any other.
    EXPECT_EQ(names, (QStringList {"asselect", "attach", "good", "lower1", "spaced", "temp1", "trigger1", "two"}));
    EXPECT_FALSE(QFileInfo::exists(attached));
    EXPECT_TRUE(boxes.requests.empty());
}

TEST_F(Working, OnlyOneCreateTableStatementRuns)
{
    using R = CreateTableResult;
    struct Case {
        const char* sql;
        R result;
    };
    // The cases run in order on one connection, so the second "CREATE TABLE a(x)" fails because
    // table a already exists. Ran means the statement executed; Failed means the library rejected
    // it; Refused means it was turned away before it reached the library.
    const Case cases[] = {
        {"CREATE TABLE a(x)", R::Ran},
        {"create table b(x);", R::Ran},
        {"CREATE TABLE \"we\"\"ird\"(x INT) STRICT", R::Ran},
        {"CREATE TABLE IF NOT EXISTS main.c(x) /* trailing comment */ ; ;", R::Ran},
        {"CREATE TABLE d(x) STRICT", R::Failed}, // refused by the library, logged
        {"CREATE TABLE a(x)", R::Failed},        // already there
        {"CREATE TABLE [br]acket(x)", R::Refused},
        {"CREATE TABLE e(x); CREATE TABLE pwned(y)", R::Refused},
        {"CREATE TABLE f AS SELECT 1", R::Refused},
        {"CREATE TEMP TABLE g(x)", R::Refused},
        {"CREATE TABLE temp.h(x)", R::Refused},
        {"CREATE TABLE \"temp\".h2(x)", R::Refused},
        {"CREATE TABLE aux.h3(x)", R::Refused},
        {"CREATE TABLE [main].h4(x)", R::Ran},
        {"CREATE TABLE h5(x); SELECT", R::Refused},
        {"CREATE VIEW i AS SELECT 1", R::Refused},
        {"SELECT 1", R::Refused},
        {"", R::Refused},
    };
    const QByteArray path = folders.Path("check.db").toUtf8();
    sqlite3* db = OpenSQLiteDatabase(path.constData(), path.constData());
    ASSERT_NE(db, nullptr);
    for (const Case& c : cases)
        EXPECT_EQ(ExecSingleCreateTable(db, QString::fromUtf8(c.sql)), c.result) << c.sql;
    sqlite3_close(db);
    QStringList names;
    for (const DbRow& r : QueryRows(folders.Path("check.db"), "SELECT name FROM sqlite_master ORDER BY name"))
        names.append(QString::fromStdString(std::get<std::string>(r[0])));
    // Only the cases marked Ran leave a table behind. The quoted name is stored unquoted as
    // we"ird, and [main].h4 lands as h4.
    EXPECT_EQ(names, (QStringList {"a", "b", "c", "h4", "we\"ird"}));
}

TEST_F(Working, ColumnsCollationsAndLibraryTables)
{
    const QString db = folders.Path("cols.db");
    {
        DbBuilder b(db);
        // Both collations exist only on the builder's connection. The engine must still read these
        // column definitions without them, and the expected type for each column is plain TEXT.
        sqlite3_create_collation(b.Db(), "UNICODE", SQLITE_UTF8, nullptr, NoCase);
        sqlite3_create_collation(b.Db(), "UTF16", SQLITE_UTF8, nullptr, NoCase);
        b.Exec("CREATE TABLE k(id INTEGER PRIMARY KEY AUTOINCREMENT, n TEXT NOT NULL DEFAULT 'x''y', "
               "u TEXT COLLATE UNICODE, w TEXT COLLATE UTF16, c TEXT COLLATE NOCASE)");
        // PRIMARY KEY(b, a) gives b position 1 and a position 2, which the primary key field of
        // each column shows.
        b.Exec("CREATE TABLE two(a, b, PRIMARY KEY(b, a))");
        b.Exec("CREATE TABLE \"it's\"(q)");
        b.Exec("CREATE INDEX ia ON two(a)");
        b.Run("INSERT INTO two VALUES(?, ?)", {int64_t(1), int64_t(2)});
        // ANALYZE creates sqlite_stat1, and AUTOINCREMENT on k creates sqlite_sequence. Both are
        // expected among the listed table names.
        b.Exec("ANALYZE");
    }
    CorvanaSQLiteParser engine;
    ASSERT_TRUE(OpenLikeTheViewer(engine, db));
    QStringList names = engine.m_arrTableNames;
    names.sort();
    EXPECT_EQ(names, (QStringList {"it's", "k", "sqlite_sequence", "sqlite_stat1", "two"}));

    EXPECT_EQ(Columns(engine, db, "k"),
              (QStringList {"id|INTEGER|0||1|1", "n|TEXT|1|'x''y'|0|0", "u|TEXT|0||0|0", "w|TEXT|0||0|0",
                            "c|TEXT|0||0|0"}));
    EXPECT_EQ(Columns(engine, db, "two"), (QStringList {"a||0||2|0", "b||0||1|0"}));
    EXPECT_EQ(Columns(engine, db, "it's"), (QStringList {"q||0||0|0"}));
    // m_lstColumnNames holds the columns of the table shown last, here "it's".
    EXPECT_EQ(engine.m_lstColumnNames, QStringList {"q"});
}

TEST_F(Working, EachOpenDatabaseHasItsOwnWorkingDatabase)
{
    const QString a = folders.Path("a.db");
    const QString b = folders.Path("b.db");
    {
        DbBuilder x(a);
        x.Exec("CREATE TABLE same(one)");
        DbBuilder y(b);
        y.Exec("CREATE TABLE same(two, three)");
    }
    // A file left from an earlier run is replaced, never reused.
    {
        // A stale working database and its side files sit in the program folder before the engine
        // opens anything. Opening must discard them rather than show the table leftover.
        DbBuilder stale(folders.ProgramFolder() + "/SQLiteDb.db");
        stale.Exec("CREATE TABLE leftover(z)");
    }
    for (const char* suffix : {"-journal", "-wal", "-shm"})
        WriteFileBytes(folders.ProgramFolder() + "/SQLiteDb.db" + suffix, "left from an earlier run");
    {
        CorvanaSQLiteParser engine;
        ASSERT_TRUE(OpenLikeTheViewer(engine, a));
        EXPECT_EQ(engine.m_arrTableNames, QStringList {"same"});
        EXPECT_EQ(engine.m_strWorkingDbPath, folders.ProgramFolder() + "/SQLiteDb.db");
        engine.m_arrTableNames.clear();
        ASSERT_TRUE(OpenLikeTheViewer(engine, b));
        // The second open database gets a working database of its own, under another name.
        EXPECT_NE(engine.m_strWorkingDbPath, folders.ProgramFolder() + "/SQLiteDb.db");
        EXPECT_EQ(WorkingFiles().size(), 2);

        // Both files have a table named "same", yet each path shows its own column count, so the
        // working databases are not mixed up.
        EXPECT_EQ(Columns(engine, a, "same").size(), 1);
        EXPECT_EQ(Columns(engine, b, "same").size(), 2);

        // Removing a database closes and deletes its working database.
        engine.RemoveDatabase(b);
        EXPECT_EQ(WorkingFiles(), QStringList {"SQLiteDb.db"});
        // Deletes the working database that remains, leaving the program folder with no SQLiteDb
        // files.
        engine.DeleteTMPDatabase();
        EXPECT_TRUE(WorkingFiles().isEmpty());
    }
    {
        CorvanaSQLiteParser engine;
        ASSERT_TRUE(OpenLikeTheViewer(engine, a));
    }
    // This engine opened a.db and was then destroyed without any explicit cleanup call.
    EXPECT_TRUE(WorkingFiles().isEmpty()); // the engine's end leaves none behind either
}

TEST_F(Working, ThreeOpenDatabasesEachKeepTheirOwn)
{
    // Each file has its own page size and text encoding, and its own shape of table "same".
    struct Db {
        QString path;
        DbOptions options;
        int columns;
    };
    // The page sizes run from 512 to 65536 and cover three text encodings. The column count also
    // differs per file, so every result can be traced to its source file.
    const Db dbs[] = {
        {folders.Path("one.db"), DbOptions {4096, "UTF-8"}, 1},
        {folders.Path("two.db"), DbOptions {512, "UTF-16le"}, 2},
        {folders.Path("three.db"), DbOptions {65536, "UTF-16be"}, 3},
    };
    for (const Db& d : dbs) {
        DbBuilder b(d.path, d.options);
        std::string columns, marks;
        std::vector<DbValue> values;
        for (int c = 0; c < d.columns; ++c) {
            // For 3 columns this builds "c0, c1, c2" and "?, ?, ?". The values are a non-ASCII
            // prefix followed by "3.0", "3.1" and "3.2".
            columns += (c ? ", c" : "c") + std::to_string(c);
            marks += c ? ", ?" : "?";
            values.push_back(std::string("\xCE\xA9 ") + std::to_string(d.columns) + "." + std::to_string(c));
        }
        b.Exec("CREATE TABLE same(" + columns + ")");
        b.Exec("CREATE TABLE only" + std::to_string(d.columns) + "(x)");
        b.Run("INSERT INTO same VALUES(" + marks + ")", values);
        const std::string n = std::to_string(d.columns);
        b.Exec("CREATE VIEW v AS SELECT " + n);
        b.Exec("CREATE INDEX ix ON same(c" + std::to_string(d.columns - 1) + ")");
        b.Exec("CREATE TRIGGER tr AFTER DELETE ON same BEGIN SELECT " + n + "; END");
    }
    CorvanaSQLiteParser engine;
    QStringList paths;
    for (const Db& d : dbs) {
        ASSERT_TRUE(OpenLikeTheViewer(engine, d.path));
        paths.append(engine.m_strWorkingDbPath);
    }
    const QString folder = folders.ProgramFolder();
    // Working database names follow the order of opening: the first gets no suffix, then _1, then
    // _2.
    EXPECT_EQ(paths, (QStringList {folder + "/SQLiteDb.db", folder + "/SQLiteDb_1.db", folder + "/SQLiteDb_2.db"}));

    // In another order than they were opened: each shows its own columns and rows.
    for (const int i : {2, 0, 1}) {
        const Db& d = dbs[i];
        SCOPED_TRACE(d.path.toStdString());
        auto shown = ShowTable(engine, d.path, "same");
        EXPECT_EQ(int(engine.m_lstColumnInfo.size()), d.columns);
        const auto libraryRows = QueryRows(d.path, "SELECT * FROM same");
        ASSERT_EQ(libraryRows.size(), 1u);
        QStringList expected;
        for (const DbValue& v : libraryRows[0])
            expected.append(ViewerText(v, d.options.pageSize, d.options.encoding));
        ASSERT_EQ(shown->pane.lists[0].size(), 1u);
        EXPECT_EQ(shown->pane.lists[0][0], expected);
        QStringList tables;
        for (const DbRow& r : QueryRows(paths[i], "SELECT name FROM sqlite_master ORDER BY name"))
            tables.append(QString::fromStdString(std::get<std::string>(r[0])));
        // A working database holds only the tables. The view, index and trigger are read as text
        // through the Get calls below.
        EXPECT_EQ(tables, (QStringList {"only" + QString::number(d.columns), "same"}));
        // The definitions are this database's too.
        const QString n = QString::number(d.columns);
        // After ShowTable on d.path, each definition text carries this file's n, so the engine
        // answers from the database shown last.
        EXPECT_EQ(engine.GetSQLiteView("v"), "CREATE VIEW v AS SELECT " + n);
        EXPECT_EQ(engine.GetSQLiteIndex("ix"), "CREATE INDEX ix ON same(c" + QString::number(d.columns - 1) + ")");
        EXPECT_EQ(engine.GetTriggerInfo("tr"), "CREATE TRIGGER tr AFTER DELETE ON same BEGIN SELECT " + n + "; END");
    }
}

TEST_F(Working, AProgramFolderThatCannotHoldFilesGivesNoTables)
{
    const QString db = folders.Path("ro.db");
    {
        DbBuilder b(db);
        b.Exec("CREATE TABLE t(a)");
    }
    // A plain file where the folder should be: nothing can be created in it, even by root.
    const QString blocked = folders.Path("blocked");
    WriteFileBytes(blocked, "x");
    // A plain file stands where the program folder should be. The folder is set back at the end so
    // that later tests use the real one.
    platform::SetProgramFolderForTests(blocked);
    CorvanaSQLiteParser engine;
    // Opening still succeeds, but it yields no tables and no entry in the schema map.
    EXPECT_TRUE(OpenLikeTheViewer(engine, db));
    EXPECT_TRUE(engine.m_arrTableNames.isEmpty());
    EXPECT_TRUE(engine.m_pSchemaDbMap->empty());
    platform::SetProgramFolderForTests(folders.ProgramFolder());
}

TEST_F(Working, TheSchemaIsCommittedWhole)
{
    // Tables the working database runs, and one it makes from a definition of its own: all of
    // them are in its file once the Open is done, and no transaction is left open.
    const QString db = folders.Path("committed.db");
    {
        DbBuilder b(db);
        for (const char* t : {"first", "second", "refused", "last"})
            b.Exec(std::string("CREATE TABLE ") + t + "(a, b)");
        SetStoredSql(b, "refused", "CREATE TABLE refused(a, b); CREATE TABLE other(c)");
    }
    CorvanaSQLiteParser engine;
    ASSERT_TRUE(OpenLikeTheViewer(engine, db));
    // The schema map is keyed by the source file's path. Autocommit being nonzero means the
    // connection has no transaction left open.
    sqlite3* working = engine.m_pSchemaDbMap->at(db)->Connection();
    EXPECT_NE(sqlite3_get_autocommit(working), 0);
    // The text of refused held a second CREATE, so the engine made that table from a definition of
    // its own, which is not empty.
    EXPECT_FALSE(engine.StandInDefinition("refused").isEmpty());
    sqlite3* reader = nullptr;
    // A separate read-only connection sees only committed pages. Seeing all four tables here
    // proves the schema was committed in full.
    ASSERT_EQ(sqlite3_open_v2(engine.m_strWorkingDbPath.toUtf8().constData(), &reader, SQLITE_OPEN_READONLY, nullptr),
              SQLITE_OK);
    sqlite3_stmt* stmt = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(reader, "SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name", -1,
                                 &stmt, nullptr),
              SQLITE_OK);
    QStringList names;
    while (sqlite3_step(stmt) == SQLITE_ROW)
        names.append(QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0))));
    sqlite3_finalize(stmt);
    sqlite3_close(reader);
    EXPECT_EQ(names, (QStringList {"first", "last", "refused", "second"}));
}

TEST_F(Working, ConnectionsAreDefensive)
{
    const QByteArray path = (folders.Path("d.db")).toUtf8();
    sqlite3* db = OpenSQLiteDatabase(path.constData(), path.constData());
    ASSERT_NE(db, nullptr);
    int on = -1;
    // Passing -1 reads the current setting without changing it, and the setting is written into
    // on.
    sqlite3_db_config(db, SQLITE_DBCONFIG_DEFENSIVE, -1, &on);
    EXPECT_EQ(on, 1);
    sqlite3_db_config(db, SQLITE_DBCONFIG_TRUSTED_SCHEMA, -1, &on);
    EXPECT_EQ(on, 0);
    sqlite3_db_config(db, SQLITE_DBCONFIG_ENABLE_LOAD_EXTENSION, -1, &on);
    EXPECT_EQ(on, 0);
    sqlite3_db_config(db, SQLITE_DBCONFIG_ENABLE_FTS3_TOKENIZER, -1, &on);
    EXPECT_EQ(on, 0);
    // With the defensive setting on, writing to sqlite_master is rejected even after
    // writable_schema is switched on.
    EXPECT_FALSE(ExecSQL(db, "PRAGMA writable_schema = ON; UPDATE sqlite_master SET sql = 'x'"));
    sqlite3_close(db);
    // A path inside a folder that does not exist cannot be opened, and the function returns
    // nullptr rather than a connection.
    EXPECT_EQ(OpenSQLiteDatabase("x", "/nonexistent/folder/x.db"), nullptr);
}

} // namespace
