// Walks the 1,000,000-row table through the engine and compares with the sqlite3 shell reading
// every column of the same table. Prints name=value lines.
#include "platform/AppFolders.h"
#include "platform/MessageBox.h"
#include "reader/CorvanaSQLiteParser.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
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

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s <large.db>\n", argv[0]);
        return 2;
    }
    const QString path = QFileInfo(QString::fromLocal8Bit(argv[1])).absoluteFilePath();
    QTemporaryDir work;
    platform::SetProgramFolderForTests(work.path());
    QDir().mkpath(work.filePath("temp"));
    QFile::setPermissions(work.filePath("temp"), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    platform::SetTempRootForTests(work.filePath("temp"));
    platform::SetMessageBoxHandler([](const platform::MessageBoxRequest& r) {
        std::fprintf(stderr, "message box: %s\n", r.text.toUtf8().constData());
        return platform::MbResult::Ok;
    });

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
    return 0;
}
