// The record lists: their cells, columns and widths, and the compact model behind them.
#include "UiTestSupport.h"

#include "ui/CustomButtons.h"
#include "ui/RecordListModel.h"
#include "ui/RecordPane.h"

#include <QHeaderView>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QToolTip>

namespace {

// Gathers the width of each column of the list's model in column order, so one comparison checks
// how a whole list shared its width.
std::vector<int> Widths(CRecordListView* view)
{
    std::vector<int> out;
    for (int i = 0; i < view->Model()->columnCount(); ++i)
        out.push_back(view->columnWidth(i));
    return out;
}

// Reads a row's cells through the model's display data in column order; an empty cell comes back
// as an empty string.
QStringList Row(CRecordListModel* model, int row)
{
    QStringList out;
    for (int c = 0; c < model->columnCount(); ++c)
        out.append(model->data(model->index(row, c)).toString());
    return out;
}

// A data dialog whose lists share `width` pixels among their columns.
struct Pane {
    // Gives the dialog's lists a client area of `width` pixels and shows the dialog so that the
    // width is applied.
    explicit Pane(int width, int height = 300)
    {
        Resize(width, height);
        dialog.show(); // a widget learns its size when it is shown
    }
    void Resize(int width, int height = 300)
    {
        CRecordListView* list = dialog.List(0);
        // The list's width minus its client width is what the list's own frame and scroll area
        // take, so a list that fills the dialog is left exactly `width` pixels for its columns.
        dialog.resize(width + list->width() - list->ClientWidth(), height);
    }
    CDialogForData dialog;
};

TEST(RecordLists, SetColumnsSplitsNamesAndSharesTheWidth)
{
    // Each case gives a column string, a client width and the headers and widths expected from it.
    const struct {
        const char* names;
        int width;
        QStringList headers;
        std::vector<int> widths;
    } cases[] = {
        {"a,b,", 600, {"a", "b"}, {300, 300}},
        {"a,b", 600, {"a"}, {600}},
        {"", 600, {""}, {600}},
        {"a, b ,c,", 1000, {"a", " b ", "c"}, {333, 333, 334}},
        {"0,1,2,3,4,5,6,7,8,9,", 800, {"0", "1", "2", "3", "4", "5", "6", "7", "8", "9"},
         std::vector<int>(10, 110)},
        {"a,b,", 202, {"a", "b"}, {101, 101}},
        {"a,b,", 200, {"a", "b"}, {110, 90}}, // the last column takes what is left
    };
    // Each case gets a fresh pane, so no columns or widths carry over from the case before.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.names);
        Pane pane(c.width);
        // All three lists take the same column string and must split and size it the same way.
        for (int list : {LIST_RECORDS, LIST_PROPERTIES, LIST_DELETED}) {
            pane.dialog.SetColumns(QString::fromLatin1(c.names), list);
            EXPECT_EQ(pane.dialog.List(list)->Model()->Headers(), c.headers);
            EXPECT_EQ(Widths(pane.dialog.List(list)), c.widths);
        }
    }
}

TEST(RecordLists, ResizingSharesTheDialogWidthAndList2FollowsList0)
{
    Pane pane(600);
    pane.dialog.SetColumns("a,b,c,", LIST_RECORDS);
    pane.dialog.SetColumns("a,b,c,", LIST_DELETED);
    pane.dialog.SetColumns("Name,Type,Default Value,Allow Null,", LIST_PROPERTIES);
    // The columns are shared out again when the dialog changes size, not only when they are set.
    pane.Resize(1000, 400);
    for (int list : {LIST_RECORDS, LIST_DELETED})
        EXPECT_EQ(Widths(pane.dialog.List(list)), (std::vector<int> {333, 333, 334}));
    // Four property columns in 1000 pixels give even shares of 250, while three columns give 333,
    // 333 and 334 because the last takes the remainder.
    EXPECT_EQ(Widths(pane.dialog.List(LIST_PROPERTIES)), (std::vector<int> {250, 250, 250, 250}));
    // All three lists and the object text share the dialog's whole rectangle, which lets Pane size
    // the dialog from list 0 alone.
    for (QWidget* w : {static_cast<QWidget*>(pane.dialog.List(0)), static_cast<QWidget*>(pane.dialog.List(1)),
                       static_cast<QWidget*>(pane.dialog.List(2)), static_cast<QWidget*>(pane.dialog.ObjectText())})
        EXPECT_EQ(w->geometry(), pane.dialog.rect());
    // Many rows never make the columns wider than the list.
    for (int i = 0; i < 200; ++i)
        pane.dialog.AddCell(0, QString::number(i), LIST_RECORDS);
    pane.dialog.CommitAllRows();
    pane.dialog.List(LIST_RECORDS)->show();
    // Lets the list lay itself out again before the scroll bar is checked.
    QCoreApplication::processEvents();
    EXPECT_FALSE(pane.dialog.List(LIST_RECORDS)->horizontalScrollBar()->isVisible());
}

