/*
 * Implements toolbars of command buttons that users can customise, a toolbar that carries the menu
 * bar, and the manager that owns the commands, the toolbars, the drag state and their settings.
 * Every change to a toolbar's buttons goes through the manager's SetButtonsOf, which calls the
 * bar's SetButtons and then Rebuild; Rebuild inserts the shared command actions before the options
 * drop-down. Each button widget is watched by an event filter that feeds mouse presses, moves and
 * releases to the manager's BeginDrag, DragTo and EndDrag. EndDrag queues a move, insert or remove
 * of a button. Commands must be registered before bars are built or loaded, because Rebuild skips
 * ids that have no action and Sanitised drops them.
 */
#include "ui/ToolBars.h"

#include <QAction>
#include <QActionEvent>
#include <QApplication>
#include <QFrame>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPainter>
#include <QSettings>
#include <QStyle>
#include <QStyleOptionToolBar>
#include <QToolButton>
#include <QWidgetAction>

#include <algorithm>

namespace {

// Thickness in pixels of the drop marker; ShowDropMarker also uses it as the gap left before the
// button the marker precedes.
constexpr int kDropMarkerWidth = 2;
// Width of the options button on a horizontal bar, or its height on a vertical one.
constexpr int kOptionsThickness = 16;

// Turns ids into decimal strings in button order; with hiddenOnly only the buttons that are not
// visible are listed. Save writes both lists, and Load marks as hidden each id found in the second
// list.
QStringList IdTexts(const ToolBarButtons& buttons, bool hiddenOnly)
{
    QStringList out;
    for (const CToolBarButton& b : buttons)
        if (!hiddenOnly || !b.visible)
            out.append(QString::number(b.id));
    return out;
}

} // namespace

// ---- CCustomToolBar ----

CCustomToolBar::CCustomToolBar(CToolBarManager& manager, const QString& name, const QString& title,
                               ToolBarButtons defaults, bool userDefined, QWidget* parent)
    : QToolBar(title, parent)
    , m_manager(manager)
    , m_buttons(defaults)
    , m_defaults(std::move(defaults))
    , m_bUserDefined(userDefined)
{
    // The object name is the key ToolBarNamed and Load match on.
    setObjectName(name);
    setAllowedAreas(Qt::AllToolBarAreas);
    setMovable(true);
    setFloatable(true);
    setIconSize(QSize(50, 50));
    setToolButtonStyle(Qt::ToolButtonIconOnly);

    // The drop-down at the end of the bar.
    m_pOptions = new QToolButton(this);
    m_pOptions->setObjectName(QStringLiteral("ToolBarOptions"));
    m_pOptions->setToolTip(QStringLiteral("Toolbar Options"));
    m_pOptions->setAutoRaise(true);
    m_pOptions->setArrowType(Qt::DownArrow);
    m_pOptions->setPopupMode(QToolButton::InstantPopup);
    m_pOptions->setFocusPolicy(Qt::NoFocus);
    // Hides the style's menu indicator so only the arrow shows in the narrow strip.
    m_pOptions->setStyleSheet(QStringLiteral("QToolButton::menu-indicator { image: none; width: 0px; }"));
    m_pOptionsMenu = new QMenu(m_pOptions);
    // The menu is refilled each time it opens, so its entries and captured indices match the
    // current buttons.
    connect(m_pOptionsMenu, &QMenu::aboutToShow, this, &CCustomToolBar::FillOptionsMenu);
    m_pOptions->setMenu(m_pOptionsMenu);
    m_pOptionsAction = new QWidgetAction(this);
    m_pOptionsAction->setDefaultWidget(m_pOptions);
    // The options action is added first and Rebuild never removes it; buttons are inserted before
    // it, so it stays last.
    addAction(m_pOptionsAction);
    // A narrow strip at the end of the bar, across it.
    auto shape = [this](Qt::Orientation orientation) {
        const bool horizontal = orientation == Qt::Horizontal;
        m_pOptions->setArrowType(horizontal ? Qt::DownArrow : Qt::RightArrow);
        m_pOptions->setMaximumSize(horizontal ? kOptionsThickness : QWIDGETSIZE_MAX,
                                   horizontal ? QWIDGETSIZE_MAX : kOptionsThickness);
    };
    shape(orientation());
    // Reapplied whenever docking changes the bar's orientation.
    connect(this, &QToolBar::orientationChanged, this, shape);

    // Child frame placed by ShowDropMarker; hidden until a drag passes over this bar.
    m_pDropMarker = new QFrame(this);
    m_pDropMarker->setObjectName(QStringLiteral("DropMarker"));
    m_pDropMarker->setStyleSheet(QStringLiteral("background: black; border: none;"));
    m_pDropMarker->hide();

    // First build from the defaults; ids whose commands are not yet registered get no widget.
    Rebuild();
}

