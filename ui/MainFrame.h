#pragma once
// The main window: menu bar, toolbar, status bar with its three private controls, and the
// splitter with the object tree on the left and the record pane on the right. It owns the one
// engine object and the two progress dialogs, and it runs the busy / stop protocol: all long
// work runs on this thread inside command handlers, and the engine keeps the window alive by
// calling PumpMessages through its yield callback.
#include <QElapsedTimer>
#include <QMainWindow>
#include <QPersistentModelIndex>
#include <QPointer>
#include <QStringList>

#include <array>
#include <map>
#include <memory>

class CorvanaSQLiteParser;
class CCDatabaseAdd;
class CDialogForData;
class CCustomizeDlg;
class CLeftView;
class CMainToolBar;
class CMenuBarToolBar;
class CToolBarManager;
class CMFCButtonEx;
class CRightView;
class CSavingProcessDlg;
class CStatusProgress;
class CStatusText;
class CTabbedDialog;
class QAction;
class QDialog;
class QKeyEvent;
class QLabel;
class QMenu;
class QMenuBar;
class QSettings;
class QSplitter;
class QStatusBar;
class QTreeWidget;
class QTreeWidgetItem;

// Command ids of the menus and the toolbar.
enum : int {
    ID_VIEW_CUSTOMIZE = 126,
    ID_SAVE_OBJECTS = 32774,
    ID_OPEN_DATABASE = 32775,
    ID_SOFTWARE_HELP = 32779,
    ID_HOME_PAGE = 32780,
    ID_REMOVE_FILE = 32785,
    ID_APP_ABOUT = 57664,
    ID_APP_EXIT = 57665,
};

// Ids of the status-bar controls.
enum : int {
    IDC_STATUS_TEXT = 3013,
    IDC_STATUS_PROGRESS = 3023,
    IDC_STATUS_STOP = 3033,
};

class CMainFrame : public QMainWindow {
    Q_OBJECT
public:
    explicit CMainFrame(QWidget* parent = nullptr);
    ~CMainFrame() override;

    // ---- Commands ----
    void OnOpen();
    void OnSave();
    void OnRemoveFile();
    void OnSoftwareHelp();
    void OnHomePage();
    // The look command: always the Office 2007 blue look; stores 215 in the settings.
    void OnApplicationLook(quint32 id);
    // "Customize...": the modeless toolbar customisation dialog (brought to the front when it is
    // open already).
    void OnViewCustomize();

    // ---- Private messages (also reached as events, see PrivateEvents.h) ----
    long OnOpenOnStartup();
    long OnStopRequest();
    long OnShowTreeItem(const QPersistentModelIndex& item);

    // The close protocol; true when the frame may close.
    bool OnClose();

    // The engine's yield callback; context is the frame. True when the engine is to stop.
    static bool PumpMessages(int code, void* context);

    // Something runs: an Open, a fill or a save that nobody asked to stop, a save, or any
    // command still on the stack (also while it unwinds after a stop).
    bool IsBusy() const { return m_bSaving || !m_bStop || m_nCommandDepth > 0; }

    // ---- Parts, for the application and for tests ----
    CorvanaSQLiteParser* Parser() const { return m_pParser.get(); }
    CSavingProcessDlg* SavingDialog() const { return m_pSavingDlg.get(); }
    CCDatabaseAdd* DatabaseAddDialog() const { return m_pDbAddDlg.get(); }
    CStatusText* StatusText() const { return m_wndStatusText; }
    CStatusProgress* Progress() const { return m_wndProgress; }
    CMFCButtonEx* StopButton() const { return m_btnStop; }
    CMainToolBar* ToolBar() const { return m_wndToolBar; }
    // The menu bar, and the toolbar that holds it.
    QMenuBar* MenuBar() const { return m_wndMenuBar; }
    CMenuBarToolBar* MenuToolBar() const { return m_pMenuToolBar; }
    CToolBarManager* ToolBars() const { return m_pToolBars; }
    CCustomizeDlg* CustomizeDialog() const;
    // The context menu of the bars: every toolbar (ticked: shown), then "Customize...".
    QMenu* createPopupMenu() override;
    QStatusBar* StatusBar() const { return m_wndStatusBar; }
    // The lock-key indicators after the message pane: "CAP", "NUM", "SCRL".
    QLabel* LockIndicator(int index) const { return m_lockIndicators[size_t(index)]; }
    // The message pane at the status bar's left: "Ready", or what runs.
    QLabel* MessagePane() const { return m_pReadyText; }
    QSplitter* Splitter() const { return m_wndSplitter; }
    CLeftView* LeftView() const { return m_pLeftView; }
    CRightView* RightView() const { return m_pRightView; }
    // The record pane: its tab strip, and its record lists (null until the first item is shown).
    CTabbedDialog* TabbedDialog() const;
    CDialogForData* DataDialog() const;
    // A command's one action, shared by its menu item and its toolbar buttons; MenuAction is null for a
    // command that stands on no menu.
    QAction* MenuAction(int id) const;
    QAction* ToolBarAction(int id) const;
    quint32 AppLook() const { return m_nAppLook; }

