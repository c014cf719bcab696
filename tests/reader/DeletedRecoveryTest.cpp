// Deleted rows recovered from databases with ordinary schemas, compared value for value and
// column for column with the rows that were really deleted. Every reported row must be a deleted
// row or a copy of a live one; nearly every deleted row must come back.
#include "fixtures/DbBuilder.h"
#include "fixtures/RealisticDb.h"
#include "fixtures/TestEnvironment.h"

#include <sqlite3.h>

#include <algorithm>
#include <functional>
#include <iterator>

namespace {

RealisticRecovery Recover(const QString& path, const RealisticDb& made)
{
    CorvanaSQLiteParser engine;
    EXPECT_TRUE(OpenLikeTheViewer(engine, path));
    return CountRecovery(ShowTable(engine, path, "t")->pane.lists[2], made, StandingDeletedRows(path, made));
}

TEST(DeletedRecovery, RealisticSchemasEveryEncodingAndPageSize)
{
    TestFolders folders;
    MessageBoxRecorder boxes;
    const std::string encodings[] = {"UTF-8", "UTF-16le", "UTF-16be"};
    const int pageSizes[] = {512, 1024, 4096, 8192, 65536};
    size_t standing = 0, recovered = 0;
    for (unsigned seed = 1; seed <= 15; ++seed) {
        const RealisticSpec spec {seed, 400, pageSizes[seed % 5], encodings[seed % 3]};
        const QString path = folders.Path(QStringLiteral("r%1.db").arg(seed));
        const RealisticDb made = MakeRealisticDb(path, spec);
        SCOPED_TRACE(made.createSql + " " + spec.encoding + " page " + std::to_string(spec.pageSize));
        const RealisticRecovery r = Recover(path, made);
        EXPECT_EQ(r.junk, QStringList {});
        EXPECT_GE(r.recovered * 100, r.standing * 80) << r.recovered << " of " << r.standing;
        standing += r.standing;
        recovered += r.recovered;
    }
    EXPECT_GE(recovered * 100, standing * 95) << recovered << " of " << standing;
}

// A table t(a, b, c) of one leaf page (no stale copies from page splits), filled and then
// emptied of some rows with the library.
struct OneLeafTable {
    std::string create;
    int rowidColumn = -1;       // the INTEGER PRIMARY KEY, if any
    std::vector<bool> real = {false, false, true};
    std::string encoding = "UTF-8";
    int pageSize = 4096;
};

// t's rows as the library returns them, each as RealisticRowKey makes it, sorted.
std::vector<QString> LibraryKeys(const QString& path, const OneLeafTable& table)
{
    RealisticDb rows;
    rows.columns = 3;
    rows.rowidColumn = table.rowidColumn;
    sqlite3* db = nullptr;
    sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt* stmt = nullptr;
    sqlite3_prepare_v2(db, "SELECT a, b, c FROM t", -1, &stmt, nullptr);
    while (stmt && sqlite3_step(stmt) == SQLITE_ROW)
        AppendLibraryRow(rows, stmt, true, table.real, table.encoding);
    sqlite3_finalize(stmt);
    sqlite3_close(db);
    std::vector<QString> keys;
    for (const QStringList& row : rows.deleted)
        keys.push_back(RealisticRowKey(row, table.rowidColumn));
    std::sort(keys.begin(), keys.end());
    return keys;
}

struct DeletedAndShown {
    std::vector<QString> deleted; // what the statements deleted, by the library
    std::vector<QString> shown;   // the viewer's deleted list
};

// Fills t, runs the DELETE statements, and gives the rows they took and the deleted list.
DeletedAndShown DeleteAndShow(const QString& path, const OneLeafTable& table,
                              const std::function<void(DbBuilder&)>& fill, const std::vector<std::string>& deletes)
{
    std::vector<QString> before;
    {
        DbBuilder b(path, DbOptions {table.pageSize, table.encoding});
        b.Exec(table.create);
        fill(b);
        before = LibraryKeys(path, table);
        for (const std::string& sql : deletes)
            b.Exec(sql);
    }
    const std::vector<QString> after = LibraryKeys(path, table);
    DeletedAndShown result;
    std::set_difference(before.begin(), before.end(), after.begin(), after.end(), std::back_inserter(result.deleted));
    CorvanaSQLiteParser engine;
    EXPECT_TRUE(OpenLikeTheViewer(engine, path));
    const auto shown = ShowTable(engine, path, "t");
    for (const QStringList& row : shown->pane.lists[2])
        result.shown.push_back(RealisticRowKey(row, table.rowidColumn));
    std::sort(result.shown.begin(), result.shown.end());
    return result;
}

// Neighbours deleted by one statement are freed one after another and merge into one block: each
// new head gets a header with the merged size, the header behind it keeps an older merged size,
// so no block's size is its head cell's own. Every deleted row comes back exactly once, and
// nothing else.
TEST(DeletedRecovery, RunsOfNeighboursDeletedTogether)
{
    TestFolders folders;
    MessageBoxRecorder boxes;
    struct Case {
        OneLeafTable table;
        const char* kinds; // of a, b and c: r the rowid, t text, i integer, m either, f real
    };
    const Case cases[] = {
        {{"CREATE TABLE t(a INTEGER PRIMARY KEY, b TEXT, c REAL)", 0}, "rtf"},
        {{"CREATE TABLE t(a TEXT, b INTEGER, c REAL)"}, "tif"},
        {{"CREATE TABLE t(a INTEGER, b TEXT, c REAL)"}, "itf"},
        {{"CREATE TABLE t(a VARCHAR(40) NOT NULL, b, c FLOAT)"}, "tmf"},
    };
    int n = 0;
    for (Case c : cases)
        for (const char* encoding : {"UTF-8", "UTF-16le", "UTF-16be"})
            for (int64_t first : {int64_t(1), int64_t(1000)}) { // one- and two-byte rowids
                c.table.encoding = encoding;
                SCOPED_TRACE(c.table.create + " " + encoding + " from rowid " + std::to_string(first));
                auto fill = [&](DbBuilder& b) {
                    for (int i = 0; i < 40; ++i) {
                        // Values of several lengths; no first value is 0 or 1 (those hold no
                        // bytes: a lost first serial type could not tell them from NULL).
                        std::vector<DbValue> values {first + i};
                        for (const char* k = c.kinds; *k; ++k) {
                            const char kind = *k == 'm' ? "ti"[i % 2] : *k;
                            if (kind == 'r')
                                values.emplace_back(first + i);
                            else if (kind == 't')
                                values.emplace_back("name " + std::to_string(i * 7) + std::string(size_t(i % 5), 'x'));
                            else if (kind == 'i')
                                values.emplace_back(int64_t(i % 3 == 0 ? 2 + i : 300 * i + 2));
                            else
                                values.emplace_back(double(i) + 0.25);
                        }
                        b.Run("INSERT INTO t(rowid, a, b, c) VALUES(?, ?, ?, ?)", values);
                    }
                };
                // Runs of 2, 3 and 8, a single row, and a run at the start of the content area.
                std::vector<std::string> deletes;
                for (const auto& [from, to] : {std::pair {3, 4}, {8, 10}, {19, 26}, {29, 29}, {37, 39}})
                    deletes.push_back("DELETE FROM t WHERE rowid BETWEEN " + std::to_string(first + from) + " AND "
                                      + std::to_string(first + to));
                const DeletedAndShown r
                    = DeleteAndShow(folders.Path(QStringLiteral("runs%1.db").arg(++n)), c.table, fill, deletes);
                ASSERT_EQ(r.deleted.size(), 17u);
                EXPECT_EQ(r.shown, r.deleted);
            }
}

// The rows as the Deleted tab shows them: the rowid column's lost value shows "NULL".
TEST(DeletedRecovery, TheDeletedTabShowsEachRowOfARunOnce)
{
    TestFolders folders;
    MessageBoxRecorder boxes;
    const QString path = folders.Path("example.db");
    {
        DbBuilder b(path);
        b.Exec("CREATE TABLE t(id INTEGER PRIMARY KEY, name TEXT, v REAL)");
        for (int i = 1; i <= 40; ++i)
            b.Run("INSERT INTO t VALUES(?, ?, ?)", {int64_t(i), "name " + std::to_string(i), i + 0.5});
        b.Exec("DELETE FROM t WHERE id IN (4, 5)");
        b.Exec("DELETE FROM t WHERE id IN (9, 10, 11)");
        b.Exec("DELETE FROM t WHERE id IN (20, 21, 22, 23, 24, 25)");
        b.Exec("DELETE FROM t WHERE id = 30");
    }
    CorvanaSQLiteParser engine;
    ASSERT_TRUE(OpenLikeTheViewer(engine, path));
    std::vector<QStringList> shown = ShowTable(engine, path, "t")->pane.lists[2];
    std::vector<QStringList> expected;
    for (int id : {4, 5, 9, 10, 11, 20, 21, 22, 23, 24, 25, 30})
        expected.push_back({"NULL", QStringLiteral("name %1").arg(id), QStringLiteral("%1.500").arg(id)});
    auto byName = [](const QStringList& a, const QStringList& b) { return a[1] < b[1]; };
    std::sort(shown.begin(), shown.end(), byName);
    std::sort(expected.begin(), expected.end(), byName);
    EXPECT_EQ(shown, expected);
}

// A record of a run whose first value holds no bytes (NULL, 0 or 1) cannot be told, nor one whose
// only value is the first (its length is all the next piece says): neither is shown, yet each
// still marks where the record before it ends.
TEST(DeletedRecovery, ARunWithRowsThatCannotBeTold)
{
    TestFolders folders;
    MessageBoxRecorder boxes;
    const OneLeafTable table {"CREATE TABLE t(a INTEGER, b TEXT, c REAL)"};
    auto values = [](int i) -> std::vector<DbValue> {
        if (i == 11)
            return {int64_t(i), int64_t(3302), DbValue(), DbValue()};
        return {int64_t(i), int64_t(i == 12 ? 0 : 300 * i + 2), "name " + std::to_string(i), i + 0.25};
    };
    auto fill = [&](DbBuilder& b) {
        for (int i = 1; i <= 20; ++i)
            b.Run("INSERT INTO t(rowid, a, b, c) VALUES(?, ?, ?, ?)", values(i));
    };
    const DeletedAndShown r
        = DeleteAndShow(folders.Path("open.db"), table, fill, {"DELETE FROM t WHERE rowid BETWEEN 10 AND 14"});
    std::vector<QString> expected;
    for (int i : {10, 13, 14})
        expected.push_back(RealisticRowKey({QString::number(300 * i + 2), QStringLiteral("name %1").arg(i),
                                            QStringLiteral("%1.250").arg(i)},
                                           -1));
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(r.deleted.size(), 5u);
    EXPECT_EQ(r.shown, expected);
}

// A WITHOUT ROWID table keeps its rows in index cells: payload size, then the record. With a
// payload of 128 bytes or more the four lost bytes took the first serial type, as in a table
// whose rowid is below 128; with a shorter one they took two, and the row is not shown.
TEST(DeletedRecovery, RunsOfNeighboursWithoutRowid)
{
    TestFolders folders;
    MessageBoxRecorder boxes;
    for (const char* encoding : {"UTF-8", "UTF-16le", "UTF-16be"}) {
        SCOPED_TRACE(encoding);
        const OneLeafTable table {"CREATE TABLE t(a TEXT PRIMARY KEY, b INTEGER, c TEXT) WITHOUT ROWID", -1,
                                  {false, false, false}, encoding, 65536};
        const int shortRow = 9;
        auto fill = [&](DbBuilder& b) {
            for (int i = 0; i < 30; ++i)
                b.Run("INSERT INTO t VALUES(?, ?, ?)", {"key" + std::to_string(100 + i), int64_t(i * 1000 + 7),
                                                        std::string(size_t(i == shortRow ? 10 : 130 + i), char('a' + i))});
        };
        const DeletedAndShown r = DeleteAndShow(folders.Path(QStringLiteral("wr-%1.db").arg(encoding)), table, fill,
                                                {"DELETE FROM t WHERE a BETWEEN 'key103' AND 'key104'",
                                                 "DELETE FROM t WHERE a BETWEEN 'key108' AND 'key110'",
                                                 "DELETE FROM t WHERE a BETWEEN 'key119' AND 'key126'"});
        ASSERT_EQ(r.deleted.size(), 13u);
        std::vector<QString> told = r.deleted;
        told.erase(std::remove_if(told.begin(), told.end(), [](const QString& key) { return key.startsWith("key109"); }),
                   told.end());
        EXPECT_EQ(r.shown, told);
    }
}

// Larger tables in UTF-16, where blocks are reused and freed again often enough that later cells
// stand over the tails of records freed before them, and old block headers inside records.
TEST(DeletedRecovery, ReusedBlocksInUtf16)
{
    TestFolders folders;
    MessageBoxRecorder boxes;
    const RealisticSpec specs[] = {{4, 20000, 1024, "UTF-16le"}, {5, 20000, 4096, "UTF-16be"}};
    for (const RealisticSpec& spec : specs) {
        const QString path = folders.Path(QStringLiteral("r%1.db").arg(spec.seed));
        const RealisticDb made = MakeRealisticDb(path, spec);
        SCOPED_TRACE(made.createSql + " " + spec.encoding + " page " + std::to_string(spec.pageSize));
        const RealisticRecovery r = Recover(path, made);
        EXPECT_EQ(r.junk, QStringList {});
        EXPECT_GE(r.recovered * 100, r.standing * 95) << r.recovered << " of " << r.standing;
    }
}

// A 65,536-byte leaf page emptied of every row writes its content start as 0: the whole page is
// unallocated space, and its rows are still there to be found.
TEST(DeletedRecovery, EmptiedLeafOfTheLargestPageSize)
{
    TestFolders folders;
    MessageBoxRecorder boxes;
    const QString db = folders.Path("big.db");
    {
        DbBuilder b(db, DbOptions {65536});
        b.Exec("CREATE TABLE t(id INTEGER PRIMARY KEY, name VARCHAR(30), n INT)");
        for (int i = 1; i <= 30; ++i)
            b.Run("INSERT INTO t VALUES(?, ?, ?)", {int64_t(i * 1000), "name " + std::to_string(i), int64_t(i * i)});
        b.Exec("DELETE FROM t");
    }
    const QByteArray bytes = ReadFileBytes(db);
    const qint64 root = PageOffset(RootPageOf(db, "t"), 65536);
    ASSERT_EQ(quint8(bytes[root + 5]), 0);
    ASSERT_EQ(quint8(bytes[root + 6]), 0);
    CorvanaSQLiteParser engine;
    ASSERT_TRUE(OpenLikeTheViewer(engine, db));
    std::vector<QStringList> rows = ShowTable(engine, db, "t")->pane.lists[2];
    std::sort(rows.begin(), rows.end(), [](const QStringList& a, const QStringList& b) { return a[2].toInt() < b[2].toInt(); });
    ASSERT_EQ(rows.size(), 30u);
    for (int i = 1; i <= 30; ++i) {
        const QStringList& row = rows[size_t(i - 1)];
        EXPECT_TRUE(row[0] == "NULL" || row[0] == QString::number(i * 1000)) << row[0].toStdString();
        EXPECT_EQ(row.mid(1), (QStringList {QStringLiteral("name %1").arg(i), QString::number(i * i)}));
    }
}

} // namespace
