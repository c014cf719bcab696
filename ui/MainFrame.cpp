#include "ui/MainFrame.h"

#include "platform/Clock.h"
#include "platform/FileSystem.h"
#include "platform/MessageBox.h"
#include "reader/CorvanaSQLiteParser.h"
#include "ui/CustomizeDlg.h"
#include "ui/LockKeys.h"
#include "ui/Panes.h"
#include "ui/PrivateEvents.h"
#include "ui/ProgressDialogs.h"
#include "ui/RecordPane.h"
#include "ui/Resources.h"
#include "ui/ShellOpen.h"
#include "ui/SQLiteOpenFile.h"
#include "ui/StatusControls.h"
#include "ui/ToolBars.h"
#include "ui/VisualManager.h"
#include "ui/WebAddresses.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QFileInfo>
#include <QIconEngine>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QSettings>
#include <QSplitter>
#include <QStatusBar>
#include <QStyleFactory>
#include <QTimer>
#include <QTreeWidget>
#include <QWindow>

#include <utility>

namespace {

// The pump runs the event queue at most this often; in between it only answers the stop flag.
constexpr qint64 kPumpIntervalNs = 5'000'000;

constexpr quint32 kOffice2007BlueLook = 215;

constexpr QSize kMinimumFrameSize(1116, 775);
// The window manager's frame before the frame is shown and its real size is known: wide enough
// for the title bars of the usual themes.
constexpr QMargins kAssumedWindowFrame(4, 30, 4, 4);

// How often the lock-key indicators look at the keyboard.
constexpr int kLockKeysIntervalMs = 250;

bool IsInside(const QWidget* widget, const QWidget* ancestor)
{
    return widget && ancestor && (widget == ancestor || ancestor->isAncestorOf(widget));
}

bool IsMouseClick(QEvent::Type type)
{
    return type == QEvent::MouseButtonPress || type == QEvent::MouseButtonDblClick
        || type == QEvent::MouseButtonRelease;
}

QIcon ResourceIcon(const char* name)
{
    return QIcon(QStringLiteral(":/res/") + QLatin1String(name));
}

// A toolbar picture of 50 x 50 pixels for a command that has only its menu icon: the icon
// enlarged above its caption, as the Standard toolbar's pictures are drawn.
QIcon ToolBarPicture(const char* menuIcon, const QString& caption)
{
    constexpr int kSide = 50;
    constexpr int kIcon = 32;
    QPixmap picture(kSide, kSide);
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QPixmap icon = ResourceIcon(menuIcon).pixmap(16, 16);
    painter.drawPixmap(QRect((kSide - kIcon) / 2, 2, kIcon, kIcon), icon);
    QFont font = QApplication::font();
    font.setPixelSize(11);
    painter.setFont(font);
    painter.setPen(QColor(0x20, 0x20, 0x20));
    painter.drawText(QRect(0, kIcon + 2, kSide, kSide - kIcon - 2), Qt::AlignHCenter | Qt::AlignTop, caption);
    return QIcon(picture);
}

// Every command of the menus and the toolbars, once. The menus are made of the rows with a menu text, in
// their order; any row can be put on a toolbar.
struct Command {
    int id;
    const char* menu;        // the menu it stands in, also its category in the Customize dialog; "" for none
    const char* menuText;    // keys included; null for a command on no menu
    QKeyCombination keys;    // Qt::Key_unknown for none
    const char* name;        // its name in the Customize dialog
    const char* tip;         // the toolbar button's tip, and the caption of a drawn picture
    const char* prompt;      // shown in the status bar while the command is pointed at
    const char* menuIcon;    // 16 x 16
    const char* toolBarIcon; // 50 x 50; null: drawn from the menu icon, the tip below it
    void (*run)(CMainFrame& frame);
};

const Command kCommands[] = {
    {ID_OPEN_DATABASE, "File", "&Open...\tCtrl+O", Qt::CTRL | Qt::Key_O, "Open...", "Open",
     "Select SQLite database objects ", "menu_open.png", "tb_open.png", [](CMainFrame& f) { f.OnOpen(); }},
    {ID_SAVE_OBJECTS, "File", "&Save...\tCtrl+S", Qt::CTRL | Qt::Key_S, "Save...", "Save",
     "Save SQLite database objects", "menu_save.png", "tb_save.png", [](CMainFrame& f) { f.OnSave(); }},
    {ID_APP_EXIT, "File", "E&xit", Qt::Key_unknown, "Exit", "Exit", "", "menu_exit.png", nullptr,
     [](CMainFrame& f) { f.close(); }},
    {ID_SOFTWARE_HELP, "Help", "Pramblewick SQLite Viewer Help", Qt::Key_unknown, "Pramblewick SQLite Viewer Help",
     "Help", "Display software help ", "menu_help.png", "tb_help.png", [](CMainFrame& f) { f.OnSoftwareHelp(); }},
    {ID_HOME_PAGE, "Help", "Pramblewick SQLite Viewer Home Page", Qt::Key_unknown,
     "Pramblewick SQLite Viewer Home Page", "Home", "Display software Home Page ", "menu_home.png", nullptr,
     [](CMainFrame& f) { f.OnHomePage(); }},
    {ID_APP_ABOUT, "Help", "About Pramblewick SQLite Viewer", Qt::Key_unknown, "About Pramblewick SQLite Viewer",
     "About", "", "menu_about.png", nullptr, [](CMainFrame& f) { Q_EMIT f.AppAboutRequested(); }},
    {ID_REMOVE_FILE, "", nullptr, Qt::Key_unknown, "Remove File", "Remove File", "Close file ", nullptr,
     "tb_remove.png", [](CMainFrame& f) { f.OnRemoveFile(); }},
};

const Command* FindCommand(int id)
{
    for (const Command& c : kCommands)
        if (c.id == id)
            return &c;
    return nullptr;
}

// A command's icon, for both places. The toolbars and the Customize dialog's lists ask for 50 x 50 pixels (more
// on a scaled screen) and get the toolbar picture; the menus ask for less and get the menu icon. The toolbar
// picture's size comes first.
class CCommandIconEngine : public QIconEngine {
public:
    CCommandIconEngine(QIcon toolBar, QIcon menu) : m_toolBar(std::move(toolBar)), m_menu(std::move(menu)) {}

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override
    {
        For(rect.size()).paint(painter, rect, Qt::AlignCenter, mode, state);
    }
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override
    {
        return For(size).pixmap(size, mode, state);
    }
    QPixmap scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State state, qreal scale) override
    {
        return For(size).pixmap(size, scale, mode, state);
    }
    QSize actualSize(const QSize& size, QIcon::Mode mode, QIcon::State state) override
    {
        return For(size).actualSize(size, mode, state);
    }
    QList<QSize> availableSizes(QIcon::Mode mode, QIcon::State state) override
    {
        return m_toolBar.availableSizes(mode, state) + m_menu.availableSizes(mode, state);
    }
    QIconEngine* clone() const override { return new CCommandIconEngine(m_toolBar, m_menu); }

private:
    const QIcon& For(const QSize& size) const { return qMax(size.width(), size.height()) >= 50 ? m_toolBar : m_menu; }