CCustomToolBar::~CCustomToolBar() = default;

void CCustomToolBar::SetButtons(ToolBarButtons buttons)
{
    m_buttons = std::move(buttons);
    Rebuild();
}

void CCustomToolBar::Rebuild()
{
    // Removes every action except the options action. The actions belong to the manager's commands
    // and may appear on other bars as well.
    for (QAction* action : actions())
        if (action != m_pOptionsAction)
            removeAction(action);
    // Hidden buttons and ids with no action get no widget but stay in m_buttons, so places in
    // Buttons() need not match positions on the bar.
    for (const CToolBarButton& b : m_buttons)
        if (QAction* action = b.visible ? m_manager.CommandAction(b.id) : nullptr)
            insertAction(m_pOptionsAction, action);
}

void CCustomToolBar::actionEvent(QActionEvent* event)
{
    // The base class creates the button widget first, so widgetForAction can find it below.
    QToolBar::actionEvent(event);
    // The buttons' mouse is watched for the quick-customisation drag.
    if (event->type() == QEvent::ActionAdded && event->action() != m_pOptionsAction)
        if (QWidget* button = widgetForAction(event->action()))
            button->installEventFilter(this);
}

int CCustomToolBar::IndexOfWidget(const QWidget* w) const
{
    // Compares against ButtonWidget(i), which is null for hidden buttons, so they never match; a
    // null w also gives -1.
    for (int i = 0; i < int(m_buttons.size()); ++i)
        if (w && ButtonWidget(i) == w)
            return i;
    return -1;
}

QWidget* CCustomToolBar::ButtonWidget(int index) const
{
    // Out of range or hidden gives null.
    if (index < 0 || index >= int(m_buttons.size()) || !m_buttons[size_t(index)].visible)
        return nullptr;
    QAction* action = m_manager.CommandAction(m_buttons[size_t(index)].id);
    return action ? widgetForAction(action) : nullptr;
}

// Returns the first shown button whose centre lies past the point along the bar. Example: three
// buttons, button 1 hidden, shown centres at x=20 (button 0) and x=70 (button 2); x=50 skips 0 and
// the hidden 1 and returns 2. A point past every centre returns size().
int CCustomToolBar::InsertIndexAt(const QPoint& global) const
{
    const QPoint p = mapFromGlobal(global);
    const bool horizontal = orientation() == Qt::Horizontal;
    for (int i = 0; i < int(m_buttons.size()); ++i) {
        const QWidget* w = ButtonWidget(i);
        if (!w)
            continue;
        const QPoint centre = w->geometry().center();
        if (horizontal ? p.x() < centre.x() : p.y() < centre.y())
            return i;
    }
    return int(m_buttons.size());
}

