// Showing tree items in the record pane: tab captions, lists, texts and counts per kind, the
// properties rows, the per-database switch, and the latest-request-wins protocol with requests
// arriving at a chosen yield of a fill, an Open or a Save.
#include "ViewerHarness.h"

#include "ui/CustomButtons.h"

#include <QPlainTextEdit>

namespace {

using platform::MbResult;

QString LibrarySql(const QString& path, const std::string& name)
{
    const auto rows = QueryRows(path, "SELECT sql FROM sqlite_master WHERE name = '" + name + "'");
    QString sql = QString::fromStdString(std::get<std::string>(rows.at(0).at(0)));
    return sql.replace("\n", "\r\n");
}

class ShowItem : public ViewerTest {
protected:
    // people: live rows, deleted rows, and columns of every properties case; one object of
    // every other kind.
    QString MakeObjects()
    {
        const QString path = DbPath("objects.db");
        DbBuilder b(path);
        b.Exec("PRAGMA secure_delete = OFF");
        b.Exec("CREATE TABLE people(id INTEGER PRIMARY KEY, name TEXT NOT NULL, note TEXT DEFAULT 'none', score)");
        for (int i = 0; i < 60; ++i)
            b.Run("INSERT INTO people(name, note, score) VALUES(?, ?, ?)",
                  {std::string(i % 3 ? "kept " : "gone ") + std::to_string(i), std::string("n\xC3\xA9"), 1.5 * i});
        b.Exec("DELETE FROM people WHERE name LIKE 'gone %'");
        b.Exec("CREATE INDEX people_name ON people(name)");
        b.Exec("CREATE VIEW kept AS\nSELECT name FROM people\nWHERE score > 3");
        b.Exec("CREATE TRIGGER touch AFTER UPDATE ON people BEGIN SELECT 1; END");
        return path;
    }

    // Three tables of n rows each, long enough that a fill runs across many pumps.
    QString MakeBig(int n)
    {
        const QString path = DbPath("big.db");
        DbBuilder b(path);
        b.Exec("BEGIN");
        for (const char* t : {"t1", "t2", "t3"}) {
            b.Exec(std::string("CREATE TABLE ") + t + "(id INTEGER PRIMARY KEY, v TEXT)");
            for (int i = 0; i < n; ++i)
                b.Run(std::string("INSERT INTO ") + t + "(v) VALUES(?)", {std::string(t) + " row " + std::to_string(i)});
        }
        b.Exec("COMMIT");
        return path;
    }