    QIcon m_toolBar;
    QIcon m_menu;
};

QIcon CommandIcon(const Command& c)
{
    QIcon toolBar = c.toolBarIcon ? ResourceIcon(c.toolBarIcon) : ToolBarPicture(c.menuIcon, QString::fromLatin1(c.tip));
    if (!c.menuText)
        return toolBar;
    return QIcon(new CCommandIconEngine(std::move(toolBar), ResourceIcon(c.menuIcon)));
}

} // namespace

// Installed on the application while the pump runs.
class CMainFrame::CPumpFilter : public QObject {
public:
    explicit CPumpFilter(CMainFrame& frame)
        : m_frame(frame)
    {
    }
    bool eventFilter(QObject* watched, QEvent* event) override { return m_frame.PumpFilter(watched, event); }

private:
    CMainFrame& m_frame;
};

// ---- Command scope ----

CMainFrame::CCommandScope::CCommandScope(CMainFrame& frame)
    : m_frame(frame)
{
    ++m_frame.m_nCommandDepth;
}

CMainFrame::CCommandScope::~CCommandScope()
{
    if (--m_frame.m_nCommandDepth == 0 && m_frame.m_bShowPending) {
        m_frame.m_bShowPending = false;
        m_frame.PostShowRequest(m_frame.m_hLatestItem);
    }
}

// ---- Construction ----

CMainFrame::CMainFrame(QWidget* parent)
    : QMainWindow(parent)
{
    InitViewerResources();
    m_nAppLook = QSettings().value(AppLookKey(), 214).toUInt();
    m_pParser = std::make_unique<CorvanaSQLiteParser>();
    m_pPumpFilter = std::make_unique<CPumpFilter>(*this);

    setWindowTitle(QStringLiteral("Pramblewick SQLite Viewer"));
    UpdateMinimumSize();
    setWindowIcon(ResourceIcon("app.png"));

    OnApplicationLook(m_nAppLook);
    CreateCommands();
    CreateMenus();
    CreateToolBar();
    CreateStatusBar();

    // The two progress dialogs exist, hidden, for the frame's whole life.
    m_pSavingDlg = std::make_unique<CSavingProcessDlg>(this);
    m_pSavingDlg->hide();
    m_pDbAddDlg = std::make_unique<CCDatabaseAdd>(this);
    m_pDbAddDlg->hide();

    CreateClient();
    resize(minimumSize());
}

