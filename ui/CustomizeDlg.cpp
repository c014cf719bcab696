/*
 * Shows the Customize dialog: a Commands page whose list can drag commands onto toolbars or add
 * them to a chosen one, and a Toolbars page that lists toolbars and their buttons. Every edit goes
 * through CToolBarManager. Its Changed signal leads to a queued Refresh that rebuilds both lists
 * from the manager, so the dialog never edits its lists directly. m_bFilling is raised while lists
 * are rebuilt, so the signals that clear() and the new items emit are not taken as user edits. The
 * manager is told it is in customizing mode only while the dialog is shown.
 */
#include "ui/CustomizeDlg.h"

#include "platform/MessageBox.h"
#include "ui/ToolBars.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QInputDialog>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

namespace {

// One function for the whole process, shared by every dialog and kept until replaced. AskTitle
// uses it instead of the input dialog while it is set.
std::function<QString(const QString&, const QString&)>& TitleAsker()
{
    static std::function<QString(const QString&, const QString&)> asker;
    return asker;
}

bool Confirmed(const QString& question, QWidget* owner)
{
    // Only Yes counts. Any other result, including closing the box, is taken as no.
    return platform::ShowMessageBox(question, platform::MbIcon::Question, platform::MbButtons::YesNo, owner)
        == platform::MbResult::Yes;
}

// A command's picture for the lists: the glyph of its 50 x 50 toolbar picture, without the
// caption drawn below it.
QIcon ListIcon(const QAction* action)
{
    if (!action)
        return QIcon();
    // A 50 x 50 pixmap is asked for, and the copy keeps columns 7 to 42 and rows 0 to 35.
    const QPixmap picture = action->icon().pixmap(50, 50);
    return QIcon(picture.copy(QRect(7, 0, 36, 36)));
}

QVBoxLayout* Column(std::initializer_list<QWidget*> widgets)
{
    auto* column = new QVBoxLayout;
    for (QWidget* w : widgets)
        column->addWidget(w);
    // The stretch packs the buttons at the top of their grid cell.
    column->addStretch(1);
    return column;
}

} // namespace

// ---- CCommandList ----

CCommandList::CCommandList(CToolBarManager& manager, QWidget* parent)
    : QListWidget(parent)
    , m_manager(manager)
{
}

CCommandList::~CCommandList() = default;

void CCommandList::mousePressEvent(QMouseEvent* event)
{
    QListWidget::mousePressEvent(event);
    // Only a left press on an item records its command id from Qt::UserRole; 0 means there is
    // nothing to drag.
    const QListWidgetItem* item = event->button() == Qt::LeftButton ? itemAt(event->position().toPoint()) : nullptr;
    m_nPressedId = item ? item->data(Qt::UserRole).toInt() : 0;
    m_pressAt = event->position().toPoint();
}

void CCommandList::mouseMoveEvent(QMouseEvent* event)
{
    const QPoint global = event->globalPosition().toPoint();
    // A drag begins once the mouse has moved the platform's drag distance (Manhattan) with the
    // left button held. It passes no source toolbar and index -1 with the command id. From then on
    // the manager follows the mouse, and the list's own move handling is skipped.
    if (!m_manager.IsDragging() && m_nPressedId != 0 && (event->buttons() & Qt::LeftButton)
        && (event->position().toPoint() - m_pressAt).manhattanLength() >= QApplication::startDragDistance())
        m_manager.BeginDrag(nullptr, -1, m_nPressedId);
    if (m_manager.IsDragging()) {
        m_manager.DragTo(global);
        return;
    }
    QListWidget::mouseMoveEvent(event);
}

void CCommandList::mouseReleaseEvent(QMouseEvent* event)
{
    // Cleared on every release, so the next drag needs a new press.
    m_nPressedId = 0;
    if (m_manager.IsDragging()) {
        // The drop goes to the manager at the global position; the list never sees this release.
        m_manager.EndDrag(event->globalPosition().toPoint());
        return;
    }
    QListWidget::mouseReleaseEvent(event);
}

