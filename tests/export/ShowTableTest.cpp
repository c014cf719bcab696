// Showing and exporting one object: the dispatcher, the columns, the rows of every leaf page and
// the values they hand on, against databases built with the library.
#include "fixtures/DbBuilder.h"
#include "fixtures/TestEnvironment.h"
#include "platform/Clock.h"

#include <QDir>
#include <QFile>

#include <sqlite3.h>

#include <algorithm>
#include <set>

namespace {

int Binary(void*, int n1, const void* a, int n2, const void* b)
{
    const int c = std::memcmp(a, b, size_t(std::min(n1, n2)));
    return c ? c : n1 - n2;
}

// Records what reaches the export target.
struct FakeExport : IExportTarget {
    struct Call {
        bool hadValues;
        QStringList values;
        QString text;
        QString name;
        bool deleted;
    };
    std::vector<Call> calls;
    QStringList created;
    QStringList titled; // CSV files made with their title line
    bool createResult = true;
    bool insertResult = true;
    bool CreateTableInFile(const QString& tableName) override
    {
        created.append(tableName);
        return createResult;
    }
    bool WriteTableMetaDataInCSVFile(const QString& name, ObjectKind kind, bool deleted) override
    {
        titled.append(name + "/" + QString::number(kind) + "/" + QString::number(deleted));
        return true;
    }
    bool InsertRowInTable(const ItemList* values, IStatusText*, const QString&, const QString& text,
                          const QString& name, bool deleted) override
    {
        Call c {values != nullptr, {}, text, name, deleted};
        if (values)
            for (const ITEM& item : *values)
                c.values.append(ExportedText(item, TEXTENC_UTF8));
        calls.push_back(c);
        return insertResult;
    }
};

class Show : public testing::Test {
protected:
    TestFolders folders;
    MessageBoxRecorder boxes;
    CorvanaSQLiteParser engine;
    QString db;