CMainFrame::~CMainFrame()
{
    m_pParser.reset();
    if (m_pSavingDlg)
        m_pSavingDlg->done(1);
    m_pSavingDlg.reset();
    if (m_pDbAddDlg)
        m_pDbAddDlg->done(1);
    m_pDbAddDlg.reset();
    if (m_nPumpDepth > 0)
        qApp->removeEventFilter(m_pPumpFilter.get());
    // The Customize dialog works on the toolbars' manager: it goes first.
    delete m_pCustomizeDlg.data();
}

QString CMainFrame::AppLookKey()
{
    return QStringLiteral("Workspace/ApplicationLook");
}

void CMainFrame::CreateCommands()
{
    for (const Command& c : kCommands) {
        auto* action = new QAction(CommandIcon(c), QString::fromLatin1(c.menuText ? c.menuText : c.tip), this);
        action->setToolTip(QString::fromLatin1(c.tip));
        action->setStatusTip(QString::fromLatin1(c.prompt));
        if (c.keys.key() != Qt::Key_unknown)
            action->setShortcut(QKeySequence(c.keys));
        connect(action, &QAction::triggered, this, [this, run = c.run] { run(*this); });
        m_commandActions[c.id] = action;
    }
}

void CMainFrame::CreateMenus()
{
    // The menu bar lives in a toolbar of its own, so that it docks and floats like the others.
    m_wndMenuBar = new QMenuBar(this);
    QMenuBar* bar = m_wndMenuBar;
    bar->setObjectName(QStringLiteral("MainMenuBar"));
    // A menu for each run of rows that name it: "&File" (object name "FileMenu"), then "&Help".
    QMenu* current = nullptr;
    for (const Command& c : kCommands) {
        if (!c.menuText)
            continue;
        const QString title = QString::fromLatin1(c.menu);
        if (!current || current->objectName() != title + QStringLiteral("Menu")) {
            current = bar->addMenu(QLatin1Char('&') + title);
            current->setObjectName(title + QStringLiteral("Menu"));
        }
        current->addAction(m_commandActions.at(c.id));
    }

    // F6 and Shift+F6 move the focus between the two panes.
    for (const QKeySequence& keys : {QKeySequence(Qt::Key_F6), QKeySequence(Qt::SHIFT | Qt::Key_F6)}) {
        auto* pane = new QAction(this);
        pane->setShortcut(keys);
        connect(pane, &QAction::triggered, this, [this] {
            QWidget* focus = QApplication::focusWidget();
            QWidget* target = IsInside(focus, m_pLeftView) ? static_cast<QWidget*>(m_pRightView) : m_pLeftView;
            if (target == m_pLeftView && m_pLeftView)
                m_pLeftView->GetTreeCtrl()->setFocus(Qt::ShortcutFocusReason);
            else if (target)
                target->setFocus(Qt::ShortcutFocusReason);
        });
        addAction(pane);
    }
    // A command's keys (Ctrl+O, Ctrl+S) work only while a shown widget of the active window
    // carries the command. The frame carries the menus' commands too: the menu bar is hidden
    // while its bar stands on the left or the right, and a floating bar is a window of its own.
    for (QAction* menu : bar->actions())
        addActions(menu->menu()->actions());
    m_pMenuToolBar = new CMenuBarToolBar(m_wndMenuBar, this);
    m_pMenuToolBar->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_pMenuToolBar, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& pos) { ShowBarsMenu(m_pMenuToolBar->mapToGlobal(pos)); });
    addToolBar(Qt::TopToolBarArea, m_pMenuToolBar);
}

void CMainFrame::CreateToolBar()
{
    m_pToolBars = new CToolBarManager(*this);
    connect(m_pToolBars, &CToolBarManager::CustomizeRequested, this, &CMainFrame::OnViewCustomize);
    connect(m_pToolBars, &CToolBarManager::ContextMenuRequested, this, &CMainFrame::ShowBarsMenu);
    for (const Command& c : kCommands)
        m_pToolBars->AddCommand(c.id, QString::fromLatin1(c.menu), QString::fromLatin1(c.name),
                                m_commandActions.at(c.id));

    m_wndToolBar = new CMainToolBar(
        *m_pToolBars, {{ID_OPEN_DATABASE, true}, {ID_REMOVE_FILE, true}, {ID_SAVE_OBJECTS, true}, {ID_SOFTWARE_HELP, true}},
        this);
    m_pToolBars->AddToolBar(m_wndToolBar, Qt::TopToolBarArea, true);
}

