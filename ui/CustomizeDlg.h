#pragma once
// The toolbar customisation dialog ("Customize"): modeless. "Commands" lists the commands by
// the menu they stand in (and all of them); a command is put on a toolbar with "Add to Toolbar"
// or by dragging it there. "Toolbars" lists the toolbars (ticked: shown), makes, renames,
// deletes (the user's own only) and resets them, and lists the chosen toolbar's buttons
// (ticked: shown) to order and remove them. While it is open the toolbars' buttons are dragged
// without Alt.
#include <QDialog>
#include <QListWidget>
#include <QPointer>

#include <functional>

class CCustomToolBar;
class CToolBarManager;
class QComboBox;
class QLabel;
class QPushButton;
class QTabWidget;

// The command list: a drag that leaves it takes the command to the toolbar it is let go on.
class CCommandList : public QListWidget {
    Q_OBJECT
public:
    CCommandList(CToolBarManager& manager, QWidget* parent = nullptr);
    ~CCommandList() override;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    CToolBarManager& m_manager;
    QPoint m_pressAt;
    int m_nPressedId = 0;
};

class CCustomizeDlg : public QDialog {
    Q_OBJECT
public:
    CCustomizeDlg(CToolBarManager& manager, QWidget* parent);
    ~CCustomizeDlg() override;

    // The parts, for tests.
    QTabWidget* Tabs() const { return m_pTabs; }
    QListWidget* Categories() const { return m_pCategories; }
    QListWidget* Commands() const { return m_pCommands; }
    QComboBox* TargetToolBar() const { return m_pTarget; }
    QPushButton* AddButton() const { return m_btnAdd; }
    QListWidget* ToolBarList() const { return m_pToolBarList; }
    QListWidget* ButtonList() const { return m_pButtonList; }
    QPushButton* NewButton() const { return m_btnNew; }
    QPushButton* RenameButton() const { return m_btnRename; }
    QPushButton* DeleteButton() const { return m_btnDelete; }
    QPushButton* ResetButton() const { return m_btnReset; }
    QPushButton* UpButton() const { return m_btnUp; }
    QPushButton* DownButton() const { return m_btnDown; }
    QPushButton* RemoveButton() const { return m_btnRemove; }

    // The toolbar chosen in the "Toolbars" list.
    CCustomToolBar* ChosenToolBar() const;
    void ChooseToolBar(CCustomToolBar* bar);

    // New, Rename: the title is asked with a small dialog; tests answer through this function.
    static void SetTitleAskerForTests(std::function<QString(const QString& question, const QString& proposal)> asker);

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    QWidget* CreateCommandsPage();
    QWidget* CreateToolBarsPage();
    // What the lists and buttons do.
    void ConnectParts();
    // The lists follow the toolbars once the change at hand is done (a list item that started
    // it may not be deleted under it).
    void Refresh();
    void FillCommands();
    void FillToolBars();
    void FillButtons();
    void UpdateButtonStates();
    QString AskTitle(const QString& question, const QString& proposal);
    void OnNew();
    void OnRename();
    void OnDelete();
    void OnReset();
    void OnMove(int step);
    void OnRemove();
    void OnAdd();

    CToolBarManager& m_manager;
    bool m_bFilling = false;
    bool m_bRefreshQueued = false;
    QTabWidget* m_pTabs = nullptr;
    QListWidget* m_pCategories = nullptr;
    CCommandList* m_pCommands = nullptr;
    QLabel* m_pDescription = nullptr;
    QComboBox* m_pTarget = nullptr;
    QPushButton* m_btnAdd = nullptr;
    QListWidget* m_pToolBarList = nullptr;
    QListWidget* m_pButtonList = nullptr;
    QPushButton* m_btnNew = nullptr;
    QPushButton* m_btnRename = nullptr;
    QPushButton* m_btnDelete = nullptr;
    QPushButton* m_btnReset = nullptr;
    QPushButton* m_btnUp = nullptr;
    QPushButton* m_btnDown = nullptr;
    QPushButton* m_btnRemove = nullptr;
    QPointer<CCustomToolBar> m_pChosen;
};
