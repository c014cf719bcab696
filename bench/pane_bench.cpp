// Shows the 1,000,000-row table in the viewer's real record pane (main window on the offscreen
// platform, the real pump) and compares with the sqlite3 shell reading the same table. Prints
// name=value lines:
//   ratio_pane_vs_sqlite      time to the last row in the pane / the shell's scan
//   pane_first_rows_fraction  time until the first 100 rows are in the list / the whole fill
//   pane_bytes_per_text_byte  resident memory growth of the first fill / the table's value
//                             texts in UTF-8
//   pane_progress_steps_back  times the fill's progress position went down (0: it grows once
//                             over the whole table)
#include "BenchSupport.h"
#include "platform/AppFolders.h"
#include "platform/MessageBox.h"
#include "reader/CorvanaSQLiteParser.h"
#include "ui/MainFrame.h"
#include "ui/Panes.h"
#include "ui/RecordListModel.h"
#include "ui/RecordPane.h"
#include "ui/StatusControls.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTemporaryDir>

#include <sqlite3.h>


#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

constexpr int kRuns = 3;

class BenchFrame : public CMainFrame {
public:
    // The Open command's reading, without its dialog.
    void Load(const QString& path)
    {
        m_bStop = false;
        m_pParser->m_pfnYield = &CMainFrame::PumpMessages;
        m_pParser->m_pYieldContext = this;
        OpenDatabase(path);
        m_bStop = true;
    }
    void Reset() { ResetRecordPane(); }
};

// Counts rows and keeps nothing: the engine's own share of a fill.
struct CountingPane : IRecordPane {
    int rows = 0;
    void AddCell(int column, const QString&, int list) override { rows += column == 0 && list == 0; }
    int GetRecordCount() override { return rows; }
    void SetColumns(const QString&, int) override {}
    void SetObjectText(const QString&) override {}
    void ShowObjectText(bool) override {}
};

// Follows the progress positions of a fill.
struct ProgressWatch : IProgressBar {
    int last = -1;
    int stepsBack = 0;
    int positions = 0;
    void SetRange(int, int) override {}
    void SetPos(int pos) override
    {
        stepsBack += pos < last ? 1 : 0;
        positions += pos != last ? 1 : 0;
        last = pos;
    }
    void Show(bool) override {}
};

// Memory the process holds: the heap in use plus the record lists' own large blocks, which
// are mapped outside the heap (resident pages).
qint64 MemoryInUse()
{
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.size() > 1 ? fields[1].toLongLong() * 4096 : 0;
}

double SqliteShellSeconds(const QString& path)
{
    const QByteArray cmd = "sqlite3 '" + path.toUtf8() + "' 'SELECT * FROM t' > /dev/null";
    QElapsedTimer timer;
    timer.start();
    if (std::system(cmd.constData()) != 0)
        std::fprintf(stderr, "sqlite3 shell failed\n");
    return double(timer.nsecsElapsed()) / 1e9;
}

// The UTF-8 bytes of every value of the table as the library gives them as text.
qint64 TextBytes(const QString& path)
{
    sqlite3* db = nullptr;
    sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt* stmt = nullptr;
    sqlite3_prepare_v2(db, "SELECT * FROM t", -1, &stmt, nullptr);
    qint64 bytes = 0;
    while (stmt && sqlite3_step(stmt) == SQLITE_ROW)
        for (int c = 0; c < sqlite3_column_count(stmt); ++c) {
            sqlite3_column_text(stmt, c);
            bytes += sqlite3_column_bytes(stmt, c);
        }
    sqlite3_finalize(stmt);
    sqlite3_close(db);
    return bytes;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s <large.db>\n", argv[0]);
        return 2;
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QString path = QFileInfo(QString::fromLocal8Bit(argv[1])).absoluteFilePath();
    QTemporaryDir work;
    UsePrivateFolders(work.path());

    BenchFrame frame;
    frame.resize(1200, 800);
    frame.show();
    for (int i = 0; i < 20; ++i)
        QCoreApplication::processEvents();
    frame.Load(path);
    QTreeWidget* tree = frame.LeftView()->GetTreeCtrl();
    QTreeWidgetItem* table = tree->topLevelItemCount() ? tree->topLevelItem(0)->child(0)->child(0) : nullptr;
    if (!table) {
        std::fprintf(stderr, "no table in %s\n", argv[1]);
        return 1;
    }
    const QPersistentModelIndex item(tree->indexFromItem(table));

    std::vector<double> fills, firsts, shell, alone;
    ProgressWatch progress;
    qint64 growth = 0;
    int rows = 0;
    for (int run = 0; run < kRuns; ++run) {
        frame.Reset();
        QCoreApplication::processEvents();
        const qint64 before = MemoryInUse();
        QElapsedTimer timer;
        double first = -1;
        QMetaObject::Connection watch;
        timer.start();
        // The lists exist after the first show; watch list 0 from the moment it does.
        auto arm = [&] {
            if (CDialogForData* data = frame.DataDialog()) {
                CRecordListModel* model = data->List(LIST_RECORDS)->Model();
                watch = QObject::connect(model, &QAbstractItemModel::rowsInserted, [&, model] {
                    if (first < 0 && model->rowCount() >= 100)
                        first = double(timer.nsecsElapsed()) / 1e9;
                });
            }
        };
        arm();
        if (!watch) {
            // The first show creates the lists: create them now, as that show would.
            frame.TabbedDialog()->CreateDataDialog();
            arm();
        }
        frame.OnShowTreeItem(item);
        const double whole = double(timer.nsecsElapsed()) / 1e9;
        QObject::disconnect(watch);
        rows = frame.DataDialog()->List(LIST_RECORDS)->model()->rowCount();
        if (run == 0)
            growth = MemoryInUse() - before;
        fills.push_back(whole);
        firsts.push_back(first / whole);
        shell.push_back(SqliteShellSeconds(path));
        // The same walk into a pane that keeps nothing, without the pump.
        CountingPane counting;
        CorvanaSQLiteParser* engine = frame.Parser();
        engine->m_pfnYield = &NeverStop;
        engine->SwitchToDatabase(table->parent()->parent()->text(0));
        QElapsedTimer engineTimer;
        engineTimer.start();
        progress = ProgressWatch();
        engine->FillSQLiteDataInList(table->text(0), &counting, nullptr, OBJKIND_TABLE, false, &progress,
                                     frame.StatusText(), frame.StopButton());
        alone.push_back(double(engineTimer.nsecsElapsed()) / 1e9);
        engine->m_pfnYield = &CMainFrame::PumpMessages;
    }
    const qint64 textBytes = TextBytes(path);
    std::printf("pane_rows=%d\n", rows);
    std::printf("pane_fill_s=%.3f\n", Median(fills));
    std::printf("pane_engine_alone_s=%.3f\n", Median(alone));
    std::printf("pane_sqlite3_shell_s=%.3f\n", Median(shell));
    std::printf("ratio_pane_vs_sqlite=%.3f\n", Median(fills) / Median(shell));
    std::printf("pane_first_rows_fraction=%.4f\n", Median(firsts));
    std::printf("pane_memory_growth_bytes=%lld\n", static_cast<long long>(growth));
    std::printf("pane_text_bytes=%lld\n", static_cast<long long>(textBytes));
    std::printf("pane_bytes_per_text_byte=%.3f\n", double(growth) / double(textBytes));
    std::printf("pane_progress_steps_back=%d\n", progress.stepsBack);
    std::printf("pane_progress_positions=%d\n", progress.positions);
    std::printf("pane_progress_last=%d\n", progress.last);
    frame.Reset();
    return 0;
}
