// Walks the 1,000,000-row table through the engine and compares with the sqlite3 shell reading
// every column of the same table; measures the cost of the deleted-row searches and how many of
// the really deleted rows they find, separately for runs of neighbours deleted by one statement
// (the "_runs" figures). Prints name=value lines.
#include "BenchSupport.h"
#include "platform/AppFolders.h"
#include "platform/MessageBox.h"
#include "fixtures/RealisticDb.h"
#include "reader/CorvanaSQLiteParser.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <set>
#include <vector>

namespace {

constexpr int kRuns = 5;

// Counts cells and rows; keeps nothing.
struct CountingPane : IRecordPane {
    long long cells = 0;
    int rows = 0;
    void AddCell(int column, const QString&, int list) override
    {
        ++cells;
        if (column == 0 && list == 0)
            ++rows;
    }
    int GetRecordCount() override { return rows; }
    void SetColumns(const QString&, int) override {}
    void SetObjectText(const QString&) override {}
    void ShowObjectText(bool) override {}
};

// Keeps every value of list 0, as the record list's model does.
struct RecordingPane : IRecordPane {
    std::vector<QString> values;
    std::vector<quint32> rowStarts;
    void AddCell(int column, const QString& text, int list) override
    {
        if (list != 0)
            return;
        if (column == 0)
            rowStarts.push_back(quint32(values.size()));
        values.push_back(text);
    }
    int GetRecordCount() override { return int(rowStarts.size()); }
    void SetColumns(const QString&, int) override {}
    void SetObjectText(const QString&) override {}
    void ShowObjectText(bool) override {}
};

// Keeps the rows of list 2 (deleted records).
struct DeletedPane : IRecordPane {
    std::vector<QStringList> rows;
    int live = 0;
    void AddCell(int column, const QString& text, int list) override
    {
        if (list == 0 && column == 0)
            ++live;
        if (list != 2)
            return;
        if (column == 0)
            rows.push_back(QStringList());
        if (!rows.empty())
            rows.back().append(text);
    }
    int GetRecordCount() override { return live; }
    void SetColumns(const QString&, int) override {}
    void SetObjectText(const QString&) override {}
    void ShowObjectText(bool) override {}
};

struct Status : IStatusText {
    QString text;
    void SetText(const QString& t) override { text = t; }
    void Show(bool) override {}
};
struct Progress : IProgressBar {
    int pos = 0;
    void SetRange(int, int) override {}
    void SetPos(int p) override { pos = p; }
    void Show(bool) override {}
};
struct Stop : IStopButton {
    void Show(bool) override {}
};

double ShowTable(CorvanaSQLiteParser& engine, const QString& path, IRecordPane& pane, long long& rows)
{
    Status status;
    Progress progress;
    Stop stop;
    engine.SwitchToDatabase(path);
    const double s = TimeSeconds([&] {
        engine.FillSQLiteDataInList(QStringLiteral("t"), &pane, nullptr, OBJKIND_TABLE, false, &progress, &status,
                                    &stop);
    });
    rows = pane.GetRecordCount();
    return s;
}

double SqliteShellSeconds(const QString& path)
{
    const QByteArray cmd = "sqlite3 '" + path.toUtf8() + "' 'SELECT * FROM t' > /dev/null";
    return TimeSeconds([&] {
        if (std::system(cmd.constData()) != 0)
            std::fprintf(stderr, "sqlite3 shell failed\n");
    });
}

// Walks table t of a database into a counting pane and into a recording pane and compares with
// the sqlite3 shell reading every column; prints the figures with the suffix on their names.
bool CompareWithShell(const QString& path, const char* suffix)
{
    CorvanaSQLiteParser engine;
    if (!Open(engine, path)) {
        std::fprintf(stderr, "cannot open %s\n", qPrintable(path));
        return false;
    }
    std::vector<double> engineCount, engineShow, shell;
    long long rows = 0;
    for (int run = 0; run < kRuns; ++run) {
        CountingPane counting;
        engineCount.push_back(ShowTable(engine, path, counting, rows));
        RecordingPane recording;
        engineShow.push_back(ShowTable(engine, path, recording, rows));
        shell.push_back(SqliteShellSeconds(path));
    }
    const double sqliteSeconds = Median(shell);
    std::printf("rows_walked%s=%lld\n", suffix, rows);
    std::printf("engine_walk_s%s=%.3f\n", suffix, Median(engineCount));
    std::printf("engine_show_s%s=%.3f\n", suffix, Median(engineShow));
    std::printf("sqlite3_shell_s%s=%.3f\n", suffix, sqliteSeconds);
    std::printf("ratio_vs_sqlite%s=%.3f\n", suffix, Median(engineCount) / sqliteSeconds);
    std::printf("ratio_show_vs_sqlite%s=%.3f\n", suffix, Median(engineShow) / sqliteSeconds);
    return true;
}

// The rows make_large_db deleted.
bool WasDeleted(qint64 id)
{
    return (id * 2654435761LL) % 1000 < 100;
}

struct RecoveryTotals {
    size_t standing = 0;
    size_t recovered = 0;
    size_t junk = 0;
};

void PrintTotals(const RecoveryTotals& totals, const char* suffix)
{
    std::printf("deleted_standing%s=%zu\n", suffix, totals.standing);
    std::printf("deleted_recovered%s=%zu\n", suffix, totals.recovered);
    std::printf("deleted_recall%s=%.4f\n", suffix,
                totals.standing ? double(totals.recovered) / double(totals.standing) : 0.0);
    std::printf("deleted_junk_rows%s=%zu\n", suffix, totals.junk);
}

// Shows table t of a database with deletions and sorts its deleted rows against what was
// deleted (recovered exactly, among the rows whose values still stand in a leaf page) and
// against what is live; prints the figures of this database and adds them to the totals.
void ReportRecovery(const char* name, const QString& withDeletions, const RealisticDb& made, RecoveryTotals& totals)
{
    CorvanaSQLiteParser engine;
    Open(engine, withDeletions);
    DeletedPane pane;
    long long rows = 0;
    ShowTable(engine, withDeletions, pane, rows);
    const RealisticRecovery r = CountRecovery(pane.rows, made, StandingDeletedRows(withDeletions, made));
    std::printf("%s_deleted_rows=%zu\n", name, made.deleted.size());
    std::printf("%s_deleted_standing=%zu\n", name, r.standing);
    std::printf("%s_deleted_recovered=%zu\n", name, r.recovered);
    std::printf("%s_reported_rows=%zu\n", name, pane.rows.size());
    std::printf("%s_junk_rows=%lld\n", name, qlonglong(r.junk.size()));
    for (qsizetype k = 0; k < std::min<qsizetype>(r.junk.size(), 3); ++k)
        std::fprintf(stderr, "%s junk: %s\n", name, r.junk[k].left(200).toUtf8().constData());
    totals.standing += r.standing;
    totals.recovered += r.recovered;
    totals.junk += size_t(r.junk.size());
}

// The rows of a make_large_db table as the deleted-row search would show them.
RealisticDb LibraryRows(const QString& original, const char* sql, int columns, const std::vector<bool>& realColumns)
{
    RealisticDb made;
    made.columns = columns;
    made.rowidColumn = 0;
    sqlite3* db = nullptr;
    sqlite3_open_v2(original.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt* stmt = nullptr;
    sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr);
    while (stmt && sqlite3_step(stmt) == SQLITE_ROW)
        AppendLibraryRow(made, stmt, WasDeleted(sqlite3_column_int64(stmt, 0)), realColumns, "UTF-8");
    sqlite3_finalize(stmt);
    sqlite3_close(db);
    return made;
}

} // namespace

