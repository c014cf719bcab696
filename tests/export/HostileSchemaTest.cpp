// A file's DEFAULT, CHECK and generated expressions never run for the rows it holds: the SQLite
// export and the CSV files hold what the library reads from the file, the export stays small and
// quick, keeps the file's own schema text where that text stands, and carries sqlite_sequence.
#include "ExportTestSupport.h"

#include "fixtures/DbBuilder.h"
#include "platform/Clock.h"
#include "platform/FileSystem.h"

#include <QFileInfo>

#include <sqlite3.h>

namespace {

enum class Text { Stands, Plain, Either };

struct HostileTable {
    const char* name;
    const char* create;              // run by the library, then its rows are written
    const char* stored;              // then written over the table's schema row, or null
    const char* columns;             // the select list compared with the library's reading
    Text text;                       // whether the export keeps the file's own text
};

// Each table gets rows 1..4 in column a before `stored` replaces its text; a text with more
// columns than the table was created with makes those rows short records.
const HostileTable kTables[] = {
    {"fn", "(a)", "CREATE TABLE fn(a, b DEFAULT (nosuch()))", "a, b", Text::Stands},
    {"ext", "(a)", "CREATE TABLE ext(a, b DEFAULT (load_extension('nothing')))", "a, b", Text::Stands},
    {"hex", "(a)", "CREATE TABLE hex(a, b DEFAULT 0x1234567890abcdef01, c INTEGER DEFAULT -0x8000000000000000)",
     "a, b, c", Text::Stands},
    {"big", "(a)", "CREATE TABLE big(a, b DEFAULT (zeroblob(50000000)))", "a, b", Text::Stands},
    // An expression reads NULL, and the columns after it still get their own defaults.
    {"now", "(a)",
     "CREATE TABLE now(a, b DEFAULT CURRENT_TIMESTAMP, c DEFAULT (random()), d DEFAULT (1 + 2), e DEFAULT 'after')",
     "a, b, c, d, e", Text::Stands},
    // The literal forms the library does read.
    {"lit", "(a)",
     "CREATE TABLE lit(a, b REAL DEFAULT (-(-5)), c INTEGER DEFAULT \"12\", d DEFAULT ident, e DEFAULT -'3', "
     "f TEXT DEFAULT (- 0x10), g DEFAULT (('x')), h DEFAULT (+'x'), i INTEGER DEFAULT (-(-9223372036854775808)), "
     "j DEFAULT (-'abc'), k DEFAULT (-'3abc'), l DEFAULT (-x'41'), m TEXT DEFAULT (-(2.50)), n NUMERIC DEFAULT '1e3', "
     "o DEFAULT (-(-0x10)), p TEXT DEFAULT (-'2.5'), q TEXT DEFAULT (-(-5)), r TEXT DEFAULT 5, s REAL DEFAULT 7, "
     "t TEXT DEFAULT (-(-1e20)), u TEXT DEFAULT (-'7'))",
     "a, b, c, d, e, f, g, h, i, j, k, l, m, n, o, p, q, r, s, t, u", Text::Stands},
    {"cast", "(a)",
     "CREATE TABLE cast(a, b DEFAULT (CAST('12abc' AS INTEGER)), c DEFAULT (CAST(2.7 AS INT)), "
     "d DEFAULT (CAST(5 AS TEXT)), e DEFAULT (CAST('3' AS REAL)), f DEFAULT (CAST(x'41' AS TEXT)), "
     "g DEFAULT (CAST('a' AS BLOB)), h DEFAULT (CAST(1.0 AS TEXT)), i DEFAULT (CAST('1e3' AS NUMERIC)), "
     "j DEFAULT (CAST(NULL AS TEXT)), k INTEGER DEFAULT (CAST('7' AS TEXT)), l DEFAULT (CAST(-2.5 AS INTEGER)), "
     "m DEFAULT (CAST(' 1e3x' AS REAL)), n DEFAULT (CAST(1e30 AS INTEGER)), o DEFAULT (CAST('x' AS VARCHAR(3))))",
     "a, b, c, d, e, f, g, h, i, j, k, l, m, n, o", Text::Stands},
    // A row older than a NOT NULL column without a usable default holds NULL there.
    {"nn", "(a)", "CREATE TABLE nn(a, b TEXT NOT NULL DEFAULT (nosuch()))", "a, b", Text::Plain},
    {"gen", "(a INTEGER, z AS (a * 2) STORED, v AS (a + 1) VIRTUAL)",
     "CREATE TABLE gen(a INTEGER, z AS (zeroblob(50000000)) STORED, v AS (zeroblob(50000000)) VIRTUAL)", "a, z",
     Text::Stands},
    {"chk", "(a INTEGER)", "CREATE TABLE chk(a INTEGER CHECK (nosuch(a)))", "a", Text::Plain},
    // Its check builds no text larger than the export allows: quick, and the text may stand
    // when the check ends within the time bound.
    {"slow", "(a INTEGER)", "CREATE TABLE slow(a INTEGER, CHECK (length(printf('%.*c', 999999999, 'x')) > 0))", "a",
     Text::Either},
    {"neg", "(a INTEGER)", "CREATE TABLE neg(a INTEGER CONSTRAINT pos CHECK (a > 2))", "a", Text::Plain},
    // The first AUTOINCREMENT table: the library makes sqlite_sequence right after it, and the
    // table still gets its own text back.
    {"autoinc", "(id INTEGER PRIMARY KEY AUTOINCREMENT, a NOT NULL DEFAULT 1)", nullptr, "id, a", Text::Stands},
    // A foreign-key action's SET DEFAULT is no DEFAULT clause.
    {"fk", "(a INTEGER, p INTEGER DEFAULT 0 REFERENCES fn(a) ON DELETE SET DEFAULT ON UPDATE CASCADE)", nullptr,
     "a, p", Text::Stands},
    // An ordinary table: its text stands, keys, collations and clauses included.
    {"plain", "(id INTEGER PRIMARY KEY, a INTEGER NOT NULL DEFAULT 7 CHECK (a > 0), t TEXT COLLATE NOCASE UNIQUE, "
              "s INT AS (a * 3) STORED, CHECK (a < 100))",
     nullptr, "id, a, t, s", Text::Stands},
};

std::string Quoted(const char* name)
{
    return std::string("\"") + name + "\"";
}

bool Same(const DbValue& a, const DbValue& b)
{
    if (a.index() != b.index())
        return false;
    if (std::holds_alternative<Blob>(a))
        return std::get<Blob>(a).bytes == std::get<Blob>(b).bytes;
    if (std::holds_alternative<int64_t>(a))
        return std::get<int64_t>(a) == std::get<int64_t>(b);
    if (std::holds_alternative<double>(a))
        return std::get<double>(a) == std::get<double>(b);
    if (std::holds_alternative<std::string>(a))
        return std::get<std::string>(a) == std::get<std::string>(b);
    return true;
}

std::string Describe(const std::vector<DbRow>& rows)
{
    std::string out;
    for (const DbRow& row : rows) {
        out += "(";
        for (const DbValue& v : row)
            out += std::to_string(v.index()) + ":" + ViewerText(v).toStdString() + " ";
        out += ")";
    }
    return out;
}

bool SameRows(const std::vector<DbRow>& a, const std::vector<DbRow>& b)
{
    if (a.size() != b.size())
        return false;
    for (size_t r = 0; r < a.size(); ++r) {
        if (a[r].size() != b[r].size())
            return false;
        for (size_t c = 0; c < a[r].size(); ++c)
            if (!Same(a[r][c], b[r][c]))
                return false;
    }
    return true;
}

std::string SqlText(const std::vector<DbRow>& rows)
{
    return rows.empty() || rows[0].empty() || !std::holds_alternative<std::string>(rows[0][0])
        ? std::string()
        : std::get<std::string>(rows[0][0]);
}

class HostileSchema : public ExportTest {
protected:
    void BuildAll()
    {
        Build([](DbBuilder& b) {
            for (const HostileTable& t : kTables) {
                b.Exec(std::string("CREATE TABLE ") + t.name + t.create);
                for (int r = 1; r <= 4; ++r)
                    b.Run("INSERT INTO " + Quoted(t.name) + "(a) VALUES(?)", {int64_t(r)});
            }
            // An AUTOINCREMENT table whose counter is far ahead of its rows.
            b.Exec("CREATE TABLE seq(id INTEGER PRIMARY KEY AUTOINCREMENT, v TEXT)");
            for (int r = 1; r <= 9; ++r)
                b.Run("INSERT INTO seq(v) VALUES(?)", {std::string("r") + std::to_string(r)});
            b.Exec("UPDATE sqlite_sequence SET seq = 32000000 WHERE name = 'seq'");
            b.Exec("PRAGMA writable_schema = ON");
            for (const HostileTable& t : kTables)
                if (t.stored)
                    b.Run("UPDATE sqlite_master SET sql = ? WHERE name = ?", {std::string(t.stored), std::string(t.name)});
            b.Exec("PRAGMA writable_schema = OFF");
        });
    }
    QString ExportPath(const QString& folder) const { return platform::JoinPath(folder, QFileInfo(db).fileName()); }
};

TEST_F(HostileSchema, RowsAreTheFilesOwnAndTheSchemaTextStandsWhereItCan)
{
    BuildAll();
    for (const bool media : {false, true}) {
        SCOPED_TRACE(media ? "media" : "no media");
        const QString folder = Save({EXPORT_SQLITE, true, false, media});
        const QString out = ExportPath(folder);
        qint64 bytes = 0;
        for (const QString& file : FilesBelow(folder))
            bytes += QFileInfo(platform::JoinPath(folder, file)).size();
        EXPECT_LT(bytes, 1 << 20);
        EXPECT_EQ(SqlText(QueryRows(out, "PRAGMA integrity_check")), "ok");
        for (const HostileTable& t : kTables) {
            SCOPED_TRACE(t.name);
            const std::string query = std::string("SELECT ") + t.columns + ", typeof(a) FROM " + Quoted(t.name)
                + " ORDER BY rowid";
            const auto expected = QueryRows(db, query);
            const auto got = QueryRows(out, query);
            EXPECT_EQ(expected.size(), 4u);
            EXPECT_TRUE(SameRows(got, expected)) << Describe(got) << " vs " << Describe(expected);
            const std::string sql = "SELECT sql FROM sqlite_master WHERE name = '" + std::string(t.name) + "'";
            if (t.text == Text::Stands) {
                EXPECT_EQ(SqlText(QueryRows(out, sql)), SqlText(QueryRows(db, sql)));
            } else if (t.text == Text::Plain) {
                EXPECT_NE(SqlText(QueryRows(out, sql)), SqlText(QueryRows(db, sql)));
            }
        }
        // The file's counter, not the one its rows would give: the next rowid goes on from it.
        EXPECT_EQ(SqlText(QueryRows(out, "SELECT CAST(seq AS TEXT) FROM sqlite_sequence WHERE name = 'seq'")),
                  "32000000");
        EXPECT_TRUE(boxes.requests.empty());
    }

    // The CSV files hold the same values.
    const QString csv = Save({EXPORT_CSV, true, false, false});
    for (const HostileTable& t : kTables) {
        SCOPED_TRACE(t.name);
        const auto expected = QueryRows(db, std::string("SELECT ") + t.columns + " FROM " + Quoted(t.name) + " ORDER BY rowid");
        const auto records = ParseCsv(ReadFileBytes(platform::JoinPath(csv, QString(t.name) + ".csv")).mid(3));
        ASSERT_EQ(records.size(), expected.size() + 1);
        for (size_t r = 0; r < expected.size(); ++r)
            for (size_t c = 0; c < expected[r].size(); ++c)
                EXPECT_TRUE(c < size_t(records[r + 1].size())
                            && (FieldMatches(records[r + 1][qsizetype(c)], expected[r][c])
                                || std::holds_alternative<Blob>(expected[r][c])))
                    << "row " << r << " column " << c;
    }
}

// A statement of the file's own text that runs past the time bound is stopped and told as that
// object not saved; the save goes on with the next one.
TEST_F(HostileSchema, AStatementPastTheTimeBoundIsStoppedAndTheSaveGoesOn)
{
    Build([](DbBuilder& b) {
        b.Exec("CREATE TABLE t(a INTEGER, b TEXT)");
        b.Exec("BEGIN");
        for (int r = 0; r < 3000; ++r)
            b.Run("INSERT INTO t VALUES(?, ?)", {int64_t(r), std::string("v") + std::to_string(r)});
        b.Exec("COMMIT");
        b.Exec("CREATE INDEX t_b ON t(lower(b), upper(b), a)");
        b.Exec("CREATE VIEW w AS SELECT a FROM t");
        b.Exec("CREATE TABLE small(x)");
        b.Exec("CREATE INDEX zz_small ON small(x)");
    });
    // Every look at the clock finds a second gone by.
    qint64 now = 0;
    platform::SetSteadyClockForTests([&] { return now += 1000; });
    const QString out = ExportPath(Save({EXPORT_SQLITE, true, false, false}));
    platform::SetSteadyClockForTests({});

    EXPECT_EQ(QueryRows(out, "SELECT a FROM t").size(), 3000u);
    EXPECT_TRUE(QueryRows(out, "SELECT name FROM sqlite_master WHERE name = 't_b'").empty());
    EXPECT_EQ(QueryRows(out, "SELECT name FROM sqlite_master WHERE name IN ('w', 'zz_small')").size(), 2u);
    bool told = false;
    for (const ExportOutcome::Object& object : engine.m_exportOutcome.Objects())
        if (object.name == QLatin1String("t_b"))
            told = object.failure && object.failure->reason.contains(QLatin1String("was stopped"));
    EXPECT_TRUE(told);
    EXPECT_FALSE(engine.m_exportOutcome.Ended());
}

} // namespace