// ---- CCustomizeDlg ----

CCustomizeDlg::CCustomizeDlg(CToolBarManager& manager, QWidget* parent)
    : QDialog(parent)
    , m_manager(manager)
{
    setObjectName(QStringLiteral("CustomizeDialog"));
    setWindowTitle(QStringLiteral("Customize"));
    setModal(false);
    m_pTabs = new QTabWidget(this);
    m_pTabs->addTab(CreateCommandsPage(), QStringLiteral("&Commands"));
    m_pTabs->addTab(CreateToolBarsPage(), QStringLiteral("&Toolbars"));
    auto* close = new QDialogButtonBox(QDialogButtonBox::Close, this);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_pTabs);
    layout->addWidget(close);
    connect(close, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // Runs after both pages exist because it connects their widgets. It also runs before the lists
    // are filled, so setCurrentRow(0) below already triggers FillCommands.
    ConnectParts();

    m_pCategories->addItems(m_manager.Categories());
    m_pCategories->setCurrentRow(0);
    if (!m_manager.ToolBars().empty())
        m_pChosen = m_manager.ToolBars().front();
    FillToolBars();
    // The dialog is never opened smaller than 520 x 440 pixels.
    resize(sizeHint().expandedTo(QSize(520, 440)));
}

// Commands, by the menu they stand in.
QWidget* CCustomizeDlg::CreateCommandsPage()
{
    auto* commandsPage = new QWidget;
    m_pCategories = new QListWidget(commandsPage);
    m_pCommands = new CCommandList(m_manager, commandsPage);
    m_pCommands->setIconSize(QSize(24, 24));
    m_pDescription = new QLabel(commandsPage);
    m_pDescription->setWordWrap(true);
    m_pTarget = new QComboBox(commandsPage);
    m_btnAdd = new QPushButton(QStringLiteral("&Add to Toolbar"), commandsPage);
    auto* commands = new QGridLayout(commandsPage);
    commands->addWidget(new QLabel(QStringLiteral("Categories:"), commandsPage), 0, 0);
    commands->addWidget(new QLabel(QStringLiteral("Commands:"), commandsPage), 0, 1);
    commands->addWidget(m_pCategories, 1, 0);
    commands->addWidget(m_pCommands, 1, 1);
    commands->addWidget(new QLabel(QStringLiteral("Drag a command onto a toolbar, or add it to this toolbar:"),
                                   commandsPage),
                        2, 0, 1, 2);
    auto* add = new QHBoxLayout;
    add->addWidget(m_pTarget, 1);
    add->addWidget(m_btnAdd);
    commands->addLayout(add, 3, 0, 1, 2);
    commands->addWidget(m_pDescription, 4, 0, 1, 2);
    commands->setColumnStretch(1, 2);
    commands->setColumnStretch(0, 1);
    return commandsPage;
}

// Toolbars and their buttons.
QWidget* CCustomizeDlg::CreateToolBarsPage()
{
    auto* toolBarsPage = new QWidget;
    m_pToolBarList = new QListWidget(toolBarsPage);
    m_pButtonList = new QListWidget(toolBarsPage);
    m_pButtonList->setIconSize(QSize(24, 24));
    m_btnNew = new QPushButton(QStringLiteral("&New..."), toolBarsPage);
    m_btnRename = new QPushButton(QStringLiteral("Re&name..."), toolBarsPage);
    m_btnDelete = new QPushButton(QStringLiteral("&Delete"), toolBarsPage);
    m_btnReset = new QPushButton(QStringLiteral("&Reset"), toolBarsPage);
    m_btnUp = new QPushButton(QStringLiteral("Move &Up"), toolBarsPage);
    m_btnDown = new QPushButton(QStringLiteral("Move Do&wn"), toolBarsPage);
    m_btnRemove = new QPushButton(QStringLiteral("Re&move"), toolBarsPage);
    auto* toolBars = new QGridLayout(toolBarsPage);
    toolBars->addWidget(new QLabel(QStringLiteral("Toolbars (ticked: shown):"), toolBarsPage), 0, 0);
    toolBars->addWidget(m_pToolBarList, 1, 0);
    toolBars->addLayout(Column({m_btnNew, m_btnRename, m_btnDelete, m_btnReset}), 1, 1);
    toolBars->addWidget(new QLabel(QStringLiteral("Buttons of the toolbar (ticked: shown):"), toolBarsPage), 2, 0);
    toolBars->addWidget(m_pButtonList, 3, 0);
    toolBars->addLayout(Column({m_btnUp, m_btnDown, m_btnRemove}), 3, 1);
    return toolBarsPage;
}

