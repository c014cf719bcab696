/*
 * Shows an object's records in three lists and a text pane below a strip of tabs. CRecordListView
 * is a table view over its own CRecordListModel, with fixed row heights, tooltips only for clipped
 * cells, and refusal of column drags below kMinDragWidth. CDialogForData stacks the records,
 * properties and deleted lists and a read-only text over the same area and divides the client
 * width among each list's columns. CTabbedDialog places the three tab buttons above a
 * CDialogForData created on demand; a tab press chooses which list (or, for "Other" objects, the
 * text) shows and writes that list's stored row count to the status text. Callers fill a list
 * through AddCell and make its last row visible with CommitAllRows.
 */
#include "ui/RecordPane.h"

#include "ui/CustomButtons.h"
#include "ui/DialogUnits.h"
#include "ui/RecordListModel.h"

#include <QApplication>
#include <QFontMetrics>
#include <QHeaderView>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QStyle>
#include <QToolTip>

namespace {

// Only the Window colour is set here; the child views keep their own palettes.
void PaintWhite(QWidget* w)
{
    QPalette pal = w->palette();
    pal.setColor(QPalette::Window, Qt::white);
    w->setPalette(pal);
    w->setAutoFillBackground(true);
}

// Covers Return, keypad Enter and Escape.
bool IsEnterOrEsc(const QKeyEvent* event)
{
    return event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Escape;
}

// Column names: each is the text before a ","; a last name without its "," is dropped, and a
// text without any "," gives one empty name.
QStringList SplitColumnNames(QString names)
{
    QStringList out;
    // Traces: "Name,Type," gives Name and Type; "a,b" gives only a; "abc" gives one empty name.
    // The list is therefore never empty.
    do {
        const qsizetype comma = names.indexOf(QLatin1Char(','));
        out.append(names.left(comma < 0 ? 0 : comma));
        if (comma < 0)
            break;
        names = names.mid(comma + 1);
    } while (names.contains(QLatin1Char(',')));
    return out;
}

} // namespace

// ---- CRecordListView ----

CRecordListView::CRecordListView(QWidget* parent)
    : QTableView(parent)
    , m_pModel(new CRecordListModel(this))
{
    // The model is parented to the view and lives as long as it does.
    setModel(m_pModel);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setShowGrid(true);
    setWordWrap(false);
    setTextElideMode(Qt::ElideRight);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
    setCornerButtonEnabled(false);
    // ClientWidth subtracts the bar's width unconditionally; keeping the bar on keeps that
    // subtraction right.
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // Rows never measure their contents: one fixed height from the font.
    QHeaderView* rows = verticalHeader();
    rows->hide();
    rows->setSectionResizeMode(QHeaderView::Fixed);
    rows->setMinimumSectionSize(1);
    // Fixed mode with one default height means the header never asks the model about row sizes,
    // whatever the row count.
    rows->setDefaultSectionSize(fontMetrics().height() + 5);
    QHeaderView* columns = horizontalHeader();
    columns->setSectionResizeMode(QHeaderView::Interactive);
    // Widths come only from SetColumnWidth and user drags; no section stretches to fill.
    columns->setStretchLastSection(false);
    columns->setSectionsMovable(false);
    columns->setHighlightSections(false);
    columns->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    columns->setMinimumSectionSize(1);
    // sectionResized also fires for resizes made in code, which m_bSettingWidth lets
    // OnSectionResized tell apart.
    connect(columns, &QHeaderView::sectionResized, this, &CRecordListView::OnSectionResized);
}

CRecordListView::~CRecordListView() = default;

void CRecordListView::SetColumnWidth(int column, int width)
{
    // The flag stays set during the resize, so the handler ignores it; this also keeps the
    // handler's own restoring call from looping.
    m_bSettingWidth = true;
    horizontalHeader()->resizeSection(column, width);
    m_bSettingWidth = false;
}

bool CRecordListView::viewportEvent(QEvent* event)
{
    if (event->type() != QEvent::ToolTip)
        return QTableView::viewportEvent(event);
    const auto* help = static_cast<QHelpEvent*>(event);
    const QModelIndex index = indexAt(help->pos());
    // The display text is already cut to the model's display length; the tooltip role carries a
    // longer cut.
    const QString shown = index.data(Qt::DisplayRole).toString();
    // Room for the text inside the cell's margins.
    const int room = visualRect(index).width() - 2 * (style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, this) + 1);
    // A tooltip appears only when the shown text is wider than the room, i.e. clipped; passing the
    // cell's rectangle hides it once the mouse leaves that cell.
    if (index.isValid() && fontMetrics().horizontalAdvance(shown) > room)
        QToolTip::showText(help->globalPos(), index.data(Qt::ToolTipRole).toString(), viewport(), visualRect(index));
    else
        QToolTip::hideText();
    // Returning true in both branches keeps the base view from showing a tooltip of its own.
    return true;
}

