// Saving checked objects through the real main frame: the folder tree and the files of each export
// type read back, the refusals, a stop, minimising during a save, and the input files unchanged.
#include "ViewerHarness.h"

#include "ExportTestSupport.h"
#include "platform/Clock.h"
#include "platform/FileSystem.h"
#include "ui/CustomButtons.h"
#include "ui/SaveSQLiteFile.h"
#include "ui/ShellOpen.h"
#include "ui/VisualManager.h"

#include <QDir>
#include <QFileDialog>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProcess>
#include <QRadioButton>
#include <QToolButton>

#include <cerrno>
#include <utility>

// Rows read with the library compare value by value, BLOBs by their bytes.
static bool operator==(const Blob& a, const Blob& b)
{
    return a.bytes == b.bytes;
}

namespace {

using platform::MbResult;

// The exact text of the information box OnSave shows when no object item is checked. The refusal
// test compares whole strings, so a change of wording in the viewer has to be made here as well.
const QString kSaveRefused = QStringLiteral("Please Select object(s) to save.");
// The refusal shown for a checked sqlite_sequence table. It appears with the SQLite type only, and
// once for each database whose sqlite_sequence is checked.
const QString kSequenceRefused =
    QStringLiteral("sqlite_sequence is internal table which managed by SQLite Itself,we can not create explicitly.");

// What pdftotext gives back of a PDF file, line feeds dropped (wrapped lines come back apart).
QString PdfText(const QString& path)
{
    // pdftotext has to be on the PATH. The output file "-" sends the text to standard output,
    // which is read below.
    QProcess tool;
    tool.start(QStringLiteral("pdftotext"), {QStringLiteral("-enc"), QStringLiteral("UTF-8"), path, QStringLiteral("-")});
    // If the tool cannot start, waitForFinished returns false. This EXPECT then fails, and the
    // empty text makes the caller's contains checks fail too.
    EXPECT_TRUE(tool.waitForFinished(60000));
    // Dropping line feeds lets a check match text that pdftotext split over lines. An example is
    // "n: 0body: " followed by a media path in the full-disk PDF case.
    return QString::fromUtf8(tool.readAllStandardOutput()).remove(QLatin1Char('\n'));
}

// A CSV file read back: its records, and whether it began with the UTF-8 byte-order mark.
std::pair<std::vector<QStringList>, bool> ReadCsv(const QString& path)
{
    QByteArray bytes = ReadFileBytes(path);
    // The three mark bytes are removed before parsing. Without that, ParseCsv would see them glued
    // to the first header field, and "id" would not compare equal.
    const bool bom = bytes.startsWith("\xEF\xBB\xBF");
    if (bom)
        bytes.remove(0, 3);
    // A pair is returned so a test can compare the records and the mark in one EXPECT_EQ, as the
    // Deleted/people.csv check does.
    return {ParseCsv(bytes), bom};
}

// A fixture for each test. It opens nothing by itself: tests call OpenBoth or Open. SetUp freezes
// the clock and the pause, catches shell opens, builds alpha and beta fresh and hashes them.
// TearDown clears those hooks and checks that neither source file changed.
class SaveObjects : public ViewerTest {
protected:
    void SetUp() override
    {
        // The base SetUp runs first, so the harness is ready before the hooks and databases below
        // depend on it.
        ViewerTest::SetUp();
        // A fixed clock makes both the export folder names built by ExportFolder and the deep-log
        // file name read by DeepLogText predictable.
        platform::SetClockForTests([] { return platform::LocalTime {2026, 3, 5, 9, 4, 7}; });
        // The PDF export's pause before every 50th row ends at once.
        platform::SetPauseForTests([](int, const platform::KeepAlive& keepAlive) { return keepAlive(); });
        // Folders the viewer asks the shell to open are only recorded in opened. Returning true
        // reports the open as done, so tests can check which folder, if any, was opened.
        ui::SetShellOpenerForTests([this](const QString& folder) {
            opened.append(folder);
            return true;
        });
        alpha = DbPath("alpha.db");
        beta = DbPath("beta.db");
        // Built without the bulk table. The stop test calls BuildAlpha(true) itself, which also
        // refreshes alphaHash.
        BuildAlpha(false);
        {
            // The builder lives only in this block, so whatever it does to the file when it goes
            // out of scope happens before the hash is taken.
            DbBuilder b(beta);
            b.Exec("CREATE TABLE items(sku TEXT, qty INTEGER)");
            // AUTOINCREMENT makes beta hold sqlite_sequence with the single row ("log", 1). The
            // CSV export reads that row back, and the SQLite export refuses the table.
            b.Exec("CREATE TABLE log(id INTEGER PRIMARY KEY AUTOINCREMENT, what TEXT)");
            // Quantities 3, 9 and 12. The view "big" below therefore selects B-2 and C-3, the rows
            // with qty > 5.
            for (const auto& [sku, qty] : {std::pair {"A-1", 3}, std::pair {"B-2", 9}, std::pair {"C-3", 12}})
                b.Run("INSERT INTO items VALUES(?, ?)", {std::string(sku), int64_t(qty)});
            b.Run("INSERT INTO log(what) VALUES(?)", {std::string("opened")});
            b.Exec("CREATE VIEW big AS SELECT sku FROM items WHERE qty > 5");
            b.Exec("CREATE INDEX items_qty ON items(qty)");
            // Only the start of this definition is compared after a CSV export, up to "ON items".
            b.Exec("CREATE TRIGGER items_check BEFORE INSERT ON items BEGIN SELECT RAISE(ABORT, 'bad') "
                   "WHERE NEW.qty < 0; END");
        }
        // Hashed after the builder block has closed; TearDown compares against this value.
        betaHash = Sha256Of(beta);
    }

    // The first database; with a table long enough to stop a save in the middle of when asked
    // (only the tests that stop a save need it).
    void BuildAlpha(bool withBulk)
    {
        {
            DbBuilder b(alpha);
            // AUTOINCREMENT on people gives alpha an sqlite_sequence table too. That is why the
            // refusal test sees two refusals, one per database.
            b.Exec("CREATE TABLE people(id INTEGER PRIMARY KEY AUTOINCREMENT, name TEXT, city TEXT)");
            b.Exec("CREATE TABLE notes(n INTEGER, body TEXT)");
            // The city values hold a non-ASCII letter, a comma and double quotes. CSV quoting and
            // PDF text both have to carry them through unchanged.
            for (const auto& [name, city] : {std::pair {"Ann", "Z\xC3\xBCrich"}, std::pair {"Bob", "Lyon, Rh\xC3\xB4ne"},
                                             std::pair {"Cy", "say \"hi\""}})
                b.Run("INSERT INTO people(name, city) VALUES(?, ?)", {std::string(name), std::string(city)});
            b.Run("INSERT INTO notes VALUES(?, ?)", {int64_t(1), std::string("first")});
            // The negative value must come back as the text "-7" in notes.csv.
            b.Run("INSERT INTO notes VALUES(?, ?)", {int64_t(-7), std::string("second")});
            if (withBulk) {
                // A table long enough to stop in the middle of.
                b.Exec("CREATE TABLE bulk(k INTEGER, v TEXT)");
                // x runs from 0 through 2999, which gives 3000 rows. The stop test checks that a
                // stopped save wrote more than 0 and fewer than 3000 of them.
                b.Exec("WITH RECURSIVE c(x) AS (SELECT 0 UNION ALL SELECT x + 1 FROM c WHERE x < 2999) "
                       "INSERT INTO bulk SELECT x, 'value ' || x FROM c");
            }
            b.Exec("CREATE VIEW adults AS SELECT name FROM people");
            b.Exec("CREATE INDEX people_city ON people(city)");
            b.Exec("CREATE TRIGGER people_ins AFTER INSERT ON people BEGIN UPDATE notes SET n = n + 1; END");
        }
        // Recomputed on every call, so after BuildAlpha(true) TearDown compares with the alpha
        // that holds bulk.
        alphaHash = Sha256Of(alpha);
    }

    void TearDown() override
    {
        // Each hook is reset to an empty function before the test's locals and this fixture go
        // away. The lambdas installed by tests capture both.
        ui::SetShellOpenerForTests({});
        platform::SetFileFaultForTests({});
        platform::SetPauseForTests({});
        platform::SetClockForTests({});
        // Whatever a test did, the files it read stay as they were.
        EXPECT_EQ(Sha256Of(alpha), alphaHash);
        EXPECT_EQ(Sha256Of(beta), betaHash);
    }

