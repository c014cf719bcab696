// Exports the 1,000,000-row table through the engine, as CSV files and as a new SQLite database,
// and compares each with the sqlite3 shell writing the same table in the same run; then 5,000
// rows through the engine's PDF branch and the real PDF module, the pause replaced. Prints
// name=value lines.
#include "BenchSupport.h"
#include "export/ExportDatabase.h"
#include "platform/AppFolders.h"
#include "platform/Clock.h"
#include "platform/FileSystem.h"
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
#include <vector>

namespace {

// Saves table t of the database as the Save command does; returns the export folder.
QString Save(CorvanaSQLiteParser& engine, const QString& path, const QString& target, ExportType type)
{
    engine.SwitchToDatabase(path);
    engine.m_nExportType = type;
    engine.m_bExportActive = true;
    engine.m_bExportDeleted = false;
    engine.m_bExportMedia = false;
    engine.m_nPdfLimit = 100;
    engine.SetOutputFolder(target, QFileInfo(path).fileName());
    engine.m_nPdfRowsActive = engine.m_nPdfRowsDeleted = 1;
    engine.m_nPdfPartActive = engine.m_nPdfPartDeleted = 0;
    engine.m_bCsvBomWritten = false;
    engine.m_nObjectKind = OBJKIND_TABLE;
    engine.FillSQLiteDataInList(QStringLiteral("t"), nullptr, nullptr, OBJKIND_TABLE, true, nullptr, nullptr, nullptr);
    CloseExportDatabase();
    engine.FreePdfLibrary();
    return engine.m_strOutputFolder;
}

double Shell(const QByteArray& command)
{
    return TimeSeconds([&] {
        if (std::system(command.constData()) != 0)
            std::fprintf(stderr, "failed: %s\n", command.constData());
    });
}

QByteArray Quoted(const QString& path)
{
    return "'" + path.toUtf8() + "'";
}

long long CountRows(const QString& path)
{
    sqlite3* db = nullptr;
    long long rows = -1;
    if (sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt* stmt = nullptr;
        if (sqlite3_prepare_v2(db, "SELECT count(*) FROM t", -1, &stmt, nullptr) == SQLITE_OK
            && sqlite3_step(stmt) == SQLITE_ROW)
            rows = sqlite3_column_int64(stmt, 0);
        sqlite3_finalize(stmt);
    }
    sqlite3_close(db);
    return rows;
}

// The first rows of t in a database of their own, with t's own definition.
bool CopyFirstRows(const QString& from, const QString& to, int rows)
{
    sqlite3* db = nullptr;
    bool ok = sqlite3_open_v2(to.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr)
        == SQLITE_OK;
    const QByteArray sql = "ATTACH " + Quoted(from) + " AS src; BEGIN;";
    ok = ok && sqlite3_exec(db, sql.constData(), nullptr, nullptr, nullptr) == SQLITE_OK;
    sqlite3_stmt* stmt = nullptr;
    ok = ok && sqlite3_prepare_v2(db, "SELECT sql FROM src.sqlite_master WHERE name = 't'", -1, &stmt, nullptr) == SQLITE_OK
        && sqlite3_step(stmt) == SQLITE_ROW;
    const QByteArray create = ok ? QByteArray(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0))) : QByteArray();
    sqlite3_finalize(stmt);
    const QByteArray copy = create + ";INSERT INTO main.t SELECT * FROM src.t ORDER BY rowid LIMIT "
        + QByteArray::number(rows) + ";COMMIT;DETACH src;";
    ok = ok && sqlite3_exec(db, copy.constData(), nullptr, nullptr, nullptr) == SQLITE_OK;
    sqlite3_close(db);
    return ok;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s <large.db> [pdf rows] [csv|sqlite|pdf]\n", argv[0]);
        return 2;
    }
    const QString path = QFileInfo(QString::fromLocal8Bit(argv[1])).absoluteFilePath();
    const int pdfRows = argc > 2 ? std::atoi(argv[2]) : 5000;
    const QString only = argc > 3 ? QString::fromLocal8Bit(argv[3]) : QString();
    const auto wanted = [&](const char* part) { return only.isEmpty() || only == QLatin1String(part); };
    // Beside the large database, so that every writer in the comparison writes to the same disk.
    QTemporaryDir work(QFileInfo(path).absolutePath() + QStringLiteral("/export-bench-XXXXXX"));
    UsePrivateFolders(work.path());
    const QString out = work.filePath("out");
    QDir().mkpath(out);

    CorvanaSQLiteParser engine;
    if (!Open(engine, path)) {
        std::fprintf(stderr, "cannot open %s\n", argv[1]);
        return 1;
    }

    // CSV: the engine's files against the shell's "-csv" output of the same table.
    std::vector<double> csvEngine, csvShell, csvFileOps;
    for (int run = 0; run < 3 && wanted("csv"); ++run) {
        QString folder;
        csvEngine.push_back(TimeSeconds([&] { folder = Save(engine, path, out, EXPORT_CSV); }));
        // What the operating system alone takes for the same lines, each one opening, appending
        // to and closing the file as the export does.
        QByteArray lines;
        platform::ReadWholeFile(platform::JoinPath(folder, QStringLiteral("t.csv")), lines);
        const QString again = work.filePath("again.csv");
        csvFileOps.push_back(TimeSeconds([&] {
            for (qsizetype at = 0; at < lines.size();) {
                qsizetype end = lines.indexOf('\n', at);
                end = end < 0 ? lines.size() : end + 1;
                platform::AppendToFile(again, lines.constData() + at, end - at);
                at = end;
            }
        }));
        QFile::remove(again);
        platform::DeleteFolderTree(folder);
        const QString file = work.filePath("shell.csv");
        csvShell.push_back(Shell("sqlite3 -csv -header " + Quoted(path) + " 'SELECT * FROM t' > " + Quoted(file)));
        QFile::remove(file);
    }
    if (wanted("csv")) {
        std::printf("csv_export_s=%.3f\n", Median(csvEngine));
        std::printf("sqlite3_csv_s=%.3f\n", Median(csvShell));
        std::printf("csv_row_file_ops_s=%.3f\n", Median(csvFileOps));
        std::printf("ratio_csv_vs_sqlite=%.2f\n", Median(csvEngine) / Median(csvShell));
    }

    // SQLite: one INSERT per row against the shell's copy of the table into a new file.
    QString folder;
    if (wanted("sqlite")) {
    const double sqliteEngine = TimeSeconds([&] { folder = Save(engine, path, out, EXPORT_SQLITE); });
    const long long exported = CountRows(platform::JoinPath(folder, QFileInfo(path).fileName()));
    platform::DeleteFolderTree(folder);
    const QString copy = work.filePath("shell-copy.db");
    const double sqliteShell = Shell("sqlite3 " + Quoted(copy) + " \"ATTACH " + Quoted(path)
                                     + " AS src; CREATE TABLE t AS SELECT * FROM src.t;\"");
    QFile::remove(copy);
    std::printf("sqlite_export_s=%.3f\n", sqliteEngine);
    std::printf("sqlite3_copy_s=%.3f\n", sqliteShell);
    std::printf("sqlite_export_rows=%lld\n", exported);
    std::printf("ratio_sqlite_export_vs_sqlite=%.2f\n", sqliteEngine / sqliteShell);
    std::printf("sqlite_export_rows_per_s=%.0f\n", double(exported) / sqliteEngine);
    }
    if (!wanted("pdf"))
        return 0;

    // PDF: the first rows of the table through the engine and the real module, without the pause.
    const QString small = work.filePath("pdf-rows.db");
    if (!CopyFirstRows(path, small, pdfRows) || !Open(engine, small)) {
        std::fprintf(stderr, "cannot make the PDF rows\n");
        return 1;
    }
    int pauses = 0;
    platform::SetPauseForTests([&](int, const platform::KeepAlive&) {
        ++pauses;
        return false;
    });
    const double pdf = TimeSeconds([&] { folder = Save(engine, small, out, EXPORT_PDF); });
    std::printf("pdf_export_rows=%d\n", engine.m_nPdfRowsActive - 1);
    std::printf("pdf_export_pauses=%d\n", pauses);
    std::printf("pdf_export_rows_per_s=%.0f\n", double(engine.m_nPdfRowsActive - 1) / pdf);
    return 0;
}
