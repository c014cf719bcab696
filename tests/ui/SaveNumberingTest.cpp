// Numbers and counts across the objects of one save, through the real Save command: every table
// of every database starts its own PDF row numbers and part files, its own CSV files with their
// byte-order mark, and the counts of each target agree with the source and with each other.
#include "ViewerHarness.h"

#include "ExportTestSupport.h"
#include "platform/Clock.h"
#include "platform/FileSystem.h"
#include "ui/CustomButtons.h"
#include "ui/SaveSQLiteFile.h"
#include "ui/ShellOpen.h"

#include <QDir>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProcess>
#include <QRadioButton>
#include <QRegularExpression>

#include <map>

// Definitions read with the library compare value by value, BLOBs by their bytes.
static bool operator==(const Blob& a, const Blob& b)
{
    return a.bytes == b.bytes;
}

namespace {

// pdftotext of one file, or of one page of it.
QString PdfText(const QString& path, int page = 0)
{
    QStringList arguments {QStringLiteral("-enc"), QStringLiteral("UTF-8")};
    if (page > 0)
        arguments << QStringLiteral("-f") << QString::number(page) << QStringLiteral("-l") << QString::number(page);
    QProcess tool;
    tool.start(QStringLiteral("pdftotext"), arguments << path << QStringLiteral("-"));
    EXPECT_TRUE(tool.waitForFinished(60000));
    return QString::fromUtf8(tool.readAllStandardOutput());
}

int PdfPages(const QString& path)
{
    QProcess tool;
    tool.start(QStringLiteral("pdfinfo"), {path});
    EXPECT_TRUE(tool.waitForFinished(60000));
    const auto m = QRegularExpression(QStringLiteral("Pages:\\s+(\\d+)")).match(QString::fromUtf8(tool.readAllStandardOutput()));
    return m.hasMatch() ? m.captured(1).toInt() : -1;
}

// The "Row N" headings of a file in order (not the "(continued)" ones).
std::vector<int> RowNumbers(const QString& path)
{
    std::vector<int> numbers;
    static const QRegularExpression heading(QStringLiteral("^\\f?Row (\\d+)$"));
    for (const QString& line : PdfText(path).split(QLatin1Char('\n'))) {
        const auto m = heading.match(line);
        if (m.hasMatch())
            numbers.push_back(m.captured(1).toInt());
    }
    return numbers;
}

std::vector<int> OneTo(int n)
{
    std::vector<int> v;
    for (int i = 1; i <= n; ++i)
        v.push_back(i);
    return v;
}

// A table's PDF files in one folder: "t.pdf", then "t_(1).pdf", "t_(2).pdf", ...
QStringList PartFiles(const QString& folder, const QString& table)
{
    QStringList parts;
    for (int part = 0;; ++part) {
        const QString file = platform::JoinPath(folder, part == 0 ? table + ".pdf" : QStringLiteral("%1_(%2).pdf").arg(table).arg(part));
        if (!QFile::exists(file))
            return parts;
        parts.append(file);
    }
}

class SaveNumbering : public ViewerTest {
protected:
    // Rows of eight lines each in a PDF: about five to a page, so that ten pages hold some fifty.
    static void Table(DbBuilder& b, const std::string& name, int rows, int deleteEvery)
    {
        const std::string quoted = "\"" + name + "\"";
        b.Exec("CREATE TABLE " + quoted + "(id INTEGER PRIMARY KEY, c1 TEXT, c2 TEXT, c3 TEXT, c4 TEXT, c5 TEXT, c6 TEXT, c7 TEXT)");
        for (int i = 1; i <= rows; ++i) {
            std::vector<DbValue> values;
            for (int c = 1; c <= 7; ++c)
                values.push_back("r" + std::to_string(i) + " of " + std::to_string(rows) + " column " + std::to_string(c));
            b.Run("INSERT INTO " + quoted + "(c1, c2, c3, c4, c5, c6, c7) VALUES(?, ?, ?, ?, ?, ?, ?)", values);
        }
        // Rows apart from each other, each its own free block.
        if (deleteEvery > 0)
            b.Exec("DELETE FROM " + quoted + " WHERE id % " + std::to_string(deleteEvery) + " = 0");
    }