int CRecordListView::ClientWidth() const
{
    // The width left for columns: the contents rectangle minus the vertical bar, never below 0.
    return qMax(0, contentsRect().width() - style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this));
}

void CRecordListView::OnSectionResized(int column, int oldWidth, int newWidth)
{
    // A drag below the limit is refused: the column keeps the width it had.
    if (m_bSettingWidth || newWidth >= kMinDragWidth)
        return;
    SetColumnWidth(column, oldWidth);
}

// ---- CDialogForData ----

CDialogForData::CDialogForData(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("DataDialog"));
    PaintWhite(this);
    // The ids serve only to name the lists.
    const int ids[3] = {IDC_RECORD_LIST, IDC_PROPERTIES_LIST, IDC_DELETED_LIST};
    for (int i = 0; i < 3; ++i) {
        m_lists[i] = new CRecordListView(this);
        m_lists[i]->setObjectName(QStringLiteral("RecordList%1").arg(ids[i]));
        // All lists start hidden; CTabbedDialog shows the one chosen.
        m_lists[i]->hide();
    }
    m_pObjectText = new QPlainTextEdit(this);
    m_pObjectText->setObjectName(QStringLiteral("ObjectText"));
    m_pObjectText->setReadOnly(true);
    m_pObjectText->setLineWrapMode(QPlainTextEdit::NoWrap);
    QPalette pal = m_pObjectText->palette();
    pal.setColor(QPalette::Base, Qt::white);
    pal.setColor(QPalette::Text, Qt::black);
    m_pObjectText->setPalette(pal);
    m_pObjectText->hide();
}

CDialogForData::~CDialogForData() = default;

CRecordListView* CDialogForData::List(int list) const
{
    // Only 0 to 2 name a list; any other number gives null, so AddCell, ClearList and SetColumns
    // then do nothing and RowCount returns 0.
    return list >= 0 && list <= 2 ? m_lists[list] : nullptr;
}

void CDialogForData::AddCell(int column, const QString& text, int list)
{
    if (CRecordListView* view = List(list))
        view->Model()->AddCell(column, text);
}

int CDialogForData::GetRecordCount()
{
    // Counts stored rows, including those not yet shown.
    return RowCount(LIST_RECORDS);
}

int CDialogForData::RowCount(int list) const
{
    const CRecordListView* view = List(list);
    return view ? view->Model()->StoredRowCount() : 0;
}

void CDialogForData::CommitAllRows()
{
    // The end of a fill: each list also shows the row it was still building.
    for (CRecordListView* view : m_lists)
        view->Model()->CommitAllRows();
}

void CDialogForData::ClearList(int list)
{
    if (CRecordListView* view = List(list))
        view->Model()->Clear();
}

void CDialogForData::SetColumns(const QString& names, int list)
{
    CRecordListView* view = List(list);
    if (!view)
        return;
    const QStringList headers = SplitColumnNames(names);
    // Updates stay off while headers and widths change, so the list repaints once.
    view->setUpdatesEnabled(false);
    view->Model()->SetHeaders(headers);
    const int total = view->ClientWidth();
    const int n = int(headers.size());
    // n is at least 1, since SplitColumnNames never returns an empty list. E.g. total 500, n 3: w
    // 166, the last column 168; total 300, n 4: w 75, raised to 110, and all four take 110 (440
    // px, so the list scrolls sideways).
    int w = total / n;
    if (w <= 100)
        w = 110;
    for (int i = 0; i < n; ++i) {
        const int rest = total - (n - 1) * w;
        view->SetColumnWidth(i, i == n - 1 && (n - 1) * w < total ? rest : w);
    }
    view->setUpdatesEnabled(true);
}

void CDialogForData::SetObjectText(const QString& text)
{
    m_pObjectText->setPlainText(text);
}

void CDialogForData::ShowObjectText(bool show)
{
    // Only the records list gives way to the text; the other lists keep their visibility.
    m_lists[LIST_RECORDS]->setVisible(!show);
    m_pObjectText->setVisible(show);
}

void CDialogForData::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    OnSize(width(), height());
}