    // The settings value and its stored form.
    static QString AppLookKey();

    // ---- The layout kept in the settings ----
    // Window place, size and maximised state, the splitter, the bars' places and the toolbars'
    // buttons, under "Workspace" beside "ApplicationLook".
    void SaveLayout(QSettings& settings) const;
    // Puts back what SaveLayout kept (before the frame is shown), on the screens there are now;
    // from then on the frame keeps its layout there when it closes.
    void RestoreLayout(QSettings& settings);
    // A window rectangle (without the window manager's frame) put wholly on one of the screens'
    // available areas: the one its frame overlaps most, else the first; made smaller where the
    // screen is smaller.
    static QRect PlaceOnScreens(const QRect& saved, const QList<QRect>& screens, const QMargins& frame);

    // The smallest the frame can be made: 1116 x 775, less where the screen's available area
    // (without the window manager's frame around the window) is smaller.
    static QSize MinimumFrameSize(const QRect& available, const QMargins& frame);
    // Sets the minimum for the screen the frame is on.
    void UpdateMinimumSize();
    // Lights each indicator whose lock is on.
    void UpdateLockIndicators();
    // True when both paths name the same file: the same text, or the same real path (a file
    // reached through a symbolic link, or by a path with "." or "..", is the file itself).
    static bool SameFile(const QString& a, const QString& b);
    // A table name without one leading "[" and one trailing "]", each only when present.
    static QString RemoveBrackets(const QString& name);
    // Sorts the item's children by text, then the children of every category node below it.
    static void SortTreeItems(QTreeWidgetItem* item);

Q_SIGNALS:
    // The About command; the application shows its About box.
    void AppAboutRequested();

protected:
    bool event(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    // Minimising during a save hides the saving dialog, restoring shows it again.
    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    // Shown: the bars' places kept in the settings come back now.
    void setVisible(bool visible) override;
    void moveEvent(QMoveEvent* event) override;

    // Places the progress bar and the Stop button for a status bar of width cx.
    void OnSize(int cx);

    // ---- The roads that later work fills in ----
    // Reads the chosen file and builds its tree; runs with the reading dialog shown and the
    // yield callback installed.
    virtual void OpenDatabase(const QString& path);
    // Saves the checked objects: asks for the export settings, exports with the tree and the
    // record pane disabled and the saving dialog shown, then offers to open the export folder.
    virtual void SaveCheckedObjects();
    // Removes the checked databases.
    virtual void RemoveCheckedFiles();
    // Fills the record pane for one tree item.
    virtual void FillItem(const QPersistentModelIndex& item);

    // True when an object item (the third level) of any database root is checked; database roots
    // and category nodes do not count.
    bool AnyItemChecked() const;
    // Exports the checked objects of every database, in tree order, each database into an
    // export folder of its own inside the target folder.
    void SaveSelectedObjects(const QString& targetFolder);
    // The object being saved and how many of the total are done, in the saving dialog and the
    // status bar; an empty name when the save's objects are all written.
    void ShowSaveProgress(const QString& object, int done, int total);
    // Checked object items of every database root.
    int CountCheckedObjects() const;
    // Appends the names of the checked object items of one database root, by category (a table's
    // item gives the real name it keeps).
    static void CollectCheckedObjects(const QTreeWidgetItem* root, QStringList& tables, QStringList& views,
                                      QStringList& indexes, QStringList& triggers);

    // First tab selected, column records forgotten, the three lists emptied and hidden, the
    // object text emptied.
    void ResetRecordPane();

    // Fills the item, then the latest item requested meanwhile, until no newer request is left.
    void FillForTreeItem(const QPersistentModelIndex& item);

    // Marks a command on the stack for as long as it lives; when the last one ends, a show
    // request kept meanwhile is posted again.
    class CCommandScope {
    public:
        explicit CCommandScope(CMainFrame& frame);
        ~CCommandScope();
        CCommandScope(const CCommandScope&) = delete;
        CCommandScope& operator=(const CCommandScope&) = delete;

    private:
        CMainFrame& m_frame;
    };
    // True when a database read by an earlier Open is the file at this path.
    bool IsOpenAlready(const QString& path) const;
    // True when no Open, Save, Remove or fill may start now.
    bool IsCommandRunning() const { return m_bSaving || m_nCommandDepth > 0; }

    // ---- Fields ----
    QMenuBar* m_wndMenuBar = nullptr;
    CMenuBarToolBar* m_pMenuToolBar = nullptr;
    CToolBarManager* m_pToolBars = nullptr;
    CMainToolBar* m_wndToolBar = nullptr;
    QStatusBar* m_wndStatusBar = nullptr;
    QSplitter* m_wndSplitter = nullptr;
    CLeftView* m_pLeftView = nullptr;
    CRightView* m_pRightView = nullptr;
    std::unique_ptr<CorvanaSQLiteParser> m_pParser;
    bool m_bStop = false;
    bool m_bSaving = false;
    std::unique_ptr<CSavingProcessDlg> m_pSavingDlg;
    std::unique_ptr<CCDatabaseAdd> m_pDbAddDlg;
    QPersistentModelIndex m_hLatestItem;
    QPersistentModelIndex m_hFillingItem;
    bool m_bFilling = false;
    CStatusProgress* m_wndProgress = nullptr;
    QTreeWidget* m_pTreeCtrl = nullptr;
    CStatusText* m_wndStatusText = nullptr;
    CMFCButtonEx* m_btnStop = nullptr;
    quint32 m_nAppLook = 214;

    // Commands on the stack (Open, Save, Remove, fill), nested ones included.
    int m_nCommandDepth = 0;
    // A show request came while an Open, Save or Remove used the engine.
    bool m_bShowPending = false;

private:
    class CPumpFilter;
    struct PumpNotes {
        bool showSaving = false;
        bool showRequest = false;
    };

    void CreateCommands();
    void CreateMenus();
    void CreateToolBar();
    void CreateStatusBar();
    void CreateClient();
    // The application-wide filter while the pump runs; true drops the event.
    bool PumpFilter(QObject* receiver, QEvent* event);
    bool Pump();
    void PostShowRequest(const QPersistentModelIndex& item);
    QPersistentModelIndex TreeCaretItem() const;
    // True when this key event in the tree (or, for Up and Down, anywhere) asks to show the
    // tree's caret item.
    bool TreeKeyAsksToShow(const QKeyEvent* key, bool toTree);

    std::map<int, QAction*> m_commandActions;
    // True when the widget lies in the menu bar or in a toolbar of the frame (docked or floating).
    bool IsInsideABar(const QWidget* widget) const;
    void ShowBarsMenu(const QPoint& global);
    // The available areas of the screens there are now, the primary one first.
    static QList<QRect> AvailableScreens();
    void RestoreBarPlaces();

    QPointer<QDialog> m_pCustomizeDlg;
    // The layout came from the settings: it is kept there when the frame closes.
    bool m_bKeepLayout = false;
    // The bars' places from the settings, until the frame is shown.
    QByteArray m_barPlaces;
    QLabel* m_pReadyText = nullptr;
    std::array<QLabel*, 3> m_lockIndicators {};
    std::unique_ptr<CPumpFilter> m_pPumpFilter;
    int m_nPumpDepth = 0;
    PumpNotes* m_pPumpNotes = nullptr;
    QElapsedTimer m_pumpClock;
    bool m_bAskingStop = false;
    // The tree's caret item when the last key went down in it.
    QPersistentModelIndex m_keyCaret;
};
