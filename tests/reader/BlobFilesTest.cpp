// BLOB values and long texts: "Blob" when shown; media files when exported to CSV or PDF with
// media files chosen; their bytes themselves, whatever is chosen, when exported to SQLite; names
// from the database stay one folder level.
#include "export/ExportDatabase.h"
#include "fixtures/DbBuilder.h"
#include "fixtures/TestEnvironment.h"
#include "platform/Clock.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QStringEncoder>

namespace {

// Keeps the values of every exported row.
struct CaptureExport : IExportTarget {
    // Holds a copy of each non-null row handed to InsertRowInTable, in call order. Export clears
    // it and returns a reference to it, so a reference kept from one Export call sees the rows of
    // the next call.
    std::vector<ItemList> rows;
    // Table creation always reports success, so the export walk goes on to the rows without any
    // real output file.
    bool CreateTableInFile(const QString&) override { return true; }
    bool InsertRowInTable(const ItemList* values, IStatusText*, const QString&, const QString&, const QString&,
                          bool) override
    {
        // A null row pointer is skipped. Every call returns true, so the engine never sees a
        // failed insert.
        if (values)
            rows.push_back(*values);
        return true;
    }
};

// Copies the vector's bytes so they can be compared with QByteArray values by content.
QByteArray Bytes(const std::vector<uint8_t>& v)
{
    return QByteArray(reinterpret_cast<const char*>(v.data()), qsizetype(v.size()));
}

class BlobFiles : public testing::Test {
protected:
    TestFolders folders;
    MessageBoxRecorder boxes;
    CorvanaSQLiteParser engine;
    CaptureExport target;
    QString db;
    QString out;

    void SetUp() override
    {
        // Pins the clock to one fixed moment, so anything stamped with the time comes out the same
        // on every run.
        platform::SetClockForTests([] { return platform::LocalTime {2026, 3, 5, 9, 4, 7}; });
        out = folders.Path("out");
        QDir().mkpath(out);
    }
    void TearDown() override
    {
        // Closes any export database a test left open and restores the real clock, so later tests
        // are unaffected.
        CloseExportDatabase();
        platform::SetClockForTests({});
    }

    void Build(const std::function<void(DbBuilder&)>& fill, const DbOptions& options = {})
    {
        db = folders.Path("blobs.db");
        {
            DbBuilder b(db, options);
            fill(b);
        }
        ASSERT_TRUE(OpenLikeTheViewer(engine, db));
        // Set after opening, so every later walk sends its rows to the capture target.
        engine.m_pExportTarget = &target;
    }

    // Exports table t the way a save does; returns the values of its rows.
    std::vector<ItemList>& Export(ExportType type, bool media = true, bool active = true,
                                  const QString& table = QStringLiteral("t"))
    {
        target.rows.clear();
        engine.m_nExportType = type;
        engine.m_bExportMedia = media;
        engine.m_bExportActive = active;
        // The engine selects the database first and then the output folder. Tests read
        // engine.m_strOutputFolder after this call rather than assuming it is out.
        engine.SwitchToDatabase(db);
        engine.SetOutputFolder(out, QStringLiteral("blobs.db"));
        engine.FillSQLiteDataInList(table, nullptr, nullptr, OBJKIND_TABLE, true, nullptr, nullptr, nullptr);
        return target.rows;
    }

