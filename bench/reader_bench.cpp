// Walks the 1,000,000-row table through the engine and compares with the sqlite3 shell reading
// every column of the same table; measures the cost of the deleted-row searches and how many of
// the really deleted rows they find. Prints name=value lines.
#include "platform/AppFolders.h"
#include "platform/MessageBox.h"
#include "reader/CorvanaSQLiteParser.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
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

bool NeverStop(int, void*)
{
    return false;
}

double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

double TimeSeconds(const std::function<void()>& work)
{
    QElapsedTimer timer;
    timer.start();
    work();
    return double(timer.nsecsElapsed()) / 1e9;
}

// Opens the database the way the viewer does.
bool Open(CorvanaSQLiteParser& engine, const QString& path)
{
    engine.m_pfnYield = &NeverStop;
    engine.m_strCurrentDbKey = path;
    if (!engine.ParseSQLiteFile(path))
        return false;
    engine.CreateDBOpenFilde();
    (*engine.m_pTableListMap)[path] = engine.m_pTableSqlList;
    (*engine.m_pIndexListMap)[path] = engine.m_pIndexList;
    (*engine.m_pTriggerListMap)[path] = engine.m_pTriggerList;
    (*engine.m_pViewListMap)[path] = engine.m_pViewList;
    return true;
}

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

// The rows make_large_db deleted.
bool WasDeleted(qint64 id)
{
    return (id * 2654435761LL) % 1000 < 100;
}

// Keys (values joined by '|') of the deleted and the live rows of the original database.
void ReadKeys(const QString& path, const char* sql, std::set<QString>& deleted, std::set<QString>& live)
{
    sqlite3* db = nullptr;
    sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt* stmt = nullptr;
    sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr);
    while (stmt && sqlite3_step(stmt) == SQLITE_ROW) {
        QStringList parts;
        for (int c = 1; c < sqlite3_column_count(stmt); ++c)
            parts.append(QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(stmt, c))));
        (WasDeleted(sqlite3_column_int64(stmt, 0)) ? deleted : live).insert(parts.join('|'));
    }
    sqlite3_finalize(stmt);
    sqlite3_close(db);
}

// Shows the table of the database with deletions and sorts its deleted-list rows into really
// deleted rows (found once), stale copies of live rows, and anything else.
void ReportRecovery(const char* name, const QString& original, const QString& withDeletions, const char* keySql,
                    const std::vector<int>& keyColumns, int columnCount)
{
    std::set<QString> deleted, live;
    ReadKeys(original, keySql, deleted, live);
    CorvanaSQLiteParser engine;
    Open(engine, withDeletions);
    DeletedPane pane;
    long long rows = 0;
    ShowTable(engine, withDeletions, pane, rows);
    std::set<QString> found;
    long long stale = 0, other = 0;
    for (const QStringList& row : pane.rows) {
        QStringList parts;
        if (row.size() == columnCount)
            for (int c : keyColumns)
                parts.append(row[c]);
        const QString key = parts.join('|');
        if (row.size() == columnCount && deleted.count(key))
            found.insert(key);
        else if (row.size() == columnCount && live.count(key))
            ++stale;
        else
            ++other;
    }
    std::printf("%s_deleted_rows=%zu\n", name, deleted.size());
    std::printf("%s_deleted_recovered=%zu\n", name, found.size());
    std::printf("%s_reported_rows=%zu\n", name, pane.rows.size());
    std::printf("%s_reported_stale_live_copies=%lld\n", name, stale);
    std::printf("%s_reported_unmatched=%lld\n", name, other);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 5) {
        std::fprintf(stderr, "usage: %s <large.db> <large-deleted.db> <small.db> <small-deleted.db>\n", argv[0]);
        return 2;
    }
    auto absolute = [](const char* p) { return QFileInfo(QString::fromLocal8Bit(p)).absoluteFilePath(); };
    const QString path = absolute(argv[1]);
    const QString deletedPath = absolute(argv[2]);
    QTemporaryDir work;
    platform::SetProgramFolderForTests(work.path());
    QDir().mkpath(work.filePath("temp"));
    QFile::setPermissions(work.filePath("temp"), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    platform::SetTempRootForTests(work.filePath("temp"));
    platform::SetMessageBoxHandler([](const platform::MessageBoxRequest& r) {
        std::fprintf(stderr, "message box: %s\n", r.text.toUtf8().constData());
        return platform::MbResult::Ok;
    });

    {
        CorvanaSQLiteParser engine;
        if (!Open(engine, path)) {
            std::fprintf(stderr, "cannot open %s\n", argv[1]);
            return 1;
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
        std::printf("rows_walked=%lld\n", rows);
        std::printf("engine_walk_s=%.3f\n", Median(engineCount));
        std::printf("engine_show_s=%.3f\n", Median(engineShow));
        std::printf("sqlite3_shell_s=%.3f\n", sqliteSeconds);
        std::printf("ratio_vs_sqlite=%.3f\n", Median(engineCount) / sqliteSeconds);
        std::printf("ratio_show_vs_sqlite=%.3f\n", Median(engineShow) / sqliteSeconds);
    }
    {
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
    ReportRecovery("large", path, deletedPath, "SELECT id, n, s, l FROM t", {1, 3, 4}, 6);
    ReportRecovery("small", absolute(argv[3]), absolute(argv[4]), "SELECT id, n, s FROM t", {1, 2}, 4);
    return 0;
}