    void SetUp() override
    {
        ViewerTest::SetUp();
        platform::SetClockForTests([] { return platform::LocalTime {2026, 3, 5, 9, 4, 7}; });
        platform::SetPauseForTests([](int, const platform::KeepAlive& keepAlive) { return keepAlive(); });
        ui::SetShellOpenerForTests([](const QString&) { return true; });
        first = DbPath("first.db");
        second = DbPath("second.db");
        {
            DbBuilder b(first);
            Table(b, "alpha", 200, 3);
            Table(b, "beta", 100, 5);
            b.Exec("CREATE TABLE gamma(x TEXT)");
            for (const char* x : {"one", "two", "three"})
                b.Run("INSERT INTO gamma VALUES(?)", {std::string(x)});
            b.Exec("CREATE VIEW alpha_view AS SELECT c1 FROM alpha");
            b.Exec("CREATE INDEX alpha_index ON alpha(c2)");
            b.Exec("CREATE TRIGGER alpha_trigger AFTER DELETE ON alpha BEGIN DELETE FROM beta; END");
        }
        {
            DbBuilder b(second);
            Table(b, "delta", 80, 8);
            // A name the row walk hands on in another form (no quotes, trimmed).
            Table(b, " it's here", 12, 4);
            b.Exec("CREATE VIEW delta_view AS SELECT c1 FROM delta");
            b.Exec("CREATE INDEX delta_index ON delta(c3)");
        }
        Open(first);
        Open(second);
        for (QTreeWidgetItem* root : {Item(first, "Tables")->parent(), Item(second, "Tables")->parent()}) {
            root->setCheckState(0, Qt::Checked);
            CLeftView::SetCheckRecursive(root, Qt::Checked);
        }
    }

    void TearDown() override
    {
        ui::SetShellOpenerForTests({});
        platform::SetPauseForTests({});
        platform::SetClockForTests({});
    }

    // Saves every object of both databases as the type (every record kind, 10 pages a part).
    void Save(ExportType type, const QString& target)
    {
        QDir().mkpath(target);
        WhenModal<CSaveSQLiteFile>([=](CSaveSQLiteFile* dialog) {
            dialog->TypeButton(type)->click();
            dialog->PathEdit()->setText(target);
            WhenModal<CErrorDlg>([](CErrorDlg* done) { done->OkButton()->click(); }, 240000);
            dialog->OkButton()->click();
        });
        frame.OnSave();
        EXPECT_FALSE(frame.IsBusy());
    }

    static QString ExportFolder(const QString& target, const QString& db)
    {
        return platform::JoinPath(target, QStringLiteral("Recovered ") + QFileInfo(db).fileName() + " 05-Mar-26 9.4.7");
    }

    static int LiveRows(const QString& db, const QString& table)
    {
        return int(std::get<int64_t>(QueryRows(db, "SELECT count(*) FROM \"" + table.toStdString() + "\"").at(0).at(0)));
    }