    // A fatal failure in this helper returns only from the helper, not from the test that called
    // it.
    void OpenBoth()
    {
        Open(alpha);
        Open(beta);
        ASSERT_EQ(Tree()->topLevelItemCount(), 2);
    }

    // Only this item's own box is set. Where a whole category is meant, tests also call
    // CLeftView::SetCheckRecursive.
    void Check(const QString& db, const QString& category, const QString& object)
    {
        QTreeWidgetItem* item = Item(db, category, object);
        ASSERT_TRUE(item) << object.toStdString();
        item->setCheckState(0, Qt::Checked);
    }

    // The deep log of the hour the clock stands still in.
    QString DeepLogText() const
    {
        // The file name is the frozen clock's year, month, day and hour, without zero padding.
        const QByteArray bytes = ReadFileBytes(folders.ProgramFolder() + "/DEEP_LOGS/2026_3_5_9.txt");
        // The log is read as UTF-16 code units in native byte order. The size is halved, so an odd
        // trailing byte is dropped.
        return QString::fromUtf16(reinterpret_cast<const char16_t*>(bytes.constData()), bytes.size() / 2);
    }

    // The export folder of a database saved into target (the clock stands still).
    static QString ExportFolder(const QString& target, const QString& fileName)
    {
        // The folder name must match the viewer's own exactly: "Recovered ", the database file
        // name, then the frozen time stamp text.
        return platform::JoinPath(target, QStringLiteral("Recovered ") + fileName + QStringLiteral(" 05-Mar-26 9.4.7"));
    }

    // Runs Save with the Export dialog set to the type and the folder (every record kind checked,
    // as the dialog starts); "Process Completed" is answered with OK, or closed.
    void Save(ExportType type, const QString& target, bool okOnCompletion = true)
    {
        // The folder is created first, so the path typed into the dialog names an existing folder.
        QDir().mkpath(target);
        // Cleared so that a save which never shows "Process Completed" leaves completion empty,
        // rather than holding the last save's text.
        completion.clear();
        // The dialog handler sets the type and path. It then installs the handler for the
        // completion box before clicking OK, so that box is answered while OnSave is still
        // running. The 120000 is the wait allowed for a long save.
        WhenModal<CSaveSQLiteFile>([=, this](CSaveSQLiteFile* dialog) {
            dialog->TypeButton(type)->click();
            dialog->PathEdit()->setText(target);
            WhenModal<CErrorDlg>(
                [=, this](CErrorDlg* done) {
                    // Captured before the box is closed, since the tests compare the whole text
                    // later.
                    completion = done->MessageBox()->toPlainText();
                    if (okOnCompletion)
                        done->OkButton()->click();
                    else
                        done->reject();
                },
                120000);
            dialog->OkButton()->click();
        });
        // The checks after Save read files at once. They rely on OnSave returning only after the
        // completion box has been closed.
        frame.OnSave();
    }

    // Checks objects of every kind in both databases ("log" stays unchecked), shows a table, and
    // saves them as type into the folder "out": each database gets a folder of its own holding
    // these files, the objects go in their order, and afterwards the window is as before the save.
    void SaveEveryKind(ExportType type, const QStringList& alphaFiles, const QStringList& betaFiles)
    {
        OpenBoth();
        for (const char* object : {"people", "notes"})
            Check(alpha, QStringLiteral("Tables"), object);
        Check(alpha, QStringLiteral("Views"), QStringLiteral("adults"));
        Check(alpha, QStringLiteral("Indexes"), QStringLiteral("people_city"));
        Check(alpha, QStringLiteral("Triggers"), QStringLiteral("people_ins"));
        Check(beta, QStringLiteral("Tables"), QStringLiteral("items"));
        Check(beta, QStringLiteral("Views"), QStringLiteral("big"));
        Check(beta, QStringLiteral("Indexes"), QStringLiteral("items_qty"));
        Check(beta, QStringLiteral("Triggers"), QStringLiteral("items_check"));
        // A table shown before the save: the save leaves the record pane reset.
        Show(Item(alpha, QStringLiteral("Tables"), QStringLiteral("people")));
        // 3 is the number of people rows. It proves the record pane was filled before the save, so
        // finding it empty afterwards means the save reset it.
        ASSERT_EQ(frame.DataDialog()->GetRecordCount(), 3);

        // Which database and kind each object of the save was exported as, in order.
        std::vector<std::pair<QString, ObjectKind>> order;
        // Called at each yield of the save. Only changes of the pair (database file name, object
        // kind) are kept, so the two alpha tables people and notes give one ("alpha.db",
        // OBJKIND_TABLE) entry.
        frame.onYield = [&](long long) {
            const CorvanaSQLiteParser& engine = *frame.Parser();
            const std::pair step {platform::FileNameOf(engine.m_strCurrentDbKey), engine.m_nObjectKind};
            // m_bSaving keeps yields from work outside the save out of the record.
            if (frame.m_bSaving && (order.empty() || order.back() != step))
                order.push_back(step);
        };
        const QString target = folders.Path(QStringLiteral("out"));
        opened.clear();
        Save(type, target);
        // Reset before order goes out of scope, so no later yield calls a lambda holding a dead
        // reference.
        frame.onYield = nullptr;

        const QString alphaOut = Out("alpha.db");
        const QString betaOut = Out("beta.db");
        // The target holds just the two export folders, named by ExportFolder, and nothing else.
        EXPECT_EQ(QDir(target).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
                  QStringList({QFileInfo(alphaOut).fileName(), QFileInfo(betaOut).fileName()}));
        // Both subfolders exist in each export folder, even when nothing is put in them.
        for (const QString& out : {alphaOut, betaOut})
            EXPECT_EQ(QDir(out).entryList(QDir::Dirs | QDir::NoDotAndDotDot),
                      QStringList({QStringLiteral("Deleted"), QStringLiteral("Media Files")}));
        EXPECT_EQ(FilesBelow(alphaOut), alphaFiles);
        EXPECT_EQ(FilesBelow(betaOut), betaFiles);
        // Within a database the kinds go table, view, trigger, index. Triggers come before
        // indexes, whatever the order the boxes were checked in.
        const std::vector<std::pair<QString, ObjectKind>> expectedOrder = {
            {"alpha.db", OBJKIND_TABLE}, {"alpha.db", OBJKIND_VIEW}, {"alpha.db", OBJKIND_TRIGGER},
            {"alpha.db", OBJKIND_INDEX}, {"beta.db", OBJKIND_TABLE}, {"beta.db", OBJKIND_VIEW},
            {"beta.db", OBJKIND_TRIGGER}, {"beta.db", OBJKIND_INDEX}};
        EXPECT_EQ(order, expectedOrder);

        // Afterwards: the completion box, the folder of the last database opened, the panes
        // back, the record pane empty, nothing left running.
        EXPECT_EQ(completion, "saving done successfully...");
        // Only one folder is opened, beta's, the folder of the last database in the tree.
        EXPECT_EQ(opened, QStringList({betaOut}));
        EXPECT_TRUE(Tree()->isEnabled());
        EXPECT_TRUE(frame.RightView()->isEnabled());
        EXPECT_FALSE(frame.SavingDialog()->isVisible());
        EXPECT_EQ(frame.DataDialog()->List(LIST_RECORDS)->Model()->rowCount(), 0);
        EXPECT_FALSE(frame.IsBusy());
        // The PDF library handle is released after a save of any type, not only after PDF.
        EXPECT_EQ(frame.Parser()->m_hPdfLibrary, nullptr);
        EXPECT_TRUE(boxes.requests.empty()) << boxes.Texts().join("|").toStdString();
    }

    // The export folder of a database saved by SaveEveryKind.
    QString Out(const char* fileName) const
    {
        return ExportFolder(folders.Path(QStringLiteral("out")), QString::fromUtf8(fileName));
    }

