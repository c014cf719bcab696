// The SQLite export target, read back with the SQLite library.
#include "ExportTestSupport.h"

#include "export/ExportDatabase.h"
#include "fixtures/DbBuilder.h"
#include "platform/AppFolders.h"
#include "platform/FileSystem.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sqlite3.h>

namespace {

class SqliteExport : public ExportTest {
protected:
    // The export database's path.
    QString SaveSqlite(SaveChoice choice = {})
    {
        return platform::JoinPath(Save(choice), QFileInfo(db).fileName());
    }
};

bool Same(const DbRow& a, const DbRow& b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (a[i].index() != b[i].index())
            return false;
        if (std::holds_alternative<Blob>(a[i])) {
            if (std::get<Blob>(a[i]).bytes != std::get<Blob>(b[i]).bytes)
                return false;
        } else if (std::holds_alternative<int64_t>(a[i])) {
            if (std::get<int64_t>(a[i]) != std::get<int64_t>(b[i]))
                return false;
        } else if (std::holds_alternative<double>(a[i])) {
            if (std::get<double>(a[i]) != std::get<double>(b[i]))
                return false;
        } else if (std::holds_alternative<std::string>(a[i])) {
            if (std::get<std::string>(a[i]) != std::get<std::string>(b[i]))
                return false;
        }
    }
    return true;
}

bool Same(const std::vector<DbRow>& a, const std::vector<DbRow>& b)
{
    if (a.size() != b.size())
        return false;
    for (size_t r = 0; r < a.size(); ++r)
        if (!Same(a[r], b[r]))
            return false;
    return true;
}

std::string Str(const DbValue& v)
{
    return std::holds_alternative<std::string>(v) ? std::get<std::string>(v) : std::string();
}

std::vector<uint8_t> Bytes(size_t n, uint8_t seed)
{
    std::vector<uint8_t> out(n);
    for (size_t i = 0; i < n; ++i)
        out[i] = uint8_t(seed + i * 31);
    return out;
}

TEST_F(SqliteExport, RoundTripThroughTheLibrary)
{
    const std::vector<uint8_t> png = {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A, 1, 2, 3};
    const std::vector<uint8_t> big = Bytes(9000, 7); // spills onto overflow pages
    Build([&](DbBuilder& b) {
        b.Exec("CREATE TABLE items(id INTEGER PRIMARY KEY, qty INT, price REAL, name TEXT, pic BLOB, tag VARCHAR(20))");
        b.Exec("CREATE TABLE \"odd \"\"name\"\"\"(\"full name\" TEXT, [order] INT, \"a\"\") VALUES(1);--\" TEXT)");
        b.Exec("CREATE TABLE grown(a INTEGER PRIMARY KEY, b TEXT)");
        b.Exec("CREATE TABLE sums(x INT, twice INT AS (x * 2) STORED, y TEXT, label TEXT AS (y || '!') VIRTUAL)");
        b.Exec("INSERT INTO sums(x, y) VALUES(4, 'four'), (-1, NULL)");
        b.Exec("CREATE INDEX items_name ON items(name)");
        b.Exec("CREATE VIEW cheap AS\nSELECT id, name\nFROM items\nWHERE price < 3");
        b.Exec("CREATE TRIGGER stamp AFTER UPDATE ON items\nBEGIN\n  UPDATE items SET tag = 'changed' WHERE id = NEW.id;\nEND");
        b.Run("INSERT INTO items VALUES(?, ?, ?, ?, ?, ?)",
              {int64_t(1), int64_t(5), 2.25, std::string("O'Brien \"Bob\""), Blob {png}, std::string("a,b")});
        b.Run("INSERT INTO items VALUES(?, ?, ?, ?, ?, ?)",
              {int64_t(2), int64_t(-7), -0.5, std::string("\xCE\x96\xCE\xAE\xCF\x84\xCF\x89 \xE6\x97\xA5\xE6\x9C\xAC"),
               Blob {big}, DbValue {}});
        b.Run("INSERT INTO items VALUES(?, ?, ?, ?, ?, ?)",
              {int64_t(-3), int64_t(INT64_MAX), 1e10, std::string("NULL"), DbValue {}, std::string("")});
        b.Run("INSERT INTO \"odd \"\"name\"\"\" VALUES(?, ?, ?)",
              {std::string("x y"), int64_t(1), std::string("z")});
        b.Run("INSERT INTO grown(b) VALUES(?)", {std::string("before")});
        b.Exec("ALTER TABLE grown ADD COLUMN c TEXT NOT NULL DEFAULT 'dflt'");
        b.Run("INSERT INTO grown(b, c) VALUES(?, ?)", {std::string("after"), std::string("given")});
    });
    const QString out = SaveSqlite({EXPORT_SQLITE, true, true, true});
    ASSERT_TRUE(QFile::exists(out));

    // Generated columns are computed again by the new table, so their values match too.
    for (const std::string table : {"items", "\"odd \"\"name\"\"\"", "grown", "sums"}) {
        SCOPED_TRACE(table);
        const std::string query = "SELECT * FROM " + table + " ORDER BY rowid";
        const auto expected = QueryRows(db, query);
        const auto got = QueryRows(out, query);
        ASSERT_EQ(got.size(), expected.size());
        for (size_t r = 0; r < got.size(); ++r)
            EXPECT_TRUE(Same(got[r], expected[r])) << "row " << r;
    }
    // Definitions keep their own text, line ends included; deleted rows never reach this target.
    const std::string schema = "SELECT type, name, sql FROM sqlite_master WHERE type <> 'table' ORDER BY name";
    EXPECT_TRUE(Same(QueryRows(out, schema), QueryRows(db, schema)));
    EXPECT_EQ(Str(QueryRows(out, "PRAGMA integrity_check")[0][0]), "ok");
    // No temporary BLOB file was written.
    EXPECT_TRUE(FilesBelow(platform::JoinPath(platform::PrivateTempRoot(), "MORVEXSQLITE")).isEmpty());
    EXPECT_TRUE(boxes.requests.empty());
}

