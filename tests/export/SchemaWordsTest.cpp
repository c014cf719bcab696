// The words of a schema: statement words matched whole and in any letter case (names that only
// begin with such a word are names), the declared type that makes a column the rowid column, the
// declared types the deleted-row search judges values by, and which deleted rows hold too little
// to be shown.
#include "ExportTestSupport.h"

#include "fixtures/DbBuilder.h"
#include "fixtures/TestEnvironment.h"

#include <QFileInfo>

// Rows read with the library compare value by value, BLOBs by their bytes.
static bool operator==(const Blob& a, const Blob& b)
{
    return a.bytes == b.bytes;
}

namespace {

using Rows = std::vector<QStringList>;

// Rewrites the stored CREATE text of an object, as a crafted or damaged file may hold it.
void SetStoredSql(DbBuilder& b, const std::string& name, const std::string& sql)
{
    b.Exec("PRAGMA writable_schema = ON");
    b.Run("UPDATE sqlite_master SET sql = ? WHERE name = ?", {sql, name});
    b.Exec("PRAGMA writable_schema = OFF");
}

class SchemaWords : public ExportTest {};

// Tables whose names begin with a word of the statement are run in the working database like any
// other, and show their rows.
TEST_F(SchemaWords, TableNamesThatBeginWithAStatementWordAreNames)
{
    const char* const creates[] = {
        "CREATE TABLE IF_DATA(x TEXT)",
        "CREATE TABLE IF NOT EXISTS EXISTS_LIST(x TEXT)",
        "CREATE TABLE TEMP_VALUES(x TEXT)",
        "CREATE TABLE TEMPORARY_ROWS(x TEXT)",
        "CREATE TABLE main_copy(x TEXT)",
        "CREATE TABLE main.in_main(x TEXT)",
        "CREATE TABLE TABLE_INDEX(x TEXT)",
        "CREATE TABLE CREATE_LOG(x TEXT)",
        "CREATE TABLE \"if\"(x TEXT)",
        "CREATE TABLE [temp](x TEXT)",
        "CREATE TABLE AS_OF(x TEXT)",
    };
    Build([&](DbBuilder& b) {
        for (const char* create : creates)
            b.Exec(create);
        for (const DbRow& row : QueryRows(db, "SELECT name FROM sqlite_master WHERE type = 'table'")) {
            const std::string name = std::get<std::string>(row.at(0));
            b.Run("INSERT INTO \"" + name + "\" VALUES(?)", {"in " + name});
        }
    });
    QStringList expected;
    for (const DbRow& row : QueryRows(db, "SELECT name FROM sqlite_master WHERE type = 'table'"))
        expected.append(QString::fromStdString(std::get<std::string>(row.at(0))));
    ASSERT_EQ(expected.size(), qsizetype(std::size(creates)));
    QStringList names = engine.m_arrTableNames;
    names.sort();
    expected.sort();
    EXPECT_EQ(names, expected);
    for (const QString& name : expected) {
        SCOPED_TRACE(name.toStdString());
        EXPECT_EQ(ShowTable(engine, db, name)->pane.lists[0], (Rows {{"in " + name}}));
    }
}

// A view, index or trigger goes into the SQLite export whatever the letter case of its statement
// words and whatever its name begins with; the definition arrives as the file holds it.
TEST_F(SchemaWords, DefinitionsReachTheExportWhateverTheCaseOfTheirWords)
{
    struct Case {
        const char* name;
        const char* stored; // "": as the library stores it
        const char* create;
    };
    const Case cases[] = {
        {"lower_INDEX", "create index lower_INDEX on t(a)", "CREATE INDEX lower_INDEX ON t(a)"},
        {"MIXED_INDEX", "Create Unique Index MIXED_INDEX On t(b)", "CREATE INDEX MIXED_INDEX ON t(b)"},
        {"UNIQUE_INDEX", "", "CREATE INDEX UNIQUE_INDEX ON t(a, b)"},
        {"INDEXED_BY", "", "CREATE INDEX INDEXED_BY ON t(b, a)"},
        {"lower_VIEW", "create view lower_VIEW as select a from t", "CREATE VIEW lower_VIEW AS SELECT a FROM t"},
        {"VIEW_OF_VIEWS", "", "CREATE VIEW VIEW_OF_VIEWS AS SELECT b FROM t"},
        {"lower_TRIGGER", "create trigger lower_TRIGGER after insert on t begin select 1; end",
         "CREATE TRIGGER lower_TRIGGER AFTER INSERT ON t BEGIN SELECT 1; END"},
        {"TRIGGER_ON_TRIGGER", "", "CREATE TRIGGER TRIGGER_ON_TRIGGER AFTER DELETE ON t BEGIN SELECT 2; END"},
    };
    Build([&](DbBuilder& b) {
        b.Exec("CREATE TABLE t(a TEXT, b TEXT)");
        b.Exec("INSERT INTO t VALUES('x', 'y')");
        for (const Case& c : cases) {
            b.Exec(c.create);
            if (*c.stored)
                SetStoredSql(b, c.name, c.stored);
        }
    });
    // What the library makes of each statement as the file holds it (it writes the leading words
    // of a definition its own way).
    const QString reference = folders.Path("reference.db");
    {
        DbBuilder b(reference);
        b.Exec("CREATE TABLE t(a TEXT, b TEXT)");
        for (const DbRow& row : QueryRows(db, "SELECT sql FROM sqlite_master WHERE name <> 't'"))
            b.Exec(std::get<std::string>(row.at(0)));
    }
    const QString out = Save(SaveChoice {EXPORT_SQLITE});
    const QString exported = out + "/" + QFileInfo(db).fileName();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string query = std::string("SELECT type, sql FROM sqlite_master WHERE name = '") + c.name + "'";
        ASSERT_EQ(QueryRows(reference, query).size(), 1u);
        EXPECT_EQ(QueryRows(exported, query), QueryRows(reference, query));
    }
}