    QString alpha;
    QString beta;
    QByteArray alphaHash;
    QByteArray betaHash;
    QStringList opened;
    QString completion;
};

// Deleted/notes.csv and Deleted/people.csv appear although only the live tables were checked.
// Views, indexes and triggers get a CSV file of their own too.
TEST_F(SaveObjects, CsvWritesTheCheckedObjectsOfEveryDatabaseIntoAFolderOfItsOwn)
{
    ASSERT_NO_FATAL_FAILURE(SaveEveryKind(EXPORT_CSV,
                                          {"Deleted/notes.csv", "Deleted/people.csv", "adults.csv", "notes.csv",
                                           "people.csv", "people_city.csv", "people_ins.csv"},
                                          {"Deleted/items.csv", "big.csv", "items.csv", "items_check.csv",
                                           "items_qty.csv"}));
    const QString alphaOut = Out("alpha.db");
    const QString betaOut = Out("beta.db");
    struct Table {
        QString file;
        QStringList header;
        std::vector<QStringList> rows;
    };
    // The expected rows come straight from the source file through the library, so they are
    // independent of how the viewer reads it.
    const Table tables[] = {
        {alphaOut + "/people.csv", {"id", "name", "city"}, LibraryRows(alpha, "SELECT * FROM people ORDER BY rowid")},
        {alphaOut + "/notes.csv", {"n", "body"}, LibraryRows(alpha, "SELECT * FROM notes ORDER BY rowid")},
        {betaOut + "/items.csv", {"sku", "qty"}, LibraryRows(beta, "SELECT * FROM items ORDER BY rowid")},
    };
    for (const Table& t : tables) {
        SCOPED_TRACE(t.file.toStdString());
        // Every table's active file starts afresh with the byte-order mark.
        const auto [records, bom] = ReadCsv(t.file);
        EXPECT_TRUE(bom);
        ASSERT_FALSE(records.empty());
        EXPECT_EQ(records[0], t.header);
        // Everything after the header record is compared, in rowid order.
        EXPECT_EQ(std::vector<QStringList>(records.begin() + 1, records.end()), t.rows);
    }
    // The Deleted file of people holds only the header record, and it too starts with the
    // byte-order mark.
    EXPECT_EQ(ReadCsv(alphaOut + "/Deleted/people.csv"),
              std::make_pair(std::vector<QStringList>({{"id", "name", "city"}}), true));
    // Views, indexes and triggers: CSV too, their title and definition each a field.
    EXPECT_EQ(ReadCsv(alphaOut + "/adults.csv"),
              std::make_pair(std::vector<QStringList>({{"View Detail"}, {"CREATE VIEW adults AS SELECT name FROM people"}}),
                             true));
    const auto [trigger, triggerBom] = ReadCsv(betaOut + "/items_check.csv");
    EXPECT_TRUE(triggerBom);
    // Two records: the title and the definition as one field, however many lines the definition
    // spans.
    ASSERT_EQ(trigger.size(), 2u);
    EXPECT_EQ(trigger[0], QStringList {"Trigger Detail"});
    ASSERT_EQ(trigger[1].size(), 1);
    EXPECT_TRUE(trigger[1][0].startsWith("CREATE TRIGGER items_check BEFORE INSERT ON items"));
}

TEST_F(SaveObjects, SqliteWritesTheCheckedObjectsOfEveryDatabaseIntoAFolderOfItsOwn)
{
    ASSERT_NO_FATAL_FAILURE(SaveEveryKind(EXPORT_SQLITE, {"alpha.db"}, {"beta.db"}));
    const QString alphaDb = Out("alpha.db") + "/alpha.db";
    const QString betaDb = Out("beta.db") + "/beta.db";
    // Row for row, the exported tables hold what the source holds, compared by QueryRows on both
    // sides.
    EXPECT_EQ(QueryRows(alphaDb, "SELECT * FROM people ORDER BY rowid"),
              QueryRows(alpha, "SELECT * FROM people ORDER BY rowid"));
    EXPECT_EQ(QueryRows(alphaDb, "SELECT * FROM notes ORDER BY rowid"),
              QueryRows(alpha, "SELECT * FROM notes ORDER BY rowid"));
    EXPECT_EQ(QueryRows(betaDb, "SELECT * FROM items ORDER BY rowid"),
              QueryRows(beta, "SELECT * FROM items ORDER BY rowid"));
    // The definitions as the source holds them; the unchecked table is not there.
    const std::string schema = "SELECT type, name, sql FROM sqlite_master WHERE name NOT LIKE 'sqlite_%' "
                               "ORDER BY name";
    const std::string checked = "SELECT type, name, sql FROM sqlite_master WHERE name NOT LIKE 'sqlite_%' "
                                "AND name NOT IN ('bulk', 'log') ORDER BY name";
    // The export's whole schema must equal the source's checked part, with identical sql text.
    EXPECT_EQ(QueryRows(alphaDb, schema), QueryRows(alpha, checked));
    EXPECT_EQ(QueryRows(betaDb, schema), QueryRows(beta, checked));
}

TEST_F(SaveObjects, PdfWritesTheCheckedObjectsOfEveryDatabaseIntoAFolderOfItsOwn)
{
    ASSERT_NO_FATAL_FAILURE(SaveEveryKind(EXPORT_PDF,
                                          {"adults.pdf", "notes.pdf", "people.pdf", "people_city.pdf", "people_ins.pdf"},
                                          {"big.pdf", "items.pdf", "items_check.pdf", "items_qty.pdf"}));
    const QString alphaOut = Out("alpha.db");
    const QString betaOut = Out("beta.db");
    const QString peopleText = PdfText(alphaOut + "/people.pdf");
    // Each value needing care in CSV must reach the PDF's text unchanged as well.
    for (const QString value : {"Ann", "Z\u00FCrich", "Lyon, Rh\u00F4ne", "say \"hi\""})
        EXPECT_TRUE(peopleText.contains(value)) << value.toStdString();
    // The row numbers start afresh with every table.
    EXPECT_TRUE(PdfText(alphaOut + "/notes.pdf").contains("Row 1"));
    EXPECT_TRUE(PdfText(betaOut + "/items.pdf").contains("Row 1"));
    EXPECT_TRUE(PdfText(betaOut + "/items.pdf").contains("C-3"));
    // An index's PDF holds its definition text.
    EXPECT_TRUE(PdfText(alphaOut + "/people_city.pdf").contains("CREATE INDEX people_city ON people(city)"));
}

TEST_F(SaveObjects, OnlyCheckedObjectItemsCountAndACancelledExportDialogChangesNothing)
{
    OpenBoth();
    int exportDialogs = 0;
    // Every 2 ms, any export dialog that has become the active modal widget is counted and
    // cancelled. That lets OnSave's modal loop return without a handler set up for each case.
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (auto* dialog = qobject_cast<CSaveSQLiteFile*>(QApplication::activeModalWidget())) {
            ++exportDialogs;
            dialog->CancelButton()->click();
        }
    });
    watch.start(2);

    struct Case {
        const char* what;
        std::function<void()> check;
        bool refused;
    };
    // The cases run in order on one tree and nothing is unchecked between them. The third case
    // therefore also has the root and categories checked from the second, and still counts only
    // because of its one object item.
    const Case cases[] = {
        {"nothing", [] {}, true},
        {"a root whose objects were cleared",
         [&] {
             // The parent of the Tables category is the database's root item.
             QTreeWidgetItem* root = Item(alpha, QStringLiteral("Tables"))->parent();
             root->setCheckState(0, Qt::Checked);
             // Checking and then clearing the whole subtree leaves no object item checked.
             // Re-checking the categories below then checks only them, so OnSave finds nothing to
             // save and refuses.
             CLeftView::SetCheckRecursive(root, Qt::Checked);
             CLeftView::SetCheckRecursive(root, Qt::Unchecked);
             for (int c = 0; c < root->childCount(); ++c)
                 root->child(c)->setCheckState(0, Qt::Checked);
         },
         true},
        {"one index of the second database", [&] { Check(beta, QStringLiteral("Indexes"), QStringLiteral("items_qty")); },
         false},
    };
    const QString target = folders.Path(QStringLiteral("out"));
    QDir().mkpath(target);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.check();
        boxes.requests.clear();
        exportDialogs = 0;
        frame.OnSave();
        // Lets events queued by OnSave run before the boxes and dialog count are read.
        QCoreApplication::processEvents();
        if (c.refused) {
            EXPECT_EQ(boxes.Texts(), QStringList({kSaveRefused}));
            // The refusal is an information box, not a warning or error.
            EXPECT_EQ(boxes.requests[0].icon, platform::MbIcon::Information);
            EXPECT_EQ(exportDialogs, 0);
        } else {
            EXPECT_TRUE(boxes.requests.empty());
            EXPECT_EQ(exportDialogs, 1);
        }
        // Whether refused or cancelled, nothing is written into the target.
        EXPECT_TRUE(QDir(target).isEmpty());
        EXPECT_TRUE(Tree()->isEnabled());
        EXPECT_FALSE(frame.IsBusy());
    }
}

