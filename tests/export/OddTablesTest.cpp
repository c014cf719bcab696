// Tables with odd names, and tables whose recovered definition the working database does not run:
// each shows with its rows and reaches every export target, and nothing of a refused text runs.
#include "ExportTestSupport.h"

#include "FakeModule.h"
#include "export/TableDefinition.h"
#include "fixtures/DbBuilder.h"
#include "platform/FileSystem.h"

#include <QDir>
#include <QDirIterator>

#include <sqlite3.h>

#include <cstring>
#include <map>

namespace {

// A function and a collation the source was written with; the viewer's connections have neither.
void Mark(sqlite3_context* context, int, sqlite3_value** values)
{
    sqlite3_result_value(context, values[0]);
}

int Backwards(void*, int n1, const void* a, int n2, const void* b)
{
    const int c = std::memcmp(b, a, size_t(std::min(n1, n2)));
    return c ? c : n2 - n1;
}

// The rows a statement returns on a connection, each value as the viewer shows it.
std::vector<QStringList> RowsOn(sqlite3* db, const std::string& sql)
{
    std::vector<QStringList> rows;
    sqlite3_stmt* stmt = nullptr;
    EXPECT_EQ(sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt, nullptr), SQLITE_OK) << sql << sqlite3_errmsg(db);
    while (stmt && sqlite3_step(stmt) == SQLITE_ROW) {
        QStringList row;
        for (int c = 0; c < sqlite3_column_count(stmt); ++c) {
            switch (sqlite3_column_type(stmt, c)) {
            case SQLITE_NULL:
                row.append(ViewerText(DbValue {}));
                break;
            case SQLITE_INTEGER:
                row.append(ViewerText(DbValue {int64_t(sqlite3_column_int64(stmt, c))}));
                break;
            default:
                row.append(ViewerText(
                    DbValue {std::string(reinterpret_cast<const char*>(sqlite3_column_text(stmt, c)))}));
                break;
            }
        }
        rows.push_back(row);
    }
    sqlite3_finalize(stmt);
    return rows;
}

