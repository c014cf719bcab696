/*
 * Writes a one-table database whose second row holds an apostrophe and a null, opens it as the
 * viewer does, and checks the table list, both rows as shown (real to six decimals, null as NULL)
 * and that no message box came up.
 */
#include "fixtures/DbBuilder.h"
#include "fixtures/TestEnvironment.h"

TEST(Smoke, OpensAndShowsATable)
{
    TestFolders folders;
    MessageBoxRecorder boxes;
    const QString db = folders.Path("a.db");
    {
        // The builder lives only inside this block, so it is gone before the engine opens the
        // file.
        DbBuilder b(db);
        b.Exec("CREATE TABLE t(id INTEGER PRIMARY KEY, name TEXT, v REAL)");
        b.Run("INSERT INTO t(name, v) VALUES(?, ?)", {std::string("Ann"), 2.5});
        b.Run("INSERT INTO t(name, v) VALUES(?, ?)", {std::string("O'Brien"), DbValue {}});
    }
    CorvanaSQLiteParser engine;
    ASSERT_TRUE(OpenLikeTheViewer(engine, db));
    EXPECT_EQ(engine.m_arrTableNames, QStringList {"t"});
    auto shown = ShowTable(engine, db, "t");
    ASSERT_EQ(shown->pane.lists[0].size(), 2u);
    EXPECT_EQ(shown->pane.lists[0][0], (QStringList {"1", "Ann", "2.500000"}));
    EXPECT_EQ(shown->pane.lists[0][1], (QStringList {"2", "O'Brien", "NULL"}));
    EXPECT_TRUE(boxes.requests.empty());
}