// Recovered SQL is never more than one CREATE of its kind; names and values never become SQL.
TEST_F(SqliteExport, CraftedSchemaChangesNothingAndRunsNothing)
{
    const QString victim = folders.Path("MORVEXSQLITE-victim");
    WriteFileBytes(victim, "keep me");
    Build([&](DbBuilder& b) {
        b.Exec("CREATE TABLE keep(a TEXT, pic BLOB)");
        b.Exec("CREATE TABLE two(a)");
        b.Exec("CREATE TABLE virt(a)");
        b.Exec("CREATE TABLE chk(a)");
        b.Exec("CREATE VIEW v AS SELECT 1");
        b.Exec("CREATE VIEW tv AS SELECT 1");
        b.Run("INSERT INTO keep VALUES(?, ?)", {victim.toStdString(), victim.toStdString()});
        b.Run("INSERT INTO two VALUES(?)", {int64_t(1)});
        b.Run("INSERT INTO chk VALUES(?)", {int64_t(1)});
        b.Exec("PRAGMA writable_schema = ON");
        b.Exec("UPDATE sqlite_master SET sql = 'CREATE TABLE two(a); DROP TABLE keep' WHERE name = 'two'");
        b.Exec("UPDATE sqlite_master SET sql = 'CREATE VIRTUAL TABLE virt USING fts5(a)' WHERE name = 'virt'");
        b.Exec("UPDATE sqlite_master SET sql = 'CREATE TABLE chk(a CHECK (load_extension(''"
               + victim.toStdString() + "'') IS NULL))' WHERE name = 'chk'");
        b.Exec("UPDATE sqlite_master SET sql = 'CREATE VIEW v AS SELECT 1; DROP TABLE keep' WHERE name = 'v'");
        b.Exec("UPDATE sqlite_master SET sql = 'CREATE TEMP VIEW tv AS SELECT 1' WHERE name = 'tv'");
        b.Exec("PRAGMA writable_schema = OFF");
    });
    const QString out = SaveSqlite({EXPORT_SQLITE, true, false, true});

    const auto names = QueryRows(out, "SELECT name FROM sqlite_master ORDER BY name");
    std::vector<std::string> got;
    for (const auto& r : names)
        got.push_back(Str(r[0]));
    // "two" is made from its column list alone: its second statement never runs, "keep" stays.
    EXPECT_EQ(got, (std::vector<std::string> {"chk", "keep", "two"}));
    EXPECT_EQ(Str(QueryRows(out, "SELECT CAST(a AS TEXT) FROM two")[0][0]), "1");
    // The CHECK never runs for the file's row: the row is kept, and the text the export database
    // refuses to check is not put in place.
    EXPECT_EQ(QueryRows(out, "SELECT a FROM chk").size(), 1u);
    EXPECT_EQ(Str(QueryRows(out, "SELECT sql FROM sqlite_master WHERE name = 'chk'")[0][0]), "CREATE TABLE chk(a)");
    // A text holding "MORVEXSQLITE" and a path stays text, in a BLOB column too; the file stays.
    const auto keep = QueryRows(out, "SELECT a, typeof(pic), pic FROM keep");
    ASSERT_EQ(keep.size(), 1u);
    EXPECT_EQ(Str(keep[0][0]), victim.toStdString());
    EXPECT_EQ(Str(keep[0][1]), "text");
    EXPECT_EQ(Str(keep[0][2]), victim.toStdString());
    EXPECT_EQ(ReadFileBytes(victim), QByteArray("keep me"));
}