void CMainFrame::CreateStatusBar()
{
    m_wndStatusBar = new QStatusBar(this);
    m_wndStatusBar->setObjectName(QStringLiteral("MainStatusBar"));
    m_wndStatusBar->setSizeGripEnabled(false);
    m_wndStatusBar->setMinimumHeight(24);
    setStatusBar(m_wndStatusBar);
    // The message pane: "Ready" when no prompt is shown.
    m_pReadyText = new QLabel(QStringLiteral("Ready"), m_wndStatusBar);
    m_pReadyText->setObjectName(QStringLiteral("ReadyText"));
    // A long text is cut; it never widens the window.
    m_pReadyText->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    m_wndStatusBar->addWidget(m_pReadyText, 1);
    // The lock-key indicators follow it, each lit while its lock is on.
    const QString names[] = {QStringLiteral("CAP"), QStringLiteral("NUM"), QStringLiteral("SCRL")};
    for (size_t i = 0; i < m_lockIndicators.size(); ++i) {
        auto* indicator = new QLabel(names[i], m_wndStatusBar);
        indicator->setObjectName(QStringLiteral("LockIndicator"));
        indicator->setAlignment(Qt::AlignCenter);
        indicator->setMinimumWidth(indicator->fontMetrics().horizontalAdvance(names[2]) + 14);
        m_wndStatusBar->addPermanentWidget(indicator);
        m_lockIndicators[i] = indicator;
    }
    auto* lockKeysTimer = new QTimer(this);
    connect(lockKeysTimer, &QTimer::timeout, this, &CMainFrame::UpdateLockIndicators);
    lockKeysTimer->start(kLockKeysIntervalMs);
    UpdateLockIndicators();

    const int paneBottom = qMax(m_wndStatusBar->height(), m_wndStatusBar->minimumHeight()) - 2;
    m_wndStatusText = new CStatusText(m_wndStatusBar);
    m_wndStatusText->setGeometry(0, 2, 130, paneBottom - 2);
    m_wndStatusText->hide();
    m_wndProgress = new CStatusProgress(m_wndStatusBar);
    m_wndProgress->setGeometry(132, 2, 1400 - 132, paneBottom - 5);
    m_wndProgress->hide();
    m_btnStop = new CMFCButtonEx(QStringLiteral("Stop"), m_wndStatusBar);
    m_btnStop->setGeometry(1400, 2, 100, paneBottom - 5);
    m_btnStop->hide();
    m_wndStatusBar->installEventFilter(this);
}

void CMainFrame::CreateClient()
{
    m_wndSplitter = new QSplitter(Qt::Horizontal, this);
    m_wndSplitter->setObjectName(QStringLiteral("MainSplitter"));
    m_wndSplitter->setChildrenCollapsible(false);
    m_pLeftView = new CLeftView(m_wndSplitter);
    m_pLeftView->setMinimumWidth(100);
    m_pRightView = new CRightView(m_wndSplitter);
    m_pRightView->setMinimumWidth(100);
    m_wndSplitter->addWidget(m_pLeftView);
    m_wndSplitter->addWidget(m_pRightView);
    m_wndSplitter->setStretchFactor(0, 0);
    m_wndSplitter->setStretchFactor(1, 1);
    m_wndSplitter->setSizes({310, qMax(100, width() - 310)});
    setCentralWidget(m_wndSplitter);
    m_pTreeCtrl = m_pLeftView->GetTreeCtrl();
    m_pTreeCtrl->installEventFilter(this);
    m_pRightView->TabbedDialog()->SetStatusText(m_wndStatusText);
}

QAction* CMainFrame::MenuAction(int id) const
{
    const Command* c = FindCommand(id);
    return c && c->menuText ? m_commandActions.at(id) : nullptr;
}

QAction* CMainFrame::ToolBarAction(int id) const
{
    return m_pToolBars->CommandAction(id);
}

QMenu* CMainFrame::createPopupMenu()
{
    auto* menu = new QMenu(this);
    for (CCustomToolBar* bar : m_pToolBars->ToolBars())
        menu->addAction(bar->toggleViewAction());
    menu->addSeparator();
    QAction* customize = menu->addAction(QStringLiteral("Customize..."));
    connect(customize, &QAction::triggered, this, &CMainFrame::OnViewCustomize);
    return menu;
}

void CMainFrame::ShowBarsMenu(const QPoint& global)
{
    QMenu* menu = createPopupMenu();
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(global);
}

CCustomizeDlg* CMainFrame::CustomizeDialog() const
{
    return static_cast<CCustomizeDlg*>(m_pCustomizeDlg.data());
}

void CMainFrame::OnViewCustomize()
{
    if (!m_pCustomizeDlg) {
        m_pCustomizeDlg = new CCustomizeDlg(*m_pToolBars, this);
        m_pCustomizeDlg->setAttribute(Qt::WA_DeleteOnClose);
    }
    m_pCustomizeDlg->show();
    m_pCustomizeDlg->raise();
    m_pCustomizeDlg->activateWindow();
}