void CCustomToolBar::ShowDropMarker(int index)
{
    if (index < 0) {
        m_pDropMarker->hide();
        return;
    }
    // Before the first shown button at or after the place, else after the last shown one.
    const bool horizontal = orientation() == Qt::Horizontal;
    QRect area = contentsRect();
    // When no button is shown, the marker sits just past the gripper at the start of the contents.
    int at = horizontal ? area.left() + style()->pixelMetric(QStyle::PM_ToolBarHandleExtent, nullptr, this)
                        : area.top() + style()->pixelMetric(QStyle::PM_ToolBarHandleExtent, nullptr, this);
    bool found = false;
    // Looks forward from index for a shown button and places the marker just before its leading
    // edge. Only if none is found does the second loop place it just after the last shown button,
    // using +1 because QRect's right and bottom are inclusive.
    for (int i = index; i < int(m_buttons.size()) && !found; ++i)
        if (const QWidget* w = ButtonWidget(i)) {
            at = (horizontal ? w->geometry().left() : w->geometry().top()) - kDropMarkerWidth;
            found = true;
        }
    for (int i = int(m_buttons.size()) - 1; i >= 0 && !found; --i)
        if (const QWidget* w = ButtonWidget(i)) {
            at = (horizontal ? w->geometry().right() : w->geometry().bottom()) + 1;
            found = true;
        }
    // Spans the bar across its thickness, inset by 2 pixels on each side.
    if (horizontal)
        m_pDropMarker->setGeometry(at, area.top() + 2, kDropMarkerWidth, area.height() - 4);
    else
        m_pDropMarker->setGeometry(area.left() + 2, at, area.width() - 4, kDropMarkerWidth);
    // Raised so the marker paints above the button widgets.
    m_pDropMarker->raise();
    m_pDropMarker->show();
}

bool CCustomToolBar::eventFilter(QObject* watched, QEvent* event)
{
    // Non-mouse events pass straight to the base class.
    auto* mouse = dynamic_cast<QMouseEvent*>(event);
    if (!mouse)
        return QToolBar::eventFilter(watched, event);
    const QPoint global = mouse->globalPosition().toPoint();
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
        // A left press or double-click with Alt, or any left press while customising, starts a
        // drag on a shown button. The event is swallowed, so the button's command does not run.
        if (mouse->button() == Qt::LeftButton
            && ((mouse->modifiers() & Qt::AltModifier) || m_manager.IsCustomizing())) {
            const int index = IndexOfWidget(qobject_cast<QWidget*>(watched));
            if (index >= 0) {
                m_manager.BeginDrag(this, index);
                return true;
            }
        }
        break;
    case QEvent::MouseMove:
        // The widget that took the press keeps receiving moves and the release while the button is
        // held, so these arrive here even once the cursor leaves the bar.
        if (m_manager.IsDragging()) {
            m_manager.DragTo(global);
            return true;
        }
        break;
    case QEvent::MouseButtonRelease:
        // Only the left button's release ends a drag.
        if (m_manager.IsDragging() && mouse->button() == Qt::LeftButton) {
            m_manager.EndDrag(global);
            return true;
        }
        break;
    default:
        break;
    }
    return QToolBar::eventFilter(watched, event);
}

void CCustomToolBar::FillOptionsMenu()
{
    m_pOptionsMenu->clear();
    QMenu* buttons = m_pOptionsMenu->addMenu(QStringLiteral("Add or Remove Buttons"));
    // One checkable entry per button, hidden ones included; the lambda captures the index i, and
    // toggling rebuilds the bar through the manager.
    for (int i = 0; i < int(m_buttons.size()); ++i) {
        // Text only: a check mark shows whether the button is shown.
        QAction* entry = buttons->addAction(m_manager.CommandText(m_buttons[size_t(i)].id));
        entry->setCheckable(true);
        entry->setChecked(m_buttons[size_t(i)].visible);
        connect(entry, &QAction::toggled, this, [this, i](bool on) { m_manager.SetButtonVisible(this, i, on); });
    }
    buttons->addSeparator();
    // Reset goes through the manager, so Changed is emitted.
    connect(buttons->addAction(QStringLiteral("Reset Toolbar")), &QAction::triggered, this,
            [this] { m_manager.ResetToolBar(this); });
    // Forwards the choice to the manager's CustomizeRequested signal.
    connect(m_pOptionsMenu->addAction(QStringLiteral("Customize...")), &QAction::triggered, &m_manager,
            &CToolBarManager::CustomizeRequested);
}