std::vector<QStringList> RowsOf(const QString& path, const std::string& sql)
{
    sqlite3* db = nullptr;
    EXPECT_EQ(sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    auto rows = RowsOn(db, sql);
    sqlite3_close(db);
    return rows;
}

std::string Quoted(const char* name)
{
    std::string out = "\"";
    for (const char* p = name; *p; ++p)
        out += *p == '"' ? std::string("\"\"") : std::string(1, *p);
    return out + "\"";
}

struct OddTable {
    const char* name;     // the real name
    const char* create;   // run by the library with the function and the collation at hand
    const char* stored;   // then written over the table's schema row, or null
    QStringList columns;  // the columns the viewer shows
    const char* expected; // the select list giving the rows the viewer shows, from the source as built
    const char* order;    // the order of the table's b-tree
    bool standIn;         // the working database does not run its text
};

// Every table holds the values a (integer) and b (text) in three rows, distinct per table.
const OddTable kTables[] = {
    {"my_sqlite_stat_data", "(a INTEGER, b TEXT)", nullptr, {"a", "b"}, "a, b", "rowid", false},
    {"a/b", "(a INTEGER, b TEXT)", nullptr, {"a", "b"}, "a, b", "rowid", false},
    {"a\\b", "(a INTEGER, b TEXT)", nullptr, {"a", "b"}, "a, b", "rowid", false},
    {"a_b", "(a INTEGER, b TEXT)", nullptr, {"a", "b"}, "a, b", "rowid", false},
    {"[br]", "(a INTEGER, b TEXT)", nullptr, {"a", "b"}, "a, b", "rowid", false},
    {"br", "(a INTEGER, b TEXT)", nullptr, {"a", "b"}, "a, b", "rowid", false},
    {"q\"x", "(a INTEGER, b TEXT)", nullptr, {"a", "b"}, "a, b", "rowid", false},
    {"q x", "(a INTEGER, b TEXT)", nullptr, {"a", "b"}, "a, b", "rowid", false},
    {" sp ", "(a INTEGER, b TEXT)", nullptr, {"a", "b"}, "a, b", "rowid", false},
    // Commas in a name: the fields of its schema entry are read around them.
    {"x,x,5", "(a INTEGER, b TEXT)", nullptr, {"a", "b"}, "a, b", "rowid", false},
    {"chk", "(a INTEGER CHECK (mark(a) > 0), b TEXT)", nullptr, {"a", "b"}, "a, b", "rowid", true},
    // The library looks at a DEFAULT only when it is used: this text runs.
    {"dflt", "(a INTEGER, b TEXT DEFAULT (mark('z')))", nullptr, {"a", "b"}, "a, b", "rowid", false},
    // A VIRTUAL column is in no record and shows empty; a STORED one shows what the file holds.
    {"gen", "(a INTEGER, v AS (mark(a) + 1) VIRTUAL, b TEXT, s INTEGER AS (mark(a) * 2) STORED)", nullptr,
     {"a", "v", "b", "s"}, "a, '', b, s", "rowid", true},
    {"coll", "(a INTEGER, b TEXT COLLATE backwards)", nullptr, {"a", "b"}, "a, b", "rowid", true},
    // The key column comes first in the records: the values stay under their own headings.
    {"wr", "(a INTEGER CHECK (mark(a) > 0), b TEXT PRIMARY KEY) WITHOUT ROWID", nullptr, {"a", "b"}, "a, b", "b",
     true},
    {"multi", "(a INTEGER, b TEXT)", "CREATE TABLE multi(a INTEGER, b TEXT); CREATE TABLE pwned(x)", {"a", "b"},
     "a, b", "rowid", true},
    // Were its CHECK kept, no row of it could be stored.
    {"tmp", "(a INTEGER, b TEXT)", "CREATE TEMP TABLE tmp(a INTEGER CHECK (a < 0), b TEXT)", {"a", "b"}, "a, b",
     "rowid", true},
    {"sel", "(a INTEGER, b TEXT)", "CREATE TABLE sel AS SELECT 1 AS a, 'x' AS b", {"column1", "column2"}, "a, b",
     "rowid", true},
    {"dup", "(a INTEGER, b TEXT)", "CREATE TABLE dup(a, a)", {"column1", "column2"}, "a, b", "rowid", true},
};

// In each text encoding of the file.
class OddTables : public ExportTest, public testing::WithParamInterface<const char*> {
protected:
    std::map<std::string, std::vector<QStringList>> expected;

    void SetUp() override
    {
        Build([&](DbBuilder& b) {
            sqlite3_create_function(b.Db(), "mark", 1, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr, Mark, nullptr,
                                    nullptr);
            sqlite3_create_collation(b.Db(), "backwards", SQLITE_UTF8, nullptr, Backwards);
            int k = 0;
            for (const OddTable& t : kTables) {
                ++k;
                b.Exec("CREATE TABLE " + Quoted(t.name) + t.create);
                for (int r = 1; r <= 3; ++r)
                    b.Run("INSERT INTO " + Quoted(t.name) + "(a, b) VALUES(?, ?)",
                          {int64_t(k * 10 + r), "t" + std::to_string(k) + " row " + std::to_string(r)});
                expected[t.name] = RowsOn(b.Db(), std::string("SELECT ") + t.expected + " FROM " + Quoted(t.name)
                                                      + " ORDER BY " + t.order);
            }
            // A view whose text holds the words of a table's definition stays a view alone.
            b.Exec("CREATE VIEW note AS SELECT 'CREATE TABLE' AS t");
            // The library's own statistics table beside the one that only looks like it.
            b.Exec("CREATE INDEX stat_a ON my_sqlite_stat_data(a)");
            b.Exec("ANALYZE");
            b.Exec("PRAGMA writable_schema = ON");
            for (const OddTable& t : kTables)
                if (t.stored)
                    b.Run("UPDATE sqlite_master SET sql = ? WHERE name = ?", {std::string(t.stored), std::string(t.name)});
            b.Exec("PRAGMA writable_schema = OFF");
        }, DbOptions {4096, GetParam()});
    }
};

TEST_P(OddTables, EachShowsWithItsRowsAndReachesEveryExport)
{
    QStringList names = engine.m_arrTableNames;
    for (const OddTable& t : kTables) {
        SCOPED_TRACE(t.name);
        EXPECT_TRUE(names.removeOne(t.name));
        auto shown = ShowTable(engine, db, t.name);
        QStringList columns;
        for (const auto& c : shown->tabs.columns)
            columns.append(c->m_strName);
        EXPECT_EQ(columns, t.columns);
        EXPECT_EQ(shown->pane.lists[0], expected[t.name]);
    }
    // Nothing else: no table of a refused text's second statement.
    EXPECT_EQ(names, QStringList {"sqlite_stat1"});

    // SQLite: every table with its rows; the look-alike of a statistics table gets its own CREATE.
    const QString sqliteOut = platform::JoinPath(Save({EXPORT_SQLITE}), "source.db");
    for (const OddTable& t : kTables) {
        SCOPED_TRACE(t.name);
        // The VIRTUAL column has no value in the file: the export computes NULL for it.
        std::string list;
        for (const QString& c : t.columns)
            list += (list.empty() ? "" : ", ") + (c == "v" ? std::string("''") : Quoted(c.toUtf8().constData()));
        EXPECT_EQ(RowsOf(sqliteOut, "SELECT " + list + " FROM " + Quoted(t.name) + " ORDER BY "
                                        + (std::string(t.order) == "b" ? "\"b\"" : "rowid")),
                  expected[t.name]);
    }
    EXPECT_EQ(RowsOf(sqliteOut, "SELECT sql FROM sqlite_master WHERE name = 'my_sqlite_stat_data'"),
              std::vector<QStringList> {{"CREATE TABLE \"my_sqlite_stat_data\"(a INTEGER, b TEXT)"}});
    EXPECT_TRUE(RowsOf(sqliteOut, "SELECT name FROM sqlite_master WHERE name = 'pwned'").empty());

    // CSV: each table one file of its own with its header and rows, every file inside the folder.
    const QString csvOut = Save({EXPORT_CSV});
    EXPECT_EQ(FilesBelow(target).size(), FilesBelow(csvOut).size() + 1); // + the SQLite export
    std::map<QString, std::vector<QStringList>> csvFiles;
    for (const QString& file : QDir(csvOut).entryList({"*.csv"}, QDir::Files)) {
        QByteArray bytes = ReadFileBytes(platform::JoinPath(csvOut, file));
        csvFiles[file] = ParseCsv(bytes.mid(3));
    }
    for (const OddTable& t : kTables) {
        SCOPED_TRACE(t.name);
        std::vector<QStringList> records {t.columns};
        records.insert(records.end(), expected[t.name].begin(), expected[t.name].end());
        EXPECT_EQ(std::count_if(csvFiles.begin(), csvFiles.end(), [&](const auto& f) { return f.second == records; }), 1);
    }

    // PDF: each table's rows go to one file of its own inside the folder.
    {
        FakeModule module;
        const QString pdfOut = Save({EXPORT_PDF});
        std::map<std::string, QStringList> texts;
        for (const FakePdfCall& call : module.Writes()) {
            EXPECT_EQ(QFileInfo(QString::fromStdString(call.path)).path(), pdfOut);
            texts[call.path].append(QString::fromStdString(call.text));
        }
        // The file whose texts are the table's rows, one each, every value in its row's text.
        const auto holdsRows = [](const QStringList& got, const std::vector<QStringList>& rows) {
            if (got.size() != qsizetype(rows.size()))
                return false;
            for (size_t r = 0; r < rows.size(); ++r)
                for (const QString& value : rows[r])
                    if (!got[qsizetype(r)].contains(value))
                        return false;
            return true;
        };
        for (const OddTable& t : kTables) {
            SCOPED_TRACE(t.name);
            EXPECT_EQ(std::count_if(texts.begin(), texts.end(),
                                    [&](const auto& f) { return holdsRows(f.second, expected[t.name]); }),
                      1);
        }
    }

    // Once per table in the deep log: at the Open, and at the SQLite export.
    const QString log = DeepLogText(folders.ProgramFolder());
    for (const OddTable& t : kTables) {
        SCOPED_TRACE(t.name);
        const QString table = QStringLiteral("Table \"%1\": ").arg(t.name);
        EXPECT_EQ(log.count(table + "the working database did not run its CREATE statement"), t.standIn ? 1 : 0);
        EXPECT_EQ(log.count(table + "the export database did not run its CREATE statement"), t.standIn ? 1 : 0);
    }
    EXPECT_TRUE(boxes.requests.empty());
}

INSTANTIATE_TEST_SUITE_P(Encodings, OddTables, testing::Values("UTF-8", "UTF-16le", "UTF-16be"));

// The definitions made for a refused text: names double-quoted, the type words, keys, NOT NULL,
// literal defaults and the options; no expression, collation or constraint of the text.
TEST(StandInDefinition, BuiltFromTheTokensOfTheColumnList)
{
    struct Case {
        const char* sql;
        const char* columns; // ColumnsDefinition, or "" when the text gives no column list
        const char* names;   // NamesDefinition
    };
    const Case cases[] = {
        {"CREATE TABLE t(a INTEGER PRIMARY KEY DESC ON CONFLICT REPLACE AUTOINCREMENT, b VARCHAR (20) NOT NULL "
         "DEFAULT 'x''y' CHECK (f(b) > 0) COLLATE mine, c DECIMAL(10, -5) REFERENCES p(id) ON DELETE SET NULL "
         "NOT DEFERRABLE INITIALLY DEFERRED UNIQUE, d DEFAULT -1.5e3, e DEFAULT (0x1F), f DEFAULT (g()), "
         "h DEFAULT x'0aFF' NULL, i DEFAULT ident NOT NULL)",
         "CREATE TABLE \"t\"(\"a\" INTEGER PRIMARY KEY DESC AUTOINCREMENT, \"b\" VARCHAR(20) NOT NULL DEFAULT "
         "'x''y', \"c\" DECIMAL(10,-5), \"d\" DEFAULT -1.5e3, \"e\" DEFAULT (0x1F), \"f\", \"h\" DEFAULT X'0aFF', "
         "\"i\" NOT NULL)",
         "CREATE TABLE \"t\"(\"a\", \"b\", \"c\", \"d\", \"e\", \"f\", \"h\", \"i\")"},
        // Quoted names of every kind; a table key of plain names; options after the list.
        {"CREATE TEMP TABLE IF NOT EXISTS temp.\"we\"\"ird\"([x y] TEXT, `b``q` \"my type\", 'lit', "
         "CONSTRAINT pk PRIMARY KEY (\"x y\" COLLATE nocase DESC, `b``q`), UNIQUE (lit), CHECK (x > 0), "
         "FOREIGN KEY (lit) REFERENCES o(k)) WITHOUT ROWID, STRICT; DROP TABLE x",
         "CREATE TABLE \"we\"\"ird\"(\"x y\" TEXT, \"b`q\" \"my type\", \"lit\", PRIMARY KEY(\"x y\", \"b`q\")) "
         "WITHOUT ROWID, STRICT",
         "CREATE TABLE \"we\"\"ird\"(\"x y\", \"b`q\", \"lit\")"},
        // Generated columns: a STORED one is in the records, a VIRTUAL one in none.
        {"CREATE TABLE g(a, v GENERATED ALWAYS AS (a * f(a)) NOT NULL, s INT AS (f(a)) STORED, "
         "w AS (1) VIRTUAL, PRIMARY KEY (a + 1))",
         "CREATE TABLE \"g\"(\"a\", \"v\" AS (NULL) VIRTUAL, \"s\" INT, \"w\" AS (NULL) VIRTUAL)",
         "CREATE TABLE \"g\"(\"a\", \"v\" AS (NULL) VIRTUAL, \"s\", \"w\" AS (NULL) VIRTUAL)"},
        // Names that begin with a constraint word are columns; WITHOUT makes no option but before ROWID.
        {"CREATE TABLE c(checked INT, primary_key TEXT, unique_code, constraints, foreign_id, CHECK (checked > 0)) "
         "WITHOUT OIDS",
         "CREATE TABLE \"c\"(\"checked\" INT, \"primary_key\" TEXT, \"unique_code\", \"constraints\", \"foreign_id\")",
         "CREATE TABLE \"c\"(\"checked\", \"primary_key\", \"unique_code\", \"constraints\", \"foreign_id\")"},
        {"CREATE TABLE s AS SELECT 1 AS a", "", ""},
        {"DROP TABLE s", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sql);
        const RecoveredTable table = ReadTableDefinition(QString::fromUtf8(c.sql));
        EXPECT_EQ(table.hasColumnList, *c.columns != 0);
        if (!table.hasColumnList)
            continue;
        EXPECT_EQ(ColumnsDefinition(table, table.name), QString::fromUtf8(c.columns));
        EXPECT_EQ(NamesDefinition(table, table.name), QString::fromUtf8(c.names));
    }
    EXPECT_EQ(ReadTableDefinition("CREATE TABLE s AS SELECT 1 AS a").name, "s");
    EXPECT_EQ(PositionalDefinition("p", 0), "CREATE TABLE \"p\"(\"column1\")");
    EXPECT_EQ(PositionalDefinition("p", 3), "CREATE TABLE \"p\"(\"column1\", \"column2\", \"column3\")");
}

// A text that names no columns: as many columns as the widest record holds values, found through
// interior pages and record headers that go on in overflow pages.
TEST(StandInDefinition, ColumnsByPositionCountTheWidestRecord)
{
    TestFolders folders;
    MessageBoxRecorder boxes;
    const QString db = folders.Path("wide.db");
    std::map<std::string, int> roots;
    {
        DbBuilder b(db, DbOptions {512});
        b.Exec("CREATE TABLE narrow(a, b)");
        b.Exec("WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c WHERE x < 400) "
               "INSERT INTO narrow SELECT x, 'row ' || x FROM c");
        b.Exec("ALTER TABLE narrow ADD COLUMN c");
        b.Run("INSERT INTO narrow VALUES(?, ?, ?)", {int64_t(401), std::string("last"), int64_t(3)});
        std::string columns;
        for (int c = 1; c <= 700; ++c)
            columns += (c > 1 ? ", c" : "c") + std::to_string(c);
        b.Exec("CREATE TABLE wide(" + columns + ")");
        b.Exec("INSERT INTO wide(c1, c700) VALUES(1, 700)");
        for (const char* table : {"narrow", "wide"})
            roots[table] = RowsOn(b.Db(), std::string("SELECT rootpage FROM sqlite_master WHERE name = '") + table
                                              + "'")[0][0].toInt();
        b.Exec("PRAGMA writable_schema = ON");
        b.Exec("UPDATE sqlite_master SET sql = 'CREATE TABLE narrow AS SELECT 1' WHERE name = 'narrow'");
        b.Exec("UPDATE sqlite_master SET sql = 'CREATE TABLE wide AS SELECT 1' WHERE name = 'wide'");
        b.Exec("PRAGMA writable_schema = OFF");
    }
    CorvanaSQLiteParser engine;
    ASSERT_TRUE(OpenLikeTheViewer(engine, db));
    ASSERT_TRUE(engine.SwitchToDatabase(db));
    const struct {
        const char* table;
        qsizetype columns;
    } cases[] = {{"narrow", 3}, {"wide", 700}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.table);
        EXPECT_EQ(engine.MaxRecordValues(roots[c.table]), c.columns);
        auto shown = ShowTable(engine, db, c.table);
        ASSERT_EQ(qsizetype(shown->tabs.columns.size()), c.columns);
        EXPECT_EQ(shown->tabs.columns.back()->m_strName, QStringLiteral("column%1").arg(c.columns));
    }
    EXPECT_TRUE(boxes.requests.empty());
}

} // namespace