void CDialogForData::OnSize(int cx, int cy)
{
    const QRect area(0, 0, cx, cy);
    // All three lists cover the whole area, one above another.
    for (CRecordListView* view : {m_lists[LIST_RECORDS], m_lists[LIST_DELETED], m_lists[LIST_PROPERTIES]})
        view->setGeometry(area);
    // Lists 0 and 2 share list 0's widths; list 1 has its own columns. All three lie over the
    // same area, so they share one width.
    const int total = m_lists[LIST_RECORDS]->ClientWidth();
    // Spreads the width evenly over n columns, the last taking the remainder; e.g. total 601, n 3
    // gives 200, 200, 201. Unlike SetColumns there is no 110 px floor, and each resize resets
    // widths the user dragged.
    auto share = [total](std::initializer_list<CRecordListView*> views, int n) {
        if (n <= 0)
            return;
        const int w = total / n;
        for (CRecordListView* view : views) {
            view->setUpdatesEnabled(false);
            // The deleted list uses the records list's column count but never sizes more columns
            // than it has.
            for (int i = 0; i < n && i < view->Model()->columnCount(); ++i)
                view->SetColumnWidth(i, i == n - 1 ? total - (n - 1) * w : w);
            view->setUpdatesEnabled(true);
        }
    };
    share({m_lists[LIST_RECORDS], m_lists[LIST_DELETED]}, m_lists[LIST_RECORDS]->Model()->columnCount());
    share({m_lists[LIST_PROPERTIES]}, m_lists[LIST_PROPERTIES]->Model()->columnCount());
    m_pObjectText->setGeometry(area);
}

void CDialogForData::keyPressEvent(QKeyEvent* event)
{
    // Enter and Esc are accepted here, so they do not travel on to the parent widgets.
    if (IsEnterOrEsc(event)) {
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

// ---- CTabbedDialog ----

CTabbedDialog::CTabbedDialog(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("TabbedDialog"));
    PaintWhite(this);
    // Units come from the dialog font, not this widget's font.
    const ui::CDialogUnits dlu(ui::DialogFont());
    struct Tab {
        // A reference to the member pointer, so the loop sets m_btnData and its siblings.
        CCustomButton*& button;
        int id;
        const char* text;
        int widthDlu;
    };
    const Tab tabs[] = {
        {m_btnData, IDC_TAB_DATA, "Table Data", 72},
        {m_btnDeleted, IDC_TAB_DELETED, "Deleted", 64},
        {m_btnProperties, IDC_TAB_PROPERTIES, "Table Properties", 102},
    };
    // The tabs draw their captions in a bold font of their own: each tab is at least as wide as
    // the widest caption it can carry.
    QFont bold = QApplication::font();
    bold.setPixelSize(14);
    bold.setWeight(QFont::Bold);
    const QFontMetrics metrics(bold);
    for (const Tab& tab : tabs) {
        tab.button = new CCustomButton(QString::fromLatin1(tab.text), this);
        tab.button->setObjectName(QStringLiteral("Tab%1").arg(tab.id));
        tab.button->SetStandardColors();
        // SetFirstTabCaption can swap the data tab's caption for one of these three, so that tab
        // is sized for the widest; each width is the larger of its dialog-unit width and caption
        // width plus 20 px.
        QStringList captions {tab.button->text()};
        if (tab.id == IDC_TAB_DATA)
            captions << QStringLiteral("View Detail") << QStringLiteral("Index Detail")
                     << QStringLiteral("Trigger Detail");
        int width = dlu.X(tab.widthDlu);
        for (const QString& caption : captions)
            width = qMax(width, metrics.horizontalAdvance(caption) + 20);
        tab.button->resize(width, kStripHeight);
    }
    connect(m_btnData, &QPushButton::clicked, this, &CTabbedDialog::OnTableData);
    connect(m_btnDeleted, &QPushButton::clicked, this, &CTabbedDialog::OnDeleted);
    connect(m_btnProperties, &QPushButton::clicked, this, &CTabbedDialog::OnTableProperties);
    // Starts with the data tab in state 1 and the others in state 0.
    SetTabStates(1, 0, 0);
}

CTabbedDialog::~CTabbedDialog() = default;

CCustomButton* CTabbedDialog::Tab(int id) const
{
    switch (id) {
    case IDC_TAB_DATA:
        return m_btnData;
    case IDC_TAB_DELETED:
        return m_btnDeleted;
    case IDC_TAB_PROPERTIES:
        return m_btnProperties;
    default:
        return nullptr;
    }
}

void CTabbedDialog::SetColumnList(const ColumnInfoList* columns)
{
    // A null list keeps the previous columns; otherwise the list is copied.
    if (columns)
        m_lstColumns = *columns;
}

void CTabbedDialog::SetTabStates(quint8 data, quint8 deleted, quint8 properties)
{
    m_btnData->SetState(data);
    m_btnDeleted->SetState(deleted);
    m_btnProperties->SetState(properties);
}

void CTabbedDialog::SetFirstTabCaption(const QString& caption)
{
    m_btnData->setText(caption);
}

void CTabbedDialog::ShowTableOnlyTabs()
{
    m_btnDeleted->show();
    m_btnProperties->show();
}

void CTabbedDialog::HideTableOnlyTabs()
{
    m_btnDeleted->hide();
    m_btnProperties->hide();
}

void CTabbedDialog::EnableTabs()
{
    for (CCustomButton* tab : {m_btnProperties, m_btnDeleted, m_btnData})
        tab->setEnabled(true);
}

void CTabbedDialog::DisableTabs()
{
    for (CCustomButton* tab : {m_btnProperties, m_btnDeleted, m_btnData})
        tab->setEnabled(false);
}

void CTabbedDialog::CreateDataDialog()
{
    // The data dialog is created once; later calls change nothing.
    if (m_pDataDlg)
        return;
    m_pDataDlg = new CDialogForData(this);
    // It fills the area below the strip, with a height never below 0.
    m_pDataDlg->setGeometry(0, kStripHeight, width(), qMax(0, height() - kStripHeight));
    m_pDataDlg->show();
    m_pDataDlg->List(LIST_RECORDS)->show();
}

void CTabbedDialog::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    OnSize(width(), height());
}