    CCustomButton* Tab(int id) const { return frame.TabbedDialog()->Tab(id); }
    QString StatusText() const { return frame.StatusText()->StoredText(); }
};

TEST_F(ShowItem, EachKindShowsItsCaptionTabsListsAndText)
{
    const QString db = MakeObjects();
    Open(db);
    // Before the first item: only the strip, the first tab selected.
    EXPECT_EQ(frame.DataDialog(), nullptr);
    EXPECT_EQ(Tab(IDC_TAB_DATA)->GetState(), 1);

    Show(Item(db, "Tables", "people"));
    CDialogForData* data = frame.DataDialog();
    ASSERT_TRUE(data);
    EXPECT_EQ(Tab(IDC_TAB_DATA)->text(), "Table Data");
    EXPECT_TRUE(Tab(IDC_TAB_DELETED)->isVisible());
    EXPECT_TRUE(Tab(IDC_TAB_PROPERTIES)->isVisible());
    EXPECT_TRUE(Tab(IDC_TAB_DATA)->isEnabled());
    EXPECT_TRUE(data->List(LIST_RECORDS)->isVisible());
    EXPECT_FALSE(data->ObjectText()->isVisible());
    EXPECT_EQ(Headers(data, LIST_RECORDS), (QStringList {"id", " name", " note", " score"}));
    EXPECT_EQ(Headers(data, LIST_DELETED), Headers(data, LIST_RECORDS));
    const auto live = LibraryRows(db, "SELECT * FROM people ORDER BY rowid");
    ASSERT_EQ(live.size(), 40u);
    EXPECT_EQ(Rows(data, LIST_RECORDS), live);
    EXPECT_EQ(StatusText(), "  Records : 40");
    EXPECT_TRUE(frame.StatusText()->isVisible());
    EXPECT_FALSE(frame.Progress()->isVisible());
    EXPECT_FALSE(frame.StopButton()->isVisible());
    // Deleted rows: only rows that were deleted, never a live one.
    const auto deleted = Rows(data, LIST_DELETED);
    EXPECT_FALSE(deleted.empty());
    for (const QStringList& row : deleted)
        EXPECT_TRUE(row.value(1).startsWith("gone ")) << row.join('|').toStdString();

    // The tabs: each list alone, its count written without changing the text's visibility.
    QTest::mouseClick(Tab(IDC_TAB_DELETED), Qt::LeftButton);
    EXPECT_TRUE(data->List(LIST_DELETED)->isVisible());
    EXPECT_FALSE(data->List(LIST_RECORDS)->isVisible());
    EXPECT_EQ(StatusText(), "Records:" + QString::number(deleted.size()));
    EXPECT_EQ(Tab(IDC_TAB_DELETED)->GetState(), 1);
    EXPECT_EQ(Tab(IDC_TAB_DATA)->GetState(), 0);
    const std::vector<QStringList> properties {
        {"id", "INTEGER", "Not Given", "YES"},
        {"name", "TEXT", "Not Given", "NO"},
        {"note", "TEXT", "'none'", "YES"},
        {"score", "", "Not Given", "YES"},
    };
    for (int press = 0; press < 2; ++press) { // rebuilt, not appended to
        QTest::mouseClick(Tab(IDC_TAB_PROPERTIES), Qt::LeftButton);
        EXPECT_TRUE(data->List(LIST_PROPERTIES)->isVisible());
        EXPECT_FALSE(data->List(LIST_DELETED)->isVisible());
        EXPECT_EQ(Headers(data, LIST_PROPERTIES), (QStringList {"Name", "Type", "Default Value", "Allow Null"}));
        EXPECT_EQ(Rows(data, LIST_PROPERTIES), properties);
        EXPECT_EQ(StatusText(), "Records:4");
    }
    QTest::mouseClick(Tab(IDC_TAB_DATA), Qt::LeftButton);
    EXPECT_TRUE(data->List(LIST_RECORDS)->isVisible());
    EXPECT_FALSE(data->List(LIST_PROPERTIES)->isVisible());
    EXPECT_EQ(StatusText(), "Records:40");

    // A category after a table: the rows stay, the first tab is selected.
    QTest::mouseClick(Tab(IDC_TAB_DELETED), Qt::LeftButton);
    Show(Item(db, "Tables"));
    EXPECT_EQ(Tab(IDC_TAB_DATA)->GetState(), 1);
    EXPECT_EQ(Tab(IDC_TAB_DELETED)->GetState(), 0);
    EXPECT_EQ(Rows(data, LIST_RECORDS), live);

    // Views, indexes and triggers: their statement, only the first tab, no list.
    const struct {
        const char* category;
        const char* name;
        const char* caption;
    } others[] = {
        {"Views", "kept", "View Detail"},
        {"Indexes", "people_name", "Index Detail"},
        {"Triggers", "touch", "Trigger Detail"},
    };
    for (const auto& o : others) {
        SCOPED_TRACE(o.name);
        Show(Item(db, o.category, o.name));
        EXPECT_EQ(Tab(IDC_TAB_DATA)->text(), o.caption);
        EXPECT_FALSE(Tab(IDC_TAB_DELETED)->isVisible());
        EXPECT_FALSE(Tab(IDC_TAB_PROPERTIES)->isVisible());
        EXPECT_TRUE(data->ObjectText()->isVisible());
        EXPECT_EQ(data->ObjectText()->toPlainText().replace("\n", "\r\n"), LibrarySql(db, o.name));
        for (int list : {LIST_RECORDS, LIST_PROPERTIES, LIST_DELETED})
            EXPECT_FALSE(data->List(list)->isVisible());
        EXPECT_EQ(data->RowCount(LIST_RECORDS), 0);
        EXPECT_FALSE(frame.StatusText()->isVisible());
    }
    // "Table Data" on a view's pane shows the text again and writes no count.
    const QString before = StatusText();
    QTest::mouseClick(Tab(IDC_TAB_DATA), Qt::LeftButton);
    EXPECT_TRUE(data->ObjectText()->isVisible());
    EXPECT_EQ(StatusText(), before);

    // A table again brings its tabs back.
    Show(Item(db, "Tables", "people"));
    EXPECT_EQ(Tab(IDC_TAB_DATA)->text(), "Table Data");
    EXPECT_TRUE(Tab(IDC_TAB_DELETED)->isVisible());
    EXPECT_FALSE(data->ObjectText()->isVisible());
    EXPECT_EQ(Rows(data, LIST_RECORDS), live);
}

TEST_F(ShowItem, EveryItemSwitchesTheEngineToItsOwnDatabase)
{
    const QString small = DbPath("small-pages.db");
    const QString large = DbPath("large-pages.db");
    for (const auto& [path, pageSize] : {std::pair {small, 1024}, std::pair {large, 8192}}) {
        DbOptions options;
        options.pageSize = pageSize;
        options.encoding = pageSize == 1024 ? "UTF-16le" : "UTF-8";
        DbBuilder b(path, options);
        b.Exec("CREATE TABLE t(a TEXT)");
        for (int i = 0; i < 200; ++i)
            b.Run("INSERT INTO t VALUES(?)", {std::to_string(pageSize) + " \xCF\x89 " + std::to_string(i)});
    }
    Open(small);
    Open(large);
    for (const QString& path : {small, large, small}) {
        SCOPED_TRACE(path.toStdString());
        Show(Item(path, "Tables", "t"));
        EXPECT_EQ(frame.Parser()->m_strCurrentDbKey, path);
        EXPECT_EQ(frame.Parser()->m_nPageSize, path == small ? 1024 : 8192);
        EXPECT_EQ(Rows(frame.DataDialog(), LIST_RECORDS), LibraryRows(path, "SELECT * FROM t ORDER BY rowid"));
    }
}

TEST_F(ShowItem, ArrowKeysShowTheItemTheyReach)
{
    const QString db = MakeObjects();
    Open(db);
    Tree()->setCurrentItem(Tree()->topLevelItem(0));
    Tree()->setFocus();
    for (int step = 0; step < 2; ++step) // the root, "Tables", then its first table
        QTest::keyClick(Tree(), Qt::Key_Down);
    ASSERT_TRUE(WaitFor([&] { return !frame.fills.empty() && frame.fills.back().item == "people" && !frame.IsBusy(); }));
    QCoreApplication::processEvents();
    EXPECT_EQ(frame.fills.back().item, "people");
    EXPECT_EQ(frame.DataDialog()->GetRecordCount(), 40);
}

TEST_F(ShowItem, EveryKeyThatMovesTheCaretShowsTheItemItReaches)
{
    const QString db = MakeObjects();
    Open(db);
    QTreeWidgetItem* root = Tree()->topLevelItem(0);
    QTreeWidgetItem* people = Item(db, "Tables", "people");
    const struct {
        const char* name;
        QTreeWidgetItem* from;
        Qt::Key key;
        QTreeWidgetItem* to;
    } cases[] = {
        {"End", root, Qt::Key_End, Item(db, "Triggers", "touch")},
        {"Home", people, Qt::Key_Home, root},
        {"Page Down", root, Qt::Key_PageDown, nullptr}, // a page further, wherever that is
        {"Page Up", Item(db, "Triggers", "touch"), Qt::Key_PageUp, nullptr},
        {"Left", people, Qt::Key_Left, Item(db, "Tables")},
        {"Right", Item(db, "Tables"), Qt::Key_Right, people},
        {"typing a name", root, Qt::Key_K, Item(db, "Views", "kept")},
    };
    Tree()->setFocus();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Tree()->setCurrentItem(c.from);
        frame.fills.clear();
        QTest::keyClick(Tree(), c.key);
        QTreeWidgetItem* reached = Tree()->currentItem();
        ASSERT_NE(reached, c.from);
        if (c.to) {
            ASSERT_EQ(reached, c.to);
        }
        ASSERT_TRUE(WaitFor([&] { return !frame.fills.empty() && !frame.IsBusy(); }));
        QCoreApplication::processEvents();
        EXPECT_EQ(frame.fills.back().item, reached->text(0));
    }
    // A key that does not move the caret shows nothing: the space bar only ticks the box.
    Tree()->setCurrentItem(people);
    frame.fills.clear();
    QTest::keyClick(Tree(), Qt::Key_Space);
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    EXPECT_TRUE(frame.fills.empty());