TEST_F(SaveObjects, SqliteSequenceIsRefusedOncePerDatabaseOnlyForTheSQLiteType)
{
    OpenBoth();
    // Both databases have sqlite_sequence, alpha through people and beta through log.
    for (const QString& db : {alpha, beta})
        Check(db, QStringLiteral("Tables"), QStringLiteral("sqlite_sequence"));
    Check(alpha, QStringLiteral("Tables"), QStringLiteral("people"));

    const QString sqliteOut = folders.Path(QStringLiteral("sqlite"));
    Save(EXPORT_SQLITE, sqliteOut);
    // One refusal per database: two boxes, both the same text.
    EXPECT_EQ(boxes.Texts(), QStringList({kSequenceRefused, kSequenceRefused}));
    // The table after it is still exported.
    EXPECT_EQ(QueryRows(ExportFolder(sqliteOut, "alpha.db") + "/alpha.db", "SELECT name FROM people ORDER BY id"),
              QueryRows(alpha, "SELECT name FROM people ORDER BY id"));

    boxes.requests.clear();
    const QString csvOut = folders.Path(QStringLiteral("csv"));
    // The same checks, CSV this time: no refusal, and sqlite_sequence is written like any table.
    Save(EXPORT_CSV, csvOut);
    EXPECT_TRUE(boxes.requests.empty());
    const auto [records, bom] = ReadCsv(ExportFolder(csvOut, "beta.db") + "/sqlite_sequence.csv");
    EXPECT_EQ(records, std::vector<QStringList>({{"name", "seq"}, {"log", "1"}}));
}

// Items whose texts are the same lead to their own tables, in the window and in the exports; a
// table whose text the working database does not run is there too.
TEST_F(SaveObjects, TablesAreShownAndSavedByTheRealNamesTheirItemsKeep)
{
    const QString odd = DbPath("odd.db");
    {
        // Five tables whose stored names hold brackets, a doubled quote and a blank. Each holds
        // one row naming its case, so the rows show which table was really read.
        DbBuilder b(odd);
        const std::pair<const char*, const char*> tables[] = {
            {"\"[br]\"", "brackets"}, {"br", "plain"}, {"\"q\"\"x\"", "quote"}, {"\"q x\"", "blank"}, {"chk", "kept"}};
        for (const auto& [name, row] : tables) {
            b.Exec(std::string("CREATE TABLE ") + name + "(a TEXT)");
            b.Run(std::string("INSERT INTO ") + name + " VALUES(?)", {std::string(row)});
        }
        // chk's stored definition gets a second statement appended. If the viewer ran the stored
        // text as a script, br would be dropped and "plain" would go missing from the exports.
        b.Exec("PRAGMA writable_schema = ON");
        b.Exec("UPDATE sqlite_master SET sql = 'CREATE TABLE chk(a TEXT); DROP TABLE br' WHERE name = 'chk'");
        b.Exec("PRAGMA writable_schema = OFF");
    }
    const QByteArray oddHash = Sha256Of(odd);
    Open(odd);
    QTreeWidgetItem* tables = Item(odd, QStringLiteral("Tables"));
    ASSERT_TRUE(tables);
    QStringList texts;
    std::vector<QStringList> shown;
    for (int i = 0; i < tables->childCount(); ++i) {
        texts.append(tables->child(i)->text(0));
        Show(tables->child(i));
        for (const QStringList& row : Rows(frame.DataDialog(), LIST_RECORDS))
            shown.push_back(row);
    }
    // Two pairs of items share a text. Each item must still lead to its own table, so the viewer
    // cannot find tables by the item text.
    EXPECT_EQ(texts, QStringList({"br", "br", "chk", "q x", "q x"}));
    // Sorted because the order of the items, not of their rows, is what differs.
    std::sort(shown.begin(), shown.end());
    EXPECT_EQ(shown, std::vector<QStringList>({{"blank"}, {"brackets"}, {"kept"}, {"plain"}, {"quote"}}));

    // Checking the category and then its children selects all five tables.
    tables->setCheckState(0, Qt::Checked);
    CLeftView::SetCheckRecursive(tables, Qt::Checked);
    const QString csvOut = folders.Path(QStringLiteral("csv"));
    Save(EXPORT_CSV, csvOut);
    const QString folder = ExportFolder(csvOut, QStringLiteral("odd.db"));
    // The expected file names: the doubled quote becomes an underscore in "q_x.csv", while the
    // blank in "q x.csv" and the brackets in "[br].csv" stay.
    const std::pair<const char*, const char*> files[] = {
        {"[br].csv", "brackets"}, {"br.csv", "plain"}, {"q_x.csv", "quote"}, {"q x.csv", "blank"}, {"chk.csv", "kept"}};
    for (const auto& [file, row] : files)
        EXPECT_EQ(ReadCsv(folder + "/" + file).first, std::vector<QStringList>({{"a"}, {row}})) << file;

    const QString sqliteOut = folders.Path(QStringLiteral("sqlite"));
    Save(EXPORT_SQLITE, sqliteOut);
    const QString exported = ExportFolder(sqliteOut, QStringLiteral("odd.db")) + "/odd.db";
    // Queried by their real names in the export database, which the export must keep unchanged.
    const std::pair<const char*, const char*> exportedTables[] = {
        {"\"[br]\"", "brackets"}, {"br", "plain"}, {"\"q\"\"x\"", "quote"}, {"\"q x\"", "blank"}, {"chk", "kept"}};
    for (const auto& [name, row] : exportedTables)
        EXPECT_EQ(LibraryRows(exported, std::string("SELECT a FROM ") + name), std::vector<QStringList>({{row}}))
            << name;
    EXPECT_TRUE(boxes.requests.empty()) << boxes.Texts().join('|').toStdString();
    // odd.db is not one of the two files TearDown hashes, so it is checked here.
    EXPECT_EQ(Sha256Of(odd), oddHash);
}