void CTabbedDialog::OnSize(int cx, int cy)
{
    // The tabs side by side from the left edge, each at its own width, the strip 31 high.
    int x = 0;
    for (CCustomButton* tab : {m_btnData, m_btnDeleted, m_btnProperties}) {
        // Each tab keeps the width set in the constructor; only its position changes.
        tab->setGeometry(x, 0, tab->width(), kStripHeight);
        x += tab->width();
    }
    if (m_pDataDlg) {
        m_pDataDlg->setGeometry(0, kStripHeight, cx, qMax(0, cy - kStripHeight));
        m_pDataDlg->show();
    }
    update();
}

void CTabbedDialog::keyPressEvent(QKeyEvent* event)
{
    if (IsEnterOrEsc(event)) {
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

void CTabbedDialog::WriteCount(int list)
{
    // Nothing is written while either the status text or the data dialog is missing; the number is
    // the stored row count.
    if (m_pStatusText && m_pDataDlg)
        m_pStatusText->SetText(QStringLiteral("Records:") + QString::number(m_pDataDlg->RowCount(list)));
}

bool CTabbedDialog::SelectTab(int list)
{
    // For "Other" objects, the records tab shows the object text instead of a list, and any other
    // tab shows nothing and clears its list.
    const bool other = m_strObjectType == QLatin1String("Other");
    // Each comparison gives 1 for the chosen tab and 0 for the rest.
    SetTabStates(list == LIST_RECORDS, list == LIST_DELETED, list == LIST_PROPERTIES);
    if (!m_pDataDlg)
        return false;
    for (int each : {LIST_DELETED, LIST_PROPERTIES, LIST_RECORDS})
        m_pDataDlg->List(each)->setVisible(!other && each == list);
    m_pDataDlg->ObjectText()->setVisible(other && list == LIST_RECORDS);
    if (other) {
        if (list != LIST_RECORDS)
            m_pDataDlg->ClearList(list);
        // False tells the callers to skip the count and, for properties, the refill.
        return false;
    }
    m_pDataDlg->show();
    return true;
}

void CTabbedDialog::OnTableData()
{
    if (SelectTab(LIST_RECORDS))
        WriteCount(LIST_RECORDS);
}

void CTabbedDialog::OnDeleted()
{
    if (SelectTab(LIST_DELETED))
        WriteCount(LIST_DELETED);
}

void CTabbedDialog::OnTableProperties()
{
    if (!SelectTab(LIST_PROPERTIES))
        return;
    // Rebuilt from the column records at every press.
    m_pDataDlg->SetColumns(QStringLiteral("Name,Type,Default Value,Allow Null,"), LIST_PROPERTIES);
    for (const auto& column : m_lstColumns) {
        m_pDataDlg->AddCell(0, column->m_strName, LIST_PROPERTIES);
        m_pDataDlg->AddCell(1, column->m_strType, LIST_PROPERTIES);
        // An empty default shows "Not Given"; m_strNotNull "1" shows NO, and any other value shows
        // YES.
        m_pDataDlg->AddCell(2, column->m_strDefaultValue.isEmpty() ? QStringLiteral("Not Given")
                                                                    : column->m_strDefaultValue,
                            LIST_PROPERTIES);
        m_pDataDlg->AddCell(3, column->m_strNotNull == QLatin1String("1") ? QStringLiteral("NO")
                                                                           : QStringLiteral("YES"),
                            LIST_PROPERTIES);
    }
    // The last row is committed at once instead of waiting for a batch, so the count below and the
    // list agree.
    m_pDataDlg->List(LIST_PROPERTIES)->Model()->CommitAllRows();
    WriteCount(LIST_PROPERTIES);
}