void CCustomToolBar::FillBackground(QPainter& painter)
{
    // Fills the whole rect, covering what QToolBar::paintEvent drew; child button widgets paint
    // themselves afterwards.
    painter.fillRect(rect(), Qt::white);
}

void CCustomToolBar::paintEvent(QPaintEvent* event)
{
    // The base paints first and the white fill covers it, which is why the gripper is drawn again
    // below.
    QToolBar::paintEvent(event);
    QPainter painter(this);
    FillBackground(painter);
    // A floating bar is a window without the window manager's frame: its edge shows where it
    // ends over the white panes.
    if (isFloating()) {
        // Drawn with adjusted(0, 0, -1, -1) so the right and bottom lines fall inside the widget.
        painter.setPen(QColor(0x8D, 0xB2, 0xE3));
        painter.drawRect(rect().adjusted(0, 0, -1, -1));
    }
    // The gripper stays visible on the white background.
    QStyleOptionToolBar option;
    initStyleOption(&option);
    // The gripper is drawn only for a movable bar, and only where the style gives it a valid rect.
    if (option.features & QStyleOptionToolBar::Movable) {
        option.rect = style()->subElementRect(QStyle::SE_ToolBarHandle, &option, this);
        if (option.rect.isValid())
            style()->drawPrimitive(QStyle::PE_IndicatorToolBarHandle, &option, &painter, this);
    }
}

// ---- CMenuBarToolBar ----

CMenuBarToolBar::CMenuBarToolBar(QMenuBar* menuBar, QWidget* parent)
    : QToolBar(QStringLiteral("Menu Bar"), parent)
    , m_pMenuBar(menuBar)
{
    setObjectName(QStringLiteral("MenuBarToolBar"));
    setAllowedAreas(Qt::AllToolBarAreas);
    setMovable(true);
    setFloatable(true);
    // Docked at the top or the bottom the menu bar takes the whole row.
    m_pMenuBar->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    // Keeps the action so Arrange can show or hide the menu bar.
    m_pMenuBarAction = addWidget(m_pMenuBar);
    for (QAction* menu : m_pMenuBar->actions()) {
        // Only actions that carry a menu get a button; separators and plain actions do not.
        if (!menu->menu())
            continue;
        auto* button = new QToolButton(this);
        button->setObjectName(QStringLiteral("MenuButton"));
        // "&File": Alt+F opens it while the bar stands vertical (the menu bar is hidden then).
        button->setText(menu->text());
        // A menu of its own with the menu bar's commands: the menu bar's menu, opened from a
        // button, closes again as soon as the mouse button that opened it is let go. It takes
        // the commands as they stand each time it opens.
        QMenu* source = menu->menu();
        auto* own = new QMenu(button);
        own->setObjectName(source->objectName());
        connect(own, &QMenu::aboutToShow, own, [own, source] {
            own->clear(); // the commands belong to the menu bar's menu: nothing is deleted
            own->addActions(source->actions());
        });
        button->setMenu(own);
        button->setPopupMode(QToolButton::InstantPopup);
        button->setToolButtonStyle(Qt::ToolButtonTextOnly);
        button->setAutoRaise(true);
        m_menuButtons.push_back(button);
        // The widget action is kept so Arrange can toggle the button.
        m_menuButtonActions.push_back(addWidget(button));
    }
    connect(this, &QToolBar::orientationChanged, this, &CMenuBarToolBar::Arrange);
    // Applied once for the orientation the bar starts in.
    Arrange(orientation());
}

CMenuBarToolBar::~CMenuBarToolBar() = default;

void CMenuBarToolBar::Arrange(Qt::Orientation orientation)
{
    const bool horizontal = orientation == Qt::Horizontal;
    // Horizontal shows the menu bar and hides the buttons; vertical does the reverse.
    m_pMenuBarAction->setVisible(horizontal);
    for (QAction* button : m_menuButtonActions)
        button->setVisible(!horizontal);
}

// ---- CToolBarManager ----

CToolBarManager::CToolBarManager(QMainWindow& frame)
    : QObject(&frame)
    , m_frame(frame)
{
}

