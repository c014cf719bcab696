// Files with many empty tables: each is opened in the real main window (offscreen, the real
// pump), every table is shown in the record pane, then every table is saved as a new SQLite
// database and as CSV files, as the window's Open, show and Save do. The time per table should
// not grow with the number of tables. Prints name=value lines:
//   tables_<n>_seconds             open, show every table, save them twice, for n tables
//   tables_<n>_open_s / _show_s / _sqlite_s / _csv_s   the same, step by step
//   tables_<n>_library_create_s    the SQLite library alone making the n tables in one transaction:
//                                  its own cost per CREATE grows with the tables already there
//   ratio_tables_<m>_vs_<n>        the time for the largest count / the smallest (ideal: m / n)
// Usage: bench_tables <data folder> [table counts...]   (default 1000 10000)
#include "BenchSupport.h"
#include "platform/FileSystem.h"
#include "reader/CorvanaSQLiteParser.h"
#include "ui/MainFrame.h"
#include "ui/Panes.h"
#include "ui/ProgressDialogs.h"
#include "ui/RecordPane.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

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

    // The Save command with every table of the tree checked, without its dialogs.
    void SaveAll(const QString& target, ExportType type)
    {
        CorvanaSQLiteParser& engine = *m_pParser;
        engine.m_nExportType = type;
        engine.m_bExportActive = true;
        engine.m_bExportDeleted = false;
        engine.m_bExportMedia = false;
        engine.m_nPdfLimit = 100;
        m_bStop = false;
        m_bSaving = true;
        engine.m_nPdfRowsActive = 1;
        engine.m_exportOutcome.Clear();
        LeftView()->GetTreeCtrl()->setEnabled(false);
        RightView()->setEnabled(false);
        m_pSavingDlg->SetText(QStringLiteral("  Saving database objects"));
        m_pSavingDlg->show();
        SaveSelectedObjects(target);
        m_bStop = true;
        engine.CloseExportConnection();
        LeftView()->GetTreeCtrl()->setEnabled(true);
        RightView()->setEnabled(true);
        m_bSaving = false;
        m_pSavingDlg->hide();
        engine.FreePdfLibrary();
        ResetRecordPane();
        ReturnToEventLoop();
    }

    // What the event loop does between two commands: objects whose deletion waited for the
    // command's end are deleted.
    static void ReturnToEventLoop()
    {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
    }

    // The object items under the "Tables" node of the first database.
    std::vector<QTreeWidgetItem*> TableItems() const
    {
        std::vector<QTreeWidgetItem*> items;
        QTreeWidget* tree = LeftView()->GetTreeCtrl();
        QTreeWidgetItem* root = tree->topLevelItemCount() ? tree->topLevelItem(0) : nullptr;
        for (int c = 0; root && c < root->childCount(); ++c)
            if (root->child(c)->text(0) == QLatin1String("Tables"))
                for (int t = 0; t < root->child(c)->childCount(); ++t)
                    items.push_back(root->child(c)->child(t));
        return items;
    }
};

// count empty tables of a few columns each, made in one transaction.
bool MakeTablesDb(const QString& path, int count)
{
    sqlite3* db = nullptr;
    bool ok = sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr)
        == SQLITE_OK;
    QByteArray sql = "BEGIN;";
    for (int t = 1; t <= count; ++t)
        sql += "CREATE TABLE \"table_" + QByteArray::number(t).rightJustified(5, '0')
            + "\" (id INTEGER PRIMARY KEY, name TEXT NOT NULL, amount REAL, note BLOB);";
    sql += "COMMIT;";
    ok = ok && sqlite3_exec(db, sql.constData(), nullptr, nullptr, nullptr) == SQLITE_OK;
    sqlite3_close(db);
    return ok;
}

struct Figures {
    double open = 0, show = 0, sqlite = 0, csv = 0;
    double Total() const { return open + show + sqlite + csv; }
};

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s <data folder> [table counts...]\n", argv[0]);
        return 2;
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QString data = QFileInfo(QString::fromLocal8Bit(argv[1])).absoluteFilePath();
    std::vector<int> counts;
    for (int a = 2; a < argc; ++a)
        counts.push_back(std::atoi(argv[a]));
    if (counts.empty())
        counts = {1000, 10000};
    QDir().mkpath(data);
    // Beside the data, so that the saves write to the same disk.
    QTemporaryDir work(data + QStringLiteral("/tables-bench-XXXXXX"));
    UsePrivateFolders(work.path());
    const QString out = work.filePath(QStringLiteral("out"));

    std::vector<Figures> figures;
    for (const int count : counts) {
        const QString path = data + QStringLiteral("/tables-%1.db").arg(count);
        if (!QFileInfo::exists(path)) {
            const QString temp = path + QStringLiteral(".tmp");
            QFile::remove(temp);
            if (!MakeTablesDb(temp, count) || !QFile::rename(temp, path)) {
                std::fprintf(stderr, "cannot make %s\n", qPrintable(path));
                return 1;
            }
        }
        Figures f;
        BenchFrame frame;
        frame.resize(1200, 800);
        frame.show();
        for (int i = 0; i < 20; ++i)
            QCoreApplication::processEvents();
        f.open = TimeSeconds([&] {
            frame.Load(path);
            BenchFrame::ReturnToEventLoop();
        });
        const std::vector<QTreeWidgetItem*> items = frame.TableItems();
        if (int(items.size()) != count) {
            std::fprintf(stderr, "%s: %d tables in the tree, %d made\n", qPrintable(path), int(items.size()), count);
            return 1;
        }
        QTreeWidget* tree = frame.LeftView()->GetTreeCtrl();
        f.show = TimeSeconds([&] {
            // Each table is a click of its own: the event loop runs between two of them.
            for (QTreeWidgetItem* item : items) {
                frame.OnShowTreeItem(QPersistentModelIndex(tree->indexFromItem(item)));
                BenchFrame::ReturnToEventLoop();
            }
        });
        for (QTreeWidgetItem* item : items)
            item->setCheckState(0, Qt::Checked);
        QDir().mkpath(out);
        f.sqlite = TimeSeconds([&] { frame.SaveAll(out, EXPORT_SQLITE); });
        platform::DeleteFolderTree(out);
        QDir().mkpath(out);
        f.csv = TimeSeconds([&] { frame.SaveAll(out, EXPORT_CSV); });
        platform::DeleteFolderTree(out);
        const ExportOutcome& outcome = frame.Parser()->m_exportOutcome;
        if (int(outcome.Objects().size()) != count || !outcome.AllComplete()) {
            std::fprintf(stderr, "%s: the save did not write every table whole\n", qPrintable(path));
            return 1;
        }
        std::printf("tables_%d_open_s=%.3f\n", count, f.open);
        std::printf("tables_%d_show_s=%.3f\n", count, f.show);
        std::printf("tables_%d_sqlite_s=%.3f\n", count, f.sqlite);
        std::printf("tables_%d_csv_s=%.3f\n", count, f.csv);
        std::printf("tables_%d_seconds=%.3f\n", count, f.Total());
        const QString scratch = work.filePath(QStringLiteral("library-create.db"));
        const double library = TimeSeconds([&] { MakeTablesDb(scratch, count); });
        QFile::remove(scratch);
        std::printf("tables_%d_library_create_s=%.3f\n", count, library);
        std::fflush(stdout);
        figures.push_back(f);
    }
    if (figures.size() > 1)
        std::printf("ratio_tables_%d_vs_%d=%.2f\n", counts.back(), counts.front(),
                    figures.back().Total() / figures.front().Total());
    return 0;
}