void CCustomizeDlg::ConnectParts()
{
    connect(m_pCategories, &QListWidget::currentRowChanged, this, &CCustomizeDlg::FillCommands);
    // The description is the action's status tip, and it is emptied when no command is current.
    connect(m_pCommands, &QListWidget::currentItemChanged, this, [this](QListWidgetItem* item) {
        const QAction* action = item ? m_manager.CommandAction(item->data(Qt::UserRole).toInt()) : nullptr;
        m_pDescription->setText(action ? action->statusTip().trimmed() : QString());
        UpdateButtonStates();
    });
    connect(m_btnAdd, &QPushButton::clicked, this, &CCustomizeDlg::OnAdd);
    connect(m_pToolBarList, &QListWidget::currentRowChanged, this, [this](int row) {
        // During FillToolBars, clear() and setCurrentItem fire this signal; they are ignored so
        // that FillToolBars sets m_pChosen itself.
        if (m_bFilling)
            return;
        const QListWidgetItem* item = m_pToolBarList->item(row);
        m_pChosen = item ? m_manager.ToolBarNamed(item->data(Qt::UserRole).toString()) : nullptr;
        FillButtons();
    });
    connect(m_pToolBarList, &QListWidget::itemChanged, this, [this](QListWidgetItem* item) {
        if (m_bFilling)
            return;
        if (CCustomToolBar* bar = m_manager.ToolBarNamed(item->data(Qt::UserRole).toString()))
            bar->setVisible(item->checkState() == Qt::Checked);
    });
    connect(m_pButtonList, &QListWidget::itemChanged, this, [this](QListWidgetItem* item) {
        // The row is used as the button index because FillButtons adds one row per entry of
        // Buttons(), in order.
        if (!m_bFilling)
            m_manager.SetButtonVisible(m_pChosen, m_pButtonList->row(item), item->checkState() == Qt::Checked);
    });
    connect(m_pButtonList, &QListWidget::currentRowChanged, this, &CCustomizeDlg::UpdateButtonStates);
    connect(m_btnNew, &QPushButton::clicked, this, &CCustomizeDlg::OnNew);
    connect(m_btnRename, &QPushButton::clicked, this, &CCustomizeDlg::OnRename);
    connect(m_btnDelete, &QPushButton::clicked, this, &CCustomizeDlg::OnDelete);
    connect(m_btnReset, &QPushButton::clicked, this, &CCustomizeDlg::OnReset);
    connect(m_btnUp, &QPushButton::clicked, this, [this] { OnMove(-1); });
    connect(m_btnDown, &QPushButton::clicked, this, [this] { OnMove(1); });
    connect(m_btnRemove, &QPushButton::clicked, this, &CCustomizeDlg::OnRemove);
    // Any change made through the manager, from this dialog or from a drag, refills the lists.
    connect(&m_manager, &CToolBarManager::Changed, this, &CCustomizeDlg::Refresh);
}

CCustomizeDlg::~CCustomizeDlg()
{
    // Customizing mode is cleared again on destruction, whether or not hideEvent ran.
    m_manager.SetCustomizing(false);
}

void CCustomizeDlg::SetTitleAskerForTests(std::function<QString(const QString&, const QString&)> asker)
{
    // Passing an empty function brings the input dialog back.
    TitleAsker() = std::move(asker);
}