CToolBarManager::~CToolBarManager()
{
    // BeginDrag pushed an override cursor; destroying the manager mid-drag pops it so the cursor
    // stack stays balanced.
    if (m_drag.active)
        QApplication::restoreOverrideCursor();
}

QString CToolBarManager::AllCommands()
{
    // The last category listed, and the one for which CommandsOf returns every command.
    return QStringLiteral("All Commands");
}

void CToolBarManager::AddCommand(int id, const QString& category, const QString& text, QAction* action)
{
    // Ids are not checked for repeats; FindCommand returns the first match, so a later entry with
    // the same id is never found.
    m_commands.push_back({id, category, text, action});
}

const CToolBarManager::Command* CToolBarManager::FindCommand(int id) const
{
    const auto it = std::find_if(m_commands.begin(), m_commands.end(), [id](const Command& c) { return c.id == id; });
    // The pointer goes into m_commands and is valid only until the next AddCommand, which may
    // reallocate the vector.
    return it == m_commands.end() ? nullptr : &*it;
}

QAction* CToolBarManager::CommandAction(int id) const
{
    const Command* c = FindCommand(id);
    return c ? c->action : nullptr;
}

QString CToolBarManager::CommandText(int id) const
{
    const Command* c = FindCommand(id);
    return c ? c->text : QString();
}

QStringList CToolBarManager::Categories() const
{
    // Categories in first-seen order, empty ones skipped. Example: "File", "Edit", "File", ""
    // gives File, Edit, All Commands.
    QStringList out;
    for (const Command& c : m_commands)
        if (!c.category.isEmpty() && !out.contains(c.category))
            out.append(c.category);
    out.append(AllCommands());
    return out;
}

std::vector<int> CToolBarManager::CommandsOf(const QString& category) const
{
    std::vector<int> out;
    for (const Command& c : m_commands)
        if (category == AllCommands() || c.category == category)
            out.push_back(c.id);
    return out;
}

void CToolBarManager::AddToolBar(CCustomToolBar* bar, Qt::ToolBarArea area, bool breakBefore)
{
    if (breakBefore)
        m_frame.addToolBarBreak(area);
    m_frame.addToolBar(area, bar);
    m_toolBars.push_back(bar);
    // The manager only reports the global point; whoever listens to ContextMenuRequested builds
    // the menu.
    bar->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(bar, &QWidget::customContextMenuRequested, this,
            [this, bar](const QPoint& pos) { Q_EMIT ContextMenuRequested(bar->mapToGlobal(pos)); });
}

CCustomToolBar* CToolBarManager::ToolBarNamed(const QString& name) const
{
    for (CCustomToolBar* bar : m_toolBars)
        if (bar->objectName() == name)
            return bar;
    return nullptr;
}

QString CToolBarManager::NextUserToolBarTitle() const
{
    // Returns the lowest free number: with "Custom 1" and "Custom 3" present, it gives "Custom 2".
    for (int n = 1;; ++n) {
        const QString title = QStringLiteral("Custom %1").arg(n);
        const bool used = std::any_of(m_toolBars.begin(), m_toolBars.end(),
                                      [&](const CCustomToolBar* bar) { return bar->windowTitle() == title; });
        if (!used)
            return title;
    }
}

CCustomToolBar* CToolBarManager::CreateUserToolBar(const QString& title)
{
    // The name is the lowest free UserToolBarN, whatever the title; Load recreates user bars only
    // for names with this prefix.
    const QString trimmed = title.trimmed();
    if (trimmed.isEmpty())
        return nullptr;
    QString name;
    for (int n = 1; name.isEmpty(); ++n)
        if (!ToolBarNamed(QStringLiteral("UserToolBar%1").arg(n)))
            name = QStringLiteral("UserToolBar%1").arg(n);
    // Empty defaults, so resetting this bar empties it.
    auto* bar = new CCustomToolBar(*this, name, trimmed, {}, true, &m_frame);
    AddToolBar(bar, Qt::TopToolBarArea, false);
    bar->show();
    Q_EMIT Changed();
    return bar;
}