    QString first;
    QString second;
    // (database, table) of every table saved.
    const std::vector<std::pair<QString*, QString>> tables {
        {&first, "alpha"}, {&first, "beta"}, {&first, "gamma"}, {&second, "delta"}, {&second, " it's here"}};
};

TEST_F(SaveNumbering, EveryTableOfEveryDatabaseNumbersItsRowsAndPartsFromTheStart)
{
    // The deleted rows the viewer finds, as the CSV export counts them.
    const QString csv = folders.Path("csv");
    Save(EXPORT_CSV, csv);
    std::map<QString, int> deletedFound;
    for (const auto& [db, table] : tables) {
        SCOPED_TRACE(table.toStdString());
        const QString out = ExportFolder(csv, *db);
        const QByteArray active = ReadFileBytes(out + "/" + table + ".csv");
        // Every table's own file starts with the byte-order mark and its header.
        EXPECT_TRUE(active.startsWith("\xEF\xBB\xBF"));
        const std::vector<QStringList> records = ParseCsv(active.mid(3));
        ASSERT_FALSE(records.empty());
        EXPECT_EQ(records[0].value(0), table == "gamma" ? "x" : "id");
        EXPECT_EQ(int(records.size()) - 1, LiveRows(*db, table));
        QByteArray deleted = ReadFileBytes(out + "/Deleted/" + table + ".csv");
        if (deleted.startsWith("\xEF\xBB\xBF"))
            deleted.remove(0, 3);
        const std::vector<QStringList> deletedRecords = ParseCsv(deleted);
        ASSERT_FALSE(deletedRecords.empty());
        EXPECT_EQ(deletedRecords[0], records[0]);
        deletedFound[table] = int(deletedRecords.size()) - 1;
    }
    // Enough deleted rows to need a second part file.
    EXPECT_GT(deletedFound["alpha"], 60);
    EXPECT_EQ(deletedFound["gamma"], 0);
    for (const char* object : {"alpha_view.csv", "alpha_index.csv", "alpha_trigger.csv"})
        EXPECT_TRUE(QFile::exists(ExportFolder(csv, first) + "/" + object)) << object;

    const QString pdf = folders.Path("pdf");
    Save(EXPORT_PDF, pdf);
    for (const auto& [db, table] : tables) {
        for (const bool deleted : {false, true}) {
            SCOPED_TRACE(table.toStdString() + (deleted ? " deleted" : " active"));
            const QString folder = deleted ? ExportFolder(pdf, *db) + "/Deleted" : ExportFolder(pdf, *db);
            const int rows = deleted ? deletedFound[table] : LiveRows(*db, table);
            const QStringList parts = PartFiles(folder, table);
            if (rows == 0) {
                EXPECT_TRUE(parts.isEmpty());
                continue;
            }
            ASSERT_FALSE(parts.isEmpty());
            // One run of row numbers from 1 over the parts in order; a part goes on to the next
            // once it holds ten pages.
            std::vector<int> numbers;
            for (qsizetype p = 0; p < parts.size(); ++p) {
                const std::vector<int> these = RowNumbers(parts[p]);
                EXPECT_FALSE(these.empty()) << parts[p].toStdString();
                numbers.insert(numbers.end(), these.begin(), these.end());
                const int pages = PdfPages(parts[p]);
                if (p + 1 < parts.size()) {
                    EXPECT_GE(pages, 10) << parts[p].toStdString();
                }
                // An eleventh page only for a row that began on the tenth.
                EXPECT_LE(pages, 11) << parts[p].toStdString();
                if (pages == 11) {
                    const QString last = PdfText(parts[p], 11);
                    EXPECT_TRUE(last.contains(QRegularExpression(QStringLiteral("^Row \\d+ \\(continued\\)$"),
                                                                 QRegularExpression::MultilineOption)))
                        << parts[p].toStdString();
                    EXPECT_FALSE(last.contains(QRegularExpression(QStringLiteral("^Row \\d+$"), QRegularExpression::MultilineOption)))
                        << parts[p].toStdString();
                }
            }
            EXPECT_EQ(numbers, OneTo(rows));
            // Some fifty of these rows fill ten pages.
            EXPECT_EQ(parts.size() > 1, rows > 60) << parts.join(", ").toStdString();
        }
    }
    // Views, indexes and triggers: one file each, no parts.
    for (const auto& [db, object] : std::vector<std::pair<QString, QString>> {
             {first, "alpha_view"}, {first, "alpha_index"}, {first, "alpha_trigger"}, {second, "delta_view"}, {second, "delta_index"}}) {
        EXPECT_EQ(PartFiles(ExportFolder(pdf, db), object).size(), 1) << object.toStdString();
    }

    const QString sqlite = folders.Path("sqlite");
    Save(EXPORT_SQLITE, sqlite);
    for (const auto& [db, table] : tables) {
        const QString exported = ExportFolder(sqlite, *db) + "/" + QFileInfo(*db).fileName();
        const std::string select = "SELECT * FROM \"" + table.toStdString() + "\" ORDER BY rowid";
        EXPECT_EQ(QueryRows(exported, select), QueryRows(*db, select)) << table.toStdString();
    }
    const std::string definitions = "SELECT type, name, sql FROM sqlite_master WHERE type <> 'table' ORDER BY name";
    for (const QString* db : {&first, &second})
        EXPECT_EQ(QueryRows(ExportFolder(sqlite, *db) + "/" + QFileInfo(*db).fileName(), definitions),
                  QueryRows(*db, definitions));
}

} // namespace