void CCustomizeDlg::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    m_manager.SetCustomizing(true);
}

void CCustomizeDlg::hideEvent(QHideEvent* event)
{
    m_manager.SetCustomizing(false);
    QDialog::hideEvent(event);
}

CCustomToolBar* CCustomizeDlg::ChosenToolBar() const
{
    return m_pChosen;
}

void CCustomizeDlg::ChooseToolBar(CCustomToolBar* bar)
{
    m_pChosen = bar;
    // The choice is stored first; the queued FillToolBars then finds it by name and selects its
    // row.
    Refresh();
}

void CCustomizeDlg::Refresh()
{
    // Coalesces: several Changed or toggled signals in one pass of the event loop lead to a single
    // FillToolBars on a later pass.
    if (m_bRefreshQueued)
        return;
    m_bRefreshQueued = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            m_bRefreshQueued = false;
            FillToolBars();
        },
        Qt::QueuedConnection);
}

void CCustomizeDlg::FillCommands()
{
    // clear() fires currentItemChanged with no item, which empties the description.
    m_pCommands->clear();
    const QListWidgetItem* category = m_pCategories->currentItem();
    if (!category)
        return;
    for (int id : m_manager.CommandsOf(category->text())) {
        auto* item = new QListWidgetItem(ListIcon(m_manager.CommandAction(id)), m_manager.CommandText(id), m_pCommands);
        item->setData(Qt::UserRole, id);
    }
    // On an empty category nothing becomes current, and Add stays disabled.
    m_pCommands->setCurrentRow(0);
}

void CCustomizeDlg::FillToolBars()
{
    m_bFilling = true;
    // The chosen toolbar and the Add target are remembered by object name because clear() discards
    // the items. They are matched again by name below.
    const QString chosen = m_pChosen ? m_pChosen->objectName() : QString();
    const QString target = m_pTarget->currentData().toString();
    m_pToolBarList->clear();
    m_pTarget->clear();
    for (CCustomToolBar* bar : m_manager.ToolBars()) {
        auto* item = new QListWidgetItem(bar->windowTitle(), m_pToolBarList);
        item->setData(Qt::UserRole, bar->objectName());
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
        // The tick mirrors the toolbar's toggle-view action, whatever hid or showed the toolbar.
        item->setCheckState(bar->toggleViewAction()->isChecked() ? Qt::Checked : Qt::Unchecked);
        if (bar->objectName() == chosen)
            m_pToolBarList->setCurrentItem(item);
        m_pTarget->addItem(bar->windowTitle(), bar->objectName());
        // A toolbar shown or hidden elsewhere (its context menu) shows here too.
        connect(bar->toggleViewAction(), &QAction::toggled, this, &CCustomizeDlg::Refresh, Qt::UniqueConnection);
    }
    // When the remembered toolbar is gone, for example after Delete, the first row is chosen.
    if (!m_pToolBarList->currentItem() && m_pToolBarList->count() > 0)
        m_pToolBarList->setCurrentRow(0);
    const QListWidgetItem* current = m_pToolBarList->currentItem();
    // m_pChosen is taken again from the list, so it is null when there are no toolbars.
    m_pChosen = current ? m_manager.ToolBarNamed(current->data(Qt::UserRole).toString()) : nullptr;
    const int targetRow = m_pTarget->findData(target);
    // An Add target that no longer exists falls back to the first toolbar.
    m_pTarget->setCurrentIndex(targetRow >= 0 ? targetRow : 0);
    m_bFilling = false;
    FillButtons();
}

void CCustomizeDlg::FillButtons()
{
    m_bFilling = true;
    const int row = m_pButtonList->currentRow();
    m_pButtonList->clear();
    if (m_pChosen) {
        for (const CToolBarButton& b : m_pChosen->Buttons()) {
            auto* item = new QListWidgetItem(ListIcon(m_manager.CommandAction(b.id)), m_manager.CommandText(b.id),
                                             m_pButtonList);
            item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
            item->setCheckState(b.visible ? Qt::Checked : Qt::Unchecked);
        }
        // The old row is clamped to the new list: row 5 with 3 buttons becomes 2. With an empty
        // list it becomes -1, so nothing is current, and a previous -1 stays -1.
        m_pButtonList->setCurrentRow(std::min(row, m_pButtonList->count() - 1));
    }
    m_bFilling = false;
    UpdateButtonStates();
}

