// Makes the benchmark databases (4096-byte pages):
//   <file>                 one table of 1,000,000 rows of mixed integer, real, short and long text
//                          and small BLOB values;
//   <file> --small         200,000 short rows whose serial types all fit one byte;
//   <file> --text          about 130 MB of long texts and BLOBs that spill onto overflow pages;
//   <file> --delete-tenth  deletes a scattered tenth of the rows of an existing copy
//                          (secure_delete off, so the rows stay in the free space of their pages).
#include <sqlite3.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

// A scattered tenth of the rows; reader_bench uses the same rule to tell deleted rows from live ones.
#define DELETED_ROWS_SQL "DELETE FROM t WHERE (id * 2654435761) % 1000 < 100"

namespace {

// Runs the SQL and, on failure, prints it with the library's message to stderr. The message can be
// null, so an empty text is printed in that case; it is freed with sqlite3_free.
bool Exec(sqlite3* db, const char* sql)
{
    char* error = nullptr;
    if (sqlite3_exec(db, sql, nullptr, nullptr, &error) != SQLITE_OK) {
        std::fprintf(stderr, "%s: %s\n", sql, error ? error : "");
        sqlite3_free(error);
        return false;
    }
    return true;
}

// A fixed nonzero seed makes every run produce the same values in the same order. The state is
// shared, so each row depends on every Next call made before it.
uint64_t g_state = 0x9E3779B97F4A7C15ull;
// Three shift-and-xor steps on the 64-bit state; a zero state would stay zero forever, so the
// state must never become zero.
uint64_t Next()
{
    g_state ^= g_state << 13;
    g_state ^= g_state >> 7;
    g_state ^= g_state << 17;
    return g_state;
}

// Builds text of exactly length bytes from random words joined by single spaces, cutting the last
// word where needed: "page cell row" resized to 10 gives "page cell ". A length of 0 gives an
// empty string.
std::string Words(int length)
{
    static const char* kWords[] = {"salvage", "page", "cell", "record", "overflow", "free", "block", "varint",
                                   "header", "table", "index", "value", "row", "deleted", "leaf", "tree"};
    std::string s;
    while (int(s.size()) < length) {
        if (!s.empty())
            s += ' ';
        s += kWords[Next() % 16];
    }
    s.resize(size_t(length));
    return s;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s <file> [--delete-tenth]\n", argv[0]);
        return 2;
    }
    // Only argv[2] is checked; a missing or unknown flag builds the default 1,000,000-row table.
    const bool deleteTenth = argc > 2 && std::strcmp(argv[2], "--delete-tenth") == 0;
    const bool small = argc > 2 && std::strcmp(argv[2], "--small") == 0;
    const bool text = argc > 2 && std::strcmp(argv[2], "--text") == 0;
    // Every build starts from an empty file, while --delete-tenth must keep the existing database
    // it deletes from.
    if (!deleteTenth)
        std::remove(argv[1]);
    sqlite3* db = nullptr;
    if (sqlite3_open(argv[1], &db) != SQLITE_OK)
        return 1;
    // The bulk load runs without a rollback journal or syncs; secure_delete off leaves deleted
    // content in its pages.
    bool ok = Exec(db, "PRAGMA secure_delete = OFF") && Exec(db, "PRAGMA journal_mode = OFF")
        && Exec(db, "PRAGMA synchronous = OFF");
    // The delete runs on the existing file before any page_size or schema statement, so the copy
    // keeps its layout.
    if (deleteTenth) {
        ok = ok && Exec(db, DELETED_ROWS_SQL);
        sqlite3_close(db);
        return ok ? 0 : 1;
    }
    // page_size only takes effect while the database is still empty, so it comes before CREATE
    // TABLE; auto_vacuum NONE keeps freed pages in the file.
    ok = ok && Exec(db, "PRAGMA page_size = 4096") && Exec(db, "PRAGMA auto_vacuum = NONE");
    if (text) {
        // Texts of 1,000 to 9,000 bytes (some longer than a page) and BLOBs of up to 6,000 bytes.
        ok = ok && Exec(db, "CREATE TABLE t(id INTEGER PRIMARY KEY, title TEXT, body TEXT, n INTEGER, data BLOB)")
            && Exec(db, "BEGIN");
        // All rows are inserted in the one transaction begun above, through one prepared statement
        // that is rebound and reset for each row.
        sqlite3_stmt* stmt = nullptr;
        ok = ok
            && sqlite3_prepare_v2(db, "INSERT INTO t(title, body, n, data) VALUES(?, ?, ?, ?)", -1, &stmt, nullptr)
                == SQLITE_OK;
        // One buffer is reused for every row; each BLOB size stays below its 6,000 bytes.
        std::vector<unsigned char> blob(6000);
        for (int i = 0; ok && i < 24000; ++i) {
            const std::string title = Words(20 + int(Next() % 60));
            // Bodies run from 1,000 to 8,999 bytes, so with 4096-byte pages the longer ones spill
            // onto overflow pages.
            const std::string body = Words(1000 + int(Next() % 8000));
            sqlite3_bind_text(stmt, 1, title.data(), int(title.size()), SQLITE_TRANSIENT);
            sqlite3_bind_text(stmt, 2, body.data(), int(body.size()), SQLITE_TRANSIENT);
            sqlite3_bind_int64(stmt, 3, int64_t(Next() % 1000000));
            // Sizes run from 100 to 5,999 bytes.
            const int blobSize = 100 + int(Next() % 5900);
            for (int k = 0; k < blobSize; ++k)
                blob[size_t(k)] = static_cast<unsigned char>(Next());
            sqlite3_bind_blob(stmt, 4, blob.data(), blobSize, SQLITE_TRANSIENT);
            // A failed step or reset clears ok, which ends the loop and skips the COMMIT.
            ok = sqlite3_step(stmt) == SQLITE_DONE && sqlite3_reset(stmt) == SQLITE_OK;
        }
        sqlite3_finalize(stmt);
        ok = ok && Exec(db, "COMMIT");
        sqlite3_close(db);
        return ok ? 0 : 1;
    }
    if (small) {
        ok = ok && Exec(db, "CREATE TABLE t(id INTEGER PRIMARY KEY, n INTEGER, s TEXT, r REAL)") && Exec(db, "BEGIN");
        sqlite3_stmt* stmt = nullptr;
        ok = ok && sqlite3_prepare_v2(db, "INSERT INTO t(n, s, r) VALUES(?, ?, ?)", -1, &stmt, nullptr) == SQLITE_OK;
        for (int i = 0; ok && i < 200000; ++i) {
            const uint64_t r = Next();
            sqlite3_bind_int64(stmt, 1, int64_t(r % 100000));
            // Texts of 5 to 40 bytes of words, then the row number, so no two texts are equal.
            const std::string s = Words(5 + int(Next() % 36)) + std::to_string(i);
            sqlite3_bind_text(stmt, 2, s.data(), int(s.size()), SQLITE_TRANSIENT);
            // r % 1000 / 8 gives multiples of 0.125 below 125, for example 13 gives 1.625.
            sqlite3_bind_double(stmt, 3, double(r % 1000) / 8.0);
            ok = sqlite3_step(stmt) == SQLITE_DONE && sqlite3_reset(stmt) == SQLITE_OK;
        }
        sqlite3_finalize(stmt);
        ok = ok && Exec(db, "COMMIT");
        sqlite3_close(db);
        return ok ? 0 : 1;
    }
    ok = ok && Exec(db, "CREATE TABLE t(id INTEGER PRIMARY KEY, n INTEGER, r REAL, s TEXT, l TEXT, b BLOB)")
        && Exec(db, "BEGIN");
    sqlite3_stmt* stmt = nullptr;
    ok = ok && sqlite3_prepare_v2(db, "INSERT INTO t(n, r, s, l, b) VALUES(?, ?, ?, ?, ?)", -1, &stmt, nullptr) == SQLITE_OK;
    for (int i = 0; ok && i < 1000000; ++i) {
        const uint64_t r = Next();
        // The same r feeds n, r and the length of s: n spans -1,000,000 to 999,999, and r % 100000
        // = 14 gives 2.0.
        sqlite3_bind_int64(stmt, 1, int64_t(r % 2000000) - 1000000);
        sqlite3_bind_double(stmt, 2, double(r % 100000) / 7.0);
        const std::string s = Words(4 + int(r % 12));
        sqlite3_bind_text(stmt, 3, s.data(), int(s.size()), SQLITE_TRANSIENT);
        // Long texts of 100 to 299 bytes.
        const std::string l = Words(100 + int(Next() % 200));
        sqlite3_bind_text(stmt, 4, l.data(), int(l.size()), SQLITE_TRANSIENT);
        unsigned char blob[48];
        // Sizes run from 8 to 47 bytes, within the 48-byte array.
        const int blobSize = 8 + int(Next() % 40);
        for (int k = 0; k < blobSize; ++k)
            blob[k] = static_cast<unsigned char>(Next());
        sqlite3_bind_blob(stmt, 5, blob, blobSize, SQLITE_TRANSIENT);
        ok = sqlite3_step(stmt) == SQLITE_DONE && sqlite3_reset(stmt) == SQLITE_OK;
    }
    // The statement is finalized before close, since sqlite3_close refuses a connection that still
    // has statements open. The exit code is 0 only if every step succeeded.
    sqlite3_finalize(stmt);
    ok = ok && Exec(db, "COMMIT");
    sqlite3_close(db);
    return ok ? 0 : 1;
}
