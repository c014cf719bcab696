// The dated export folder of each saved database and the clean-up of the temporary folder.
#include "export/ExportDatabase.h"
#include "fixtures/DbBuilder.h"
#include "fixtures/TestEnvironment.h"
#include "platform/Clock.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sqlite3.h>

namespace {

class ExportFolders : public testing::Test {
protected:
    TestFolders folders;
    MessageBoxRecorder boxes;
    CorvanaSQLiteParser engine;
    platform::LocalTime now {2026, 3, 5, 9, 4, 7};
    QString out;

    void SetUp() override
    {
        platform::SetClockForTests([this] { return now; });
        out = folders.Path("Out");
        QDir().mkpath(out);
        engine.m_nExportType = EXPORT_CSV;
    }
    void TearDown() override
    {
        CloseExportDatabase();
        platform::SetClockForTests({});
    }
    QString Made(const QString& file = "chat.db")
    {
        engine.SetOutputFolder(out, file);
        return engine.m_strOutputFolder;
    }
};

TEST_F(ExportFolders, NameFromTheFileAndTheLocalTime)
{
    const QString folder = Made();
    EXPECT_EQ(folder, out + "/Recovered chat.db 05-Mar-26 9.4.7");
    EXPECT_TRUE(QFileInfo(folder + "/Media Files").isDir());
    EXPECT_TRUE(QFileInfo(folder + "/Deleted").isDir());
    now = {2026, 12, 31, 0, 0, 5};
    EXPECT_EQ(Made(), out + "/Recovered chat.db 31-Dec-26 0.0.5");
}

TEST_F(ExportFolders, ATakenNameGetsTheNextFreeSuffix)
{
    const QString base = out + "/Recovered chat.db 05-Mar-26 9.4.7";
    EXPECT_EQ(Made(), base);
    EXPECT_EQ(Made(), base + "_1"); // the same database name within the same second

    // base and base_2 exist, base_1 does not: base_1.
    QDir(base + "_1").removeRecursively();
    QDir().mkpath(base + "_2");
    EXPECT_EQ(Made(), base + "_1");
    // A plain file and a link count as taken; the folder is always a new one.
    WriteFileBytes(base + "_3", "file");
    QDir().mkpath(folders.Path("elsewhere"));
    QFile::link(folders.Path("elsewhere"), base + "_4");
    EXPECT_EQ(Made(), base + "_5");
    EXPECT_TRUE(QDir(folders.Path("elsewhere")).isEmpty());
}

TEST_F(ExportFolders, NamesFromTheFileStayOneLevel)
{
    EXPECT_EQ(Made("../../evil.db"), out + "/Recovered .._.._evil.db 05-Mar-26 9.4.7");
    // A very long file name is shortened so the folder, with a suffix, is still one valid name.
    const QString longName = QString(300, QChar(0x00E9)) + ".db";
    const QString first = Made(longName);
    const QString second = Made(longName);
    EXPECT_TRUE(QFileInfo(first).isDir());
    EXPECT_EQ(second, first + "_1");
    EXPECT_TRUE(QFileInfo(second).isDir());
    EXPECT_LE(QFileInfo(second).fileName().toUtf8().size(), 255);
}

TEST_F(ExportFolders, ALongNameStaysWithin255BytesWithTwoDigitSuffixes)
{
    struct Case {
        const char* what;
        QString fileName;
    };
    const Case cases[] = {
        {"one byte per character", QString(300, QLatin1Char('x')) + ".db"},
        {"two bytes per character", QString(300, QChar(0x00E9)) + ".db"},
        {"four bytes per character", QString::fromUtf16(u"\U0001F600").repeated(100) + ".db"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QString base = Made(c.fileName);
        EXPECT_TRUE(QFileInfo(base).isDir());
        for (int n = 1; n <= 11; ++n) {
            const QString folder = Made(c.fileName);
            EXPECT_EQ(folder, base + "_" + QString::number(n));
            EXPECT_TRUE(QFileInfo(folder + "/Deleted").isDir()) << folder.toStdString();
            EXPECT_LE(QFileInfo(folder).fileName().toUtf8().size(), 255);
        }
        QDir(out).removeRecursively();
        QDir().mkpath(out);
    }
}

TEST_F(ExportFolders, SqliteExportOpensOneDatabasePerFolder)
{
    engine.m_nExportType = EXPORT_SQLITE;
    const QString first = Made("a.db");
    ASSERT_NE(g_pExportDb, nullptr);
    EXPECT_EQ(sqlite3_exec(g_pExportDb, "CREATE TABLE x(a)", nullptr, nullptr, nullptr), SQLITE_OK);
    const QString second = Made("b.db"); // closes the first connection (LeakSanitizer would see it otherwise)
    EXPECT_NE(g_pExportDb, nullptr);
    EXPECT_TRUE(QFileInfo(first + "/a.db").exists());
    EXPECT_TRUE(QFileInfo(second + "/b.db").exists());
    CloseExportDatabase();
    EXPECT_EQ(g_pExportDb, nullptr);

    // The export database takes the folder's safe form of the name, inside the folder.
    const QString third = Made("../up.db");
    EXPECT_TRUE(QFileInfo(third + "/.._up.db").isFile());
    EXPECT_FALSE(QFileInfo::exists(out + "/up.db"));
    CloseExportDatabase();

    engine.m_nExportType = EXPORT_CSV;
    Made("c.db");
    EXPECT_EQ(g_pExportDb, nullptr);
}

TEST_F(ExportFolders, TempFolderCleanUpTouchesNothingOutside)
{
    const QString temp = folders.TempRoot() + "/MORVEXSQLITE";
    const QString outside = folders.Path("outside");
    QDir().mkpath(outside);
    WriteFileBytes(outside + "/keep", "keep");

    QDir().mkpath(temp + "/.hidden");
    WriteFileBytes(temp + "/A1-B2", "blob");
    WriteFileBytes(temp + "/.hidden/x", "x");
    QFile::link(outside, temp + "/link");
    engine.DeleteTempWorkFolder();
    EXPECT_FALSE(QFileInfo::exists(temp));
    EXPECT_TRUE(QFileInfo::exists(outside + "/keep"));

    // A link planted in place of the folder is removed as a link; its target stays.
    QFile::link(outside, temp);
    engine.DeleteTempWorkFolder();
    EXPECT_FALSE(QFileInfo(temp).isSymLink());
    EXPECT_TRUE(QFileInfo::exists(outside + "/keep"));
    // New temporary files never go through such a link either.
    QFile::link(outside, temp);
    const QString path = engine.GetTempPathW();
    EXPECT_TRUE(path.startsWith(temp + "/"));
    EXPECT_FALSE(QFileInfo(temp).isSymLink());
    EXPECT_EQ(QDir(outside).entryList(QDir::Files), QStringList {"keep"});

    // An empty path names nothing, not the current folder.
    const QString savedCwd = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(outside));
    engine.DeleteFolderTree(QString());
    QDir::setCurrent(savedCwd);
    EXPECT_TRUE(QFileInfo::exists(outside + "/keep"));
}

} // namespace
