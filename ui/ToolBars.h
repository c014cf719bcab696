#pragma once
// The frame's bars as the user arranges them: toolbars whose buttons are commands that can be
// shown, hidden, ordered, moved between toolbars and removed, toolbars of the user's own, and
// the menu bar held in a toolbar of its own so that it docks and floats like the others. All
// bars dock on any side of the frame and float.
//
// Quick customisation: Alt + drag of a button moves it within its toolbar or to another one;
// dropped where there is no toolbar, the button is removed. While the Customize dialog is open
// the same works without Alt, and a click on a button only takes it up.
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QToolBar>

#include <vector>

class CToolBarManager;
class QMainWindow;
class QMenu;
class QMenuBar;
class QSettings;
class QToolButton;
class QWidgetAction;

// One button of a toolbar: the command it carries, and whether it is shown.
struct CToolBarButton {
    int id = 0;
    bool visible = true;
    bool operator==(const CToolBarButton&) const = default;
};
using ToolBarButtons = std::vector<CToolBarButton>;

// A toolbar of command buttons, with a drop-down at its end ("Add or Remove Buttons",
// "Reset Toolbar", "Customize...").
class CCustomToolBar : public QToolBar {
    Q_OBJECT
public:
    // name: the key of its place and buttons in the settings; defaults: the buttons a reset gives.
    CCustomToolBar(CToolBarManager& manager, const QString& name, const QString& title, ToolBarButtons defaults,
                   bool userDefined, QWidget* parent = nullptr);
    ~CCustomToolBar() override;

    const ToolBarButtons& Buttons() const { return m_buttons; }
    const ToolBarButtons& DefaultButtons() const { return m_defaults; }
    bool IsUserDefined() const { return m_bUserDefined; }
    // The place in Buttons() of the button whose widget is w; -1 when none.
    int IndexOfWidget(const QWidget* w) const;
    // The widget of button index; null while it is hidden.
    QWidget* ButtonWidget(int index) const;
    // Where a button dropped at this global point goes: a place in Buttons() (size() for the end).
    int InsertIndexAt(const QPoint& global) const;
    QToolButton* OptionsButton() const { return m_pOptions; }

    // The drop marker shown while a button is dragged over this toolbar; index -1 hides it.
    void ShowDropMarker(int index);

protected:
    friend class CToolBarManager;
    // Replaces the buttons and rebuilds the bar (only the manager changes buttons).
    void SetButtons(ToolBarButtons buttons);

    void actionEvent(QActionEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    // The background behind the buttons: white.
    virtual void FillBackground(QPainter& painter);

private:
    void Rebuild();
    void FillOptionsMenu();

    CToolBarManager& m_manager;
    ToolBarButtons m_buttons;
    const ToolBarButtons m_defaults;
    const bool m_bUserDefined;
    QToolButton* m_pOptions = nullptr;
    QWidgetAction* m_pOptionsAction = nullptr;
    QMenu* m_pOptionsMenu = nullptr;
    QWidget* m_pDropMarker = nullptr;
};

// The menu bar in a toolbar of its own: it has a gripper, docks on any side and floats. Docked
// on the left or the right it shows its menus as buttons one below the other.
class CMenuBarToolBar : public QToolBar {
    Q_OBJECT
public:
    CMenuBarToolBar(QMenuBar* menuBar, QWidget* parent = nullptr);
    ~CMenuBarToolBar() override;
    QMenuBar* MenuBar() const { return m_pMenuBar; }
    // The buttons that stand for the menus while the bar is vertical.
    const std::vector<QToolButton*>& MenuButtons() const { return m_menuButtons; }

private:
    void Arrange(Qt::Orientation orientation);

    QMenuBar* m_pMenuBar;
    QAction* m_pMenuBarAction = nullptr;
    std::vector<QToolButton*> m_menuButtons;
    std::vector<QAction*> m_menuButtonActions;
};

// Keeps the commands that toolbar buttons carry and every customisable toolbar of the frame,
// changes their buttons, runs the quick-customisation drag, and keeps it all in the settings.
class CToolBarManager : public QObject {
    Q_OBJECT
public:
    explicit CToolBarManager(QMainWindow& frame);
    ~CToolBarManager() override;

