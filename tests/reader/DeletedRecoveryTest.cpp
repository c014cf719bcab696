// Deleted rows recovered from databases with ordinary schemas, compared value for value and
// column for column with the rows that were really deleted. Every reported row must be a deleted
// row or a copy of a live one; nearly every deleted row must come back.
#include "fixtures/DbBuilder.h"
#include "fixtures/RealisticDb.h"
#include "fixtures/TestEnvironment.h"

#include <algorithm>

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