bool CToolBarManager::DeleteToolBar(CCustomToolBar* bar)
{
    const auto it = std::find(m_toolBars.begin(), m_toolBars.end(), bar);
    // A bar the manager does not hold, or a built-in one, is left alone.
    if (it == m_toolBars.end() || !bar->IsUserDefined())
        return false;
    // The drag is cancelled first so the marker is hidden and the cursor restored before the bar
    // goes.
    if (m_drag.source == bar || m_drag.over == bar)
        CancelDrag();
    m_toolBars.erase(it);
    m_frame.removeToolBar(bar);
    // Deleted once control returns to the event loop.
    bar->deleteLater();
    Q_EMIT Changed();
    return true;
}

void CToolBarManager::RenameToolBar(CCustomToolBar* bar, const QString& title)
{
    // Works on the trimmed title; an empty or unchanged one is ignored and emits nothing.
    if (!bar || title.trimmed().isEmpty() || bar->windowTitle() == title.trimmed())
        return;
    bar->setWindowTitle(title.trimmed());
    Q_EMIT Changed();
}

void CToolBarManager::ResetToolBar(CCustomToolBar* bar)
{
    if (bar)
        SetButtonsOf(bar, bar->DefaultButtons());
}

void CToolBarManager::SetButtonsOf(CCustomToolBar* bar, ToolBarButtons buttons)
{
    // An equal list neither rebuilds nor emits Changed.
    if (bar->Buttons() == buttons)
        return;
    bar->SetButtons(std::move(buttons));
    Q_EMIT Changed();
}

void CToolBarManager::InsertCommand(CCustomToolBar* bar, int index, int id)
{
    // A command with no registered action is ignored.
    if (!bar || !CommandAction(id))
        return;
    ToolBarButtons buttons = bar->Buttons();
    index = std::clamp(index, 0, int(buttons.size()));
    const auto had = std::find_if(buttons.begin(), buttons.end(), [id](const CToolBarButton& b) { return b.id == id; });
    if (had != buttons.end()) {
        // The index counts places before the old button is removed. Example: [A,B,C], insert A at
        // 2: A sits at 0 < 2, so the index becomes 1; erasing gives [B,C], inserting gives
        // [B,A,C], with A still before C.
        if (had - buttons.begin() < index)
            --index;
        buttons.erase(had);
    }
    // The inserted button is always visible.
    buttons.insert(buttons.begin() + index, CToolBarButton {id, true});
    SetButtonsOf(bar, std::move(buttons));
}

void CToolBarManager::MoveButton(CCustomToolBar* source, int from, CCustomToolBar* target, int index)
{
    if (!source || !target || from < 0 || from >= int(source->Buttons().size()))
        return;
    ToolBarButtons buttons = source->Buttons();
    // Copied before the erase invalidates the element.
    const CToolBarButton moved = buttons[size_t(from)];
    buttons.erase(buttons.begin() + from);
    if (source == target) {
        // Example: [A,B,C], move 0 to 3 (the end): erasing gives [B,C], the index drops to 2, and
        // inserting gives [B,C,A].
        if (from < index)
            --index;
        index = std::clamp(index, 0, int(buttons.size()));
        buttons.insert(buttons.begin() + index, moved);
        SetButtonsOf(source, std::move(buttons));
        return;
    }
    // Across bars the source is changed first, then InsertCommand adds the command to the target,
    // making it visible whatever it was before. If the target already has that command, its button
    // is moved instead of a second being added; Changed may fire twice.
    SetButtonsOf(source, std::move(buttons));
    InsertCommand(target, index, moved.id);
}

void CToolBarManager::RemoveButton(CCustomToolBar* bar, int index)
{
    if (!bar || index < 0 || index >= int(bar->Buttons().size()))
        return;
    ToolBarButtons buttons = bar->Buttons();
    buttons.erase(buttons.begin() + index);
    SetButtonsOf(bar, std::move(buttons));
}

