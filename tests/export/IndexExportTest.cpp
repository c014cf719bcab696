// Every kind of index definition reaches the SQLite export as the file holds it, and the export
// database uses it: its query plans search with it, a UNIQUE one refuses a duplicate.
#include "ExportTestSupport.h"

#include "fixtures/DbBuilder.h"

#include <QFileInfo>

#include <sqlite3.h>

// Rows read with the library compare value by value, BLOBs by their bytes.
static bool operator==(const Blob& a, const Blob& b)
{
    return a.bytes == b.bytes;
}

namespace {

// The query plan's details for a statement.
std::string PlanOf(const QString& db, const std::string& sql)
{
    std::string plan;
    for (const DbRow& row : QueryRows(db, "EXPLAIN QUERY PLAN " + sql))
        plan += std::get<std::string>(row.at(3)) + "\n";
    return plan;
}

class IndexExport : public ExportTest {};

TEST_F(IndexExport, EveryKindOfIndexArrivesAndIsUsed)
{
    struct Case {
        const char* name;
        const char* create;
        const char* query; // a query whose plan searches with the index
    };
    const Case cases[] = {
        {"plain", "CREATE INDEX plain ON t(a)", "SELECT * FROM t WHERE a = 5"},
        {"unique_b", "CREATE UNIQUE INDEX unique_b ON t(b)", "SELECT * FROM t WHERE b = 'b5'"},
        {"partial", "CREATE INDEX partial ON t(c) WHERE c > 100", "SELECT * FROM t WHERE c = 150 AND c > 100"},
        {"expression", "CREATE INDEX expression ON t(lower(d), a + 1)", "SELECT * FROM t WHERE lower(d) = 'x'"},
        {"nocase", "CREATE INDEX nocase ON t(d COLLATE NOCASE)", "SELECT * FROM t WHERE d = 'X' COLLATE NOCASE"},
        {"descending", "CREATE INDEX descending ON t(e DESC, a ASC)", "SELECT * FROM t WHERE e = 3 ORDER BY e DESC, a"},
        {"multi", "CREATE INDEX multi ON t(c, d, e)", "SELECT * FROM t WHERE c = 1 AND d = 'x' AND e = 2"},
        {"if_not_exists", "CREATE INDEX IF NOT EXISTS if_not_exists ON t(f)", "SELECT * FROM t WHERE f = 9"},
        {"quoted name", "CREATE INDEX \"quoted name\" ON t(\"weird col\")", "SELECT * FROM t WHERE \"weird col\" = 1"},
        {"spread", "CREATE   INDEX spread\n  ON t (\n    g\n  ) -- trailing comment", "SELECT * FROM t WHERE g = 2"},
    };
    Build([&](DbBuilder& b) {
        b.Exec("CREATE TABLE t(a INTEGER, b TEXT, c INTEGER, d TEXT, e INTEGER, f REAL, \"weird col\", g)");
        for (int i = 0; i < 50; ++i)
            b.Run("INSERT INTO t VALUES(?, ?, ?, ?, ?, ?, ?, ?)",
                  {int64_t(i), "b" + std::to_string(i), int64_t(i * 7), std::string(i % 2 ? "X" : "y"), int64_t(i % 5),
                   0.5 * i, int64_t(i % 3), int64_t(i)});
        for (const Case& c : cases)
            b.Exec(c.create);
    });
    const QString exported = Save(SaveChoice {EXPORT_SQLITE}) + "/" + QFileInfo(db).fileName();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string query = std::string("SELECT type, tbl_name, sql FROM sqlite_master WHERE name = '") + c.name + "'";
        const std::vector<DbRow> source = QueryRows(db, query);
        ASSERT_EQ(source.size(), 1u);
        EXPECT_EQ(QueryRows(exported, query), source);
        // The export database plans with it as the source does.
        const std::string plan = PlanOf(exported, c.query);
        EXPECT_NE(plan.find(std::string("INDEX ") + (c.name == std::string("quoted name") ? "quoted name" : c.name)),
                  std::string::npos)
            << plan;
        EXPECT_EQ(plan, PlanOf(db, c.query));
    }
    // The rows all arrived, and the UNIQUE index holds: a duplicate is refused.
    EXPECT_EQ(QueryRows(exported, "SELECT count(*) FROM t"), QueryRows(db, "SELECT count(*) FROM t"));
    sqlite3* handle = nullptr;
    ASSERT_EQ(sqlite3_open(exported.toUtf8().constData(), &handle), SQLITE_OK);
    EXPECT_EQ(sqlite3_exec(handle, "INSERT INTO t(b) VALUES('b5')", nullptr, nullptr, nullptr), SQLITE_CONSTRAINT);
    sqlite3_close(handle);
}

} // namespace
