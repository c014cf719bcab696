// Opening a database: the header rules, the page count, the per-database maps.
#include "fixtures/DbBuilder.h"
#include "fixtures/TestEnvironment.h"

#include <QDir>

#include <sqlite3.h>

#include <sys/stat.h>

namespace {

// Each test gets its own TestFolders for its files and a MessageBoxRecorder, whose requests show
// which message boxes the engine asked for and with what caption.
class Header : public testing::Test {
protected:
    TestFolders folders;
    MessageBoxRecorder boxes;

    // Builds table t with `rows` rows of 300 'r' characters each, so 20 rows (about 6,000 bytes)
    // need more than one 4096-byte page and the file has several pages to count.
    QString MakeDb(const QString& name, int pageSize = 4096, int rows = 1)
    {
        const QString path = folders.Path(name);
        DbBuilder b(path, DbOptions {pageSize});
        b.Exec("CREATE TABLE t(a TEXT)");
        for (int i = 0; i < rows; ++i)
            b.Run("INSERT INTO t VALUES(?)", {std::string(300, 'r')});
        return path;
    }
};

TEST_F(Header, PageSizeFieldAndRefusals)
{
    struct Case {
        QByteArray sizeBytes;
        qint64 fileSize; // 0: leave the file as built
        bool accepted;
        qint64 pageSize;
        qint64 pageCount;
    };
    // The two bytes are the big-endian page size field, where 00 01 stands for 65536. A pageCount
    // of -1 means the count is the edited file's size divided by the page size. The refused 01 FF
    // (511) still leaves 511 in m_nPageSize, as the second check shows.
    const Case cases[] = {
        {QByteArray("\x00\x01", 2), 65536 * 2, true, 65536, 2},
        {QByteArray("\x02\x00", 2), 0, true, 512, -1},
        {QByteArray("\x01\xFF", 2), 0, false, 511, 0},
        {QByteArray("\x00\x00", 2), 0, false, 0, 0},
        {QByteArray("\x10\x00", 2), 100, false, 4096, 0},   // shorter than one page
        {QByteArray("\x10\x00", 2), 10000, true, 4096, 2},  // a partial last page is not counted
        {QByteArray("\x02\x58", 2), 0, true, 600, -1},      // not a power of two: used as it is
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sizeBytes.toHex().toStdString());
        const QString path = MakeDb("h.db", 4096, 20);
        QByteArray bytes = ReadFileBytes(path);
        // Offset 16 is the page size field of the 100-byte file header; only those two bytes
        // change.
        bytes.replace(16, 2, c.sizeBytes);
        // resize cuts the file or pads it with zero bytes, e.g. 10000 bytes at 4096 per page gives
        // 2 whole pages and a partial one.
        if (c.fileSize > 0)
            bytes.resize(qsizetype(c.fileSize), '\0');
        WriteFileBytes(path, bytes);

        boxes.requests.clear();
        CorvanaSQLiteParser engine;
        // The maps are filed under m_strCurrentDbKey, so it is set to the path that the map checks
        // below look up.
        engine.m_strCurrentDbKey = path;
        EXPECT_EQ(engine.ParseSQLiteFile(path), c.accepted);
        EXPECT_EQ(engine.m_nPageSize, c.pageSize);
        if (c.accepted) {
            EXPECT_TRUE(boxes.requests.empty());
            EXPECT_EQ(engine.m_nPageCount, c.pageCount >= 0 ? c.pageCount : bytes.size() / c.pageSize);
            EXPECT_EQ(engine.m_pPageSizeMap->at(path), c.pageSize);
        } else {
            // Every refusal in this table shows this one text, whatever header field was wrong.
            EXPECT_EQ(boxes.Texts(), QStringList {"File Corrupted."});
            EXPECT_EQ(boxes.requests[0].caption, "Pramblewick SQLite Viewer");
            // Only an Open that succeeded enters the maps.
            EXPECT_EQ(engine.m_pPageSizeMap->count(path), 0u);
            EXPECT_EQ(engine.m_pPageCountMap->count(path), 0u);
        }
    }
}