int main(int argc, char** argv)
{
    // "--realistic <folder>" runs only the deleted-row figures of the realistic-schema databases.
    const bool realisticOnly = argc == 3 && std::strcmp(argv[1], "--realistic") == 0;
    if (argc < 7 && !realisticOnly) {
        std::fprintf(stderr,
                     "usage: %s <large.db> <large-deleted.db> <small.db> <small-deleted.db> <text.db> <folder>\n"
                     "       %s --realistic <folder>\n",
                     argv[0], argv[0]);
        return 2;
    }
    auto absolute = [](const char* p) { return QFileInfo(QString::fromLocal8Bit(p)).absoluteFilePath(); };
    const QString path = absolute(argv[1]);
    const QString deletedPath = absolute(argv[2]);
    QTemporaryDir work;
    UsePrivateFolders(work.path());

    RecoveryTotals totals;
    if (!realisticOnly && !CompareWithShell(path, ""))
        return 1;
    if (!realisticOnly) {
        // The same walk over the table with a tenth of its rows deleted, with and without the searches.
        CorvanaSQLiteParser engine;
        Open(engine, deletedPath);
        std::vector<double> with, without;
        long long rows = 0;
        for (int run = 0; run < kRuns; ++run) {
            engine.m_bScanDeletedRows = true;
            CountingPane a;
            with.push_back(ShowTable(engine, deletedPath, a, rows));
            engine.m_bScanDeletedRows = false;
            CountingPane b;
            without.push_back(ShowTable(engine, deletedPath, b, rows));
        }
        std::printf("deleted_scan_on_s=%.3f\n", Median(with));
        std::printf("deleted_scan_off_s=%.3f\n", Median(without));
        std::printf("ratio_deleted_scan=%.3f\n", Median(with) / Median(without));
    }
    if (!realisticOnly) {
        // Long texts and BLOBs on overflow pages: the same measure on a second database.
        std::printf("text_db_mb=%.0f\n", double(QFileInfo(absolute(argv[5])).size()) / 1e6);
        if (!CompareWithShell(absolute(argv[5]), "_text"))
            return 1;
        ReportRecovery("large", deletedPath,
                       LibraryRows(path, "SELECT id, n, r, s, l, b FROM t", 6, {false, false, true, false, false, false}),
                       totals);
        ReportRecovery("small", absolute(argv[4]),
                       LibraryRows(absolute(argv[3]), "SELECT id, n, s, r FROM t", 4, {false, false, false, true}),
                       totals);
    }
    // Databases with ordinary schemas, every encoding and several page sizes, made afresh.
    const QString folder = absolute(realisticOnly ? argv[2] : argv[6]);
    QDir().mkpath(folder);
    const int pageSizes[] = {1024, 4096, 8192, 65536};
    const char* encodings[] = {"UTF-8", "UTF-16le", "UTF-16be"};
    for (unsigned seed = 1; seed <= 12; ++seed) {
        const QString db = QDir(folder).filePath(QStringLiteral("realistic-%1.db").arg(seed));
        const RealisticDb made = MakeRealisticDb(db, RealisticSpec {seed, 20000, pageSizes[seed % 4], encodings[seed % 3]});
        std::fprintf(stderr, "realistic %u: %s, %s, page %d\n", seed, made.createSql.c_str(), encodings[seed % 3],
                     pageSizes[seed % 4]);
        ReportRecovery(qPrintable(QStringLiteral("realistic%1").arg(seed)), db, made, totals);
    }
    PrintTotals(totals, "");
    // Runs of 2 to 8 neighbours each deleted by one statement, from tables whose rowids start at
    // 1, 20,000 or near 10^9, on pages of 1 to 4 KB.
    RecoveryTotals runs;
    const int runPageSizes[] = {1024, 2048, 4096};
    const int64_t firstRowids[] = {1, 1, 20000, 999000000};
    for (unsigned seed = 1; seed <= 24; ++seed) {
        const QString db = QDir(folder).filePath(QStringLiteral("runs-%1.db").arg(seed));
        const RealisticSpec spec {seed, seed % 2 ? 400 : 4000, runPageSizes[seed % 3], encodings[(seed / 3) % 3], true,
                                  firstRowids[seed % 4]};
        const RealisticDb made = MakeRealisticDb(db, spec);
        std::fprintf(stderr, "runs %u: %s, %s, page %d, rowids from %lld\n", seed, made.createSql.c_str(),
                     spec.encoding.c_str(), spec.pageSize, qlonglong(spec.firstRowid));
        ReportRecovery(qPrintable(QStringLiteral("runs%1").arg(seed)), db, made, runs);
    }
    PrintTotals(runs, "_runs");
    return 0;
}