bool CMainFrame::IsInsideABar(const QWidget* widget) const
{
    // A floating bar is a window of its own: walk up across windows.
    for (const QWidget* w = widget; w; w = w->parentWidget()) {
        if (w == m_wndMenuBar || w == m_pMenuToolBar)
            return true;
        if (auto* bar = qobject_cast<const CCustomToolBar*>(w))
            return std::find(m_pToolBars->ToolBars().begin(), m_pToolBars->ToolBars().end(), bar)
                != m_pToolBars->ToolBars().end();
        if (w == this)
            return false;
    }
    return false;
}

// ---- Look and size ----

void CMainFrame::OnApplicationLook(quint32)
{
    QApplication::setOverrideCursor(Qt::WaitCursor);
    m_nAppLook = kOffice2007BlueLook;
    if (QApplication::style()->name().compare(QStringLiteral("fusion"), Qt::CaseInsensitive) != 0)
        QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    setStyleSheet(CTramoVisualManager2007::StyleSheet());
    update();
    QSettings().setValue(AppLookKey(), kOffice2007BlueLook);
    QApplication::restoreOverrideCursor();
}

QSize CMainFrame::MinimumFrameSize(const QRect& available, const QMargins& frame)
{
    // Never so small that the menus, toolbar and status bar cannot be laid out.
    constexpr int kFloor = 200;
    const int width = available.width() - frame.left() - frame.right();
    const int height = available.height() - frame.top() - frame.bottom();
    return QSize(qBound(kFloor, width, kMinimumFrameSize.width()), qBound(kFloor, height, kMinimumFrameSize.height()));
}

void CMainFrame::UpdateMinimumSize()
{
    const QScreen* where = screen();
    if (!where) {
        setMinimumSize(kMinimumFrameSize);
        return;
    }
    // Until the window manager has put its frame around the window, its size is not known.
    QMargins frame = isVisible() && windowHandle() ? windowHandle()->frameMargins() : QMargins();
    if (frame.isNull())
        frame = kAssumedWindowFrame;
    const QSize minimum = MinimumFrameSize(where->availableGeometry(), frame);
    if (minimum != minimumSize())
        setMinimumSize(minimum);
}

void CMainFrame::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    UpdateMinimumSize();
}

void CMainFrame::moveEvent(QMoveEvent* event)
{
    QMainWindow::moveEvent(event);
    // The window manager's frame is known by now, and the frame may be on another screen.
    UpdateMinimumSize();
}

void CMainFrame::UpdateLockIndicators()
{
    const ui::LockKeyState keys = ui::ReadLockKeys();
    const bool lit[] = {keys.capsLock, keys.numLock, keys.scrollLock};
    for (size_t i = 0; i < m_lockIndicators.size(); ++i)
        if (m_lockIndicators[i]->isEnabled() != lit[i])
            m_lockIndicators[i]->setEnabled(lit[i]);
}

void CMainFrame::OnSize(int cx)
{
    const int paneBottom = m_wndStatusBar->height() - 2;
    m_wndStatusText->setGeometry(0, 2, 130, paneBottom - 2);
    m_wndProgress->setGeometry(132, 2, cx - 230, paneBottom - 3);
    m_btnStop->setGeometry(cx - 100, 2, 98, paneBottom - 3);
    m_wndProgress->update();
    m_btnStop->update();
}

// ---- Commands ----

void CMainFrame::OnOpen()
{
    if (IsCommandRunning())
        return;
    CCommandScope scope(*this);
    QString path;
    {
        CSQLiteOpenFile dialog;
        if (dialog.exec() != QDialog::Accepted) {
            m_bStop = true;
            return;
        }
        path = dialog.m_strPath;
    }
    if (IsOpenAlready(path)) {
        platform::ShowMessageBox(QStringLiteral("Selected database file is already exist"),
                                 platform::MbIcon::Information, platform::MbButtons::Ok, this);
        m_bStop = true;
        return;
    }
    m_wndProgress->Show(false);
    m_btnStop->Show(false);
    m_wndStatusText->Show(false);
    m_pDbAddDlg->show();
    m_bStop = false;
    m_pParser->m_pfnYield = &CMainFrame::PumpMessages;
    m_pParser->m_pYieldContext = this;
    OpenDatabase(path);
    m_pDbAddDlg->hide();
    // The saving dialog that Esc may have brought up goes with the work it stood for.
    m_pSavingDlg->hide();
    m_bStop = true;
}

bool CMainFrame::SameFile(const QString& a, const QString& b)
{
    if (a == b)
        return true;
    // The real path: symbolic links followed, "." and ".." gone; a file that is not there keeps
    // its absolute, cleaned path.
    auto real = [](const QString& path) {
        const QFileInfo info(path);
        const QString canonical = info.canonicalFilePath();
        return canonical.isEmpty() ? QDir::cleanPath(info.absoluteFilePath()) : canonical;
    };
    return real(a) == real(b);
}