TEST(RecordLists, AColumnCannotBeDraggedBelow100)
{
    Pane pane(600);
    pane.dialog.SetColumns("a,b,", LIST_RECORDS);
    QHeaderView* header = pane.dialog.List(LIST_RECORDS)->horizontalHeader();
    header->resizeSection(0, 99); // as a drag does
    // A width of 99 is refused, so the first column keeps 300, its half of 600 pixels.
    EXPECT_EQ(header->sectionSize(0), 300);
    header->resizeSection(0, 100);
    // Exactly 100 is accepted, so 100 is the smallest width a drag can reach.
    EXPECT_EQ(header->sectionSize(0), 100);
}

// A cell in column 0 starts a new row; a cell in another column fills the newest row of that list.
TEST(RecordLists, CellsRowsAndCounts)
{
    CDialogForData dialog;
    dialog.SetColumns("a,b,c,", LIST_RECORDS);
    dialog.AddCell(2, "lost", LIST_RECORDS); // no row yet
    EXPECT_EQ(dialog.GetRecordCount(), 0);
    dialog.AddCell(0, "a", LIST_RECORDS);
    dialog.AddCell(1, "b", LIST_RECORDS);
    dialog.AddCell(0, "x", LIST_RECORDS);
    dialog.AddCell(2, "z", LIST_RECORDS); // any order, gaps stay empty
    // There are only three columns, so column 7 is dropped and row 1 keeps an empty middle cell.
    dialog.AddCell(7, "beyond", LIST_RECORDS);
    dialog.AddCell(0, "other list", LIST_DELETED);
    // No list has id 3, so this call changes no list.
    dialog.AddCell(0, "no such list", 3);
    // GetRecordCount counts only the records list; the cell added to the deleted list is not
    // counted.
    EXPECT_EQ(dialog.GetRecordCount(), 2); // counted before the view shows them
    dialog.CommitAllRows();
    CRecordListModel* model = dialog.List(LIST_RECORDS)->Model();
    ASSERT_EQ(model->rowCount(), 2);
    EXPECT_EQ(Row(model, 0), (QStringList {"a", "b", ""}));
    EXPECT_EQ(Row(model, 1), (QStringList {"x", "", "z"}));
    EXPECT_EQ(dialog.RowCount(LIST_DELETED), 1);

    // A shown row can still take columns.
    QSignalSpy changed(model, &QAbstractItemModel::dataChanged);
    dialog.AddCell(1, "y", LIST_RECORDS);
    EXPECT_EQ(Row(model, 1), (QStringList {"x", "y", "z"}));
    // Filling a row that is already shown is reported as one data change, not as a new row.
    EXPECT_EQ(changed.count(), 1);

    // Clearing removes the list's rows and its columns; the deleted list keeps its row.
    dialog.ClearList(LIST_RECORDS);
    EXPECT_EQ(dialog.GetRecordCount(), 0);
    EXPECT_EQ(model->rowCount(), 0);
    EXPECT_EQ(model->columnCount(), 0);
    EXPECT_EQ(dialog.RowCount(LIST_DELETED), 1);
}