// The rowid column is the one INTEGER PRIMARY KEY (the type in any letter case, and exactly that
// type): a stored NULL there shows and exports the rowid; in any other key column it stays NULL.
TEST_F(SchemaWords, OnlyAnIntegerPrimaryKeyIsTheRowidColumn)
{
    const char* const creates[] = {
        "CREATE TABLE t(id INTEGER PRIMARY KEY, v TEXT)",
        "CREATE TABLE t(id integer primary key, v TEXT)",
        "CREATE TABLE t(v TEXT, id Integer PRIMARY KEY)",
        "CREATE TABLE t(id INT PRIMARY KEY, v TEXT)",
        "CREATE TABLE t(id BIGINT PRIMARY KEY, v TEXT)",
        "CREATE TABLE t(id UNSIGNED INTEGER PRIMARY KEY, v TEXT)",
        "CREATE TABLE t(id INTEGERS PRIMARY KEY, v TEXT)",
        "CREATE TABLE t(id integer(8) PRIMARY KEY, v TEXT)",
        "CREATE TABLE t(id POINT PRIMARY KEY, v TEXT)",
        "CREATE TABLE t(id INTEGER, v TEXT, PRIMARY KEY(id, v))",
    };
    for (const char* create : creates) {
        SCOPED_TRACE(create);
        Build([&](DbBuilder& b) {
            b.Exec(create);
            for (int i = 0; i < 4; ++i)
                b.Run("INSERT INTO t(id, v) VALUES(?, ?)", {i % 2 ? DbValue(int64_t(100 + i)) : DbValue(), "row " + std::to_string(i)});
        });
        const std::string select = "SELECT * FROM t ORDER BY rowid";
        EXPECT_EQ(ShowTable(engine, db, "t")->pane.lists[0], LibraryRows(db, select));
        const QString out = Save(SaveChoice {EXPORT_SQLITE});
        EXPECT_EQ(QueryRows(out + "/" + QFileInfo(db).fileName(), select), QueryRows(db, select));
    }
}

