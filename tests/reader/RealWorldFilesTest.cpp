// Files as other programs make them, read by the page reader and compared with what the SQLite
// library returns for the same table: reserved bytes at the end of every page, generated
// columns, WITHOUT ROWID tables, tables grown by ALTER TABLE ADD COLUMN, a schema that no longer
// fits on page 1, and rowid columns that are not the first column.
#include "fixtures/DbBuilder.h"
#include "fixtures/PageConfig.h"
#include "fixtures/TestEnvironment.h"

#include <sqlite3.h>

#include <algorithm>
#include <string>

namespace {

using Config = PageConfig;

using Rows = std::vector<QStringList>;

// Values that spill onto overflow pages on every page size, and small ones around them.
std::vector<DbValue> Values(int i, int pageSize)
{
    const std::string text = std::string(size_t(i % 5 == 0 ? pageSize - 7 : 3 + i % 40), char('a' + i % 26));
    std::vector<uint8_t> blob(size_t(i % 3 == 0 ? pageSize * 2 + i : i % 11), uint8_t(i));
    return {int64_t(i) * 7919 - 40000, text, Blob {blob}, double(i) + 0.25};
}

class RealWorld : public testing::TestWithParam<Config> {
protected:
    TestFolders folders;
    MessageBoxRecorder boxes;
    const QString db = folders.Path("real.db");

    // The library's rows of a query in the viewer's texts.
    Rows LibraryRows(const std::string& sql, const std::vector<bool>& emptyColumns = {})
    {
        Rows out;
        for (const DbRow& row : QueryRows(db, sql)) {
            QStringList texts;
            for (size_t c = 0; c < row.size(); ++c)
                texts.append(c < emptyColumns.size() && emptyColumns[c]
                                 ? QString()
                                 : ViewerText(row[c], GetParam().pageSize, GetParam().encoding));
            out.push_back(texts);
        }
        return out;
    }