void CToolBarManager::SetButtonVisible(CCustomToolBar* bar, int index, bool visible)
{
    if (!bar || index < 0 || index >= int(bar->Buttons().size()))
        return;
    ToolBarButtons buttons = bar->Buttons();
    buttons[size_t(index)].visible = visible;
    SetButtonsOf(bar, std::move(buttons));
}

void CToolBarManager::SetCustomizing(bool customizing)
{
    // Leaving customise mode ends any drag in progress.
    m_bCustomizing = customizing;
    if (!customizing)
        CancelDrag();
}

void CToolBarManager::BeginDrag(CCustomToolBar* source, int index, int commandId)
{
    // Any earlier drag is cancelled, so only one drag exists and only one override cursor is
    // pushed.
    CancelDrag();
    m_drag.active = true;
    m_drag.source = source;
    m_drag.index = index;
    // The command id is kept only for a drag from the dialog, which has no source.
    m_drag.commandId = source ? 0 : commandId;
    m_drag.startRect = QRect();
    // The button's global rect tells a drop on its own place from one elsewhere; it stays empty
    // for a command drag or a hidden button.
    if (QWidget* w = source ? source->ButtonWidget(index) : nullptr)
        m_drag.startRect = QRect(w->mapToGlobal(QPoint(0, 0)), w->size());
    QApplication::setOverrideCursor(Qt::DragMoveCursor);
}

void CToolBarManager::DragTo(const QPoint& global)
{
    if (!m_drag.active)
        return;
    CCustomToolBar* over = ToolBarAt(global);
    // Hides the marker on the bar the cursor has just left.
    if (m_drag.over && m_drag.over != over)
        m_drag.over->ShowDropMarker(-1);
    m_drag.over = over;
    if (over)
        over->ShowDropMarker(over->InsertIndexAt(global));
    // Over no toolbar a button leaves its toolbar: the cursor says that nothing goes there.
    const bool removes = !over && !m_drag.startRect.contains(global);
    QApplication::changeOverrideCursor(removes ? Qt::ForbiddenCursor : Qt::DragMoveCursor);
}

void CToolBarManager::EndDrag(const QPoint& global)
{
    if (!m_drag.active)
        return;
    // Copied because CancelDrag resets m_drag.
    const Drag drag = m_drag;
    CancelDrag();
    // A QPointer, so the queued call sees null if this bar is deleted before it runs.
    QPointer<CCustomToolBar> target = ToolBarAt(global);
    const int index = target ? target->InsertIndexAt(global) : -1;
    // Nothing changes when there is no target and either the drop is on the button's own place or
    // nothing was taken from a toolbar.
    if (!target && (!drag.source || drag.startRect.contains(global)))
        return; // let go where it was taken, or a command dropped nowhere: nothing changes
    // The buttons change once the mouse event that ended the drag is done with its button.
    QMetaObject::invokeMethod(
        this,
        [this, drag, target, index] {
            // Source and target: move; target only: insert the dialog's command; source only:
            // remove the button.
            if (target && drag.source)
                MoveButton(drag.source, drag.index, target, index);
            else if (target)
                InsertCommand(target, index, drag.commandId);
            else if (drag.source)
                RemoveButton(drag.source, drag.index);
        },
        Qt::QueuedConnection);
}

void CToolBarManager::CancelDrag()
{
    // Does nothing when no drag is active, so each restore pairs with BeginDrag's
    // setOverrideCursor.
    if (!m_drag.active)
        return;
    if (m_drag.over)
        m_drag.over->ShowDropMarker(-1);
    m_drag = Drag();
    QApplication::restoreOverrideCursor();
}