// Deleted rows are read by the affinity of their columns' declared types, in any letter case: a
// row of values of the kinds the library stores for each type is found again.
TEST_F(SchemaWords, DeletedRowsAreReadByTheAffinityOfEveryDeclaredType)
{
    struct Case {
        const char* type;
        DbValue value;
        QString shown;
    };
    const Case cases[] = {
        {"INTEGER", int64_t(70000), "70000"},  {"int", int64_t(-5), "-5"},       {"BigInt", int64_t(1) << 40, "1099511627776"},
        {"POINT", int64_t(321), "321"},        {"INTERVAL", int64_t(9), "9"},    {"FLOATING POINT", int64_t(77), "77"},
        {"PRINTABLE_TEXT", int64_t(42), "42"}, // INT comes first
        {"TEXT", std::string("plain"), "plain"}, {"varchar(12)", std::string("short"), "short"},
        {"Clob", std::string("clob text"), "clob text"}, {"NCHAR(4)", std::string("four"), "four"},
        {"BLOB", Blob {{1, 2, 3, 4}}, ""},     {"blob", Blob {{5, 6, 7}}, ""},   {"", Blob {{8, 9}}, ""},
        {"", std::string("untyped"), "untyped"}, {"", int64_t(12345), "12345"}, {"MyBlobType", Blob {{1}}, ""},
        {"DATETIME", std::string("2024-02-29 10:00"), "2024-02-29 10:00"}, {"date", int64_t(20240229), "20240229"},
        {"numeric", std::string("n/a"), "n/a"}, {"DECIMAL(10,2)", int64_t(250), "250"}, {"boolean", int64_t(1000), "1000"},
    };
    Build([&](DbBuilder& b) {
        std::string create = "CREATE TABLE t(id INTEGER PRIMARY KEY";
        for (std::size_t i = 0; i < std::size(cases); ++i)
            create += ", c" + std::to_string(i) + " " + cases[i].type + ", m" + std::to_string(i) + " TEXT";
        b.Exec(create + ")");
        // One row per case, the case's value beside a marker; every other row is deleted, so
        // that each deleted row is a free block of its own.
        for (std::size_t i = 0; i < 2 * std::size(cases) + 1; ++i) {
            const std::string c = std::to_string(i / 2);
            if (i % 2 == 0) {
                b.Run("INSERT INTO t(m0) VALUES(?)", {std::string("kept")});
                continue;
            }
            b.Run("INSERT INTO t(c" + c + ", m" + c + ") VALUES(?, ?)", {cases[i / 2].value, "marker " + c});
        }
        b.Exec("DELETE FROM t WHERE m0 IS NOT 'kept'");
    });
    const Rows deleted = ShowTable(engine, db, "t")->pane.lists[2];
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(std::string("type \"") + cases[i].type + "\"");
        const int marker = 2 + 2 * int(i); // id, then c and m of each case
        const auto found = std::find_if(deleted.begin(), deleted.end(), [&](const QStringList& row) {
            return row.value(marker) == QStringLiteral("marker %1").arg(i);
        });
        ASSERT_NE(found, deleted.end()) << "the deleted row is not found";
        EXPECT_EQ(found->value(marker - 1), cases[i].shown);
    }
}

// A deleted row shows only when one of its values is a value of its own: empty texts, NULLs and
// BLOBs (which show empty) and the rowid column's stand-in are not enough. A stored text "NULL"
// or "0" is a value.
TEST_F(SchemaWords, DeletedRowsOfNothingButEmptiesAndTheRowidAreLeftOut)
{
    struct Case {
        DbValue a;
        DbValue b;
        bool shown;
    };
    // BLOBs of five bytes that are no UTF-8: no value of another type has their size and bytes,
    // so the first value's lost type is told by its size alone.
    const Blob blob {{0xFF, 0xFE, 0xFD, 0xFC, 0xFB}};
    const Case cases[] = {
        {blob, std::string("kept"), true},
        {blob, std::string(""), false},
        {blob, DbValue(), false},
        {blob, std::string("NULL"), true},
        {blob, std::string("0"), true},
        {blob, int64_t(0), true},
        {blob, Blob {{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}}, false},
    };
    // The rowid column in the middle; every row deleted alone, and the last one at the start of the
    // cell content area, where it keeps its rowid.
    const struct {
        const char* create;
        int b; // the column of b
    } tables[] = {{"CREATE TABLE t(a BLOB, id INTEGER PRIMARY KEY, b)", 2}, {"CREATE TABLE t(a BLOB, b, id INTEGER PRIMARY KEY)", 1}};
    for (const auto& [create, column] : tables) {
        SCOPED_TRACE(create);
        for (std::size_t i = 0; i < std::size(cases); ++i) {
            SCOPED_TRACE(i);
            Build([&](DbBuilder& b) {
                b.Exec(create);
                b.Run("INSERT INTO t(a, b) VALUES(?, ?)", {std::string("first"), std::string("live")});
                b.Run("INSERT INTO t(a, b) VALUES(?, ?)", {cases[i].a, cases[i].b});
                b.Run("INSERT INTO t(a, b) VALUES(?, ?)", {std::string("middle"), std::string("live")});
                b.Run("INSERT INTO t(a, b) VALUES(?, ?)", {cases[i].a, cases[i].b});
                b.Exec("DELETE FROM t WHERE b IS NOT 'live'");
            });
            const Rows deleted = ShowTable(engine, db, "t")->pane.lists[2];
            EXPECT_EQ(deleted.size(), cases[i].shown ? 2u : 0u);
            for (const QStringList& row : deleted)
                EXPECT_EQ(row.value(column), ViewerText(cases[i].b)) << row.join('|').toStdString();
        }
    }
}

} // namespace