TEST_F(Header, UnopenableFiles)
{
    // A named pipe, a missing file, the folder itself and an empty path must all fail with the
    // same "not open" box rather than the corruption box.
    const QString fifo = folders.Path("pipe.db");
    ASSERT_EQ(::mkfifo(fifo.toUtf8().constData(), 0600), 0);
    for (const QString& path : {folders.Path("missing.db"), folders.Root(), QString(), fifo}) {
        boxes.requests.clear();
        CorvanaSQLiteParser engine;
        EXPECT_FALSE(engine.ParseSQLiteFile(path));
        EXPECT_EQ(boxes.Texts(), QStringList {"File Not Open !"});
    }
}

TEST_F(Header, MagicTextIsNotComparedAndBlanksAroundThePathAreTrimmed)
{
    const QString path = MakeDb("m.db");
    // All 16 bytes of the magic text are overwritten; the file is still accepted.
    PatchBytes(path, 0, QByteArray(16, 'X'));
    CorvanaSQLiteParser engine;
    engine.m_strCurrentDbKey = "  " + path + " ";
    ASSERT_TRUE(engine.ParseSQLiteFile("  " + path + " "));
    EXPECT_EQ(engine.m_pTableSqlList->size(), 1);
    EXPECT_EQ(engine.m_pPageSizeMap->count("  " + path + " "), 1u); // the key stays as given
    EXPECT_TRUE(boxes.requests.empty());
}

TEST_F(Header, SwitchingBackRestoresEveryPerDatabaseFact)
{
    const QString a = MakeDb("a.db", 4096);
    const QString bPath = folders.Path("b.db");
    {
        DbBuilder b(bPath, DbOptions {1024, "UTF-16be"});
        b.Exec("CREATE TABLE u(x)");
    }
    CorvanaSQLiteParser engine;
    ASSERT_TRUE(OpenLikeTheViewer(engine, a));
    ASSERT_TRUE(OpenLikeTheViewer(engine, bPath));
    // Text encoding field values: 1 is UTF-8, 2 UTF-16le, 3 UTF-16be, so b.db's 3 must give way to
    // a.db's 1 after the switch.
    EXPECT_EQ(engine.m_nTextEncoding, 3u);

    ASSERT_TRUE(engine.SwitchToDatabase(a));
    EXPECT_EQ(engine.m_nPageSize, 4096);
    EXPECT_EQ(engine.m_nTextEncoding, 1u);
    EXPECT_EQ(engine.m_nFileSize, QFileInfo(a).size());
    EXPECT_EQ(engine.m_pTableSqlList->size(), 1);
    // Schema entries are comma-joined texts beginning with type, name and table name.
    EXPECT_TRUE(engine.m_pTableSqlList->at(0).startsWith("table,t,t,"));
    // A switch to a key that was never opened fails and leaves the current database as it was.
    EXPECT_FALSE(engine.SwitchToDatabase(folders.Path("never-opened.db")));
    EXPECT_EQ(engine.m_strCurrentDbKey, a);

    // A new Open of the same path replaces its facts.
    {
        // a.db is built again with 8192-byte pages, and the second open under the same key must
        // overwrite the 4096 stored before.
        DbBuilder b(a, DbOptions {8192});
        b.Exec("CREATE TABLE t(a)");
    }
    ASSERT_TRUE(OpenLikeTheViewer(engine, a));
    EXPECT_EQ(engine.m_pPageSizeMap->at(a), 8192);
}