TEST(RecordLists, RowsAreShownInBatchesFromTheEventLoop)
{
    CDialogForData dialog;
    dialog.SetColumns("a,", LIST_RECORDS);
    CRecordListModel* model = dialog.List(LIST_RECORDS)->Model();
    // Counts the insert notices, so the test can see that 499 rows arrive in a single batch.
    QSignalSpy inserted(model, &QAbstractItemModel::rowsInserted);
    for (int i = 0; i < 500; ++i)
        dialog.AddCell(0, QString::number(i), LIST_RECORDS);
    EXPECT_EQ(model->rowCount(), 0); // stored at once, revealed by the event loop
    QCoreApplication::processEvents();
    EXPECT_EQ(model->rowCount(), 499); // the last row may still get columns
    // One event-loop pass reveals all waiting rows at once rather than one row at a time.
    EXPECT_EQ(inserted.count(), 1);
    dialog.CommitAllRows();
    // CommitAllRows reveals the row that was held back.
    EXPECT_EQ(model->rowCount(), 500);

    // A batch queued before a clear never shows rows of the next content.
    dialog.AddCell(0, "old", LIST_RECORDS);
    dialog.AddCell(0, "old 2", LIST_RECORDS);
    dialog.ClearList(LIST_RECORDS);
    dialog.SetColumns("a,", LIST_RECORDS);
    dialog.AddCell(0, "new", LIST_RECORDS);
    // The batch queued for the old rows runs here and, after the clear, reveals nothing; "new" is
    // held back as the last row.
    QCoreApplication::processEvents();
    EXPECT_EQ(model->rowCount(), 0);
    dialog.CommitAllRows();
    EXPECT_EQ(Row(model, 0), QStringList {"new"});
}

TEST(RecordLists, TextsSurviveTheCompactStore)
{
    CDialogForData dialog;
    dialog.SetColumns("a,b,", LIST_RECORDS);
    // Rows across several arena chunks, texts in many scripts, and a cell of millions of
    // characters, which is kept cut to the longest text a cell keeps, never inside a surrogate pair.
    const QString wide = QString::fromUtf8("\xCF\x89 \xD0\x96 \xE6\x95\xB0 \xF0\x9F\x98\x80 ");
    // The leading 'x' moves every pair by one unit, so the expected cut is kMaxCellUnits - 1
    // units, not the full limit.
    const QString smiles = QLatin1Char('x') + QString::fromUtf8("\xF0\x9F\x98\x80").repeated(1'500'000);
    std::vector<QStringList> rows;
    for (int i = 0; i < 3000; ++i) {
        // Column a varies its length and mix of scripts with i % 7, so neighbouring rows differ in
        // size.
        const QString a = wide.repeated(i % 7) + QString::number(i);
        // Column b runs from empty up to 1999 characters, and is empty again at row 2000.
        const QString b = i == 1500 ? smiles : QString(i % 2000, QLatin1Char('k'));
        rows.push_back({a, i == 1500 ? smiles.left(CRecordListModel::kMaxCellUnits - 1) : b});
        dialog.AddCell(0, a, LIST_RECORDS);
        dialog.AddCell(1, b, LIST_RECORDS);
    }
    dialog.CommitAllRows();
    CRecordListModel* model = dialog.List(LIST_RECORDS)->Model();
    ASSERT_EQ(model->rowCount(), 3000);
    for (int i = 0; i < 3000; ++i) {
        // CellText returns the whole stored text, unlike the display data, which is shortened.
        ASSERT_EQ(model->CellText(i, 0), rows[size_t(i)][0]) << i;
        ASSERT_EQ(model->CellText(i, 1), rows[size_t(i)][1]) << i;
    }
    // A very long text shows its beginning; its tooltip holds more of it.
    const QString shown = model->data(model->index(1500, 1)).toString();
    EXPECT_EQ(shown.size(), CRecordListModel::kShownChars);
    EXPECT_EQ(model->data(model->index(1500, 1), Qt::ToolTipRole).toString().size(), CRecordListModel::kTipChars);
    // UTF-8 storage: the texts plus small per-cell offsets.
    qint64 utf8 = 0;
    for (const QStringList& r : rows)
        utf8 += r[0].toUtf8().size() + r[1].toUtf8().size();
    // Allows the UTF-8 size plus half as much again plus 8 MiB (8 << 20 = 8,388,608 bytes) for
    // offsets and chunks.
    EXPECT_LT(model->StorageBytes(), utf8 + utf8 / 2 + (8 << 20));
}