TEST_F(SaveObjects, AStopEndsTheExportSaysSoAndTheLaterDatabasesStillGetTheirFolders)
{
    // Rebuilt with bulk; this also resets alphaHash for TearDown.
    BuildAlpha(true);
    OpenBoth();
    Check(alpha, QStringLiteral("Tables"), QStringLiteral("bulk"));
    Check(alpha, QStringLiteral("Views"), QStringLiteral("adults"));
    Check(beta, QStringLiteral("Tables"), QStringLiteral("items"));

    for (const ExportType type : {EXPORT_CSV, EXPORT_SQLITE}) {
        // Both types share one tree and checks; only the target folder changes per pass.
        SCOPED_TRACE(int(type));
        boxes.requests.clear();
        opened.clear();
        frame.Parser()->m_strLastRowId.clear(); // the rowid the last pass came to is not one of this pass
        // The first Stop is answered No and the save goes on; the second Yes.
        boxes.answers = {MbResult::No, MbResult::Yes};
        // Each click is made at the pump of the yield that asks for it; the second waits until the
        // first was answered and some rows of "bulk" are read.
        bool goesOnAfterNo = false;
        bool firstAnswered = false;
        bool secondAsked = false;
        frame.onYield = [&](long long k) {
            // At the 200th yield a Stop click is queued, and the events run inside this yield, so
            // the box appears in the middle of the save.
            if (k == 200) {
                Soon([&] { frame.SavingDialog()->StopButton()->click(); });
                HookedFrame::RunEventsAtThisYield();
            }
            // Read right after the first box was recorded. The save must still be visible and not
            // flagged to stop, because that answer was No.
            if (!firstAnswered && boxes.requests.size() == 1) {
                firstAnswered = true;
                goesOnAfterNo = frame.SavingDialog()->isVisible() && !frame.m_bStop;
            }
            // The second Stop waits until the last rowid read reaches 20. That way some bulk rows
            // are already written when the Yes arrives.
            if (firstAnswered && !secondAsked && frame.Parser()->m_strLastRowId.toLongLong() >= 20) {
                secondAsked = true;
                Soon([&] { frame.SavingDialog()->StopButton()->click(); });
                HookedFrame::RunEventsAtThisYield();
            }
        };
        const QString target = folders.Path(QStringLiteral("out%1").arg(int(type)));
        // The completion box is closed rather than answered OK, and closing it must open no
        // folder.
        Save(type, target, false);
        frame.onYield = nullptr;

        EXPECT_TRUE(goesOnAfterNo);
        EXPECT_EQ(boxes.Texts(), QStringList({QStringLiteral("Do you really want to stop process?"),
                                              QStringLiteral("Do you really want to stop process?")}));
        const QString alphaOut = ExportFolder(target, "alpha.db");
        const QString betaOut = ExportFolder(target, "beta.db");
        // What was written before the stop is readable: whole CSV lines, a sound database.
        qsizetype rows = 0;
        if (type == EXPORT_CSV) {
            const QByteArray bytes = ReadFileBytes(alphaOut + "/bulk.csv");
            // A file ending in a line feed shows that the stop left no half-written record.
            EXPECT_TRUE(bytes.endsWith('\n'));
            // Records minus the header give the rows written, e.g. 21 records make 20 rows.
            rows = qsizetype(ReadCsv(alphaOut + "/bulk.csv").first.size()) - 1;
            // Nothing after the stop is written.
            EXPECT_FALSE(QFile::exists(alphaOut + "/adults.csv"));
        } else {
            const QString db = alphaOut + "/alpha.db";
            // The stopped SQLite export must still pass integrity_check.
            EXPECT_EQ(LibraryRows(db, "PRAGMA integrity_check"), std::vector<QStringList>({{"ok"}}));
            rows = qsizetype(QueryRows(db, "SELECT * FROM bulk").size());
            EXPECT_TRUE(QueryRows(db, "SELECT name FROM sqlite_master WHERE name = 'adults'").empty());
        }
        EXPECT_GT(rows, 0);
        EXPECT_LT(rows, 3000);
        // The second database still gets its export folder, with nothing in it but the empty
        // export database.
        EXPECT_TRUE(platform::IsFolder(betaOut));
        // The SQLite type creates beta's empty export database before any object; CSV leaves the
        // folder empty.
        EXPECT_EQ(FilesBelow(betaOut), type == EXPORT_SQLITE ? QStringList({"beta.db"}) : QStringList());
        // "Process Completed" says that the save was stopped and what was not saved whole; closing
        // it opens nothing.
        EXPECT_EQ(completion, QStringLiteral("Saving was stopped.\n"
                                             "\n"
                                             "Not saved whole:\n"
                                             "  alpha.db: table bulk - stopped after %1 rows\n"
                                             "  alpha.db: view adults - not begun\n"
                                             "  beta.db: table items - not begun")
                                  .arg(rows));
        EXPECT_TRUE(opened.isEmpty());
        EXPECT_TRUE(Tree()->isEnabled());
        EXPECT_FALSE(frame.IsBusy());
    }
}

// A save that fails: one message names the object, the file and the system's reason; the save
// ends at once; "Process Completed" says what was not saved whole; what was written is readable.
TEST_F(SaveObjects, AFailureEndsTheSaveWithOneMessageThatNamesItAndWhatWasWrittenStaysReadable)
{
    OpenBoth();
    for (const char* table : {"notes", "people"})
        Check(alpha, QStringLiteral("Tables"), table);
    Check(alpha, QStringLiteral("Views"), QStringLiteral("adults"));
    Check(beta, QStringLiteral("Tables"), QStringLiteral("items"));
    const QString target = folders.Path(QStringLiteral("out"));
    const QString alphaOut = ExportFolder(target, "alpha.db");
    // The reason the file layer reports when the folder has been removed.
    const QString gone = platform::ErrorText(ENOENT);

    struct Case {
        const char* what;
        ExportType type;
        // 0 means no injected fault. Instead, the onYield hook below removes alpha's export
        // folder.
        int fault;            // what the file layer answers, 0: the export folder is removed
        QString faultPath;    // the folder created or the file written that fails
        QString object;       // where the save stopped ("" for the database)
        QString action;
        QString file;
        QString reason;
        QStringList files;    // what the export folder holds afterwards
    };
    const Case cases[] = {
        {"a read-only target folder", EXPORT_CSV, EROFS, alphaOut, "", "Could not create the folder", alphaOut,
         platform::ErrorText(EROFS), {}},
        // The header line is written; the rows, gathered, meet a full disk half way through.
        {"no space for the rows of the second table", EXPORT_CSV, ENOSPC, alphaOut + "/people.csv",
         "table \"people\" of alpha.db", "Could not write", alphaOut + "/people.csv", platform::ErrorText(ENOSPC),
         {"Deleted/notes.csv", "Deleted/people.csv", "notes.csv", "people.csv"}},
        {"the export folder removed after the first table", EXPORT_CSV, 0, QString(), "table \"people\" of alpha.db",
         "Could not write", alphaOut + "/people.csv", gone, {}},
        {"the export folder removed after the first table", EXPORT_SQLITE, 0, QString(),
         "table \"people\" of alpha.db", "Could not write", alphaOut + "/alpha.db", gone, {}},
        {"the export folder removed after the first table", EXPORT_PDF, 0, QString(), "table \"people\" of alpha.db",
         "Could not write", alphaOut + "/people.pdf", gone, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.what) + " " + std::to_string(int(c.type)));
        // Each case starts from an empty target, so leftovers of one case do not hide the next.
        QDir(target).removeRecursively();
        boxes.requests.clear();
        opened.clear();
        int writes = 0;
        // The hook returns an error code for a step on a path, or 0 to let the step go on.
        platform::SetFileFaultForTests([&](platform::FileStep step, const QString& path, qint64& partial) {
            if (c.fault == 0 || path != c.faultPath)
                return 0;
            if (step == platform::FileStep::CreateFolder)
                return c.fault;
            // The first write to the file, the header, succeeds. The second write fails after
            // reporting 20 bytes written, a partial write of the rows.
            if (step == platform::FileStep::Write && ++writes == 2) {
                partial = 20;
                return c.fault;
            }
            return 0;
        });
        bool removed = false;
        frame.onYield = [&](long long) {
            // Once the outcome lists two objects, i.e. people has begun after notes, alpha's
            // folder is removed under the running save.
            if (c.fault == 0 && !removed && frame.Parser()->m_exportOutcome.Objects().size() == 2) {
                removed = true;
                QDir(alphaOut).removeRecursively();
            }
        };
        Save(c.type, target);
        frame.onYield = nullptr;
        platform::SetFileFaultForTests({});

        // One message, and no other.
        const QString where = c.object.isEmpty() ? QStringLiteral("alpha.db") : c.object;
        EXPECT_EQ(boxes.Texts(), QStringList({QStringLiteral("Saving stopped at %1.\n%2 %3:\n%4")
                                                  .arg(where, c.action, c.file, c.reason)}));
        // The save ended there: the second database was not begun.
        EXPECT_FALSE(QFileInfo::exists(ExportFolder(target, "beta.db")));
        const QString head = QStringLiteral("Saving failed and was stopped:\n%1 %2:\n%3\n\nNot saved whole:\n")
                                 .arg(c.action, c.file, c.reason);
        // A folder failure leaves every checked object unsaved. Otherwise people is named with the
        // bare file name, and notes counts as saved whole.
        const QString expected = c.object.isEmpty()
            ? head + "  every checked object"
            : head
                + QStringLiteral("  alpha.db: table people - %1 %2: %3\n  and every checked object after it\n\n"
                                 "Saved whole:\n  alpha.db: table notes")
                      .arg(c.action, platform::FileNameOf(c.file), c.reason);
        EXPECT_EQ(completion, expected);
        EXPECT_FALSE(completion.contains("successfully"));
        // The deep log records the failure with the file's path.
        EXPECT_TRUE(DeepLogText().contains(QStringLiteral(": %1: error ").arg(c.file))) << c.file.toStdString();
        // With a removed folder there is nothing left to list, so contents are checked only for
        // injected faults.
        if (c.fault != 0) {
            EXPECT_EQ(FilesBelow(alphaOut), c.files);
        }
        if (c.fault == ENOSPC) {
            // Each file ends at a whole line: the rows of the failed write are not half there.
            EXPECT_EQ(ReadCsv(alphaOut + "/people.csv").first, std::vector<QStringList>({{"id", "name", "city"}}));
            EXPECT_EQ(ReadCsv(alphaOut + "/notes.csv").first,
                      std::vector<QStringList>({{"n", "body"}, {"1", "first"}, {"-7", "second"}}));
        }
        // OK opens the export folder where there is one.
        EXPECT_EQ(opened, c.fault == ENOSPC ? QStringList({alphaOut}) : QStringList());
        EXPECT_FALSE(frame.IsBusy());
    }
}