    // During a fill (the keys come through the pump): End stops it and the item it reaches is
    // filled next.
    const QString big = MakeBig(3000);
    Open(big);
    QTreeWidgetItem* t1 = Item(big, "Tables", "t1");
    frame.fills.clear();
    frame.onYield = [&](long long k) {
        if (frame.fills.size() == 1 && k == 2000) {
            for (QEvent::Type type : {QEvent::KeyPress, QEvent::KeyRelease})
                QCoreApplication::postEvent(Tree(), new QKeyEvent(type, Qt::Key_End, Qt::NoModifier));
            HookedFrame::RunEventsAtThisYield(); // they arrive at this very yield
        }
    };
    Tree()->setCurrentItem(t1);
    QCoreApplication::postEvent(&frame, new CShowTreeItemEvent(QPersistentModelIndex(Tree()->indexFromItem(t1))));
    ASSERT_TRUE(WaitFor([&] { return frame.fills.size() >= 2 && !frame.IsBusy(); }, 60000));
    frame.onYield = nullptr;
    QCoreApplication::processEvents();
    ASSERT_EQ(frame.fills.size(), 2u);
    EXPECT_EQ(frame.fills[0].item, "t1");
    EXPECT_TRUE(frame.fills[0].stopped);
    EXPECT_EQ(frame.fills[1].item, Tree()->currentItem()->text(0));
    EXPECT_NE(Tree()->currentItem(), t1);
}