CCustomToolBar* CToolBarManager::ToolBarAt(const QPoint& global) const
{
    auto isOurs = [this](const CCustomToolBar* bar) {
        return std::find(m_toolBars.begin(), m_toolBars.end(), bar) != m_toolBars.end();
    };
    // Walks up from the widget under the point to the first CCustomToolBar, returning it only if
    // this manager holds it.
    if (QWidget* under = QApplication::widgetAt(global)) {
        for (QWidget* w = under; w; w = w->parentWidget())
            if (auto* bar = qobject_cast<CCustomToolBar*>(w))
                return isOurs(bar) ? bar : nullptr;
        // A widget outside any custom toolbar gives null; the geometry fallback is not tried.
        return nullptr;
    }
    // Where the platform cannot tell the window under a point (some window managers' frames
    // hide it), the toolbars' own places tell: a floating one lies above the docked ones.
    CCustomToolBar* found = nullptr;
    // Fallback by geometry over visible bars: the first docked bar that contains the point is
    // taken, and any floating one found after it replaces it.
    for (CCustomToolBar* bar : m_toolBars) {
        if (!bar->isVisible() || !QRect(bar->mapToGlobal(QPoint(0, 0)), bar->size()).contains(global))
            continue;
        if (!found || bar->isFloating())
            found = bar;
    }
    return found;
}

ToolBarButtons CToolBarManager::Sanitised(const ToolBarButtons& buttons) const
{
    ToolBarButtons out;
    for (const CToolBarButton& b : buttons) {
        // Unknown ids, and repeats after the first, are dropped; each kept button's visible flag
        // is kept too.
        const bool isKnown = FindCommand(b.id) != nullptr;
        const bool twice = std::any_of(out.begin(), out.end(), [&](const CToolBarButton& o) { return o.id == b.id; });
        if (isKnown && !twice)
            out.push_back(b);
    }
    return out;
}

void CToolBarManager::Save(QSettings& settings, const QString& group) const
{
    settings.beginGroup(group);
    // The old array is removed first so entries beyond the new count do not linger.
    settings.remove(QStringLiteral("ToolBars"));
    settings.beginWriteArray(QStringLiteral("ToolBars"), int(m_toolBars.size()));
    for (int i = 0; i < int(m_toolBars.size()); ++i) {
        const CCustomToolBar* bar = m_toolBars[size_t(i)];
        settings.setArrayIndex(i);
        settings.setValue(QStringLiteral("Name"), bar->objectName());
        settings.setValue(QStringLiteral("Title"), bar->windowTitle());
        settings.setValue(QStringLiteral("UserDefined"), bar->IsUserDefined());
        // Example: [{5, shown}, {7, hidden}] writes Buttons "5","7" and Hidden "7".
        settings.setValue(QStringLiteral("Buttons"), IdTexts(bar->Buttons(), false));
        settings.setValue(QStringLiteral("Hidden"), IdTexts(bar->Buttons(), true));
    }
    settings.endArray();
    settings.endGroup();
}

void CToolBarManager::Load(QSettings& settings, const QString& group)
{
    settings.beginGroup(group);
    const int count = settings.beginReadArray(QStringLiteral("ToolBars"));
    for (int i = 0; i < count; ++i) {
        settings.setArrayIndex(i);
        const QString name = settings.value(QStringLiteral("Name")).toString();
        const QStringList hidden = settings.value(QStringLiteral("Hidden")).toStringList();
        ToolBarButtons buttons;
        for (const QString& text : settings.value(QStringLiteral("Buttons")).toStringList()) {
            bool ok = false;
            const int id = text.toInt(&ok);
            // Entries that are not numbers are skipped.
            if (ok)
                buttons.push_back({id, !hidden.contains(text)});
        }
        CCustomToolBar* bar = ToolBarNamed(name);
        // A name with no bar is recreated only when it is marked user-defined and has the
        // UserToolBar prefix; unknown built-in names are ignored.
        if (!bar && settings.value(QStringLiteral("UserDefined")).toBool()
            && name.startsWith(QStringLiteral("UserToolBar"))) {
            QString title = settings.value(QStringLiteral("Title")).toString().trimmed();
            if (title.isEmpty())
                title = NextUserToolBarTitle();
            bar = new CCustomToolBar(*this, name, title, {}, true, &m_frame);
            AddToolBar(bar, Qt::TopToolBarArea, false);
        }
        if (bar)
            SetButtonsOf(bar, Sanitised(buttons));
    }
    settings.endArray();
    settings.endGroup();
    // Emitted once at the end, even when nothing was read.
    Q_EMIT Changed();
}