    QStringList TempFiles() const
    {
        // Lists only files, not folders, in the MORVEXSQLITE folder under the temp root. An empty
        // list means no temporary copy was left behind.
        return QDir(folders.TempRoot() + "/MORVEXSQLITE").entryList(QDir::Files);
    }
};

TEST_F(BlobFiles, ImageTypesAndExactBytes)
{
    std::vector<uint8_t> big(10000);
    // Fills a pattern in which the i >> 7 term shifts the values every 128 bytes. For example, i =
    // 200 gives 7400 + 1 = 7401, stored as 233.
    for (size_t i = 0; i < big.size(); ++i)
        big[i] = uint8_t(i * 37 + (i >> 7));
    // Overwrites the first 8 bytes with the PNG signature, so a long body follows a recognised
    // header.
    big[0] = 0x89, big[1] = 'P', big[2] = 'N', big[3] = 'G', big[4] = 0x0D, big[5] = 0x0A, big[6] = 0x1A, big[7] = 0x0A;
    struct Case {
        std::vector<uint8_t> bytes;
        const char* type;
    };
    // Each case pairs bytes with the expected extension. Near misses must give "unknown": "GIF"
    // alone, a lone 0x42, a two-byte 0xFF 0xD8, a changed third JPEG byte, a changed last PNG
    // byte, "BN", and the empty BLOB. Yet "BM" alone is bmp, and "GIF!" is gif.
    const std::vector<Case> cases = {
        {{0xFF, 0xD8, 0xFF, 0xE0, 1, 2}, "jpg"}, {big, "png"},          {{'G', 'I', 'F', '8', '9', 'a'}, "gif"},
        {{'G', 'I', 'F'}, "unknown"},            {{'B', 'M'}, "bmp"},   {{0x42}, "unknown"},
        {{}, "unknown"},                         {{0xFF, 0xD8}, "unknown"},
        {{0xFF, 0xD8, 0xFE, 0xE0}, "unknown"},   {{0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0B, 1}, "unknown"},
        {{'G', 'I', 'F', '!'}, "gif"},           {{'B', 'N', 1}, "unknown"},
    };
    Build([&](DbBuilder& b) {
        b.Exec("CREATE TABLE t(id INTEGER PRIMARY KEY, b BLOB, after TEXT)");
        // Each row also gets "next" in the column after the BLOB, so the tests can see that the
        // BLOB does not shift or swallow the next value.
        for (const Case& c : cases)
            b.Run("INSERT INTO t(b, after) VALUES(?, ?)", {Blob {c.bytes}, std::string("next")});
    });

    // Shown: "Blob", and no file anywhere.
    auto shown = ShowTable(engine, db, "t");
    ASSERT_EQ(shown->pane.lists[0].size(), cases.size());
    // Row 1 is the 10000-byte PNG case with id 2; the viewer shows only "Blob" for it.
    EXPECT_EQ(shown->pane.lists[0][1], (QStringList {"2", "Blob", "next"}));
    EXPECT_TRUE(TempFiles().isEmpty());

    // CSV: image files in the table's folder under "Media Files", the cell holding the full path.
    const auto& rows = Export(EXPORT_CSV);
    ASSERT_EQ(rows.size(), cases.size());
    const QString folder = engine.m_strOutputFolder + "/Media Files/t";
    for (size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(i);
        ASSERT_EQ(rows[i].size(), 3u);
        const QString path = rows[i][1].strText;
        // Every file is named Image_{...} with the detected extension, whatever the type.
        EXPECT_TRUE(path.startsWith(folder + "/Image_{")) << path.toStdString();
        EXPECT_TRUE(path.endsWith(QStringLiteral("}.") + cases[i].type)) << path.toStdString();
        EXPECT_EQ(ReadFileBytes(path), Bytes(cases[i].bytes));
        EXPECT_EQ(rows[i][2].strText, "next");
    }
    // One file per row, so no two rows share a name, not even the several "unknown" ones.
    EXPECT_EQ(QDir(folder).entryList(QDir::Files).size(), qsizetype(cases.size()));

    // SQLite: the bytes themselves, with media files chosen or not; no file anywhere.
    for (bool media : {true, false}) {
        const auto& sqliteRows = Export(EXPORT_SQLITE, media);
        ASSERT_EQ(sqliteRows.size(), cases.size());
        for (size_t i = 0; i < cases.size(); ++i) {
            SCOPED_TRACE(i);
            ASSERT_EQ(sqliteRows[i].size(), 3u);
            EXPECT_EQ(sqliteRows[i][1].eType, StoredType::Blob);
            EXPECT_EQ(sqliteRows[i][1].baExact, Bytes(cases[i].bytes));
            // isNull tells an empty array from a null one. The empty-BLOB case must still give a
            // non-null array.
            EXPECT_FALSE(sqliteRows[i][1].baExact.isNull()); // an empty BLOB stays a BLOB
            EXPECT_EQ(sqliteRows[i][2].baExact, "next");
        }
        EXPECT_TRUE(TempFiles().isEmpty());
        // The Media Files folder must hold no entries at all, not even an empty folder for the
        // table.
        EXPECT_TRUE(QDir(engine.m_strOutputFolder + "/Media Files").entryList(QDir::AllEntries | QDir::NoDotAndDotDot).isEmpty());
    }
}

TEST_F(BlobFiles, NothingIsWrittenUnlessMediaAndActiveRowsAreChosen)
{
    Build([](DbBuilder& b) {
        b.Exec("CREATE TABLE t(b BLOB, l TEXT)");
        b.Run("INSERT INTO t VALUES(?, ?)", {Blob {{1, 2, 3}}, std::string(5000, 'L')});
    });
    for (const ExportType type : {EXPORT_CSV, EXPORT_SQLITE})
        for (bool media : {false, true}) {
            // With active rows off, nothing reaches the target, whether media is on or off.
            const auto& rows = Export(type, media, /*active=*/false);
            EXPECT_TRUE(rows.empty());
            EXPECT_TRUE(QDir(engine.m_strOutputFolder + "/Media Files")
                            .entryList(QDir::AllEntries | QDir::NoDotAndDotDot)
                            .isEmpty());
            EXPECT_TRUE(TempFiles().isEmpty());
        }
    // Without media files a BLOB is an empty field, and a long text is written whole.
    const auto& rows = Export(EXPORT_CSV, /*media=*/false);
    ASSERT_EQ(rows.size(), 1u);
    ASSERT_EQ(rows[0].size(), 2u);
    // The BLOB becomes an empty field, while the 5000-character text stays in the row.
    EXPECT_EQ(rows[0][0].strText, "");
    EXPECT_EQ(rows[0][1].strText, QString(5000, 'L'));
    EXPECT_TRUE(QDir(engine.m_strOutputFolder + "/Media Files").entryList(QDir::AllEntries | QDir::NoDotAndDotDot).isEmpty());
    EXPECT_TRUE(TempFiles().isEmpty());
}

TEST_F(BlobFiles, ALongUtf16TextIsWrittenAsUtf8InEitherByteOrder)
{
    const QString text = QString::fromUtf16(u"\u00E9t\u00E9 \U0001F600").repeated(1000); // 6000 code units
    for (const char* encoding : {"UTF-16le", "UTF-16be"}) {
        SCOPED_TRACE(encoding);
        // Rebuilds blobs.db on each pass; the second option is the text encoding under test.
        Build(
            [&](DbBuilder& b) {
                b.Exec("CREATE TABLE t(l TEXT)");
                b.Run("INSERT INTO t VALUES(?)", {text.toStdString()});
            },
            DbOptions {4096, encoding});
        // To SQLite: the text, its bytes in the database's own byte order.
        const auto& sqliteRows = Export(EXPORT_SQLITE);
        ASSERT_EQ(sqliteRows.size(), 1u);
        ASSERT_EQ(sqliteRows[0].size(), 1u);
        EXPECT_EQ(sqliteRows[0][0].eType, StoredType::Text);
        const bool big = std::string(encoding) == "UTF-16be";
        // Expects the raw UTF-16 bytes in the database's own byte order: 6000 code units give
        // 12000 bytes.
        EXPECT_EQ(sqliteRows[0][0].baExact, QStringEncoder(big ? QStringEncoder::Utf16BE : QStringEncoder::Utf16LE)(text));
        EXPECT_TRUE(TempFiles().isEmpty());

        // To CSV the text, converted, lands in the export's media folder, which outlives the next table.
        const auto& csvRows = Export(EXPORT_CSV);
        ASSERT_EQ(csvRows.size(), 1u);
        ASSERT_EQ(csvRows[0].size(), 1u);
        EXPECT_TRUE(csvRows[0][0].strText.startsWith(engine.m_strOutputFolder + "/Media Files/t/Image_{"));
        // The file holds UTF-8. Each repetition is 2+1+2+1+4 = 10 bytes, so 10000 bytes in all.
        EXPECT_EQ(ReadFileBytes(csvRows[0][0].strText), text.toUtf8());
        // Exactly one file, so this pass's media folder holds nothing from an earlier export.
        EXPECT_EQ(QDir(engine.m_strOutputFolder + "/Media Files/t").entryList(QDir::Files).size(), 1);
        EXPECT_TRUE(TempFiles().isEmpty());
    }
}

TEST_F(BlobFiles, TextThatLooksLikeATempFileStaysText)
{
    const QString decoy = folders.Path("keep-me.bin");
    WriteFileBytes(decoy, "secret");
    // The value starts with the temp folder's name and then a real file's path. Export must treat
    // it as plain text, not as a reference to a temporary file.
    const std::string value = "MORVEXSQLITE " + decoy.toStdString();
    Build([&](DbBuilder& b) {
        b.Exec("CREATE TABLE t(s TEXT)");
        b.Run("INSERT INTO t VALUES(?)", {value});
    });
    for (ExportType type : {EXPORT_SQLITE, EXPORT_CSV}) {
        const auto& rows = Export(type);
        ASSERT_EQ(rows.size(), 1u);
        ASSERT_EQ(rows[0].size(), 1u);
        EXPECT_EQ(rows[0][0].eType, StoredType::Text);
        // SQLite export gives the bytes in baExact; CSV gives the text in strText. Both must equal
        // the original value.
        EXPECT_EQ((type == EXPORT_SQLITE ? rows[0][0].baExact : rows[0][0].strText.toUtf8()).toStdString(), value);
    }
    // The decoy file must be left unread, unmoved and unchanged.
    EXPECT_EQ(ReadFileBytes(decoy), QByteArray("secret"));
}

TEST_F(BlobFiles, TableNamesFromTheFileStayOneFolderLevel)
{
    // Names with separators, dots, 300 characters, a colon and a backslash. Each must map to a
    // single folder under Media Files.
    const std::vector<std::string> names = {"../x", "a/b", ".", "..", std::string(300, 'n'), "c:d", "..\\up"};
    Build([&](DbBuilder& b) {
        for (const std::string& name : names) {
            // None of the names contains a double quote, so wrapping it in quotes is enough for
            // SQL.
            std::string quoted = name;
            b.Exec("CREATE TABLE \"" + quoted + "\"(b BLOB)");
            b.Run("INSERT INTO \"" + quoted + "\" VALUES(?)", {Blob {{'B', 'M', 1}}});
        }
    });
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        const auto& rows = Export(EXPORT_CSV, true, true, QString::fromStdString(name));
        ASSERT_EQ(rows.size(), 1u);
        ASSERT_EQ(rows[0].size(), 1u);
        const QFileInfo file(rows[0][0].strText);
        EXPECT_TRUE(file.exists());
        // Exactly one level below "Media Files" of this export.
        EXPECT_EQ(QFileInfo(file.absolutePath()).absolutePath(), engine.m_strOutputFolder + "/Media Files");
    }
    // Nothing was made outside the export folders.
    QStringList outside = QDir(folders.Root()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
    outside.sort();
    // Any folder a table name made outside the export would show up here as an extra entry.
    EXPECT_EQ(outside, (QStringList {"blobs.db", "out", "program", "temp"}));
}

TEST_F(BlobFiles, AMediaFolderThatCannotBeMadeEndsEachRecordAtItsBlobAndIsToldOnce)
{
    Build([](DbBuilder& b) {
        b.Exec("CREATE TABLE t(a TEXT, b BLOB, c TEXT)");
        b.Run("INSERT INTO t VALUES(?, ?, ?)", {std::string("one"), Blob {{1}}, std::string("x")});
        b.Run("INSERT INTO t VALUES(?, ?, ?)", {std::string("two"), Blob {{2}}, std::string("y")});
    });
    engine.m_nExportType = EXPORT_CSV;
    engine.SetOutputFolder(out, "blobs.db");
    // A plain file where the table's media folder would go makes creating that folder fail.
    WriteFileBytes(engine.m_strOutputFolder + "/Media Files/t", "a file in the way");
    // The walk itself, without a new export folder.
    target.rows.clear();
    // Both flags are on, so the walk tries to write each BLOB to a media file.
    engine.m_bExportMedia = engine.m_bExportActive = true;
    engine.FillSQLiteDataInList("t", nullptr, nullptr, OBJKIND_TABLE, true, nullptr, nullptr, nullptr);
    // Once in the save for that folder, not once per record; each record it cut short counts.
    const QString message = "Failed to create folder at path" + engine.m_strOutputFolder + "/Media Files/t";
    // Two records hit the failure, yet only one message box is shown.
    EXPECT_EQ(boxes.Texts(), (QStringList {message}));
    ASSERT_EQ(target.rows.size(), 2u);
    ASSERT_EQ(target.rows[0].size(), 1u);
    // Each record keeps only the values before its BLOB, so the first record holds just "one".
    EXPECT_EQ(target.rows[0][0].strText, "one");
    ASSERT_EQ(engine.m_exportOutcome.Objects().size(), 1u);
    const ExportOutcome::Object& t = engine.m_exportOutcome.Objects()[0];
    // Both cut-short records count as refused, and the table is neither complete nor the export
    // ended.
    EXPECT_EQ(t.refused, 2);
    EXPECT_NE(t.GetState(), ExportOutcome::State::Complete);
    EXPECT_FALSE(engine.m_exportOutcome.Ended());
}

} // namespace
