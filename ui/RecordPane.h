#pragma once
// The record pane on the right of the splitter: a strip of three owner-drawn tabs
// (CTabbedDialog) above the record lists and the object-text box (CDialogForData). The engine
// fills the pane through IRecordPane and ITabStrip while it walks a table.
#include "reader/EngineSeams.h"

#include <QTableView>
#include <QWidget>

class CCustomButton;
class CRecordListModel;
class QPlainTextEdit;

// Ids of the pane's controls.
enum : int {
    IDC_TAB_DELETED = 1013,
    IDC_TAB_DATA = 1014,
    IDC_TAB_PROPERTIES = 1015,
    IDC_RECORD_LIST = 1025,
    IDC_OBJECT_TEXT = 1026,
    IDC_PROPERTIES_LIST = 1028,
    IDC_DELETED_LIST = 1029,
};

// The lists by their index in the interface.
enum ListIndex : int {
    LIST_RECORDS = 0,
    LIST_PROPERTIES = 1,
    LIST_DELETED = 2,
};

// One record list: a table view over an append-only model, with fixed row heights and no
// column narrower than 100 pixels by dragging.
class CRecordListView : public QTableView {
    Q_OBJECT
public:
    explicit CRecordListView(QWidget* parent = nullptr);
    ~CRecordListView() override;
    CRecordListModel* Model() const { return m_pModel; }
    // Sets a column's width as the program does (not refused below the drag limit).
    void SetColumnWidth(int column, int width);
    // The width the columns share: inside the frame, beside the vertical scroll bar (always
    // shown, so rows arriving never make the columns overflow by its width).
    int ClientWidth() const;

    static constexpr int kMinDragWidth = 100;

protected:
    // A cell whose text does not fit shows it whole in a tooltip.
    bool viewportEvent(QEvent* event) override;

private:
    void OnSectionResized(int column, int oldWidth, int newWidth);
    CRecordListModel* m_pModel;
    bool m_bSettingWidth = false;
};

class CDialogForData : public QWidget, public IRecordPane {
    Q_OBJECT
public:
    explicit CDialogForData(QWidget* parent = nullptr);
    ~CDialogForData() override;

    // ---- IRecordPane ----
    void AddCell(int column, const QString& text, int list) override;
    int GetRecordCount() override;
    void SetColumns(const QString& names, int list) override;
    void SetObjectText(const QString& text) override;
    void ShowObjectText(bool show) override;

    // Deletes every row and column of a list.
    void ClearList(int list);
    // Rows of a list, those not yet shown included.
    int RowCount(int list) const;
    // Shows every stored row of the three lists (the end of a fill).
    void CommitAllRows();

    CRecordListView* List(int list) const;
    QPlainTextEdit* ObjectText() const { return m_pObjectText; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    // Lays every control over the whole area and shares the width among the columns.
    void OnSize(int cx, int cy);
    CRecordListView* m_lists[3] = {};
    QPlainTextEdit* m_pObjectText = nullptr;
};

class CTabbedDialog : public QWidget, public ITabStrip {
    Q_OBJECT
public:
    explicit CTabbedDialog(QWidget* parent = nullptr);
    ~CTabbedDialog() override;

    // ---- ITabStrip ----
    void SetObjectType(const QString& type) override { m_strObjectType = type; }
    void SetTableName(const QString& name) override { m_strTableName = name; }
    void SetColumnList(const ColumnInfoList* columns) override;

    void SetFirstTabCaption(const QString& caption);
    void ShowTableOnlyTabs();
    void HideTableOnlyTabs();
    void EnableTabs();
    void DisableTabs();
    // Creates the record lists once.
    void CreateDataDialog();
    // Tab states: each 0 (unselected) or 1 (selected).
    void SetTabStates(quint8 data, quint8 deleted, quint8 properties);
    // Forgets the column records (the record pane reset).
    void ClearColumnList() { m_lstColumns.clear(); }

    void OnTableData();
    void OnDeleted();
    void OnTableProperties();

    // Where the tab handlers write the row counts ("Records:N").
    void SetStatusText(IStatusText* status) { m_pStatusText = status; }

    CDialogForData* DataDialog() const { return m_pDataDlg; }
    CCustomButton* Tab(int id) const;
    const QString& ObjectType() const { return m_strObjectType; }
    const QString& TableName() const { return m_strTableName; }
    const ColumnInfoList& ColumnList() const { return m_lstColumns; }

    // Height of the tab strip in pixels.
    static constexpr int kStripHeight = 31;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void OnSize(int cx, int cy);
    // Selects the tab of a list and shows that list alone; for a view, index or trigger the
    // first tab shows the object text and the others nothing (their list emptied). True when
    // a table's list is shown.
    bool SelectTab(int list);
    void WriteCount(int list);

    ColumnInfoList m_lstColumns;
    QString m_strObjectType;
    QString m_strTableName;
    CCustomButton* m_btnData = nullptr;
    CCustomButton* m_btnDeleted = nullptr;
    CCustomButton* m_btnProperties = nullptr;
    CDialogForData* m_pDataDlg = nullptr;
    IStatusText* m_pStatusText = nullptr;
};