    void Build(const std::function<void(DbBuilder&)>& fill, const DbOptions& options = {})
    {
        db = folders.Path("show.db");
        {
            DbBuilder b(db, options);
            fill(b);
        }
        ASSERT_TRUE(OpenLikeTheViewer(engine, db));
    }
};

// The whole road on a database with many kinds of objects and names.
TEST_F(Show, EveryTableEqualsTheLibrary)
{
    Build([](DbBuilder& b) {
        sqlite3_create_collation(b.Db(), "UNICODE", SQLITE_UTF8, nullptr, Binary);
        sqlite3_create_collation(b.Db(), "UTF16", SQLITE_UTF8, nullptr, Binary);
        b.Exec("CREATE TABLE people(id INTEGER PRIMARY KEY AUTOINCREMENT, name TEXT COLLATE NOCASE, note TEXT)");
        b.Exec("CREATE TABLE [my table](\"col one\" TEXT COLLATE UNICODE, [col two] INT, c3 TEXT COLLATE UTF16)");
        b.Exec("CREATE TABLE \"q\"\"uote\"(a, b)");
        b.Exec("CREATE TABLE \"it's\"(x INTEGER PRIMARY KEY, y)");
        b.Exec("CREATE TABLE \xD1\x82\xD0\xB0\xD0\xB1\xD0\xBB\xD0\xB8\xD1\x86\xD0\xB0(\xCE\xB1 TEXT, \xE6\x95\xB0 INT)");
        b.Exec("CREATE TABLE grown(a INTEGER PRIMARY KEY, b TEXT)");
        b.Exec("CREATE TABLE descending(k INTEGER PRIMARY KEY DESC, v)"); // no rowid alias: a NULL key stays NULL
        b.Exec("INSERT INTO descending VALUES(NULL, 'null key'), (3, 'three')");
        b.Exec("CREATE TABLE empties(a, b, c, d, e)"); // values of no bytes: a record that is all header
        b.Exec("CREATE TABLE \"\"\"edge\"\"\"(a)");      // shown in the tree as " edge "
        b.Exec("CREATE INDEX people_name ON people(name)");
        b.Exec("CREATE VIEW adults AS SELECT * FROM people");
        b.Exec("CREATE TRIGGER stamp AFTER INSERT ON people BEGIN UPDATE people SET note = 'new' WHERE id = NEW.id; END");
        for (int i = 0; i < 30; ++i)
            b.Run("INSERT INTO people(name, note) VALUES(?, ?)", {"Name " + std::to_string(i), DbValue {}});
        b.Run("INSERT INTO people(id, name) VALUES(?, ?)", {int64_t(-7), std::string("negative")});
        b.Run("INSERT INTO [my table] VALUES(?, ?, ?)", {std::string("x,y"), int64_t(5), std::string("O'Neil \"q\"")});
        b.Run("INSERT INTO \"q\"\"uote\" VALUES(?, ?)", {int64_t(1), 2.25});
        b.Run("INSERT INTO empties VALUES(?, ?, ?, ?, ?)", {DbValue {}, int64_t(0), int64_t(1), std::string(), Blob {}});
        b.Run("INSERT INTO \"\"\"edge\"\"\" VALUES(?)", {std::string("on the edge")});
        b.Run("INSERT INTO empties VALUES(?, ?, ?, ?, ?)", {int64_t(1), int64_t(0), DbValue {}, std::string(), std::string("x")});
        b.Run("INSERT INTO \"it's\"(y) VALUES(?)", {std::string("NULL")});
        b.Run("INSERT INTO \xD1\x82\xD0\xB0\xD0\xB1\xD0\xBB\xD0\xB8\xD1\x86\xD0\xB0 VALUES(?, ?)",
              {std::string("\xCF\x89"), int64_t(9)});
        b.Run("INSERT INTO grown(b) VALUES(?)", {std::string("before")});
        b.Exec("ALTER TABLE grown ADD COLUMN c TEXT DEFAULT 'dflt'");
        b.Run("INSERT INTO grown(b, c) VALUES(?, ?)", {std::string("after"), std::string("given")});
    });

    // The table names are the library's.
    QStringList names = engine.m_arrTableNames;
    names.sort();
    QStringList library;
    for (const DbRow& r : QueryRows(db, "SELECT name FROM sqlite_master WHERE type = 'table'"))
        library.append(QString::fromStdString(std::get<std::string>(r[0])));
    library.sort();
    EXPECT_EQ(names, library);

    for (const QString& table : library) {
        SCOPED_TRACE(table.toStdString());
        auto shown = ShowTable(engine, db, table); // the real name, as the tree item keeps it

        // Columns: table_info.
        QString quoted = table;
        quoted.replace("\"", "\"\"");
        const auto info = QueryRows(db, "SELECT name FROM pragma_table_info('" + QString(table).replace("'", "''").toStdString() + "')");
        QString header;
        for (const DbRow& r : info)
            header += QString::fromStdString(std::get<std::string>(r[0])) + ", ";
        EXPECT_EQ(shown->pane.columns[0], header);
        EXPECT_EQ(shown->pane.columns[2], header);
        ASSERT_EQ(shown->tabs.columns.size(), info.size());
        EXPECT_EQ(shown->tabs.objectType, "Table");

        // Rows: the library's, rowid order; a row stored before ALTER TABLE ADD COLUMN shows the
        // column's default, as the library returns it.
        const auto rows = QueryRows(db, "SELECT * FROM \"" + quoted.toStdString() + "\" ORDER BY rowid");
        ASSERT_EQ(shown->pane.lists[0].size(), rows.size());
        for (size_t r = 0; r < rows.size(); ++r) {
            QStringList expected;
            for (const DbValue& v : rows[r])
                expected.append(ViewerText(v));
            EXPECT_EQ(shown->pane.lists[0][r], expected) << "row " << r;
        }
        EXPECT_EQ(shown->status.texts.back(), "  Records : " + QString::number(rows.size()));
    }
    EXPECT_TRUE(boxes.requests.empty());
}

// A record header longer than the first page of its cell (1,200 columns on 1,024-byte pages) is
// read from the overflow chain.
TEST_F(Show, ARecordHeaderPastTheFirstPage)
{
    Build(
        [](DbBuilder& b) {
            std::string wide = "CREATE TABLE wide(c0 INTEGER PRIMARY KEY";
            for (int c = 1; c < 1200; ++c)
                wide += ", c" + std::to_string(c);
            b.Exec(wide + ")");
            for (int r = 1; r <= 3; ++r)
                b.Exec("INSERT INTO wide(c1, c7, c1199) VALUES(" + std::to_string(r * 1000) + ", 'seven " + std::to_string(r)
                       + "', 2.5)");
        },
        DbOptions {1024});
    auto shown = ShowTable(engine, db, "wide");
    const auto rows = QueryRows(db, "SELECT * FROM wide ORDER BY rowid");
    ASSERT_EQ(shown->pane.lists[0].size(), rows.size());
    for (size_t r = 0; r < rows.size(); ++r) {
        QStringList expected;
        for (const DbValue& v : rows[r])
            expected.append(ViewerText(v, 1024));
        EXPECT_EQ(shown->pane.lists[0][r], expected) << "row " << r;
    }
}

TEST_F(Show, RowTextsAndKeyColumns)
{
    Build([](DbBuilder& b) {
        b.Exec("CREATE TABLE t(id INTEGER PRIMARY KEY, name TEXT, extra)");
        b.Run("INSERT INTO t VALUES(?, ?, ?)", {int64_t(7), std::string("O'Brien"), DbValue {}});
        b.Run("INSERT INTO t VALUES(?, ?, ?)", {int64_t(8), std::string("a,b \"q\"\r\nline"), std::string("NULL")});
    });
    FakeExport target;
    engine.m_pExportTarget = &target;
    engine.SwitchToDatabase(db);

    // Shown: apostrophes and quotes unchanged, the rowid in place of the stored NULL key.
    auto shown = ShowTable(engine, db, "t");
    ASSERT_EQ(shown->pane.lists[0].size(), 2u);
    EXPECT_EQ(shown->pane.lists[0][0], (QStringList {"7", "O'Brien", "NULL"}));
    EXPECT_EQ(shown->pane.lists[0][1], (QStringList {"8", "a,b \"q\"\r\nline", "NULL"}));
    EXPECT_TRUE(target.calls.empty());

    // Exported: every target gets the values themselves, unchanged, the rowid in the key column.
    for (ExportType type : {EXPORT_CSV, EXPORT_PDF, EXPORT_SQLITE}) {
        target.calls.clear();
        engine.m_nExportType = type;
        engine.m_bExportActive = true;
        RecordingStatus status;
        engine.FillSQLiteDataInList("t", nullptr, nullptr, OBJKIND_TABLE, true, nullptr, &status, nullptr);
        EXPECT_FALSE(engine.m_bExporting);
        ASSERT_EQ(target.calls.size(), 2u);
        EXPECT_EQ(target.calls[0].values, (QStringList {"7", "O'Brien", "NULL"}));
        EXPECT_EQ(target.calls[1].values, (QStringList {"8", "a,b \"q\"\r\nline", "NULL"}));
        EXPECT_EQ(target.calls[0].text, "");
        EXPECT_EQ(target.calls[0].name, "t");
        EXPECT_FALSE(target.calls[0].deleted);
    }
    EXPECT_EQ(target.created, (QStringList {"t", "t", "t"}));

    // Not chosen: nothing is exported.
    target.calls.clear();
    engine.m_bExportActive = false;
    engine.FillSQLiteDataInList("t", nullptr, nullptr, OBJKIND_TABLE, true, nullptr, nullptr, nullptr);
    EXPECT_TRUE(target.calls.empty());

    // A row a CSV target refuses is no message of its own (the target counts it, and the save
    // tells it once at its end); the walk goes on.
    engine.m_bExportActive = true;
    engine.m_nExportType = EXPORT_CSV;
    target.insertResult = false;
    target.calls.clear();
    engine.FillSQLiteDataInList("t", nullptr, nullptr, OBJKIND_TABLE, true, nullptr, nullptr, nullptr);
    EXPECT_EQ(target.calls.size(), 2u);
    EXPECT_TRUE(boxes.requests.empty()) << boxes.Texts().join("|").toStdString();
}

// A record with more values than the text names columns keeps its row everywhere: the values
// past the columns are left out, as the library reads it.
TEST_F(Show, MoreValuesThanColumnsKeepTheRowWithTheColumnsNamed)
{
    Build([](DbBuilder& b) {
        b.Exec("CREATE TABLE t(a, b, c)");
        b.Run("INSERT INTO t VALUES(?, ?, ?)", {int64_t(1), int64_t(2), int64_t(3)});
        b.Run("INSERT INTO t VALUES(?, ?, ?)", {int64_t(4), int64_t(5), int64_t(6)});
    });
    // The working database knows only two columns of t.
    engine.m_pTableSqlList->replaceInStrings("CREATE TABLE t(a, b, c)", "CREATE TABLE t(a, b)");
    engine.CreateDBOpenFilde();
    auto shown = ShowTable(engine, db, "t");
    EXPECT_EQ(shown->pane.lists[0], (std::vector<QStringList> {{"1", "2"}, {"4", "5"}}));

    FakeExport target;
    engine.m_pExportTarget = &target;
    engine.m_bExportActive = true;
    for (ExportType type : {EXPORT_SQLITE, EXPORT_CSV}) {
        SCOPED_TRACE(int(type));
        target.calls.clear();
        engine.m_nExportType = type;
        engine.FillSQLiteDataInList("t", nullptr, nullptr, OBJKIND_TABLE, true, nullptr, nullptr, nullptr);
        ASSERT_EQ(target.calls.size(), 2u);
        EXPECT_EQ(target.calls[0].values, (QStringList {"1", "2"}));
        EXPECT_EQ(target.calls[1].values, (QStringList {"4", "5"}));
    }
}

TEST_F(Show, OverlappingAndMisplacedCells)
{
    Build(
        [](DbBuilder& b) {
            b.Exec("CREATE TABLE t(id INTEGER PRIMARY KEY, s TEXT)");
            for (int i = 1; i <= 5; ++i)
                b.Run("INSERT INTO t(s) VALUES(?)", {std::string(20, char('a' + i))});
        },
        DbOptions {512});
    const qint64 rootStart = PageOffset(RootPageOf(db, "t"), 512);
    QByteArray bytes = ReadFileBytes(db);
    // Cell pointers: 0 and 1 the same offset (both get an extent of 0 and are dropped), 3 beyond the page.
    bytes[rootStart + 8 + 2] = bytes[rootStart + 8 + 0];
    bytes[rootStart + 8 + 3] = bytes[rootStart + 8 + 1];
    bytes[rootStart + 8 + 6] = char(0x7F);
    bytes[rootStart + 8 + 7] = char(0xFF);
    WriteFileBytes(db, bytes);
    ASSERT_TRUE(OpenLikeTheViewer(engine, db));
    auto shown = ShowTable(engine, db, "t");
    std::vector<QString> ids;
    for (const QStringList& row : shown->pane.lists[0])
        ids.push_back(row.value(0));
    EXPECT_EQ(ids, (std::vector<QString> {"3", "5"}));
}

TEST_F(Show, DispatcherPerKind)
{
    Build([](DbBuilder& b) {
        b.Exec("CREATE TABLE t(id INTEGER PRIMARY KEY, name TEXT)");
        b.Exec("CREATE INDEX ix ON t(name)");
        b.Exec("CREATE VIEW v AS\nSELECT id\nFROM t");
        b.Exec("CREATE TABLE b(\"[x]\", \"y]\", \"[[z]\", \"p,q\")");
        b.Run("INSERT INTO t(name) VALUES(?)", {std::string("n")});
    });
    engine.SwitchToDatabase(db);
    ShownTable ui;
    // A group node or a database root: nothing at all.
    engine.FillSQLiteDataInList("Tables", &ui.pane, &ui.tabs, OBJKIND_OTHER, false, &ui.progress, &ui.status, &ui.stop);
    EXPECT_TRUE(ui.status.texts.isEmpty());
    EXPECT_TRUE(ui.tabs.objectType.isEmpty());

    // A view: its text with "\r\n" line ends; progress and status hidden.
    ui.status.shown = ui.progress.shown = true;
    engine.FillSQLiteDataInList("v", &ui.pane, &ui.tabs, OBJKIND_VIEW, false, &ui.progress, &ui.status, &ui.stop);
    EXPECT_EQ(ui.pane.objectText, "CREATE VIEW v AS\r\nSELECT id\r\nFROM t");
    EXPECT_TRUE(ui.pane.objectTextShown);
    EXPECT_FALSE(ui.status.shown);
    EXPECT_FALSE(ui.progress.shown);
    EXPECT_EQ(ui.tabs.objectType, "Other");
    engine.FillSQLiteDataInList("ix", &ui.pane, &ui.tabs, OBJKIND_INDEX, false, &ui.progress, &ui.status, &ui.stop);
    EXPECT_EQ(ui.pane.objectText, "CREATE INDEX ix ON t(name)");

    // A table: set-up, then the column loop and the record count.
    auto shown = ShowTable(engine, db, "t");
    EXPECT_FALSE(shown->pane.objectTextShown);
    EXPECT_TRUE(shown->progress.shown && shown->status.shown && shown->stop.shown);
    EXPECT_EQ(shown->tabs.tableName, "t");
    EXPECT_EQ(shown->pane.columns[0], "id, name, ");
    // Each leaf page starts its count text empty; the first row of the page shows it.
    EXPECT_EQ(shown->status.texts, (QStringList {"  Enumerating columns...", "  Enumerating columns...",
                                                 "  Records : 0", "", "  Records : 1"}));
    // The bar stands for the rows alone: the column loop leaves it at the start.
    EXPECT_EQ(shown->progress.positions, (std::vector<int> {0, 100}));

    // Brackets around a column name are not shown; a comma in a name is a blank, so the name
    // stays one heading.
    auto bracketed = ShowTable(engine, db, "b");
    EXPECT_EQ(bracketed->pane.columns[0], "x, y, [z, p q, ");

    // A name that matches no entry: the pane is set up, nothing more.
    auto none = ShowTable(engine, db, "missing");
    EXPECT_TRUE(none->status.shown);
    EXPECT_TRUE(none->status.texts.isEmpty());
    EXPECT_TRUE(none->pane.columns[0].isEmpty());

    // A stop asked before the call: nothing is set, shown or written.
    YieldCounter stop;
    stop.stopAt = 1;
    stop.Install(engine);
    ShownTable untouched;
    engine.FillSQLiteDataInList("t", &untouched.pane, &untouched.tabs, OBJKIND_TABLE, false, &untouched.progress,
                                &untouched.status, &untouched.stop);
    EXPECT_TRUE(untouched.tabs.objectType.isEmpty());
    EXPECT_FALSE(untouched.status.shown);
}

// The progress bar grows once over the whole table, whatever the depth of its tree, and a stop
// leaves it where the walk had come to.
TEST_F(Show, ProgressGrowsOnceOverTheWholeTable)
{
    DbOptions small;
    small.pageSize = 512;
    Build(
        [](DbBuilder& b) {
            b.Exec("BEGIN");
            b.Exec("CREATE TABLE one(v TEXT)");
            b.Run("INSERT INTO one VALUES(?)", {std::string("only")});
            b.Exec("CREATE TABLE deep(id INTEGER PRIMARY KEY, v TEXT)");
            for (int i = 0; i < 6000; ++i)
                b.Run("INSERT INTO deep(v) VALUES(?)", {std::string(size_t(20 + i % 60), char('a' + i % 26))});
            b.Exec("COMMIT");
        },
        small);
    struct Case {
        const char* table;
        size_t rows;
        size_t distinct; // at least this many positions on the way
    };
    for (const Case& c : {Case {"one", 1, 2}, Case {"deep", 6000, 90}}) {
        SCOPED_TRACE(c.table);
        auto shown = ShowTable(engine, db, c.table);
        ASSERT_EQ(shown->pane.lists[0].size(), c.rows);
        const std::vector<int>& p = shown->progress.positions;
        ASSERT_FALSE(p.empty());
        EXPECT_EQ(shown->progress.low, 0);
        EXPECT_EQ(shown->progress.high, 100);
        EXPECT_EQ(p.front(), 0);
        EXPECT_EQ(p.back(), 100);
        EXPECT_TRUE(std::is_sorted(p.begin(), p.end()));
        EXPECT_GE(std::set<int>(p.begin(), p.end()).size(), c.distinct);
    }
    // Stopped half way through the rows: the bar stands between its ends.
    YieldCounter counter;
    counter.Install(engine);
    ShowTable(engine, db, "deep"); // counts the yields of a whole fill
    counter.stopAt = counter.calls / 2;
    counter.calls = 0;
    auto stopped = ShowTable(engine, db, "deep");
    const std::vector<int>& p = stopped->progress.positions;
    ASSERT_FALSE(p.empty());
    EXPECT_TRUE(std::is_sorted(p.begin(), p.end()));
    EXPECT_GT(p.back(), 20);
    EXPECT_LT(p.back(), 80);
    engine.m_pfnYield = nullptr;
}

TEST_F(Show, ExportingDefinitionsAndFailedTables)
{
    Build([](DbBuilder& b) {
        b.Exec("CREATE TABLE t(a)");
        b.Exec("CREATE VIEW v AS SELECT a FROM t");
    });
    platform::SetClockForTests([] { return platform::LocalTime {2026, 1, 2, 3, 4, 5}; });
    FakeExport target;
    target.createResult = false;
    engine.m_pExportTarget = &target;
    engine.SwitchToDatabase(db);
    engine.m_nExportType = EXPORT_CSV;
    engine.FillSQLiteDataInList("v", nullptr, nullptr, OBJKIND_VIEW, true, nullptr, nullptr, nullptr);
    ASSERT_EQ(target.calls.size(), 1u);
    EXPECT_FALSE(target.calls[0].hadValues);
    EXPECT_EQ(target.calls[0].text, "CREATE VIEW v AS SELECT a FROM t");
    EXPECT_EQ(target.calls[0].name, "v");
    EXPECT_EQ(target.titled, QStringList {"v/9/0"});

    engine.FillSQLiteDataInList("t", nullptr, nullptr, OBJKIND_TABLE, true, nullptr, nullptr, nullptr);
    QFile log(folders.ProgramFolder() + "/DEEP_LOGS/2026_1_2_3.txt");
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    const QByteArray bytes = log.readAll();
    const QString text = QString::fromUtf16(reinterpret_cast<const char16_t*>(bytes.constData()), bytes.size() / 2);
    EXPECT_TRUE(text.contains("CorvanaSQLiteParser::ShowSQLiteTableData\n")) << text.toStdString();
    EXPECT_TRUE(text.contains("Error while creating table t\n"));
    platform::SetClockForTests({});
}

} // namespace
