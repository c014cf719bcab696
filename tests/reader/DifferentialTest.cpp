// The page reader against the SQLite library: databases built with the library at test time,
// every row decoded by the reader compared with the row the library returns, formatted by the
// viewer's rules (integers in decimal, reals "%f", texts cut at a zero and trimmed, BLOBs and
// texts longer than a page "Blob", NULL as "NULL" except the rowid column).
#include "fixtures/DbBuilder.h"
#include "fixtures/PageConfig.h"
#include "fixtures/TestEnvironment.h"

#include <QString>

#include <climits>
#include <string>

namespace {

using Config = PageConfig;

std::vector<DbValue> SampleValues(int pageSize)
{
    std::vector<DbValue> values = {
        DbValue {},
        int64_t(0), int64_t(1), int64_t(-1), int64_t(127), int64_t(-128), int64_t(128), int64_t(32767),
        int64_t(-32768), int64_t(8388607), int64_t(-8388608), int64_t(2147483647), int64_t(-2147483648LL),
        int64_t(140737488355327LL), int64_t(-140737488355328LL), int64_t(INT64_MAX), int64_t(INT64_MIN),
        3.14159265358979, -0.5, 2.5, 1.0, 1e300, -1e-7,
        std::string(), std::string("  padded  "), std::string("\tx\r\n"), std::string("h\xC3\xA9llo w\xC3\xB6rld"),
        std::string("\xCE\xB1\xCE\xB2\xCE\xB3 \xD0\xB4\xD0\xB0"), std::string("\xE6\xBC\xA2\xE5\xAD\x97"),
        std::string("emoji \xF0\x9F\x98\x80 end"), std::string("cut\0here", 8), std::string("a'b\"c,d"),
        Blob {}, Blob {{0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A}},
        Blob {std::vector<uint8_t>(size_t(pageSize) * 3 + 17, 0xAB)},
        std::string(size_t(pageSize), 'x'),         // exactly a page: still text
        std::string(size_t(pageSize) + 1, 'y'),     // one byte more: a BLOB's way
        std::string(size_t(pageSize) - 2, 'z'),     // spills into overflow as text
    };
    return values;
}

class Differential : public testing::TestWithParam<Config> {
protected:
    TestFolders folders;
    MessageBoxRecorder boxes;

    // Shows table t of db and compares every row with the library's.
    void ExpectSameRows(const QString& db, const std::string& columns, size_t expectedRows)
    {
        CorvanaSQLiteParser engine;
        ASSERT_TRUE(OpenLikeTheViewer(engine, db));
        auto shown = ShowTable(engine, db, QStringLiteral("t"));
        const auto rows = QueryRows(db, "SELECT " + columns + " FROM t ORDER BY rowid");
        ASSERT_EQ(rows.size(), expectedRows);
        ASSERT_EQ(shown->pane.lists[0].size(), rows.size());
        for (size_t r = 0; r < rows.size(); ++r) {
            QStringList expected;
            for (const DbValue& v : rows[r])
                expected.append(ViewerText(v, GetParam().pageSize, GetParam().encoding));
            ASSERT_EQ(shown->pane.lists[0][r], expected) << "row " << r;
        }
        EXPECT_TRUE(boxes.requests.empty());
    }
};

TEST_P(Differential, EverySerialTypeAndOverflow)
{
    const Config config = GetParam();
    const QString db = folders.Path("d.db");
    const auto values = SampleValues(config.pageSize);
    size_t rows = 0;
    {
        DbBuilder b(db, DbOptions {config.pageSize, config.encoding});
        b.Exec("CREATE TABLE t(id INTEGER PRIMARY KEY, a, b, c)");
        // Every value in every column position, with neighbours before and after it, so values
        // straddle overflow pages and follow spilled values on the same overflow page.
        for (size_t i = 0; i < values.size(); ++i) {
            const DbValue& next = values[(i + 7) % values.size()];
            const DbValue& prev = values[(i + values.size() - 3) % values.size()];
            b.Run("INSERT INTO t(a, b, c) VALUES(?, ?, ?)", {values[i], next, prev});
            b.Run("INSERT INTO t(a, b, c) VALUES(?, ?, ?)", {prev, values[i], next});
            rows += 2;
        }
        b.Run("INSERT INTO t(id, a) VALUES(?, ?)", {int64_t(-5), std::string("negative rowid")});
        b.Run("INSERT INTO t(id, a) VALUES(?, ?)", {int64_t(INT64_MAX), std::string("largest rowid")});
        rows += 2;
    }
    ExpectSameRows(db, "id, a, b, c", rows);
}

// Small pages make a tree of three levels out of a few thousand rows.
class DeepTree : public Differential {};

TEST_P(DeepTree, ThreeLevels)
{
    const Config config = GetParam();
    const QString db = folders.Path("deep.db");
    const int count = 4000;
    {
        DbBuilder b(db, DbOptions {config.pageSize, config.encoding});
        // r has no declared type: a REAL column would store whole numbers as integers on disk.
        b.Exec("CREATE TABLE t(id INTEGER PRIMARY KEY, n INTEGER, s TEXT, r)");
        b.Exec("BEGIN");
        for (int i = 0; i < count; ++i)
            b.Run("INSERT INTO t(id, n, s, r) VALUES(?, ?, ?, ?)",
                  {int64_t(i * 3 - 1000), int64_t(i) * 1000003, std::string(size_t(20 + i % 60), char('a' + i % 26)),
                   double(i) / 3.0});
        b.Exec("COMMIT");
    }
    // The root's children are interior pages too.
    const QByteArray bytes = ReadFileBytes(db);
    const qint64 root = RootPageOf(db, "t");
    const quint8 rootType = quint8(bytes[PageOffset(root, 512)]);
    ASSERT_EQ(rootType, 5);
    const qint64 firstChild = (qint64(quint8(bytes[PageOffset(root, 512) + 8])) << 24)
        | (qint64(quint8(bytes[PageOffset(root, 512) + 9])) << 16)
        | (qint64(quint8(bytes[PageOffset(root, 512) + 10])) << 8) | quint8(bytes[PageOffset(root, 512) + 11]);
    ASSERT_EQ(quint8(bytes[PageOffset(firstChild, 512)]), 5) << "the tree must have three levels";
    ExpectSameRows(db, "id, n, s, r", size_t(count));
}

// Every page size the file format allows, in each of the three text encodings.
std::vector<Config> EveryPageSizeAndEncoding()
{
    std::vector<Config> configs;
    for (int pageSize = 512; pageSize <= 65536; pageSize *= 2)
        for (const char* encoding : {"UTF-8", "UTF-16le", "UTF-16be"})
            configs.push_back(Config {pageSize, encoding});
    return configs;
}

INSTANTIATE_TEST_SUITE_P(Reader, Differential, testing::ValuesIn(EveryPageSizeAndEncoding()), PrintPageConfig);
INSTANTIATE_TEST_SUITE_P(Reader, DeepTree,
                         testing::Values(Config {512, "UTF-8"}, Config {512, "UTF-16le"}, Config {512, "UTF-16be"}),
                         PrintPageConfig);

} // namespace