    Rows Shown(const QString& table = QStringLiteral("t"))
    {
        CorvanaSQLiteParser engine;
        EXPECT_TRUE(OpenLikeTheViewer(engine, db));
        return ShowTable(engine, db, table)->pane.lists[0];
    }
};

Rows Sorted(Rows rows)
{
    std::sort(rows.begin(), rows.end(), [](const QStringList& a, const QStringList& b) {
        return a.join(QChar(1)) < b.join(QChar(1));
    });
    return rows;
}

// Every row that spills onto overflow pages is read through pages whose last bytes are reserved.
TEST_P(RealWorld, ReservedBytesAtThePageEnd)
{
    for (int reserve : {32, 255}) {
        SCOPED_TRACE(reserve);
        {
            DbBuilder b(db, DbOptions {GetParam().pageSize, GetParam().encoding});
            int set = reserve; // the call hands the earlier value back in it
            ASSERT_EQ(sqlite3_file_control(b.Db(), "main", SQLITE_FCNTL_RESERVE_BYTES, &set), SQLITE_OK);
            b.Exec("CREATE TABLE t(id INTEGER PRIMARY KEY, n INTEGER, s TEXT, b BLOB, r REAL)");
            b.Exec("BEGIN");
            for (int i = 0; i < 60; ++i) {
                std::vector<DbValue> v = Values(i, GetParam().pageSize);
                b.Run("INSERT INTO t(n, s, b, r) VALUES(?, ?, ?, ?)", v);
            }
            b.Exec("COMMIT");
        }
        ASSERT_EQ(quint8(ReadFileBytes(db)[20]), reserve);
        const Rows shown = Shown();
        EXPECT_EQ(shown.size(), 60u);
        EXPECT_EQ(shown, LibraryRows("SELECT id, n, s, b, r FROM t ORDER BY id"));
    }
}

// A STORED generated column is in the record at its place; a VIRTUAL one is in no record and
// shows empty. Rows from before an ALTER TABLE ADD COLUMN show what the library returns for the
// columns their records do not hold (the DEFAULT, here NULL).
TEST_P(RealWorld, GeneratedColumnsAndAddedColumns)
{
    {
        DbBuilder b(db, DbOptions {GetParam().pageSize, GetParam().encoding});
        b.Exec("CREATE TABLE t(a INTEGER, v TEXT AS (a || 'v') VIRTUAL, s TEXT, g AS (a * 2) STORED, b BLOB, "
               "w AS (s || 'w'))");
        b.Exec("BEGIN");
        for (int i = 0; i < 40; ++i) {
            const std::vector<DbValue> v = Values(i, GetParam().pageSize);
            b.Run("INSERT INTO t(a, s, b) VALUES(?, ?, ?)", {v[0], v[1], v[2]});
        }
        b.Exec("COMMIT");
        b.Exec("ALTER TABLE t ADD COLUMN late TEXT");
        b.Exec("ALTER TABLE t ADD COLUMN lv AS (late || '!')");
        b.Run("INSERT INTO t(a, s, b, late) VALUES(?, ?, ?, ?)", {int64_t(-3), std::string("after"), Blob {{1}},
                                                                    std::string("late value")});
    }
    const Rows expected = LibraryRows("SELECT a, v, s, g, b, w, late, lv FROM t ORDER BY rowid",
                                      {false, true, false, false, false, true, false, true});
    const Rows shown = Shown();
    EXPECT_EQ(shown.size(), 41u);
    EXPECT_EQ(shown, expected);
}

// A WITHOUT ROWID table keeps its key columns first in every record, on index b-tree pages whose
// interior cells hold rows too; each value still shows under its own heading.
TEST_P(RealWorld, WithoutRowidTables)
{
    {
        DbBuilder b(db, DbOptions {GetParam().pageSize, GetParam().encoding});
        b.Exec("CREATE TABLE t(name TEXT, code INTEGER PRIMARY KEY, n REAL, b BLOB) WITHOUT ROWID");
        b.Exec("CREATE TABLE k(a TEXT, x INT, b TEXT, g AS (x + 1), PRIMARY KEY(b, x DESC)) WITHOUT ROWID");
        b.Exec("BEGIN");
        for (int i = 0; i < 1500; ++i) {
            // Values that spill on the small pages; enough rows for interior pages on every size.
            const std::vector<DbValue> v = Values(i, 1024);
            b.Run("INSERT INTO t VALUES(?, ?, ?, ?)", {v[1], int64_t(i * 37 % 1501), v[3], v[2]});
            b.Run("INSERT INTO k(a, x, b) VALUES(?, ?, ?)",
                  {v[1], v[0], std::string(size_t(20 + i % 50), char('A' + i % 26)) + std::to_string(i)});
        }
        b.Exec("COMMIT");
    }
    EXPECT_EQ(Sorted(Shown("t")), Sorted(LibraryRows("SELECT name, code, n, b FROM t")));
    EXPECT_EQ(Sorted(Shown("k")), Sorted(LibraryRows("SELECT a, x, b, g FROM k", {false, false, false, true})));
    // The two-row example: a number under "code", a name under "name".
    {
        DbBuilder b(db, DbOptions {GetParam().pageSize, GetParam().encoding});
        b.Exec("CREATE TABLE t(name TEXT, code INTEGER PRIMARY KEY) WITHOUT ROWID");
        b.Exec("INSERT INTO t VALUES('alpha', 42), ('beta', 7)");
    }
    EXPECT_EQ(Shown(), (Rows {{"beta", "7"}, {"alpha", "42"}}));
}

// The rowid shows under the rowid column wherever it is declared, in any letter case; a column
// that only looks like one (INTEGER PRIMARY KEY DESC is no alias, nor is a key of two columns)
// shows what its record holds.
TEST_P(RealWorld, RowidColumnAnywhere)
{
    struct Case {
        const char* create;
        const char* select;
    };
    const Case cases[] = {
        {"CREATE TABLE t(a TEXT, id INTEGER PRIMARY KEY)", "SELECT a, id FROM t ORDER BY rowid"},
        {"CREATE TABLE t(a TEXT, b REAL, id integer primary key, c BLOB)", "SELECT a, b, id, c FROM t ORDER BY rowid"},
        {"CREATE TABLE t(a TEXT, id INTEGER, PRIMARY KEY(id))", "SELECT a, id FROM t ORDER BY rowid"},
        {"CREATE TABLE t(a TEXT, id INTEGER, PRIMARY KEY(id, a))", "SELECT a, id FROM t ORDER BY rowid"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.create);
        {
            DbBuilder b(db, DbOptions {GetParam().pageSize, GetParam().encoding});
            b.Exec(c.create);
            b.Exec("BEGIN");
            for (int i = 0; i < 50; ++i) {
                const std::vector<DbValue> v = Values(i, GetParam().pageSize);
                b.Run("INSERT INTO t(a, id) VALUES(?, ?)", {v[1], int64_t(i * 1000003 - 7)});
            }
            b.Exec("COMMIT");
        }
        const Rows expected = LibraryRows(c.select);
        ASSERT_EQ(expected.size(), 50u);
        EXPECT_EQ(Shown(), expected);
    }
}

// A schema too large for page 1 makes page 1 an interior page: every table is still found and read.
TEST_P(RealWorld, SchemaBeyondPageOne)
{
    {
        DbBuilder b(db, DbOptions {GetParam().pageSize, GetParam().encoding});
        b.Exec("BEGIN");
        const std::string padding(size_t(GetParam().pageSize / 8), 'p');
        for (int t = 0; t < 60; ++t) {
            const std::string name = "t" + std::to_string(t);
            b.Exec("CREATE TABLE " + name + "(id INTEGER PRIMARY KEY, v TEXT DEFAULT '" + padding + "')");
            b.Run("INSERT INTO " + name + "(v) VALUES(?)", {name + " value"});
        }
        b.Exec("COMMIT");
    }
    ASSERT_EQ(quint8(ReadFileBytes(db)[100]), 5) << "page 1 must be an interior page";
    CorvanaSQLiteParser engine;
    ASSERT_TRUE(OpenLikeTheViewer(engine, db));
    EXPECT_EQ(engine.m_arrTableNames.size(), 60);
    for (int t = 0; t < 60; ++t) {
        const QString name = QStringLiteral("t%1").arg(t);
        EXPECT_EQ(ShowTable(engine, db, name)->pane.lists[0], (Rows {{"1", name + " value"}}));
    }
}

// The export entries get the same columns as the record list: values in column order, an empty
// value for a VIRTUAL generated column, for every target; deleted rows of a WITHOUT ROWID table
// keep their columns too.
TEST_P(RealWorld, ExportEntriesGetValuesInColumnOrder)
{
    auto Bangs = [&] { return GetParam().encoding == "UTF-8" ? 130 : 70; };
    {
        DbBuilder b(db, DbOptions {GetParam().pageSize, GetParam().encoding});
        b.Exec("CREATE TABLE t(name TEXT, v AS (code + 1) VIRTUAL, code INTEGER PRIMARY KEY, note VARCHAR(30)) "
               "WITHOUT ROWID");
        // The deleted row's cell starts with a two-byte payload size: freed, it loses that, the
        // header size and the key's serial type, which its block's size tells again.
        // (Between 128 and the largest local size of 1,024-byte pages, in every encoding.)
        b.Exec("INSERT INTO t(name, code, note) VALUES('alpha', 42, 'first" + std::string(size_t(Bangs()), '!')
               + "'), ('beta', 7, 'second'), ('gamma', 300, 'third')");
        b.Exec("DELETE FROM t WHERE code = 42");
    }
    struct Target : IExportTarget {
        quint32 encoding = TEXTENC_UTF8;
        std::vector<QStringList> values;
        bool CreateTableInFile(const QString&) override { return true; }
        bool InsertRowInTable(const ItemList* items, IStatusText*, const QString&, const QString&, const QString&,
                              bool deleted) override
        {
            QStringList row;
            for (const ITEM& item : *items)
                row.append(ExportedText(item, encoding));
            if (deleted)
                row.prepend("deleted:");
            values.push_back(row);
            return true;
        }
    };
    for (ExportType type : {EXPORT_SQLITE, EXPORT_CSV}) {
        CorvanaSQLiteParser engine;
        ASSERT_TRUE(OpenLikeTheViewer(engine, db));
        Target target;
        target.encoding = engine.m_nTextEncoding;
        engine.m_pExportTarget = &target;
        engine.m_nExportType = type;
        engine.m_bExportActive = true;
        engine.m_bExportDeleted = true;
        ASSERT_TRUE(engine.SwitchToDatabase(db));
        engine.FillSQLiteDataInList("t", nullptr, nullptr, OBJKIND_TABLE, true, nullptr, nullptr, nullptr);
        Rows expected {{"beta", "", "7", "second"}, {"gamma", "", "300", "third"}};
        if (type == EXPORT_CSV) // deleted rows go to the CSV and PDF targets only
            expected.insert(expected.begin(), {"deleted:", "alpha", "", "42", "first" + QString(Bangs(), '!')});
        EXPECT_EQ(target.values, expected);
    }
}

INSTANTIATE_TEST_SUITE_P(Reader, RealWorld,
                         testing::Values(Config {1024, "UTF-8"}, Config {1024, "UTF-16le"}, Config {2048, "UTF-16be"},
                                         Config {4096, "UTF-16be"}, Config {16384, "UTF-8"}, Config {65536, "UTF-8"}),
                         PrintPageConfig);

} // namespace
