// The b-tree walk: varints, local payload sizes, the progress bar, and stops.
#include "fixtures/DbBuilder.h"
#include "fixtures/TestEnvironment.h"

#include <cstdint>

namespace {

TEST(Varint, PublishedEncoding)
{
    struct Case {
        std::vector<quint8> bytes;
        qint64 value;
        int length;
    };
    const Case cases[] = {
        {{0x7F}, 127, 1},
        {{0x81, 0x00}, 128, 2},
        {{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, -1, 9},
        {{0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x01}, 1, 9},
        {{0xC0, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x00}, qint64(INT64_MIN), 9},
    };
    for (const Case& c : cases) {
        qint64 v = 0;
        EXPECT_EQ(CorvanaSQLiteParser::ReadVarint(c.bytes.data(), c.bytes.data() + c.bytes.size(), v), c.length);
        EXPECT_EQ(v, c.value);
        // One byte short: the varint runs off its area and is unreadable.
        EXPECT_EQ(CorvanaSQLiteParser::ReadVarint(c.bytes.data(), c.bytes.data() + c.bytes.size() - 1, v), 0);
    }
}

// Local sizes worked out by hand from the file format (usable size U, largest local size X = U - 35
// for table leaves, (U - 12) * 64 / 255 - 23 otherwise, smallest M = (U - 12) * 32 / 255 - 23),
// with the payload exactly at X and one byte over it.
TEST(LocalPayload, SizesKeptOnThePage)
{
    CorvanaSQLiteParser engine;
    struct Case {
        qint64 pageSize;
        qint64 reserved;
        quint8 type;
        qint64 payload;
        qint64 local;
    };
    const Case cases[] = {
        {4096, 0, 13, 4061, 4061}, {4096, 0, 13, 4062, 489}, {4096, 0, 13, 5000, 908}, {4096, 0, 13, 10000, 1816},
        {4096, 0, 2, 1003, 489},   {4096, 0, 10, 5000, 908}, {4096, 0, 10, 1002, 1002}, {512, 0, 13, 477, 477},
        {512, 0, 13, 478, 39},     {512, 0, 13, 600, 92},    {512, 0, 10, 102, 102},     {512, 0, 10, 103, 39},
        // Reserved bytes shrink every size: U = 992 gives X = 957 and M = 99.
        {1024, 32, 13, 957, 957},  {1024, 32, 13, 958, 99},  {1024, 32, 13, 1200, 212},
        {65536, 0, 13, 65501, 65501}, {65536, 0, 13, 65502, 8199},
    };
    for (const Case& c : cases) {
        engine.m_nPageSize = c.pageSize;
        engine.m_nReservedBytes = c.reserved;
        EXPECT_EQ(engine.LocalPayloadSize(c.payload, c.type), c.local)
            << c.pageSize << "-" << c.reserved << "/" << int(c.type) << "/" << c.payload;
    }
}

class Walk : public testing::Test {
protected:
    TestFolders folders;
    MessageBoxRecorder boxes;
    QString db;
    CorvanaSQLiteParser engine;
    YieldCounter yields;

    void Build(int rows)
    {
        db = folders.Path("w.db");
        DbBuilder b(db, DbOptions {512});
        b.Exec("CREATE TABLE t(id INTEGER PRIMARY KEY, s TEXT)");
        b.Exec("BEGIN");
        for (int i = 1; i <= rows; ++i)
            b.Run("INSERT INTO t(id, s) VALUES(?, ?)", {int64_t(i), std::string(40, char('a' + i % 26))});
        b.Exec("COMMIT");
        b.Close();
        ASSERT_TRUE(OpenLikeTheViewer(engine, db));
        yields.Install(engine);
    }
};

TEST_F(Walk, EmptyTableHidesProgressAndStop)
{
    Build(0);
    auto shown = ShowTable(engine, db, "t");
    EXPECT_TRUE(shown->pane.lists[0].empty());
    EXPECT_FALSE(shown->progress.shown);
    EXPECT_FALSE(shown->stop.shown);
    EXPECT_TRUE(shown->status.shown);
}

TEST_F(Walk, ProgressSharesTheTreeAmongTheRootsChildren)
{
    Build(60); // a root interior page over a handful of leaves
    const QByteArray bytes = ReadFileBytes(db);
    const qint64 rootStart = PageOffset(RootPageOf(db, "t"), 512);
    ASSERT_EQ(quint8(bytes[rootStart]), 5);
    const int cells = (quint8(bytes[rootStart + 3]) << 8) | quint8(bytes[rootStart + 4]);
    ASSERT_GE(cells, 2);

    auto shown = ShowTable(engine, db, "t");
    ASSERT_EQ(shown->pane.lists[0].size(), 60u);
    EXPECT_EQ(shown->progress.low, 0);
    EXPECT_EQ(shown->progress.high, 100);
    // Each of the root's cells + 1 children stands for an equal part of the bar: its rows move
    // the bar through that part, and the bar stands at the part's end when the child is done.
    const auto& pos = shown->progress.positions;
    EXPECT_TRUE(std::is_sorted(pos.begin(), pos.end()));
    EXPECT_EQ(pos.front(), 0);
    auto at = pos.begin();
    for (int i = 0; i <= cells; ++i) {
        const int end = (i + 1) * 100 / (cells + 1);
        at = std::find(at, pos.end(), end);
        ASSERT_NE(at, pos.end()) << "end of child " << i;
    }
    EXPECT_EQ(pos.back(), 100);
    EXPECT_GT(pos.size(), size_t(cells) + 10); // rows move it inside the parts too
    EXPECT_EQ(shown->status.texts.back(), QStringLiteral("  Records : 60"));
}

TEST_F(Walk, AStopAtAnyYieldEndsTheWalkWithRowsDeliveredSoFar)
{
    Build(60);
    auto full = ShowTable(engine, db, "t");
    const long long total = yields.calls;
    ASSERT_GT(total, 60);
    size_t previous = 0;
    for (long long k = 1; k <= total; k += 7) {
        yields.calls = 0;
        yields.stopAt = k;
        auto shown = ShowTable(engine, db, "t");
        EXPECT_LE(yields.calls, k + 3) << "the walk went on after a stop at " << k;
        EXPECT_GE(shown->pane.lists[0].size(), previous);
        previous = shown->pane.lists[0].size();
        for (size_t r = 0; r < shown->pane.lists[0].size(); ++r)
            EXPECT_EQ(shown->pane.lists[0][r].value(0), full->pane.lists[0][r].value(0));
    }
    yields.stopAt = 0;
}

// Stops inside one leaf page: the second ask before a cell ends the page "as after its last
// cell" (true); every other ask ends it with false.
TEST_F(Walk, LeafStopResults)
{
    Build(3); // one leaf page: the root
    const int root = RootPageOf(db, "t");
    std::vector<quint8> page(512);
    ASSERT_EQ(engine.m_file.ReadAt(qint64(root - 1) * 512, page.data(), 512), 512);
    RecordingPane pane;
    engine.m_lstColumnNames = QStringList {"id", "s"};
    // Asks: 1 at the start, 3 + 3 for the cell extents, then per cell 2 + 1 per value.
    struct Case {
        long long stopAt;
        bool result;
        size_t rows;
    };
    const Case cases[] = {{1, false, 0},  {2, false, 0},  {7, false, 0},  {8, false, 0}, {9, true, 0},
                          {10, false, 0}, {11, false, 1}, {12, false, 1}, {13, true, 1}, {0, true, 3}};
    for (const Case& c : cases) {
        pane = RecordingPane {};
        yields.calls = 0;
        yields.stopAt = c.stopAt;
        EXPECT_EQ(engine.GetDataForLeafNode(page.data(), 0, "t", &pane, root, nullptr, true, 3, nullptr), c.result)
            << "stop at " << c.stopAt;
        EXPECT_EQ(pane.lists[0].size(), c.rows) << "stop at " << c.stopAt;
    }
}

} // namespace
