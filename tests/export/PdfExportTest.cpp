// The PDF export target: against a recording stand-in of the PDF module, then the real module.
#include "ExportTestSupport.h"

#include "FakeModule.h"
#include "PdfTools.h"
#include "fixtures/DbBuilder.h"
#include "platform/AppFolders.h"
#include "platform/Clock.h"
#include "platform/FileSystem.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <dlfcn.h>

namespace {

const QString kSep = "ColoumSepraterForPDF";

// Records each pause (its length and the rows written before it) and answers like the real one.
struct PauseRecorder {
    std::vector<std::pair<int, size_t>> pauses;
    explicit PauseRecorder(const FakeModule& module)
    {
        platform::SetPauseForTests([this, &module](int ms, const platform::KeepAlive& keepAlive) {
            pauses.emplace_back(ms, module.Writes().size());
            for (int i = 0; i < 3; ++i)
                if (keepAlive())
                    return true;
            return false;
        });
    }
    ~PauseRecorder() { platform::SetPauseForTests({}); }
};

class PdfExport : public ExportTest {};

ITEM Number(qint64 n)
{
    ITEM item;
    item.eType = StoredType::Integer;
    item.nInteger = n;
    return item;
}

ITEM Text(const QString& text)
{
    ITEM item;
    item.eType = StoredType::Text;
    item.strText = text;
    return item;
}

TEST_F(PdfExport, RowTexts)
{
    const QString e = QChar(0x1B);
    struct Case {
        QStringList names;
        ItemList values;
        QString expected;
    };
    ITEM real;
    real.eType = StoredType::Real;
    real.dReal = 1e-9;
    const Case cases[] = {
        {{"id", "name", "note"}, {Number(7), Text("Ann"), Text("Hi")}, "id,7" + kSep + "name,Ann" + kSep + "note,Hi" + kSep},
        // A short row gives empty values for the last columns; values past the last column are not used.
        {{"id", "name", "note"}, {Number(1), Text("12,50")}, "id,1" + kSep + "name,12,50" + kSep + "note," + kSep},
        {{"a"}, {Number(1), Number(2)}, "a,1" + kSep},
        {{"r"}, {real}, "r,1e-09" + kSep},
        // What would end a name or value early is escaped; ordinary texts, commas in values included, are not.
        {{"price,net"}, {Text("say \"Comma\" here")}, "price" + e + "44;net,say \"Comma\" here" + kSep},
        {{"c"}, {Text("a" + kSep + "b")}, "c,a" + e + "67;oloumSepraterForPDF" + "b" + kSep},
        {{"View NameSpecialSeprater"}, {Text("RowSeprater" + e)},
         "View " + e + "78;ameSpecialSeprater," + e + "82;owSeprater" + e + "27;" + kSep},
    };
    for (const Case& c : cases) {
        engine.m_lstColumnInfo.clear();
        for (const QString& name : c.names) {
            engine.m_lstColumnInfo.push_back(std::make_shared<SQLiteColumnInfo>());
            engine.m_lstColumnInfo.back()->m_strName = name;
        }
        EXPECT_EQ(engine.GetRowDataForPDF(c.values), c.expected) << c.expected.toStdString();
    }
}

TEST_F(PdfExport, CallsPartsCountersAndPauses)
{
    FakeModule module;
    module.State().rowsPerPage = 10;
    PauseRecorder pauses(module);
    Build([](DbBuilder& b) {
        b.Exec("CREATE TABLE t(id INTEGER PRIMARY KEY, name TEXT)");
        for (int i = 1; i <= 130; ++i)
            b.Run("INSERT INTO t(name) VALUES(?)", {std::string("name ") + std::to_string(i) + ", ok"});
        b.Exec("CREATE VIEW sales AS SELECT name FROM t");
    });
    module.State().refuseRows = {50, 77}; // each refused once
    const QString folder = Save({EXPORT_PDF, true, false, false, 2});

    const auto writes = module.Writes();
    std::string rows;
    for (const auto& c : writes)
        rows += std::to_string(c.row) + " ";
    ASSERT_EQ(writes.size(), 130u + 1u) << rows; // a refused row is missing, its number handed on
    const std::string base = folder.toStdString() + "/t";
    // A part is full once the stand-in counts 2 pages (11 rows of 10 a page): the next row goes to
    // the next part, with the flag on that row alone; numbers run on across parts.
    int inPart = 0;
    int part = 0;
    int row = 1;
    for (size_t i = 0; i + 1 < writes.size(); ++i) {
        const FakePdfCall& c = writes[i];
        SCOPED_TRACE(i);
        const bool rolls = inPart > 0 && (inPart + 9) / 10 >= 2;
        if (rolls) {
            ++part;
            inPart = 0;
        }
        EXPECT_EQ(c.row, row);
        EXPECT_EQ(c.flag, rolls ? 1 : 0);
        EXPECT_EQ(c.path, part == 0 ? base + ".pdf" : base + "_(" + std::to_string(part) + ").pdf");
        const bool refused = (row == 50 || row == 77) && (i == 0 || writes[i - 1].row != row);
        if (!refused) {
            ++inPart;
            ++row;
        }
    }
    EXPECT_EQ(part, 11);
    EXPECT_EQ(QString::fromStdString(writes[0].text), "id,1" + kSep + "name,name 1, ok" + kSep);
    // The pause: 5 s before rows 50 and 100, once each even though row 50 was handed over twice.
    ASSERT_EQ(pauses.pauses.size(), 2u);
    EXPECT_EQ(pauses.pauses[0], std::make_pair(5000, size_t(49)));
    EXPECT_EQ(pauses.pauses[1], std::make_pair(5000, size_t(101)));
    // The view: its own file, the tokens, row 0 and flag 0, and the module let go afterwards.
    const FakePdfCall& view = writes.back();
    EXPECT_EQ(view.path, folder.toStdString() + "/sales.pdf");
    EXPECT_EQ(view.text, "View NameSpecialSepratersalesRowSepraterView SchemaNameSpecialSepraterCREATE VIEW sales AS "
                         "SELECT name FROM t");
    EXPECT_EQ(view.row, 0);
    EXPECT_EQ(view.flag, 0);
    EXPECT_EQ(engine.m_hPdfLibrary, nullptr);
    // The folder takes files: the two refusals are the module's own, counted, and the save went on.
    EXPECT_FALSE(engine.m_exportOutcome.Ended());
    ASSERT_EQ(engine.m_exportOutcome.Objects().size(), 2u);
    EXPECT_EQ(engine.m_exportOutcome.Objects()[0].refused, 2);
    EXPECT_EQ(engine.m_exportOutcome.Objects()[0].written, 128);
    EXPECT_EQ(engine.m_exportOutcome.Objects()[1].GetState(), ExportOutcome::State::Complete);
}

// A refusal in a folder that takes no more files ends the save, naming the system's reason.
TEST_F(PdfExport, ARefusalWhereTheFolderTakesNoFilesEndsTheSave)
{
    FakeModule module;
    Build([](DbBuilder& b) {
        b.Exec("CREATE TABLE t(a)");
        for (int i = 1; i <= 20; ++i)
            b.Run("INSERT INTO t VALUES(?)", {int64_t(i)});
        b.Exec("CREATE TABLE u(a)");
    });
    module.State().refuseRows = {3};
    platform::SetFileFaultForTests([](platform::FileStep step, const QString&, qint64&) {
        return step == platform::FileStep::OpenForWriting ? ENOSPC : 0;
    });
    Save({EXPORT_PDF, true, false, false, 10});
    platform::SetFileFaultForTests({});
    // Rows 1 and 2, then the refused third: nothing after it, and not table u.
    EXPECT_EQ(module.Writes().size(), 3u);
    const auto& failure = engine.m_exportOutcome.SaveFailure();
    ASSERT_TRUE(failure.has_value());
    EXPECT_EQ(failure->object, "t");
    EXPECT_EQ(failure->reason, platform::ErrorText(ENOSPC));
    // The engine writes nothing more once the save has ended, whatever it is asked next.
    ASSERT_EQ(engine.m_exportOutcome.Objects().size(), 2u);
    EXPECT_EQ(engine.m_exportOutcome.Objects()[1].name, "u");
    EXPECT_EQ(engine.m_exportOutcome.Objects()[1].GetState(), ExportOutcome::State::NotSaved);
}

TEST_F(PdfExport, DeletedRowsKeepTheirOwnCounters)
{
    FakeModule module;
    module.State().rowsPerPage = 1000;
    PauseRecorder pauses(module);
    Build([](DbBuilder& b) {
        b.Exec("CREATE TABLE t(id INTEGER PRIMARY KEY, s TEXT)");
        for (int i = 1; i <= 160; ++i)
            b.Run("INSERT INTO t(s) VALUES(?)", {std::string("row text number ") + std::to_string(i)});
        b.Exec("DELETE FROM t WHERE id % 2 = 0");
    });
    const QString folder = Save({EXPORT_PDF, true, true, false, 10});
    std::vector<int> active;
    std::vector<int> deleted;
    for (const auto& c : module.Writes()) {
        if (c.path == folder.toStdString() + "/t.pdf")
            active.push_back(c.row);
        else if (c.path == folder.toStdString() + "/Deleted/t.pdf")
            deleted.push_back(c.row);
        else
            ADD_FAILURE() << c.path;
    }
    ASSERT_EQ(active.size(), 80u);
    ASSERT_GE(deleted.size(), 50u);
    for (size_t i = 0; i < active.size(); ++i)
        EXPECT_EQ(active[i], int(i + 1));
    for (size_t i = 0; i < deleted.size(); ++i)
        EXPECT_EQ(deleted[i], int(i + 1));
    // One pause for active row 50 and one for deleted row 50.
    EXPECT_EQ(pauses.pauses.size(), 2u);
}

// A record with more values than the table's text names columns keeps its row, with the values
// of the columns named, as the library reads it.
TEST_F(PdfExport, ARecordWithTooManyValuesKeepsItsRow)
{
    FakeModule module;
    Build(BuildRecordWithTooManyValues);
    Save({EXPORT_PDF, true, false, false, 10});
    const auto writes = module.Writes();
    ASSERT_EQ(writes.size(), 2u);
    EXPECT_EQ(QString::fromStdString(writes[0].text), "a,kept" + kSep);
    EXPECT_EQ(QString::fromStdString(writes[1].text), "a,x" + kSep);
}

TEST_F(PdfExport, StopDuringThePauseEndsTheExport)
{
    FakeModule module;
    Build([](DbBuilder& b) {
        b.Exec("CREATE TABLE t(a)");
        for (int i = 1; i <= 120; ++i)
            b.Run("INSERT INTO t VALUES(?)", {int64_t(i)});
    });
    YieldCounter yield;
    yield.Install(engine);
    bool stopped = false;
    platform::SetPauseForTests([&](int, const platform::KeepAlive& keepAlive) {
        // The window is pumped during the pause; the user presses Stop on the second turn.
        keepAlive();
        yield.stopAt = yield.calls + 1;
        stopped = keepAlive();
        return stopped;
    });
    Save({EXPORT_PDF, true, false, false, 10});
    platform::SetPauseForTests({});
    EXPECT_TRUE(stopped);
    EXPECT_EQ(module.Writes().size(), 49u);
}

TEST_F(PdfExport, AMissingModuleWritesNothingAndEndsTheSave)
{
    platform::SetExecutableFolderForTests(folders.Path("empty"));
    Build([](DbBuilder& b) {
        b.Exec("CREATE TABLE t(a)");
        b.Run("INSERT INTO t VALUES(?)", {int64_t(1)});
        b.Exec("CREATE VIEW v AS SELECT 1");
    });
    const QString folder = Save({EXPORT_PDF, true, true, false, 10});
    platform::SetExecutableFolderForTests(QString());
    EXPECT_TRUE(FilesBelow(folder).isEmpty());
    EXPECT_TRUE(boxes.requests.empty());
    // Not a success: the save ended at the first row, naming the module.
    const auto& failure = engine.m_exportOutcome.SaveFailure();
    ASSERT_TRUE(failure.has_value());
    EXPECT_EQ(failure->object, "t");
    EXPECT_EQ(failure->action, "Could not load the PDF module");
    EXPECT_EQ(failure->file, folders.Path("empty") + "/Velkmoor.dll");
    EXPECT_FALSE(failure->reason.isEmpty());
}

// The real module beside the executable: readable files with the values in them, also after a stop.
TEST_F(PdfExport, RealModule)
{
    platform::SetPauseForTests([](int, const platform::KeepAlive& keepAlive) { return keepAlive(); });
    Build([](DbBuilder& b) {
        b.Exec("CREATE TABLE people(id INTEGER PRIMARY KEY, name TEXT, city TEXT)");
        for (int i = 1; i <= 60; ++i)
            b.Run("INSERT INTO people(name, city) VALUES(?, ?)",
                  {std::string("Person ") + std::to_string(i), std::string(i % 2 ? "Z\xC3\xBCrich" : "Lyon, Rh\xC3\xB4ne")});
        b.Exec("CREATE INDEX people_city ON people(city)");
    });
    ASSERT_TRUE(QFile::exists(platform::JoinPath(platform::ExecutableFolder(), "Velkmoor.dll")));
    YieldCounter yield;
    yield.Install(engine);
    const QString folder = Save({EXPORT_PDF, true, false, false, 10});
    const std::string table = folder.toStdString() + "/people.pdf";
    EXPECT_TRUE(pdftest::qpdfCheck(table));
    EXPECT_GE(pdftest::pdfinfoPages(table), 1);
    const std::string text = pdftest::unwrapped(pdftest::pdftotext(table));
    for (const char* value : {"Person 1", "Person 60", "Z\xC3\xBCrich", "Lyon, Rh\xC3\xB4ne"})
        EXPECT_NE(text.find(value), std::string::npos) << value;
    const std::string index = folder.toStdString() + "/people_city.pdf";
    EXPECT_TRUE(pdftest::qpdfCheck(index));
    EXPECT_NE(pdftest::unwrapped(pdftest::pdftotext(index)).find("CREATE INDEX people_city ON people(city)"),
              std::string::npos);

    // Stopped half way: the file holds what was written and is sound.
    yield.stopAt = yield.calls / 2;
    yield.calls = 0;
    const QString stopped = Save({EXPORT_PDF, true, false, false, 10});
    const std::string part = stopped.toStdString() + "/people.pdf";
    EXPECT_TRUE(pdftest::qpdfCheck(part));
    const std::string partText = pdftest::unwrapped(pdftest::pdftotext(part));
    EXPECT_NE(partText.find("Person 1"), std::string::npos);
    EXPECT_EQ(partText.find("Person 60"), std::string::npos);
    platform::SetPauseForTests({});
}

} // namespace