// Rows and definitions the export database refuses are counted and told once, at the end; the
// save goes on.
TEST_F(SaveObjects, RowsAndDefinitionsTheExportDatabaseRefusesAreToldOnceAtTheEnd)
{
    const QString db = DbPath("checked.db");
    {
        DbBuilder b(db);
        b.Exec("CREATE TABLE amounts(id INTEGER PRIMARY KEY, amount INTEGER)");
        b.Exec("CREATE TABLE plain(x TEXT)");
        b.Exec("INSERT INTO plain VALUES('kept')");
        b.Exec("CREATE TABLE other(y)");
        b.Exec("CREATE INDEX other_y ON other(y)");
        // Ids 1 to 4 are given; ids 2 and 4 hold text, which the STRICT definition added below
        // refuses in an INTEGER column.
        b.Exec("INSERT INTO amounts(amount) VALUES(5), ('minus one'), (7), ('minus two')");
        // Rows the file holds although its own text, made STRICT since, refuses them.
        b.Exec("PRAGMA writable_schema = ON");
        // The definition becomes STRICT only in the stored text, so the rows already in the file
        // stay as they are.
        b.Exec("UPDATE sqlite_master SET sql = sql || ' STRICT' WHERE name = 'amounts'");
        b.Exec("PRAGMA writable_schema = OFF");
    }
    Open(db);
    Check(db, QStringLiteral("Tables"), QStringLiteral("amounts"));
    Check(db, QStringLiteral("Tables"), QStringLiteral("plain"));
    // Its table is not saved: the export database has nothing to index.
    Check(db, QStringLiteral("Indexes"), QStringLiteral("other_y"));
    const QString target = folders.Path(QStringLiteral("out"));
    Save(EXPORT_SQLITE, target);

    // Refusals from the export database bring up no box during the save; they go into the
    // completion text only.
    EXPECT_TRUE(boxes.requests.empty()) << boxes.Texts().join("|").toStdString();
    EXPECT_EQ(completion, "Saving done, but not everything was saved whole.\n"
                          "\n"
                          "Not saved whole:\n"
                          "  checked.db: table amounts - 2 rows not written: cannot store TEXT value in INTEGER "
                          "column amounts.amount\n"
                          "  checked.db: index other_y - Could not create the definition in checked.db: "
                          "no such table: main.other\n"
                          "\n"
                          "Saved whole:\n"
                          "  checked.db: table plain");
    const QString out = ExportFolder(target, "checked.db") + "/checked.db";
    EXPECT_EQ(LibraryRows(out, "PRAGMA integrity_check"), std::vector<QStringList>({{"ok"}}));
    // Ids 1 and 3 are written; the two text rows are the 2 counted as not written.
    EXPECT_EQ(LibraryRows(out, "SELECT * FROM amounts ORDER BY id"), std::vector<QStringList>({{"1", "5"}, {"3", "7"}}));
    EXPECT_EQ(LibraryRows(out, "SELECT * FROM plain"), std::vector<QStringList>({{"kept"}}));
    // The deep log keeps each failed call with its code and the library's text.
    EXPECT_EQ(DeepLogText().count(
                  QStringLiteral("sqlite3_step: %1: error %2, cannot store TEXT value in INTEGER column amounts.amount")
                      .arg(out)
                      .arg(3091)),
              2);
}

// A database file that is gone by the time of the save: its objects are named as not saved.
TEST_F(SaveObjects, ADatabaseFileGoneSinceItWasOpenedIsNotASuccess)
{
    OpenBoth();
    Check(alpha, QStringLiteral("Tables"), QStringLiteral("notes"));
    Check(beta, QStringLiteral("Tables"), QStringLiteral("items"));
    const QString moved = alpha + ".away";
    // The file is renamed away after its tree was loaded and before the save, then put back at
    // once so TearDown can hash it.
    ASSERT_TRUE(QFile::rename(alpha, moved));
    Save(EXPORT_CSV, folders.Path(QStringLiteral("out")));
    ASSERT_TRUE(QFile::rename(moved, alpha));
    // A source file gone is no error box; it appears only as an object not saved whole.
    EXPECT_TRUE(boxes.requests.empty()) << boxes.Texts().join("|").toStdString();
    EXPECT_EQ(completion, "Saving done, but not everything was saved whole.\n"
                          "\n"
                          "Not saved whole:\n"
                          "  alpha.db: table notes - its database file could not be opened\n"
                          "\n"
                          "Saved whole:\n"
                          "  beta.db: table items");
}

// A small file system of its own (tmpfs), where the test may mount one.
class Tmpfs {
public:
    // Mounting needs the privilege to run mount. The test skips when the mount command fails or
    // exits with a nonzero code.
    Tmpfs(const QString& folder, const QString& options) : m_folder(folder)
    {
        QDir().mkpath(folder);
        QProcess mount;
        mount.start(QStringLiteral("mount"), {"-t", "tmpfs", "-o", options, "tmpfs", folder});
        // Counts as mounted only if mount exited normally with code 0 within 20 s. Only then does
        // the destructor unmount.
        m_mounted = mount.waitForFinished(20000) && mount.exitStatus() == QProcess::NormalExit && mount.exitCode() == 0;
        if (!m_mounted)
            m_error = QString::fromLocal8Bit(mount.readAllStandardError()).trimmed();
    }
    ~Tmpfs()
    {
        if (m_mounted)
            QProcess::execute(QStringLiteral("umount"), {m_folder});
    }
    bool Mounted() const { return m_mounted; }
    const QString& Error() const { return m_error; }

private:
    QString m_folder;
    bool m_mounted = false;
    QString m_error;
};