bool CMainFrame::IsOpenAlready(const QString& path) const
{
    for (const auto& entry : *m_pParser->m_pSchemaDbMap)
        if (SameFile(entry.first, path))
            return true;
    return false;
}

void CMainFrame::OnSave()
{
    if (IsCommandRunning())
        return;
    CCommandScope scope(*this);
    SaveCheckedObjects();
}

void CMainFrame::OnRemoveFile()
{
    if (IsCommandRunning())
        return;
    CCommandScope scope(*this);
    RemoveCheckedFiles();
}

void CMainFrame::OnSoftwareHelp()
{
    ui::OpenWebPage(ui::SoftwareHelpAddress(), this);
}

void CMainFrame::OnHomePage()
{
    ui::OpenWebPage(ui::HomePageAddress(), this);
}

void CMainFrame::ShowSaveProgress(const QString& object, int done, int total)
{
    if (object.isEmpty()) {
        m_pReadyText->setText(QStringLiteral("Ready"));
        return;
    }
    m_pSavingDlg->SetProgress(object, done, total);
    m_pReadyText->setText(QStringLiteral("Saving %1 (%2 of %3 done)").arg(object).arg(done).arg(total));
}

long CMainFrame::OnOpenOnStartup()
{
    m_pTreeCtrl = m_pLeftView->GetTreeCtrl();
    OnOpen();
    return 1;
}

long CMainFrame::OnStopRequest()
{
    m_bStop = true;
    return 1;
}

// ---- Showing tree items ----

long CMainFrame::OnShowTreeItem(const QPersistentModelIndex& item)
{
    if (!item.isValid())
        return 1;
    m_hLatestItem = item;
    if (m_bFilling) {
        // The newest request wins: the running fill stops and the latest item follows it.
        if (item != m_hFillingItem)
            m_bStop = true;
        return 1;
    }
    if (m_nCommandDepth > 0 || m_bSaving) {
        // An Open, Save or Remove is using the engine: the request waits until it has ended.
        m_bShowPending = true;
        return 1;
    }
    FillForTreeItem(item);
    return 1;
}

void CMainFrame::FillForTreeItem(const QPersistentModelIndex& first)
{
    CCommandScope scope(*this);
    QPersistentModelIndex item = first;
    while (item.isValid()) {
        m_hFillingItem = item;
        m_bStop = false;
        m_bFilling = true;
        FillItem(item);
        m_bFilling = false;
        if (m_hLatestItem == item)
            break;
        item = m_hLatestItem;
    }
    m_bStop = true;
}

void CMainFrame::PostShowRequest(const QPersistentModelIndex& item)
{
    if (item.isValid())
        QCoreApplication::postEvent(this, new CShowTreeItemEvent(item));
}

QPersistentModelIndex CMainFrame::TreeCaretItem() const
{
    if (!m_pTreeCtrl)
        return {};
    return QPersistentModelIndex(m_pTreeCtrl->currentIndex());
}

bool CMainFrame::TreeKeyAsksToShow(const QKeyEvent* key, bool toTree)
{
    // Up and Down ask to show the caret item on the key-down (the old item) and on the key-up
    // (the new one), whatever window has them; the newest request wins.
    if (key->key() == Qt::Key_Up || key->key() == Qt::Key_Down)
        return true;
    // Any other key in the tree asks on its key-up when it has moved the caret: Home, End,
    // Page Up, Page Down, Left and Right, typing the start of a name.
    if (!toTree)
        return false;
    if (key->type() == QEvent::KeyPress) {
        m_keyCaret = TreeCaretItem();
        return false;
    }
    return key->type() == QEvent::KeyRelease && TreeCaretItem() != m_keyCaret;
}

// ---- The pump ----

bool CMainFrame::PumpMessages(int, void* context)
{
    auto* frame = static_cast<CMainFrame*>(context);
    return frame ? frame->Pump() : false;
}

bool CMainFrame::Pump()
{
    if (m_pumpClock.isValid()
        && m_pumpClock.nsecsElapsed() < platform::PumpInterval(std::chrono::nanoseconds(kPumpIntervalNs)).count())
        return m_bStop;

    PumpNotes notes;
    PumpNotes* const outer = m_pPumpNotes;
    m_pPumpNotes = &notes;
    if (m_nPumpDepth++ == 0)
        qApp->installEventFilter(m_pPumpFilter.get());
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    if (--m_nPumpDepth == 0)
        qApp->removeEventFilter(m_pPumpFilter.get());
    m_pPumpNotes = outer;
    m_pumpClock.start();

    if (notes.showSaving)
        m_pSavingDlg->show();
    if (notes.showRequest)
        PostShowRequest(TreeCaretItem());
    return m_bStop;
}