TEST_F(ShowItem, RowsReachTheListWhileTheFillStillRuns)
{
    const QString db = MakeBig(4000);
    Open(db);
    // Once the fill has stored rows, every yield runs events until the list shows some (for at
    // most 50 yields).
    int shownMidway = 0;
    int storedMidway = 0;
    int waited = 0;
    frame.onYield = [&](long long) {
        CDialogForData* data = frame.DataDialog();
        if (shownMidway > 0 || waited > 50 || !frame.m_bFilling || !data || data->GetRecordCount() == 0)
            return;
        shownMidway = data->List(LIST_RECORDS)->model()->rowCount();
        storedMidway = data->GetRecordCount();
        if (shownMidway == 0) {
            ++waited;
            HookedFrame::RunEventsAtThisYield();
        }
    };
    Show(Item(db, "Tables", "t2"));
    EXPECT_GT(shownMidway, 0);
    EXPECT_LT(storedMidway, 4000);
    EXPECT_EQ(frame.DataDialog()->List(LIST_RECORDS)->model()->rowCount(), 4000);
    EXPECT_EQ(Rows(frame.DataDialog(), LIST_RECORDS), LibraryRows(db, "SELECT * FROM t2 ORDER BY rowid"));
}

// What one scenario posts, and the fills that must follow: the item filled and whether it ran
// to its last row.
struct Expected {
    const char* item;
    bool whole;
};