TEST(RecordLists, ACutCellShowsItsWholeTextAsATooltip)
{
    // Two columns share 400 pixels, so each gets 200 and the long text does not fit in column 0.
    Pane pane(400);
    pane.dialog.SetColumns("a,b,", LIST_RECORDS);
    const QString longText = QStringLiteral("a text far too long for a column of two hundred pixels, ").repeated(3);
    pane.dialog.AddCell(0, longText, LIST_RECORDS);
    pane.dialog.AddCell(1, "short", LIST_RECORDS);
    pane.dialog.CommitAllRows();
    CRecordListView* list = pane.dialog.List(LIST_RECORDS);
    list->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&pane.dialog));
    // Column 0 goes last, so the tooltip still showing afterwards is that of the cut cell.
    for (int column : {1, 0}) { // a text that fits shows none
        const QPoint at = list->visualRect(list->Model()->index(0, column)).center();
        QHelpEvent help(QEvent::ToolTip, at, list->viewport()->mapToGlobal(at));
        QApplication::sendEvent(list->viewport(), &help);
        EXPECT_EQ(QToolTip::isVisible(), column == 0) << column;
    }
    EXPECT_EQ(QToolTip::text(), longText);
    // Hides the tooltip so that it does not stay up after this test.
    QToolTip::hideText();
}

TEST(RecordLists, EnterAndEscChangeNothing)
{
    QWidget window;
    window.resize(400, 300);
    CTabbedDialog tabs(&window);
    tabs.resize(400, 300);
    tabs.CreateDataDialog();
    CDialogForData* data = tabs.DataDialog();
    data->SetColumns("a,", LIST_RECORDS);
    data->AddCell(0, "row", LIST_RECORDS);
    data->CommitAllRows();
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    // Sends each key both to the list and to the tab strip that holds the data dialog.
    for (QWidget* target : {static_cast<QWidget*>(data->List(LIST_RECORDS)), static_cast<QWidget*>(&tabs)})
        for (int key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Escape})
            QTest::keyClick(target, Qt::Key(key));
    EXPECT_TRUE(window.isVisible());
    EXPECT_TRUE(data->List(LIST_RECORDS)->isVisible());
    // The record is still there, so none of the keys cleared the list.
    EXPECT_EQ(data->GetRecordCount(), 1);
}

TEST(RecordLists, TheStripKeepsItsHeightAndTheTabsTheirWidths)
{
    CTabbedDialog tabs;
    tabs.resize(800, 500);
    tabs.CreateDataDialog();
    tabs.show();
    QFont bold = QApplication::font();
    bold.setPixelSize(14);
    bold.setWeight(QFont::Bold);
    const struct {
        int id;
        QStringList captions; // every caption the tab may carry
    } strip[] = {
        {IDC_TAB_DATA, {"Table Data", "View Detail", "Index Detail", "Trigger Detail"}},
        {IDC_TAB_DELETED, {"Deleted"}},
        {IDC_TAB_PROPERTIES, {"Table Properties"}},
    };
    // Includes a size smaller than the first one, so the tabs are also checked when the dialog
    // shrinks.
    for (const QSize size : {QSize(800, 500), QSize(1300, 700), QSize(500, 300)}) {
        tabs.resize(size);
        int x = 0;
        for (const auto& tab : strip) {
            const QRect r = tabs.Tab(tab.id)->geometry();
            // Tabs sit side by side from the left edge with no gap, each starting where the one
            // before it ended.
            EXPECT_EQ(r.topLeft(), QPoint(x, 0));
            EXPECT_EQ(r.height(), CTabbedDialog::kStripHeight);
            for (const QString& caption : tab.captions)
                EXPECT_LT(QFontMetrics(bold).horizontalAdvance(caption), r.width()) << caption.toStdString();
            x += r.width();
        }
        // The data dialog fills everything below the strip at every size.
        EXPECT_EQ(tabs.DataDialog()->geometry(),
                  QRect(0, CTabbedDialog::kStripHeight, size.width(), size.height() - CTabbedDialog::kStripHeight));
    }
    // Pressing Deleted before any object was shown only moves the selection.
    CTabbedDialog fresh;
    // No data dialog was created, so only the tab states change.
    fresh.OnDeleted();
    EXPECT_EQ(fresh.Tab(IDC_TAB_DELETED)->GetState(), 1);
    EXPECT_EQ(fresh.Tab(IDC_TAB_DATA)->GetState(), 0);
    EXPECT_EQ(fresh.DataDialog(), nullptr);
}

} // namespace