// Removing a database forgets all of it, and the database left keeps all of its own.
TEST_F(Header, RemovingADatabaseForgetsItWhole)
{
    // kept.db differs from gone.db in page size, encoding (2, UTF-16le), 40 reserved bytes per
    // page and an index, so each fact checked after the removal can only have come from kept's own
    // entries.
    const QString kept = folders.Path("kept.db");
    {
        DbBuilder b(kept, DbOptions {1024, "UTF-16le"});
        int reserve = 40;
        ASSERT_EQ(sqlite3_file_control(b.Db(), "main", SQLITE_FCNTL_RESERVE_BYTES, &reserve), SQLITE_OK);
        b.Exec("CREATE TABLE u(x)");
        b.Exec("CREATE INDEX ux ON u(x)");
        b.Exec("INSERT INTO u VALUES('kept row')");
    }
    const QString gone = MakeDb("gone.db", 8192);
    CorvanaSQLiteParser engine;
    ASSERT_TRUE(OpenLikeTheViewer(engine, kept));
    ASSERT_TRUE(OpenLikeTheViewer(engine, gone));
    // The working copy path is read while gone is current, since the removal clears the engine's
    // current state.
    const QString goneWorking = engine.m_strWorkingDbPath;
    ASSERT_TRUE(QFile::exists(goneWorking));

    engine.RemoveDatabase(gone);
    EXPECT_FALSE(QFile::exists(goneWorking));
    EXPECT_FALSE(engine.m_file.IsOpen()); // it was the current one
    EXPECT_TRUE(engine.m_strCurrentDbKey.isEmpty());
    // One count per per-database map; any entry left for gone fails.
    const size_t left[] = {engine.m_pSchemaDbMap->count(gone),  engine.m_pTableListMap->count(gone),
                           engine.m_pPageCountMap->count(gone), engine.m_pPageSizeMap->count(gone),
                           engine.m_pIndexListMap->count(gone), engine.m_pViewListMap->count(gone),
                           engine.m_pTriggerListMap->count(gone), engine.m_pDatabaseFactsMap->count(gone)};
    for (size_t count : left)
        EXPECT_EQ(count, 0u);
    EXPECT_FALSE(engine.SwitchToDatabase(gone));

    const auto shown = ShowTable(engine, kept, "u");
    EXPECT_EQ(engine.m_nPageSize, 1024);
    EXPECT_EQ(engine.m_nReservedBytes, 40);
    EXPECT_EQ(engine.m_nTextEncoding, 2u);
    EXPECT_EQ(engine.m_nFileSize, QFileInfo(kept).size());
    EXPECT_EQ(engine.m_pIndexList->size(), 1);
    EXPECT_EQ(shown->pane.lists[0], std::vector<QStringList> {{"kept row"}});

    // A switch to the removed key changes nothing.
    EXPECT_FALSE(engine.SwitchToDatabase(gone));
    EXPECT_EQ(engine.m_strCurrentDbKey, kept);
    EXPECT_EQ(engine.m_nPageSize, 1024);
    EXPECT_TRUE(engine.m_file.IsOpen());
}

// The 600-byte row spills past a 512-byte page onto an overflow page and holds the words CREATE
// TABLE; after bad.db (300 zero bytes, page size 0) is refused, reading good.db must still treat
// that row as data.
TEST_F(Header, AFailedOpenLeavesLaterWalksReadingOrdinaryRows)
{
    const QString good = folders.Path("good.db");
    {
        DbBuilder b(good, DbOptions {512});
        b.Exec("CREATE TABLE t(a TEXT)");
        b.Run("INSERT INTO t VALUES(?)", {std::string(600, 'x') + " CREATE TABLE"});
    }
    const QString bad = folders.Path("bad.db");
    WriteFileBytes(bad, QByteArray(300, '\0'));
    CorvanaSQLiteParser engine;
    ASSERT_TRUE(OpenLikeTheViewer(engine, good));
    EXPECT_FALSE(OpenLikeTheViewer(engine, bad));
    auto shown = ShowTable(engine, good, "t");
    ASSERT_EQ(shown->pane.lists[0].size(), 1u);
    // The row must come back as one ordinary value here.
    EXPECT_EQ(shown->pane.lists[0][0], QStringList {"Blob"});
    EXPECT_EQ(engine.m_pTableSqlList->size(), 1); // the row was not filed as a schema entry
}

// With no file opened, column lookups at 0 and -1 give nullptr and a walk from page 1 returns
// false.
TEST_F(Header, EngineWithoutAFileIsHarmless)
{
    CorvanaSQLiteParser engine;
    EXPECT_TRUE(engine.m_pTableSqlList->isEmpty());
    EXPECT_EQ(engine.GetColumnInfoAt(0), nullptr);
    EXPECT_EQ(engine.GetColumnInfoAt(-1), nullptr);
    EXPECT_FALSE(engine.WalkBtree(1, {}, false, QString()));
}

} // namespace