TEST_F(ShowItem, TheLatestRequestWinsAndEndsTheRunningFill)
{
    constexpr int kRows = 3000;
    const QString db = MakeBig(kRows);
    Open(db);
    auto item = [&](const char* name) {
        return QPersistentModelIndex(Tree()->indexFromItem(QString(name) == "Tables" ? Item(db, "Tables")
                                                                                      : Item(db, "Tables", name)));
    };
    const struct {
        const char* name;
        std::vector<const char*> requests; // posted at yield 3000 of the first fill
        std::vector<Expected> fills;
    } cases[] = {
        {"another item", {"t2"}, {{"t1", false}, {"t2", true}}},
        {"three items", {"t2", "t3", "t2"}, {{"t1", false}, {"t2", true}}},
        {"three others", {"t2", "t1", "t3"}, {{"t1", false}, {"t3", true}}},
        // The stop asked for t2 stays; t1 is the latest, so nothing follows it.
        {"back to the same item", {"t2", "t1"}, {{"t1", false}}},
        {"the same item only", {"t1"}, {{"t1", true}}},
        {"a category", {"Tables"}, {{"t1", false}, {"Tables", false}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        frame.fills.clear();
        frame.onYield = [&](long long k) {
            if (frame.fills.size() == 1 && k == 3000) {
                for (const char* r : c.requests)
                    QCoreApplication::postEvent(&frame, new CShowTreeItemEvent(item(r)));
                HookedFrame::RunEventsAtThisYield(); // they arrive at this very yield
            }
        };
        QCoreApplication::postEvent(&frame, new CShowTreeItemEvent(item("t1")));
        ASSERT_TRUE(WaitFor([&] { return !frame.fills.empty() && !frame.IsBusy(); }, 60000));
        QCoreApplication::processEvents();

        ASSERT_EQ(frame.fills.size(), c.fills.size());
        for (size_t i = 0; i < c.fills.size(); ++i) {
            EXPECT_EQ(frame.fills[i].item, c.fills[i].item) << i;
            if (QString(c.fills[i].item) != "Tables") {
                EXPECT_EQ(frame.fills[i].rows == kRows, c.fills[i].whole) << i << ": " << frame.fills[i].rows;
                EXPECT_GT(frame.fills[i].rows, 0) << i;
            }
        }
        // An ended fill leaves its rows; the category shows nothing new.
        EXPECT_EQ(frame.DataDialog()->GetRecordCount(), c.fills.back().whole ? kRows : frame.fills[0].rows);
        EXPECT_TRUE(frame.m_bStop);
        EXPECT_FALSE(frame.m_bFilling);
        EXPECT_TRUE(Tab(IDC_TAB_DATA)->isEnabled());
    }
}

TEST_F(ShowItem, RequestsDuringAnOpenOrASaveAreServedAfterwardsAndRemovedItemsNever)
{
    const QString db = MakeBig(50);
    Open(db);
    const QPersistentModelIndex t3(Tree()->indexFromItem(Item(db, "Tables", "t3")));
    const QString other = DbPath("other.db");
    { DbBuilder b(other); b.Exec("CREATE TABLE o(x)"); }

    // During an Open: nothing is filled while it reads; the request follows it.
    size_t fillsDuringOpen = 99;
    frame.onYield = [&](long long k) {
        HookedFrame::RunEventsAtThisYield();
        if (k == 1)
            QCoreApplication::postEvent(&frame, new CShowTreeItemEvent(t3));
        if (k == 3)
            fillsDuringOpen = frame.fills.size();
    };
    Open(other);
    EXPECT_EQ(fillsDuringOpen, 0u);
    ASSERT_TRUE(WaitFor([&] { return frame.fills.size() == 1 && !frame.IsBusy(); }));
    EXPECT_EQ(frame.fills[0].item, "t3");
    EXPECT_EQ(frame.fills[0].rows, 50);

    // During a Save: the same.
    frame.fills.clear();
    frame.saveYields = 6;
    const QPersistentModelIndex t1(Tree()->indexFromItem(Item(db, "Tables", "t1")));
    frame.onYield = [&](long long k) {
        if (k == 1 && frame.m_bSaving)
            QCoreApplication::postEvent(&frame, new CShowTreeItemEvent(t1));
    };
    frame.OnSave();
    EXPECT_TRUE(frame.fills.empty());
    ASSERT_TRUE(WaitFor([&] { return frame.fills.size() == 1 && !frame.IsBusy(); }));
    EXPECT_EQ(frame.fills[0].item, "t1");

    // A request whose item is removed before it is served fills nothing.
    frame.fills.clear();
    frame.onYield = nullptr;
    QCoreApplication::postEvent(&frame, new CShowTreeItemEvent(t3));
    Item(db, "Tables")->parent()->setCheckState(0, Qt::Checked);
    boxes.answers = {MbResult::Yes};
    frame.OnRemoveFile();
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    EXPECT_TRUE(frame.fills.empty());
    EXPECT_FALSE(t3.isValid());
}

TEST_F(ShowItem, EscDuringAFillShowsTheFillingDialogWhichGoesWhenTheFillEnds)
{
    const QString db = MakeBig(1500);
    Open(db);
    // Esc arrives at yield 50; from then on every yield runs events until the dialog is up, for
    // at most 20 yields.
    constexpr long long kEsc = 50;
    constexpr long long kBound = kEsc + 20;
    bool shownBeforeEsc = true;
    bool shown = false;
    bool stillFilling = false;
    QString text;
    frame.onYield = [&](long long k) {
        if (k < kEsc || shown || k > kBound)
            return;
        if (k == kEsc) {
            shownBeforeEsc = frame.SavingDialog()->isVisible();
            QCoreApplication::postEvent(Tree(), new QKeyEvent(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier));
        } else if (frame.SavingDialog()->isVisible()) {
            shown = true;
            stillFilling = frame.m_bFilling;
            text = frame.SavingDialog()->Text();
            return;
        }
        HookedFrame::RunEventsAtThisYield();
    };
    Show(Item(db, "Tables", "t1"));
    EXPECT_FALSE(shownBeforeEsc);
    EXPECT_TRUE(shown);
    EXPECT_TRUE(stillFilling);
    EXPECT_EQ(text, "  Filling Process");
    EXPECT_FALSE(frame.SavingDialog()->isVisible());
    EXPECT_EQ(frame.fills.back().rows, 1500); // Esc alone does not stop

    // The same for an Open.
    shown = false;
    const QString other = DbPath("other.db");
    { DbBuilder b(other); b.Exec("CREATE TABLE o(x)"); }
    frame.onYield = [&](long long k) {
        HookedFrame::RunEventsAtThisYield();
        if (k == 0)
            QCoreApplication::postEvent(Tree(), new QKeyEvent(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier));
        if (frame.SavingDialog()->isVisible())
            shown = true;
    };
    Open(other);
    EXPECT_TRUE(shown);
    EXPECT_FALSE(frame.SavingDialog()->isVisible());
}

} // namespace