bool CMainFrame::PumpFilter(QObject* receiver, QEvent* event)
{
    // A question box opened from inside the pump runs its own loop, and an open menu takes its
    // own keys: leave their input alone.
    if (m_bAskingStop || QApplication::activeModalWidget() || QApplication::activePopupWidget())
        return false;
    const QEvent::Type type = event->type();
    if (IsMouseClick(type)) {
        auto* widget = qobject_cast<QWidget*>(receiver);
        if (!widget)
            return false;
        if (IsInsideABar(widget))
            return true; // menu-bar and toolbar clicks are dropped while work runs
        if (widget == m_btnStop && type != QEvent::MouseButtonRelease) {
            const auto button = static_cast<QMouseEvent*>(event)->button();
            if (button == Qt::LeftButton || button == Qt::RightButton) {
                m_bAskingStop = true;
                const auto answer =
                    platform::ShowMessageBox(QStringLiteral("Do you want to stop processing?"),
                                             platform::MbIcon::Question, platform::MbButtons::YesNo, this);
                m_bAskingStop = false;
                if (answer == platform::MbResult::Yes)
                    m_bStop = true;
                // The button's own click does nothing; taking the press here keeps it from
                // waiting for a release that went to the question box.
                return true;
            }
        }
        return false;
    }
    // Nor do the bars' context menus open.
    if (type == QEvent::ContextMenu && IsInsideABar(qobject_cast<QWidget*>(receiver)))
        return true;
    // No accelerators while work runs; the menu can still be opened with the keyboard (its
    // commands refuse to start while another one runs).
    if (type == QEvent::Shortcut && qobject_cast<QAction*>(receiver))
        return true;
    if (type == QEvent::KeyPress || type == QEvent::KeyRelease) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Escape || IsCtrlBreak(key)) {
            if (m_pPumpNotes)
                m_pPumpNotes->showSaving = true;
            return true;
        }
        auto* widget = qobject_cast<QWidget*>(receiver);
        if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) && IsInside(widget, m_pSavingDlg.get())) {
            if (m_pPumpNotes)
                m_pPumpNotes->showSaving = true;
            return true;
        }
        if (m_pPumpNotes && TreeKeyAsksToShow(key, receiver == m_pTreeCtrl))
            m_pPumpNotes->showRequest = true;
    }
    return false;
}

// ---- Events ----

bool CMainFrame::event(QEvent* event)
{
    switch (int(event->type())) {
    case WM_SHOWTREEITEM:
        OnShowTreeItem(static_cast<CShowTreeItemEvent*>(event)->m_item);
        return true;
    case WM_STOPPROCESS:
        static_cast<CResultEvent*>(event)->m_nResult = OnStopRequest();
        return true;
    case WM_OPENONSTARTUP:
        static_cast<CResultEvent*>(event)->m_nResult = OnOpenOnStartup();
        return true;
    default:
        return QMainWindow::event(event);
    }
}

bool CMainFrame::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_wndStatusBar && event->type() == QEvent::Resize) {
        OnSize(m_wndStatusBar->width());
    } else if (watched == m_pTreeCtrl && m_nPumpDepth == 0
               && (event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease)) {
        if (TreeKeyAsksToShow(static_cast<QKeyEvent*>(event), true))
            PostShowRequest(TreeCaretItem());
    }
    return QMainWindow::eventFilter(watched, event);
}

bool CMainFrame::OnClose()
{
    if (IsBusy()) {
        platform::ShowMessageBox(QStringLiteral("Please, stop the current process."), platform::MbIcon::Information,
                                 platform::MbButtons::Ok, this);
        return false;
    }
    if (platform::ShowMessageBox(QStringLiteral("Are you sure, you want to close this application?"),
                                 platform::MbIcon::Question, platform::MbButtons::YesNo, this)
        != platform::MbResult::Yes)
        return false;
    m_pParser->DeleteTMPDatabase();
    const QString working = m_pParser->m_strWorkingDbPath;
    if (!working.isEmpty() && platform::PathExists(working))
        platform::DeleteFile(working);
    return true;
}

void CMainFrame::closeEvent(QCloseEvent* event)
{
    if (!OnClose()) {
        event->ignore();
        return;
    }
    if (m_bKeepLayout) {
        QSettings settings;
        SaveLayout(settings);
    }
    event->accept();
}

// ---- The layout kept in the settings ----

namespace {

const QString kLayoutGroup = QStringLiteral("Workspace");
const QString kWindowRect = QStringLiteral("Workspace/WindowRect");
const QString kWindowMaximized = QStringLiteral("Workspace/WindowMaximized");
const QString kBarPlaces = QStringLiteral("Workspace/BarPlaces");
const QString kSplitter = QStringLiteral("Workspace/Splitter");
// The window manager's frame around the window when it was saved: left, top, right, bottom.
const QString kWindowFrame = QStringLiteral("Workspace/WindowFrame");

} // namespace