// The row path: the rowid alias, stored "NULL" texts, and a stop.
TEST_F(SqliteExport, BindingAndStop)
{
    Build([](DbBuilder& b) {
        b.Exec("CREATE TABLE t(id INTEGER PRIMARY KEY, code INT, s TEXT NOT NULL)");
        for (int i = 1; i <= 300; ++i)
            b.Run("INSERT INTO t(code, s) VALUES(?, ?)",
                  {i % 3 ? DbValue {int64_t(i)} : DbValue {}, std::string(i == 2 ? "NULL" : "v" + std::to_string(i))});
    });
    YieldCounter stop;
    stop.Install(engine);
    const QString out = SaveSqlite();
    const std::string query = "SELECT id, code, typeof(code), s FROM t ORDER BY id";
    EXPECT_TRUE(Same(QueryRows(out, query), QueryRows(db, query)));

    // A stop in the middle of the rows: what was written stays, and the file is sound.
    const long long callsForAll = stop.calls;
    stop.calls = 0;
    stop.stopAt = callsForAll / 2;
    const QString stopped = SaveSqlite();
    const auto rows = QueryRows(stopped, "SELECT id, s FROM t ORDER BY id");
    EXPECT_GT(rows.size(), 10u);
    EXPECT_LT(rows.size(), 300u);
    for (size_t r = 0; r < rows.size(); ++r)
        EXPECT_EQ(std::get<int64_t>(rows[r][0]), int64_t(r + 1));
    EXPECT_EQ(Str(QueryRows(stopped, "PRAGMA integrity_check")[0][0]), "ok");
}

TEST_F(SqliteExport, RefusedTableWritesNoRowAnywhere)
{
    // A name the library keeps for itself: neither the table nor a definition of our own can be
    // made for it.
    Build([](DbBuilder& b) {
        b.Exec("CREATE TABLE a(x)");
        b.Exec("CREATE TABLE b(x)");
        b.Exec("PRAGMA writable_schema = ON");
        b.Exec("UPDATE sqlite_master SET name = 'sqlite_b', tbl_name = 'sqlite_b', "
               "sql = 'CREATE TABLE sqlite_b(x)' WHERE name = 'b'");
        b.Exec("PRAGMA writable_schema = OFF");
    });
    ASSERT_TRUE(engine.SwitchToDatabase(db));
    engine.m_nExportType = EXPORT_SQLITE;
    engine.SetOutputFolder(target, "source.db");
    const QString out = platform::JoinPath(engine.m_strOutputFolder, "source.db");
    engine.m_lstColumnNames = QStringList {"x"};
    engine.m_nObjectKind = OBJKIND_TABLE;
    ASSERT_TRUE(engine.CreateTableInFile("a"));
    // sqlite_b's CREATE is refused: a row handed on for it must not land in a, the table created before it.
    EXPECT_FALSE(engine.CreateTableInFile("sqlite_b"));
    ItemList row(1);
    row[0].eType = StoredType::Integer;
    row[0].nInteger = 5;
    engine.InsertRowInTable(&row, nullptr, {}, {}, "sqlite_b", false);
    CloseExportDatabase();
    EXPECT_TRUE(QueryRows(out, "SELECT x FROM a").empty());
    EXPECT_TRUE(QueryRows(out, "SELECT name FROM sqlite_master WHERE name = 'sqlite_b'").empty());

    // No target behind the export type: failure, not success.
    engine.m_nExportType = EXPORT_NONE;
    EXPECT_FALSE(engine.CreateTableInFile("a"));
    EXPECT_FALSE(engine.InsertRowInTable(&row, nullptr, {}, {}, "a", false));
}

} // namespace
