// Opening and removing databases, and the object tree they build: texts, images, order,
// refusals, damaged files and check marks.
#include "ViewerHarness.h"

#include <QDir>
#include <QFileInfo>
#include <QThread>

namespace {

using platform::MbIcon;
using platform::MbResult;

// Root, categories and objects of the tree, one line per item, indented by level.
QStringList Shape(QTreeWidget* tree)
{
    QStringList out;
    std::function<void(QTreeWidgetItem*, int)> walk = [&](QTreeWidgetItem* item, int depth) {
        out.append(QString(depth * 2, QLatin1Char(' ')) + item->text(0));
        for (int i = 0; i < item->childCount(); ++i)
            walk(item->child(i), depth + 1);
    };
    for (int i = 0; i < tree->topLevelItemCount(); ++i)
        walk(tree->topLevelItem(i), 0);
    return out;
}

class ObjectTree : public ViewerTest {
protected:
    // b.db: mixed-case names that sort apart from their insertion order, every kind of object.
    QString MakeB()
    {
        const QString path = DbPath("b.db");
        DbBuilder b(path);
        b.Exec("CREATE TABLE Zeta(a INTEGER PRIMARY KEY, b TEXT)");
        b.Exec("CREATE TABLE Alpha(x)");
        b.Exec("CREATE TABLE beta(y)");
        b.Exec("CREATE INDEX zeta_b ON Zeta(b)");
        b.Exec("CREATE INDEX Alpha_x ON Alpha(x)");
        b.Exec("CREATE VIEW v2 AS SELECT * FROM Zeta");
        b.Exec("CREATE VIEW V1 AS SELECT * FROM beta");
        b.Exec("CREATE TRIGGER t_after AFTER INSERT ON Zeta BEGIN SELECT 1; END");
        return path;
    }
    // a.db: names with brackets and double quotes.
    QString MakeA()
    {
        const QString path = DbPath("a.db");
        DbBuilder b(path);
        b.Exec("CREATE TABLE \"[boxed]\"(a)");
        b.Exec("CREATE TABLE \"[open\"(a)");
        b.Exec("CREATE TABLE \"shut]\"(a)");
        b.Exec("CREATE TABLE \"say \"\"hi\"\"\"(a)");
        b.Run("INSERT INTO \"say \"\"hi\"\"\" VALUES(?)", {std::string("quoted row")});
        return path;
    }
};

TEST_F(ObjectTree, TwoDatabasesGiveSortedRootsCategoriesAndObjectsWithTheirImages)
{
    const QString b = MakeB();
    const QString a = MakeA();
    Open(b);
    Open(a); // opened last, sorts first
    EXPECT_TRUE(boxes.requests.empty()) << boxes.Texts().join('|').toStdString();
    const QStringList expected {
        a,
        "  Tables",
        "    boxed",
        "    open",
        "    say  hi ",
        "    shut",
        "  Indexes",
        "  Views",
        "  Triggers",
        b,
        "  Tables",
        "    Alpha",
        "    beta",
        "    Zeta", // letter case aside
        "  Indexes",
        "    Alpha_x",
        "    zeta_b",
        "  Views",
        "    V1",
        "    v2",
        "  Triggers",
        "    t_after",
    };
    EXPECT_EQ(Shape(Tree()), expected);

    // Images by level, check boxes everywhere, everything expanded that has children.
    std::function<void(QTreeWidgetItem*, int)> check = [&](QTreeWidgetItem* item, int depth) {
        const int image = depth == 0 ? TREEIMG_DATABASE : depth == 1 ? TREEIMG_CATEGORY : TREEIMG_OBJECT;
        EXPECT_EQ(item->icon(0).cacheKey(), frame.LeftView()->Image(image).cacheKey()) << item->text(0).toStdString();
        EXPECT_TRUE(item->flags() & Qt::ItemIsUserCheckable);
        EXPECT_EQ(item->checkState(0), Qt::Unchecked);
        if (item->childCount() > 0) {
            EXPECT_TRUE(item->isExpanded()) << item->text(0).toStdString();
        }
        for (int i = 0; i < item->childCount(); ++i)
            check(item->child(i), depth + 1);
    };
    for (int i = 0; i < Tree()->topLevelItemCount(); ++i)
        check(Tree()->topLevelItem(i), 0);
    // The three images used are three different pictures.
    EXPECT_NE(frame.LeftView()->Image(TREEIMG_DATABASE).pixmap(16).toImage(),
              frame.LeftView()->Image(TREEIMG_OBJECT).pixmap(16).toImage());
    EXPECT_NE(frame.LeftView()->Image(TREEIMG_OBJECT).pixmap(16).toImage(),
              frame.LeftView()->Image(TREEIMG_CATEGORY).pixmap(16).toImage());

    // The tree text of a quoted name still finds the table.
    Show(Item(a, "Tables", "say  hi "));
    EXPECT_EQ(Rows(frame.DataDialog(), LIST_RECORDS), std::vector<QStringList> {{"quoted row"}});
}

TEST_F(ObjectTree, RemoveBracketsTakesOnlyOneOfEachEnd)
{
    const struct {
        const char* in;
        const char* out;
    } cases[] = {{"[a]", "a"}, {"[a", "a"}, {"a]", "a"}, {"[[a]]", "[a]"}, {"a", "a"}, {"", ""}, {"[", ""}, {"]", ""}};
    for (const auto& c : cases)
        EXPECT_EQ(CMainFrame::RemoveBrackets(QString::fromLatin1(c.in)), QString::fromLatin1(c.out)) << c.in;
}

TEST_F(ObjectTree, TheSameFileTwiceIsRefusedAndKeepsOneRoot)
{
    const QString b = MakeB();
    Open(b);
    const QStringList shape = Shape(Tree());
    // The same file by the same path, through a symbolic link, through a linked folder, and by
    // a path with "..".
    const QString linkedFolder = DbPath("linked");
    ASSERT_TRUE(QFile::link(QFileInfo(b).absolutePath(), linkedFolder));
    ASSERT_TRUE(QFile::link(b, DbPath("link.db")));
    QDir(QFileInfo(b).absolutePath()).mkdir("sub");
    const QString forms[] = {b, DbPath("link.db"), linkedFolder + "/b.db", QFileInfo(b).absolutePath() + "/sub/../b.db"};
    for (const QString& form : forms) {
        SCOPED_TRACE(form.toStdString());
        boxes.requests.clear();
        Open(form);
        ASSERT_EQ(boxes.requests.size(), 1u);
        EXPECT_EQ(boxes.requests[0].text, "Selected database file is already exist");
        EXPECT_EQ(boxes.requests[0].icon, MbIcon::Information);
        EXPECT_EQ(Shape(Tree()), shape);
        EXPECT_FALSE(frame.IsBusy());
        EXPECT_FALSE(frame.DatabaseAddDialog()->isVisible());
    }
    // A copy of the file is another database.
    ASSERT_TRUE(QFile::copy(b, DbPath("copy.db")));
    boxes.requests.clear();
    Open(DbPath("copy.db"));
    EXPECT_TRUE(boxes.requests.empty());
    EXPECT_EQ(Tree()->topLevelItemCount(), 2);
}

TEST_F(ObjectTree, ADamagedFileStillGetsItsRootAndCanBeOpenedAgain)
{
    const QString bad = DbPath("bad.db");
    WriteFileBytes(bad, QByteArray("this is no database at all, only some text that is long enough ")
                            .repeated(80));
    Open(bad);
    EXPECT_FALSE(boxes.requests.empty()); // the reader says why
    EXPECT_EQ(Shape(Tree()), (QStringList {bad, "  Tables", "  Indexes", "  Views", "  Triggers"}));
    EXPECT_FALSE(frame.IsBusy());
    EXPECT_FALSE(frame.DatabaseAddDialog()->isVisible());

    // Never entered as open: choosing it again is not refused, and a repaired file is read anew.
    { DbBuilder fixed(DbPath("fixed.db")); fixed.Exec("CREATE TABLE t(a)"); fixed.Run("INSERT INTO t VALUES(?)", {int64_t(5)}); }
    WriteFileBytes(bad, ReadFileBytes(DbPath("fixed.db")));
    boxes.requests.clear();
    Open(bad);
    EXPECT_TRUE(boxes.requests.empty());
    ASSERT_EQ(Tree()->topLevelItemCount(), 2);
    QTreeWidgetItem* second = Tree()->topLevelItem(0)->child(0)->childCount() ? Tree()->topLevelItem(0)
                                                                               : Tree()->topLevelItem(1);
    ASSERT_EQ(second->child(0)->childCount(), 1);
    // Its table shows from the new read.
    Show(second->child(0)->child(0));
    EXPECT_EQ(Rows(frame.DataDialog(), LIST_RECORDS), std::vector<QStringList> {{"5"}});
}

TEST_F(ObjectTree, CheckBoxClicksSetEverythingBelowAndOnlyLabelClicksShow)
{
    const QString b = MakeB();
    Open(b);
    QTreeWidgetItem* root = Tree()->topLevelItem(0);
    QTreeWidgetItem* tables = Item(b, "Tables");
    QTreeWidgetItem* zeta = Item(b, "Tables", "Zeta");

    QTest::mouseClick(Tree()->viewport(), Qt::LeftButton, {}, PointOn(root, CTreeCtrlCustom::HitArea::StateIcon));
    QCoreApplication::processEvents();
    std::function<int(QTreeWidgetItem*)> checked = [&](QTreeWidgetItem* item) {
        int n = item->checkState(0) == Qt::Checked;
        for (int i = 0; i < item->childCount(); ++i)
            n += checked(item->child(i));
        return n;
    };
    EXPECT_EQ(checked(root), 1 + 4 + 3 + 2 + 2 + 1);
    EXPECT_EQ(Tree()->currentItem(), root);
    EXPECT_TRUE(frame.fills.empty()); // selecting by the check box shows nothing

    // Clearing one object leaves its category and root checked; clearing a category clears its objects.
    QTest::mouseClick(Tree()->viewport(), Qt::LeftButton, {}, PointOn(zeta, CTreeCtrlCustom::HitArea::StateIcon));
    EXPECT_EQ(zeta->checkState(0), Qt::Unchecked);
    EXPECT_EQ(tables->checkState(0), Qt::Checked);
    EXPECT_EQ(root->checkState(0), Qt::Checked);
    QTest::mouseClick(Tree()->viewport(), Qt::LeftButton, {}, PointOn(tables, CTreeCtrlCustom::HitArea::StateIcon));
    EXPECT_EQ(checked(tables), 0);
    EXPECT_EQ(checked(root), 1 + 3 + 2 + 2 + 1);

    // The space bar toggles only the current item.
    Tree()->setCurrentItem(tables);
    QTest::keyClick(Tree(), Qt::Key_Space);
    EXPECT_EQ(tables->checkState(0), Qt::Checked);
    EXPECT_EQ(checked(tables), 1);

    // Clicks on the image, the expand button or beside the label post nothing.
    for (const auto area : {CTreeCtrlCustom::HitArea::Icon, CTreeCtrlCustom::HitArea::Right})
        QTest::mouseClick(Tree()->viewport(), Qt::LeftButton, {}, PointOn(zeta, area));
    QTest::mouseClick(Tree()->viewport(), Qt::LeftButton, {}, PointOn(tables, CTreeCtrlCustom::HitArea::Button));
    QTest::mouseClick(Tree()->viewport(), Qt::LeftButton, {}, QPoint(5, Tree()->viewport()->height() - 3));
    QCoreApplication::processEvents();
    EXPECT_TRUE(frame.fills.empty());
    EXPECT_EQ(frame.focusWidget(), Tree());

    ClickLabel(zeta);
    EXPECT_TRUE(WaitFor([&] { return frame.fills.size() == 1 && !frame.IsBusy(); }));

    // A double click is one request; its second click only opens or closes the item.
    const QPoint label = PointOn(tables, CTreeCtrlCustom::HitArea::Label);
    QWidget* viewport = Tree()->viewport();
    for (const QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease, QEvent::MouseButtonDblClick,
                                    QEvent::MouseButtonRelease}) {
        QMouseEvent click(type, label, viewport->mapToGlobal(label), Qt::LeftButton,
                          type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(viewport, &click);
    }
    EXPECT_TRUE(WaitFor([&] { return frame.fills.size() >= 2 && !frame.IsBusy(); }));
    QCoreApplication::processEvents();
    EXPECT_EQ(frame.fills.size(), 2u);
}

TEST_F(ObjectTree, RemoveTakesCheckedRootsOutOfTheTreeAndTheEngine)
{
    const QString a = MakeA();
    const QString b = MakeB();
    const QString c = DbPath("c.db");
    { DbBuilder cb(c); cb.Exec("CREATE TABLE t(x)"); }
    Open(a);
    Open(b);
    Open(c);
    CorvanaSQLiteParser* engine = frame.Parser();
    Show(Item(b, "Tables", "Zeta"));

    // Nothing checked (an object item's check does not count).
    Item(a, "Tables", "boxed")->setCheckState(0, Qt::Checked);
    frame.OnRemoveFile();
    EXPECT_EQ(boxes.Texts(), QStringList {"Please select the db file to remove."});
    EXPECT_EQ(Tree()->topLevelItemCount(), 3);

    // "No" keeps everything.
    Tree()->topLevelItem(0)->setCheckState(0, Qt::Checked); // a
    Tree()->topLevelItem(1)->setCheckState(0, Qt::Checked); // b
    boxes.requests.clear();
    boxes.answers = {MbResult::No};
    frame.OnRemoveFile();
    EXPECT_EQ(boxes.Texts(), QStringList {"Do you want to remove file?"});
    EXPECT_EQ(boxes.requests[0].icon, MbIcon::Question);
    EXPECT_EQ(Tree()->topLevelItemCount(), 3);

    const QString workingB = engine->m_pSchemaDbMap->at(b)->Path();
    ASSERT_TRUE(QFile::exists(workingB));
    Tree()->topLevelItem(2)->child(0)->setCheckState(0, Qt::Checked); // c's Tables stays checked
    boxes.requests.clear();
    boxes.answers = {MbResult::Yes};
    frame.OnRemoveFile();
    EXPECT_EQ(boxes.requests.size(), 1u);
    ASSERT_EQ(Tree()->topLevelItemCount(), 1);
    EXPECT_EQ(Tree()->topLevelItem(0)->text(0), c);
    EXPECT_EQ(Tree()->topLevelItem(0)->child(0)->checkState(0), Qt::Checked);
    for (const QString& gone : {a, b}) {
        EXPECT_EQ(engine->m_pSchemaDbMap->count(gone), 0u);
        EXPECT_EQ(engine->m_pTableListMap->count(gone), 0u);
        EXPECT_EQ(engine->m_pIndexListMap->count(gone), 0u);
        EXPECT_EQ(engine->m_pViewListMap->count(gone), 0u);
        EXPECT_EQ(engine->m_pTriggerListMap->count(gone), 0u);
        EXPECT_EQ(engine->m_pPageCountMap->count(gone), 0u);
        EXPECT_EQ(engine->m_pPageSizeMap->count(gone), 0u);
        EXPECT_EQ(engine->m_pDatabaseFactsMap->count(gone), 0u);
    }
    EXPECT_EQ(engine->m_pSchemaDbMap->count(c), 1u);
    EXPECT_FALSE(QFile::exists(workingB));
    // The pane is reset: nothing of b's table is left to read.
    CDialogForData* data = frame.DataDialog();
    EXPECT_EQ(data->RowCount(LIST_RECORDS), 0);
    EXPECT_TRUE(Headers(data, LIST_RECORDS).isEmpty());
    EXPECT_TRUE(frame.TabbedDialog()->ColumnList().empty());
    EXPECT_FALSE(data->List(LIST_RECORDS)->isVisible());
    EXPECT_FALSE(frame.StatusText()->isVisible());

    // The removed file can be opened again.
    Open(b);
    EXPECT_EQ(Tree()->topLevelItemCount(), 2);
}

// A removed database's file is no longer held open, so its medium can be taken away.
TEST_F(ObjectTree, RemoveReleasesTheFileOfTheDatabaseLastRead)
{
    const QString c = DbPath("c.db");
    { DbBuilder cb(c); cb.Exec("CREATE TABLE t(x)"); }
    const auto heldOpen = [&] {
        const QString target = QFileInfo(c).canonicalFilePath();
        for (const QFileInfo& fd : QDir(QStringLiteral("/proc/self/fd")).entryInfoList(QDir::System | QDir::Files))
            if (fd.symLinkTarget() == target)
                return true;
        return false;
    };
    Open(c);
    Show(Item(c, "Tables", "t"));
    ASSERT_TRUE(heldOpen());
    Tree()->topLevelItem(0)->setCheckState(0, Qt::Checked);
    boxes.answers = {MbResult::Yes};
    frame.OnRemoveFile();
    ASSERT_EQ(Tree()->topLevelItemCount(), 0);
    EXPECT_FALSE(heldOpen());
}

} // namespace