void CMainFrame::SaveLayout(QSettings& settings) const
{
    // A maximised or minimised window keeps the place it comes back to.
    const bool normal = !(windowState() & (Qt::WindowMaximized | Qt::WindowMinimized | Qt::WindowFullScreen));
    const QRect place = normal ? geometry() : normalGeometry();
    if (place.isValid())
        settings.setValue(kWindowRect, place);
    const QMargins frame = windowHandle() ? windowHandle()->frameMargins() : QMargins();
    settings.setValue(kWindowFrame, QVariantList {frame.left(), frame.top(), frame.right(), frame.bottom()});
    settings.setValue(kWindowMaximized, isMaximized());
    settings.setValue(kBarPlaces, saveState());
    settings.setValue(kSplitter, m_wndSplitter->saveState());
    m_pToolBars->Save(settings, kLayoutGroup);
}

void CMainFrame::RestoreLayout(QSettings& settings)
{
    m_bKeepLayout = true;
    // The toolbars first, the user's own among them, so that their places can be put back.
    m_pToolBars->Load(settings, kLayoutGroup);
    // A floating bar is a window of its own: shown before the frame, it would reach the window
    // manager as nobody's window, stacked beneath the frame. So the bars' places come back once
    // the frame is on the screen (before anything is painted).
    m_barPlaces = settings.value(kBarPlaces).toByteArray();
    if (isVisible())
        RestoreBarPlaces();
    m_wndSplitter->restoreState(settings.value(kSplitter).toByteArray());
    // Until the window is shown its frame is not known: the one it had when it was saved (the
    // same desktop, most likely), else one wide enough for the usual themes.
    const QVariantList sides = settings.value(kWindowFrame).toList();
    QMargins frame = kAssumedWindowFrame;
    if (sides.size() == 4 && !std::any_of(sides.begin(), sides.end(), [](const QVariant& v) { return v.toInt() < 0; }))
        frame = QMargins(sides[0].toInt(), sides[1].toInt(), sides[2].toInt(), sides[3].toInt());
    const QRect saved = settings.value(kWindowRect).toRect();
    if (saved.isValid())
        setGeometry(PlaceOnScreens(saved, AvailableScreens(), frame));
    if (settings.value(kWindowMaximized).toBool())
        setWindowState(windowState() | Qt::WindowMaximized);
}

QList<QRect> CMainFrame::AvailableScreens()
{
    // The primary screen first.
    QList<QRect> screens;
    if (const QScreen* primary = QGuiApplication::primaryScreen())
        screens.append(primary->availableGeometry());
    for (const QScreen* s : QGuiApplication::screens())
        if (s != QGuiApplication::primaryScreen())
            screens.append(s->availableGeometry());
    return screens;
}

void CMainFrame::RestoreBarPlaces()
{
    restoreState(std::exchange(m_barPlaces, {}));
    // A floating bar comes back on a screen too.
    for (QToolBar* bar : findChildren<QToolBar*>())
        if (bar->isFloating())
            bar->setGeometry(PlaceOnScreens(bar->geometry(), AvailableScreens(), QMargins()));
}

void CMainFrame::setVisible(bool visible)
{
    QMainWindow::setVisible(visible);
    if (visible && !m_barPlaces.isEmpty())
        RestoreBarPlaces();
}

QRect CMainFrame::PlaceOnScreens(const QRect& saved, const QList<QRect>& screens, const QMargins& frame)
{
    if (screens.isEmpty() || !saved.isValid())
        return saved;
    const QRect outer = saved.marginsAdded(frame);
    QRect screen = screens.first();
    qint64 most = 0;
    for (const QRect& s : screens) {
        const QRect both = s.intersected(outer);
        const qint64 area = both.isEmpty() ? 0 : qint64(both.width()) * both.height();
        if (area > most) {
            most = area;
            screen = s;
        }
    }
    const int width = qMax(1, qMin(saved.width(), screen.width() - frame.left() - frame.right()));
    const int height = qMax(1, qMin(saved.height(), screen.height() - frame.top() - frame.bottom()));
    const int x = qMax(screen.left() + frame.left(), qMin(saved.x(), screen.right() + 1 - frame.right() - width));
    const int y = qMax(screen.top() + frame.top(), qMin(saved.y(), screen.bottom() + 1 - frame.bottom() - height));
    return QRect(x, y, width, height);
}

void CMainFrame::changeEvent(QEvent* event)
{
    QMainWindow::changeEvent(event);
    if (event->type() != QEvent::WindowStateChange || !m_bSaving)
        return;
    if (isMinimized())
        m_pSavingDlg->hide();
    else if (isVisible() && !m_bStop)
        m_pSavingDlg->show();
}