// Into a real full disk and a real read-only file system, through the window's save.
TEST_F(SaveObjects, AFullOrReadOnlyFileSystemEndsTheSaveWithOneMessageAndLeavesReadableFiles)
{
    const QString db = DbPath("fill.db");
    {
        DbBuilder b(db);
        b.Exec("CREATE TABLE pics(name TEXT, pic BLOB)");
        b.Exec("CREATE TABLE texts(n INTEGER, body TEXT)");
        // 40 blobs of 8000 bytes each make 320000 bytes, more than a 256k tmpfs holds (262144
        // bytes). The pics save is bound to run out of space.
        for (int i = 0; i < 40; ++i) {
            std::vector<uint8_t> jpeg(8000, uint8_t(i));
            // The first three bytes are overwritten; each picture file must still be exactly 8000
            // bytes.
            jpeg[0] = 0xFF, jpeg[1] = 0xD8, jpeg[2] = 0xFF;
            b.Run("INSERT INTO pics VALUES(?, ?)", {"picture " + std::to_string(i), Blob {jpeg}});
        }
        // 60 texts of 5000 characters make 300000 bytes, also more than the tmpfs holds.
        for (int i = 0; i < 60; ++i)
            b.Run("INSERT INTO texts VALUES(?, ?)", {int64_t(i), std::string(5000, char('a' + i % 26))});
    }
    Open(db);
    struct Case {
        const char* what;
        const char* options;
        ExportType type;
        const char* table;
        QString reason;
    };
    const Case cases[] = {
        {"CSV with media files into a full disk", "size=256k", EXPORT_CSV, "pics", platform::ErrorText(ENOSPC)},
        {"SQLite into a full disk", "size=256k", EXPORT_SQLITE, "texts", QStringLiteral("database or disk is full")},
        {"PDF into a full disk", "size=256k", EXPORT_PDF, "texts", platform::ErrorText(ENOSPC)},
        {"CSV with media files into a read-only file system", "ro,size=256k", EXPORT_CSV, "pics",
         platform::ErrorText(EROFS)},
    };
    int n = 0;
    // A fresh mount per case under its own folder. It is unmounted when tmpfs goes out of scope at
    // the end of each pass.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QString target = folders.Path(QStringLiteral("mount%1").arg(n++));
        Tmpfs tmpfs(target, QString::fromLatin1(c.options));
        if (!tmpfs.Mounted())
            GTEST_SKIP() << "no tmpfs can be mounted here (it needs root): " << tmpfs.Error().toStdString();
        // Only the case's table is checked; the other is unchecked, because the checks carry over
        // between cases.
        for (const char* table : {"pics", "texts"})
            Item(db, QStringLiteral("Tables"), QString::fromLatin1(table))
                ->setCheckState(0, table == std::string(c.table) ? Qt::Checked : Qt::Unchecked);
        boxes.requests.clear();
        Save(c.type, target);

        // One message: where it stopped, the file, and the system's reason.
        ASSERT_EQ(boxes.requests.size(), 1u) << boxes.Texts().join("|").toStdString();
        const QString message = boxes.requests[0].text;
        const QString out = ExportFolder(target, "fill.db");
        const bool readOnly = QString::fromLatin1(c.options).startsWith("ro");
        // A read-only file system fails when the export folder is created, so the database is
        // named. A full disk fails inside the table.
        EXPECT_TRUE(message.startsWith(readOnly ? QStringLiteral("Saving stopped at fill.db.\n")
                                                : QStringLiteral("Saving stopped at table \"%1\" of fill.db.\n")
                                                      .arg(QLatin1String(c.table))))
            << message.toStdString();
        // The read-only message names the folder itself. The full-disk one names a file inside it,
        // hence the trailing slash.
        EXPECT_TRUE(message.contains(readOnly ? out : out + "/")) << message.toStdString();
        EXPECT_TRUE(message.endsWith(":\n" + c.reason)) << message.toStdString();
        EXPECT_FALSE(completion.contains("successfully"));
        EXPECT_TRUE(completion.contains(c.reason)) << completion.toStdString();
        // Nothing could be written on the read-only mount, so there is no file to read back.
        if (readOnly)
            continue;
        // What was written is readable.
        if (c.type == EXPORT_CSV) {
            const QByteArray bytes = ReadFileBytes(out + "/pics.csv");
            EXPECT_TRUE(bytes.endsWith('\n'));
            const auto records = ReadCsv(out + "/pics.csv").first;
            ASSERT_FALSE(records.empty());
            EXPECT_EQ(records[0], QStringList({"name", "pic"}));
            // Fewer than 41 records, header included, means the rows stopped short of all 40.
            EXPECT_LT(records.size(), 41u);
            // Every picture left is whole: the one the disk could not hold is not there cut short.
            const QDir pictures(out + "/Media Files/pics");
            EXPECT_FALSE(pictures.entryList(QDir::Files).isEmpty());
            // Every picture file left holds all 8000 bytes; one cut short by the full disk would
            // be smaller.
            for (const QFileInfo& picture : pictures.entryInfoList(QDir::Files))
                EXPECT_EQ(picture.size(), 8000) << picture.fileName().toStdString();
        } else if (c.type == EXPORT_SQLITE) {
            const QString file = out + "/fill.db";
            EXPECT_EQ(LibraryRows(file, "PRAGMA integrity_check"), std::vector<QStringList>({{"ok"}}));
            // The SQLite export stops with fewer than the 60 text rows and is still sound.
            EXPECT_LT(QueryRows(file, "SELECT * FROM texts").size(), 60u);
        } else {
            QProcess qpdf;
            // qpdf --check must exit with 0 for the part of the PDF that was written.
            qpdf.start(QStringLiteral("qpdf"), {QStringLiteral("--check"), out + "/texts.pdf"});
            ASSERT_TRUE(qpdf.waitForFinished(60000));
            EXPECT_EQ(qpdf.exitCode(), 0) << qpdf.readAllStandardOutput().toStdString();
            // The long texts went to media files; the rows name them.
            EXPECT_TRUE(PdfText(out + "/texts.pdf").contains("n: 0body: " + out + "/Media Files/texts/Image_"));
        }
    }
}

TEST_F(SaveObjects, DuringASaveThePanesAreDisabledMinimisingHidesTheSavingDialogAndNoOtherCommandStarts)
{
    OpenBoth();
    Check(alpha, QStringLiteral("Tables"), QStringLiteral("people"));
    Check(beta, QStringLiteral("Tables"), QStringLiteral("items"));

    int otherDialogs = 0;
    QTimer watch;
    // Every 2 ms, an open dialog, or an export dialog shown while a save runs, is counted and
    // rejected. Such a dialog would mean another command started during the save.
    QObject::connect(&watch, &QTimer::timeout, [&] {
        QWidget* modal = QApplication::activeModalWidget();
        if (qobject_cast<CSQLiteOpenFile*>(modal) || (qobject_cast<CSaveSQLiteFile*>(modal) && frame.m_bSaving)) {
            ++otherDialogs;
            static_cast<QDialog*>(modal)->reject();
        }
    });
    watch.start(2);

    struct Seen {
        bool treeDisabled = false, paneDisabled = false, dialogShown = false;
        QString text;
        bool hiddenWhenMinimised = false, shownWhenRestored = false;
    } seen;
    // Yields outside the save are ignored. During it, events are run at each yield so that
    // minimising and restoring take effect before the next yield looks.
    frame.onYield = [&](long long k) {
        if (!frame.m_bSaving)
            return;
        HookedFrame::RunEventsAtThisYield();
        // First yield: the panes must be off and the saving dialog up; then the window is
        // minimised.
        if (k == 1) {
            seen.treeDisabled = !Tree()->isEnabled();
            seen.paneDisabled = !frame.RightView()->isEnabled();
            seen.dialogShown = frame.SavingDialog()->isVisible();
            seen.text = frame.SavingDialog()->Text();
            frame.showMinimized();
        }
        // Two yields later the dialog must be hidden with the minimised window; the window is then
        // restored.
        if (k == 3) {
            seen.hiddenWhenMinimised = !frame.SavingDialog()->isVisible();
            frame.showNormal();
        }
        // After the restore the dialog must be back. Open, Save and Remove are then queued to run
        // during the save, where each must do nothing.
        if (k == 5) {
            seen.shownWhenRestored = frame.SavingDialog()->isVisible();
            Soon([&] {
                frame.OnOpen();
                frame.OnSave();
                frame.OnRemoveFile();
            });
        }
    };
    Save(EXPORT_CSV, folders.Path(QStringLiteral("out")));
    frame.onYield = nullptr;

    EXPECT_TRUE(seen.treeDisabled);
    EXPECT_TRUE(seen.paneDisabled);
    EXPECT_TRUE(seen.dialogShown);
    EXPECT_EQ(seen.text, "  Saving database objects");
    EXPECT_TRUE(seen.hiddenWhenMinimised);
    EXPECT_TRUE(seen.shownWhenRestored);
    EXPECT_EQ(otherDialogs, 0);
    EXPECT_TRUE(boxes.requests.empty()) << boxes.Texts().join("|").toStdString();
    // Still two databases, so the queued remove did nothing.
    EXPECT_EQ(Tree()->topLevelItemCount(), 2);
    // One save, one folder opened; the queued second Save started none.
    EXPECT_EQ(opened.size(), 1);
}

TEST_F(SaveObjects, TheSavingDialogAndTheStatusBarSayWhatIsSavedAndHowManyObjectsAreDone)
{
    OpenBoth();
    Check(alpha, QStringLiteral("Tables"), QStringLiteral("people"));
    Check(alpha, QStringLiteral("Tables"), QStringLiteral("notes"));
    Check(alpha, QStringLiteral("Views"), QStringLiteral("adults"));
    Check(alpha, QStringLiteral("Indexes"), QStringLiteral("people_city"));
    Check(beta, QStringLiteral("Tables"), QStringLiteral("items"));
    // What the dialog and the status bar say at every step of the save that changes them.
    std::vector<QStringList> seen;
    // A snapshot of the dialog's three texts and the status bar is kept whenever any of them
    // changes.
    frame.onYield = [&](long long) {
        if (!frame.m_bSaving)
            return;
        const QStringList now {frame.SavingDialog()->Text(), frame.SavingDialog()->ObjectText(),
                               frame.SavingDialog()->CountText(), frame.MessagePane()->text()};
        if (seen.empty() || seen.back() != now)
            seen.push_back(now);
    };
    Save(EXPORT_CSV, folders.Path(QStringLiteral("out")));
    frame.onYield = nullptr;
    const QString saving = QStringLiteral("  Saving database objects");
    // notes is saved before people, and the count is of objects finished before the current one. 0
    // of 5 at the first, 4 of 5 at the last.
    const std::vector<QStringList> expected {
        {saving, "notes", "0 of 5 done", "Saving notes (0 of 5 done)"},
        {saving, "people", "1 of 5 done", "Saving people (1 of 5 done)"},
        {saving, "adults", "2 of 5 done", "Saving adults (2 of 5 done)"},
        {saving, "people_city", "3 of 5 done", "Saving people_city (3 of 5 done)"},
        {saving, "items", "4 of 5 done", "Saving items (4 of 5 done)"},
    };
    EXPECT_EQ(seen, expected);
    // After the save the status bar goes back to "Ready".
    EXPECT_EQ(frame.MessagePane()->text(), "Ready");
    // A fill after it says only what it does.
    Show(Item(alpha, "Tables", "people"));
    frame.SavingDialog()->show();
    EXPECT_EQ(frame.SavingDialog()->Text(), "  Filling Process");
    EXPECT_TRUE(frame.SavingDialog()->ObjectText().isEmpty());
    EXPECT_TRUE(frame.SavingDialog()->CountText().isEmpty());
    frame.SavingDialog()->hide();
}