void CCustomizeDlg::UpdateButtonStates()
{
    // Toolbars the user made can be renamed or deleted; the others can only be reset.
    const bool own = m_pChosen && m_pChosen->IsUserDefined();
    m_btnRename->setEnabled(own);
    m_btnDelete->setEnabled(own);
    m_btnReset->setEnabled(m_pChosen && !own);
    const int row = m_pButtonList->currentRow();
    m_btnUp->setEnabled(row > 0);
    m_btnDown->setEnabled(row >= 0 && row + 1 < m_pButtonList->count());
    m_btnRemove->setEnabled(row >= 0);
    // Add needs a current command and at least one toolbar to add it to.
    m_btnAdd->setEnabled(m_pCommands->currentItem() && m_pTarget->count() > 0);
}

QString CCustomizeDlg::AskTitle(const QString& question, const QString& proposal)
{
    if (TitleAsker())
        return TitleAsker()(question, proposal);
    bool ok = false;
    const QString title =
        QInputDialog::getText(this, windowTitle(), question, QLineEdit::Normal, proposal, &ok);
    // Cancel gives an empty string, which OnNew and OnRename pass to the manager unchanged.
    return ok ? title : QString();
}

void CCustomizeDlg::OnNew()
{
    const QString title = AskTitle(QStringLiteral("Toolbar name:"), m_manager.NextUserToolBarTitle());
    // When the manager returns no toolbar, the choice stays as it was.
    if (CCustomToolBar* bar = m_manager.CreateUserToolBar(title)) {
        m_pChosen = bar;
        Refresh();
    }
}

void CCustomizeDlg::OnRename()
{
    if (!m_pChosen || !m_pChosen->IsUserDefined())
        return;
    m_manager.RenameToolBar(m_pChosen, AskTitle(QStringLiteral("Toolbar name:"), m_pChosen->windowTitle()));
}

void CCustomizeDlg::OnDelete()
{
    if (!m_pChosen || !m_pChosen->IsUserDefined())
        return;
    if (Confirmed(QStringLiteral("Do you want to delete the toolbar \"%1\"?").arg(m_pChosen->windowTitle()), this))
        m_manager.DeleteToolBar(m_pChosen);
}

void CCustomizeDlg::OnReset()
{
    if (!m_pChosen || m_pChosen->IsUserDefined())
        return;
    if (Confirmed(QStringLiteral("Do you want to reset the toolbar \"%1\"?").arg(m_pChosen->windowTitle()), this))
        m_manager.ResetToolBar(m_pChosen);
}

void CCustomizeDlg::OnMove(int step)
{
    const int row = m_pButtonList->currentRow();
    if (!m_pChosen || row < 0 || row + step < 0 || row + step >= m_pButtonList->count())
        return;
    // Moving down by one is putting it before the button after the next one.
    m_manager.MoveButton(m_pChosen, row, m_pChosen, step > 0 ? row + 2 : row - 1);
    m_pButtonList->setCurrentRow(row + step); // kept when the list is filled again
}

void CCustomizeDlg::OnRemove()
{
    const int row = m_pButtonList->currentRow();
    if (m_pChosen && row >= 0)
        m_manager.RemoveButton(m_pChosen, row);
}

void CCustomizeDlg::OnAdd()
{
    const QListWidgetItem* command = m_pCommands->currentItem();
    CCustomToolBar* bar = m_manager.ToolBarNamed(m_pTarget->currentData().toString());
    if (command && bar)
        m_manager.InsertCommand(bar, int(bar->Buttons().size()), command->data(Qt::UserRole).toInt());
}
