// Writes the fuzzer's seeds: one small database for every page size and text encoding, each with
// a rowid table holding every kind of value (some on overflow pages) and deleted rows, a WITHOUT
// ROWID table, generated columns, an index, a view and a trigger.
#include <sqlite3.h>

#include <cstdio>
#include <string>

namespace {

void Exec(sqlite3* db, const std::string& sql)
{
    char* error = nullptr;
    if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error) != SQLITE_OK)
        std::fprintf(stderr, "%s: %s\n", sql.c_str(), error ? error : "");
    sqlite3_free(error);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s <folder>\n", argv[0]);
        return 2;
    }
    const char* encodings[] = {"UTF-8", "UTF-16le", "UTF-16be"};
    for (int pageSize = 512; pageSize <= 65536; pageSize *= 2) {
        for (const char* encoding : encodings) {
            const std::string path = std::string(argv[1]) + "/seed-" + std::to_string(pageSize) + "-" + encoding + ".db";
            std::remove(path.c_str());
            sqlite3* db = nullptr;
            if (sqlite3_open(path.c_str(), &db) != SQLITE_OK)
                return 1;
            Exec(db, "PRAGMA page_size = " + std::to_string(pageSize));
            Exec(db, std::string("PRAGMA encoding = '") + encoding + "'");
            Exec(db, "PRAGMA secure_delete = OFF");
            Exec(db, "PRAGMA journal_mode = OFF");
            Exec(db, "CREATE TABLE t(id INTEGER PRIMARY KEY, n INT, r FLOAT, s VARCHAR(30), b BLOB, g AS (n * 2))");
            Exec(db, "CREATE TABLE w(k TEXT PRIMARY KEY, v INT) WITHOUT ROWID");
            Exec(db, "CREATE INDEX ti ON t(s)");
            Exec(db, "CREATE VIEW tv AS SELECT id, s FROM t");
            Exec(db, "CREATE TRIGGER tt AFTER INSERT ON w BEGIN SELECT 1; END");
            Exec(db, "WITH RECURSIVE c(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM c WHERE i < 12) "
                     "INSERT INTO t(id, n, r, s, b) SELECT i * 1000, i - 6, i / 3.0, 'text ' || i, "
                     "CASE WHEN i % 4 = 0 THEN zeroblob(" + std::to_string(pageSize / 2 * 3) + ") ELSE x'00ff' END FROM c");
            Exec(db, "INSERT INTO t(n, s) VALUES(NULL, NULL), (9223372036854775807, '')");
            Exec(db, "INSERT INTO w VALUES('alpha', 1), ('beta', 2), ('gamma', 300000)");
            Exec(db, "DELETE FROM t WHERE id IN (2000, 5000, 6000, 12000)");
            Exec(db, "DELETE FROM w WHERE k = 'beta'");
            sqlite3_close(db);
        }
    }
    return 0;
}