// A user's whole road: Open twice through the Database Selection dialog and its file picker,
// check objects by clicking their boxes, then Save from the toolbar as each type, and read back.
TEST_F(SaveObjects, AUserOpensTwoDatabasesChecksObjectsAndSavesAsCsvSqliteAndPdf)
{
    // Clicks the real widget behind a toolbar action, so the path taken is the user's, not a
    // direct call of OnOpen or OnSave.
    auto clickToolBar = [&](int id) {
        QWidget* button = frame.ToolBar()->widgetForAction(frame.ToolBarAction(id));
        ASSERT_TRUE(button);
        QTest::mouseClick(button, Qt::LeftButton);
    };
    for (const QString& db : {alpha, beta}) {
        // Opening needs the Database Selection dialog with its file picker nested inside. Browse
        // opens the picker, which selects the file; Recover starts the open.
        WhenModal<CSQLiteOpenFile>([db](CSQLiteOpenFile* dialog) {
            WhenModal<QFileDialog>([db](QFileDialog* picker) {
                picker->setDirectory(QFileInfo(db).path());
                picker->selectFile(db);
                QMetaObject::invokeMethod(picker, "accept");
            });
            QTest::mouseClick(dialog->BrowseButton(), Qt::LeftButton);
            QTest::mouseClick(dialog->RecoverButton(), Qt::LeftButton);
        });
        clickToolBar(ID_OPEN_DATABASE);
        // Each open has to finish before the next starts.
        ASSERT_TRUE(WaitFor([&] { return !frame.IsBusy(); }));
    }
    ASSERT_EQ(Tree()->topLevelItemCount(), 2);

    // Clicking a category's box checks everything below it.
    const std::pair<QString, QString> clicks[] = {
        {alpha, "people"}, {alpha, "adults"}, {alpha, "people_city"}, {beta, QString()},
    };
    for (const auto& [db, object] : clicks) {
        // A null object name stands for the Tables category of beta; the names pick the category
        // of each object.
        QTreeWidgetItem* item = object.isNull() ? Item(db, "Tables")
            : Item(db, object == "people" ? "Tables" : object == "adults" ? "Views" : "Indexes", object);
        ASSERT_TRUE(item);
        // Clicked on the state icon, the box itself. A click anywhere else on the row might not
        // change the check.
        QTest::mouseClick(Tree()->viewport(), Qt::LeftButton, {}, PointOn(item, CTreeCtrlCustom::HitArea::StateIcon));
        EXPECT_EQ(item->checkState(0), Qt::Checked);
    }
    // Clicking beta's category box also checked log, an object below it.
    EXPECT_EQ(Item(beta, "Tables", "log")->checkState(0), Qt::Checked);

    auto save = [&](ExportType type, const QString& target) {
        QDir().mkpath(target);
        WhenModal<CSaveSQLiteFile>([&, type](CSaveSQLiteFile* dialog) {
            QTest::mouseClick(dialog->TypeButton(type), Qt::LeftButton);
            // selectAll makes the typed path replace whatever the field held.
            dialog->PathEdit()->selectAll();
            QTest::keyClicks(dialog->PathEdit(), target);
            WhenModal<CErrorDlg>([](CErrorDlg* done) { QTest::mouseClick(done->OkButton(), Qt::LeftButton); },
                                 120000);
            QTest::mouseClick(dialog->OkButton(), Qt::LeftButton);
        });
        clickToolBar(ID_SAVE_OBJECTS);
        ASSERT_TRUE(WaitFor([&] { return !frame.IsBusy(); }));
    };

    const QString csv = folders.Path("csv");
    save(EXPORT_CSV, csv);
    const auto [people, bom] = ReadCsv(ExportFolder(csv, "alpha.db") + "/people.csv");
    EXPECT_EQ(std::vector<QStringList>(people.begin() + 1, people.end()),
              LibraryRows(alpha, "SELECT * FROM people ORDER BY id"));
    EXPECT_EQ(ReadCsv(ExportFolder(csv, "beta.db") + "/log.csv").first,
              std::vector<QStringList>({{"id", "what"}, {"1", "opened"}}));
    EXPECT_TRUE(QFile::exists(ExportFolder(csv, "alpha.db") + "/adults.csv"));

    const QString sqlite = folders.Path("sqlite");
    EXPECT_TRUE(boxes.requests.empty()) << boxes.Texts().join("|").toStdString();
    save(EXPORT_SQLITE, sqlite);
    // The category's box took beta's sqlite_sequence along, which this type refuses.
    EXPECT_EQ(boxes.Texts(), QStringList({kSequenceRefused}));
    boxes.requests.clear();
    EXPECT_EQ(QueryRows(ExportFolder(sqlite, "beta.db") + "/beta.db", "SELECT * FROM items ORDER BY rowid"),
              QueryRows(beta, "SELECT * FROM items ORDER BY rowid"));
    EXPECT_EQ(QueryRows(ExportFolder(sqlite, "alpha.db") + "/alpha.db",
                        "SELECT sql FROM sqlite_master WHERE name = 'people_city'"),
              QueryRows(alpha, "SELECT sql FROM sqlite_master WHERE name = 'people_city'"));

    const QString pdf = folders.Path("pdf");
    save(EXPORT_PDF, pdf);
    EXPECT_TRUE(PdfText(ExportFolder(pdf, "alpha.db") + "/people.pdf").contains("Lyon, Rh\u00F4ne"));
    EXPECT_TRUE(PdfText(ExportFolder(pdf, "beta.db") + "/log.pdf").contains("opened"));

    // One folder opened per save, each time beta's, the last database in the tree.
    EXPECT_EQ(opened, QStringList({ExportFolder(csv, "beta.db"), ExportFolder(sqlite, "beta.db"),
                                   ExportFolder(pdf, "beta.db")}));
    EXPECT_TRUE(boxes.requests.empty()) << boxes.Texts().join("|").toStdString();
}

// A failure that ends the save at a definition ends it there too: the checked objects after it are
// not tried.
TEST_F(SaveObjects, AFailureAtATriggerEndsTheSaveBeforeTheIndexesAfterIt)
{
    OpenBoth();
    Check(alpha, QStringLiteral("Triggers"), QStringLiteral("people_ins"));
    Check(alpha, QStringLiteral("Indexes"), QStringLiteral("people_city"));
    const QString target = folders.Path(QStringLiteral("out"));
    const QString alphaOut = ExportFolder(target, "alpha.db");
    // Only writes to the trigger's CSV fail, with ENOSPC.
    platform::SetFileFaultForTests([&](platform::FileStep step, const QString& path, qint64&) {
        return step == platform::FileStep::Write && path == alphaOut + "/people_ins.csv" ? ENOSPC : 0;
    });
    Save(EXPORT_CSV, target);
    platform::SetFileFaultForTests({});
    EXPECT_EQ(boxes.Texts().size(), 1);
    // The index is after the trigger in save order, so it is never tried and gets no file.
    EXPECT_FALSE(QFileInfo::exists(alphaOut + "/people_city.csv"));
    EXPECT_TRUE(completion.contains("alpha.db: trigger people_ins")) << completion.toStdString();
    // The index is not named among what was not saved whole.
    EXPECT_FALSE(completion.contains("people_city")) << completion.toStdString();
}

} // namespace