    // ---- Commands ----
    // A command and the toolbar action for it (shared by every toolbar); category: the menu it
    // stands in ("" for none); text: its name in the Customize dialog.
    void AddCommand(int id, const QString& category, const QString& text, QAction* action);
    QAction* CommandAction(int id) const;
    QString CommandText(int id) const;
    // The menus in their order, then "All Commands".
    QStringList Categories() const;
    std::vector<int> CommandsOf(const QString& category) const;
    static QString AllCommands();

    // ---- Toolbars ----
    // Docks a new toolbar of the frame in the area (after a break when breakBefore).
    void AddToolBar(CCustomToolBar* bar, Qt::ToolBarArea area, bool breakBefore);
    const std::vector<CCustomToolBar*>& ToolBars() const { return m_toolBars; }
    CCustomToolBar* ToolBarNamed(const QString& name) const;
    // A new, empty toolbar of the user's own, docked at the top; null for an empty title.
    CCustomToolBar* CreateUserToolBar(const QString& title);
    // Only toolbars of the user's own are deleted.
    bool DeleteToolBar(CCustomToolBar* bar);
    void RenameToolBar(CCustomToolBar* bar, const QString& title);
    // The toolbar's buttons as they were at first.
    void ResetToolBar(CCustomToolBar* bar);
    // A title for the next toolbar of the user's own: "Custom 1", "Custom 2", ...
    QString NextUserToolBarTitle() const;

    // ---- Buttons ----
    // Puts the command at place index of the toolbar (a place in Buttons(), size() for the end);
    // a button the toolbar has for it already moves there.
    void InsertCommand(CCustomToolBar* bar, int index, int id);
    // Moves button from of source to place index of target (counted before the move).
    void MoveButton(CCustomToolBar* source, int from, CCustomToolBar* target, int index);
    void RemoveButton(CCustomToolBar* bar, int index);
    void SetButtonVisible(CCustomToolBar* bar, int index, bool visible);

    // ---- Quick customisation ----
    // While customising, buttons are dragged without Alt and clicks run nothing.
    bool IsCustomizing() const { return m_bCustomizing; }
    void SetCustomizing(bool customizing);
    bool IsDragging() const { return m_drag.active; }
    // A drag of button index of source, or (source null) of a command from the Customize dialog.
    void BeginDrag(CCustomToolBar* source, int index, int commandId = 0);
    void DragTo(const QPoint& global);
    // Drops where the mouse was let go: on a toolbar the button goes there; elsewhere a button
    // that left its own place is removed.
    void EndDrag(const QPoint& global);
    void CancelDrag();
    // The customisable toolbar under a global point.
    CCustomToolBar* ToolBarAt(const QPoint& global) const;

    // ---- Settings ----
    // The toolbars of the user's own and every toolbar's buttons, under the group.
    void Save(QSettings& settings, const QString& group) const;
    // Rebuilds what Save kept; commands no longer known are left out.
    void Load(QSettings& settings, const QString& group);

Q_SIGNALS:
    // Buttons or toolbars changed.
    void Changed();
    // "Customize..." was chosen on a toolbar.
    void CustomizeRequested();
    // The context menu of a toolbar was asked for at this global point.
    void ContextMenuRequested(const QPoint& global);

private:
    struct Command {
        int id;
        QString category;
        QString text;
        QAction* action;
    };
    struct Drag {
        bool active = false;
        QPointer<CCustomToolBar> source;
        int index = -1;
        int commandId = 0;
        QRect startRect; // the dragged button, in global coordinates
        QPointer<CCustomToolBar> over;
    };

    void SetButtonsOf(CCustomToolBar* bar, ToolBarButtons buttons);
    const Command* FindCommand(int id) const;
    // The buttons of known commands, each once.
    ToolBarButtons Sanitised(const ToolBarButtons& buttons) const;

    QMainWindow& m_frame;
    std::vector<Command> m_commands;
    std::vector<CCustomToolBar*> m_toolBars;
    bool m_bCustomizing = false;
    Drag m_drag;
};
