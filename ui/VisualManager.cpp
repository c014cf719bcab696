/*
 * Supplies the main frame's look: one fixed style sheet, and the painting of the main toolbar's
 * background. The style sheet's rules pick widgets by their object names (the #Name selectors), so
 * a widget whose object name changes silently loses its styling. CMainToolBar registers with the
 * toolbar manager and sends its FillBackground hook to the static OnFillBarBackground, which
 * paints white and pins the logo resource to the bar's bottom-right corner.
 */
#include "ui/VisualManager.h"

#include <QPainter>
#include <QPixmap>

QString CTramoVisualManager2007::StyleSheet()
{
    return QStringLiteral(
        "CMainFrame { background: #BFDBFF; }"
        "QMenuBar#MainMenuBar { background: transparent; color: #15428B; }"
        "QToolBar#MenuBarToolBar { background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 #E3EFFF, stop:1 #C4DDFF);"
        "  border: none; border-bottom: 1px solid #8DB2E3; spacing: 0px; }"
        "QToolBar#MenuBarToolBar QToolButton#MenuButton { color: #15428B; padding: 3px 6px; }"
        "QMenuBar#MainMenuBar::item { background: transparent; padding: 3px 8px; }"
        "QMenuBar#MainMenuBar::item:selected { background: #FFE7A2; border: 1px solid #FFBD69; color: #000000; }"
        "QMenu#FileMenu, QMenu#HelpMenu { background: #FAFAFA; border: 1px solid #8DB2E3; color: #000000; }"
        "QMenu#FileMenu::item, QMenu#HelpMenu::item { padding: 5px 30px 5px 30px; }"
        "QMenu#FileMenu::item:selected, QMenu#HelpMenu::item:selected { background: #FFE7A2; color: #000000; }"
        "QMenu#FileMenu::icon, QMenu#HelpMenu::icon { left: 6px; }"
        "QStatusBar#MainStatusBar { background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 #D7E6F9, stop:1 #B9D1F0);"
        "  color: #15428B; border-top: 1px solid #8DB2E3; }"
        "QStatusBar#MainStatusBar::item { border: none; }"
        "QLabel#ReadyText { color: #15428B; background: transparent; }"
        "QLabel#LockIndicator { color: #15428B; background: transparent; padding: 0 2px; }"
        "QLabel#LockIndicator:disabled { color: #A7BFDF; }"
        // The status text covers the message pane beneath it.
        "QLabel#StatusText { color: #15428B; background: qlineargradient(x1:0, y1:0, x2:0, y2:1,"
        "  stop:0 #D3E3F7, stop:1 #BDD4F1); }"
        "QProgressBar#StatusProgress { border: 1px solid #8DB2E3; background: #FFFFFF; }"
        "QProgressBar#StatusProgress::chunk { background: qlineargradient(x1:0, y1:0, x2:0, y2:1,"
        "  stop:0 #7FC8FF, stop:1 #1AA0FA); }"
        "QSplitter#MainSplitter::handle { background: #A9C7EE; }"
        "QSplitter#MainSplitter::handle:hover { background: #8DB2E3; }");
}

void CTramoVisualManager2007::OnFillBarBackground(QPainter& painter, const QRect& clientRect)
{
    // The white fill comes first, so the bar is still painted when either early return below skips
    // the logo.
    painter.fillRect(clientRect, Qt::white);
    // Bars up to 400 pixels wide get no logo. For example, width 400 is left plain white, and
    // width 401 gets the logo.
    if (clientRect.width() <= 400)
        return;
    // The logo is loaded from the Qt resource on every paint. If the resource cannot be loaded,
    // isNull() is true and only the white fill remains.
    const QPixmap logo(QStringLiteral(":/res/logo.png"));
    if (logo.isNull())
        return;
    // QRect's right() and bottom() are inclusive, hence the +1. For example, a bar at x 0 that is
    // 800 wide has right() 799; a 568-wide logo then starts at x 232, so its last column lands on
    // 799.
    painter.drawPixmap(clientRect.right() + 1 - logo.width(), clientRect.bottom() + 1 - logo.height(), logo);
}

// The object name "MainToolBar", the title "Standard", the moved-in default buttons and false go
// to the base class unchanged.
CMainToolBar::CMainToolBar(CToolBarManager& manager, ToolBarButtons defaults, QWidget* parent)
    : CCustomToolBar(manager, QStringLiteral("MainToolBar"), QStringLiteral("Standard"), std::move(defaults), false,
                     parent)
{
}

CMainToolBar::~CMainToolBar() = default;

void CMainToolBar::FillBackground(QPainter& painter)
{
    // rect() is the widget's own rectangle with its origin at 0,0, so the logo sits in the bar's
    // local corner.
    CTramoVisualManager2007::OnFillBarBackground(painter, rect());
}
