// The main frame as the user sees it: title, size limits, menus, toolbar, status bar controls,
// splitter, toolbar background and the stored look.
#include "FakeFrame.h"
#include "UiTestSupport.h"

#include "ui/Panes.h"
#include "ui/StatusControls.h"
#include "ui/VisualManager.h"

#include <QAction>
#include <QEnterEvent>
#include <QPainter>
#include <QSettings>
#include <QSignalSpy>
#include <QSplitter>
#include <QStatusBar>
#include <QTest>
#include <QToolButton>

namespace {

TEST(MainFrame, TitleSizeLimitAndOwnedParts)
{
    CMainFrame frame;
    frame.show();
    EXPECT_EQ(frame.windowTitle(), QStringLiteral("Pramblewick SQLite Viewer"));
    // The frame is asked for 800 by 600 but must stay at least 1116 by 775, its minimum size.
    frame.resize(800, 600);
    EXPECT_GE(frame.width(), 1116);
    EXPECT_GE(frame.height(), 775);
    // The parser and both dialogs exist from construction. The dialogs and the status controls
    // stay hidden until something shows them.
    EXPECT_NE(frame.Parser(), nullptr);
    EXPECT_FALSE(frame.SavingDialog()->isVisible());
    EXPECT_FALSE(frame.DatabaseAddDialog()->isVisible());
    EXPECT_FALSE(frame.StatusText()->isVisible());
    EXPECT_FALSE(frame.Progress()->isVisible());
    EXPECT_FALSE(frame.StopButton()->isVisible());
}

// The frame is never shown: the actions, texts and prompts exist from construction.
TEST(MainFrame, MenusAndToolbarCarryTheirTextsAndPrompts)
{
    CMainFrame frame;
    struct Case {
        int id;
        QString text;
        QString prompt;
    };
    // The prompts are compared exactly, trailing spaces included. Exit and About have no prompt.
    const Case menus[] = {
        {ID_OPEN_DATABASE, QStringLiteral("&Open...\tCtrl+O"), QStringLiteral("Select SQLite database objects ")},
        {ID_SAVE_OBJECTS, QStringLiteral("&Save...\tCtrl+S"), QStringLiteral("Save SQLite database objects")},
        {ID_APP_EXIT, QStringLiteral("E&xit"), QString()},
        {ID_SOFTWARE_HELP, QStringLiteral("Pramblewick SQLite Viewer Help"), QStringLiteral("Display software help ")},
        {ID_HOME_PAGE, QStringLiteral("Pramblewick SQLite Viewer Home Page"),
         QStringLiteral("Display software Home Page ")},
        {ID_APP_ABOUT, QStringLiteral("About Pramblewick SQLite Viewer"), QString()},
    };
    for (const Case& c : menus) {
        SCOPED_TRACE(c.id);
        QAction* action = frame.MenuAction(c.id);
        ASSERT_NE(action, nullptr);
        EXPECT_EQ(action->text(), c.text);
        EXPECT_EQ(action->statusTip(), c.prompt);
        EXPECT_FALSE(action->icon().isNull());
    }
    EXPECT_EQ(frame.MenuAction(ID_OPEN_DATABASE)->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_O));
    EXPECT_EQ(frame.MenuAction(ID_SAVE_OBJECTS)->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_S));

    const Case tools[] = {
        {ID_OPEN_DATABASE, QStringLiteral("Open"), QStringLiteral("Select SQLite database objects ")},
        {ID_REMOVE_FILE, QStringLiteral("Remove File"), QStringLiteral("Close file ")},
        {ID_SAVE_OBJECTS, QStringLiteral("Save"), QStringLiteral("Save SQLite database objects")},
        {ID_SOFTWARE_HELP, QStringLiteral("Help"), QStringLiteral("Display software help ")},
    };
    // The four buttons, then the toolbar's drop-down.
    QList<QAction*> order = frame.ToolBar()->actions();
    // The toolbar holds exactly five actions: the four command buttons in the order of tools, then
    // the drop-down, whose widget is the options button.
    ASSERT_EQ(order.size(), 5);
    EXPECT_EQ(frame.ToolBar()->widgetForAction(order[4]), static_cast<QWidget*>(frame.ToolBar()->OptionsButton()));
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(tools[i].id);
        QAction* action = frame.ToolBarAction(tools[i].id);
        ASSERT_EQ(order[i], action);
        EXPECT_EQ(frame.ToolBar()->Buttons()[size_t(i)], (CToolBarButton {tools[i].id, true}));
        EXPECT_EQ(action->toolTip(), tools[i].text);
        EXPECT_EQ(action->statusTip(), tools[i].prompt);
        // The first size each toolbar icon offers is 50 by 50, which matches the toolbar's icon
        // size checked below.
        EXPECT_EQ(action->icon().availableSizes().value(0), QSize(50, 50));
    }
    EXPECT_EQ(frame.ToolBar()->iconSize(), QSize(50, 50));
}

// A command's one action draws its menu icon in the menu and its 50 x 50 picture on the toolbar, on a screen of
// any scale: a menu never gets the toolbar picture made small.
TEST(MainFrame, MenuAndToolbarShareAnActionYetKeepTheirOwnPictures)
{
    CMainFrame frame;
    struct Case {
        int id;
        const char* menuIcon;
        const char* toolBarIcon;
    };
    const Case cases[] = {
        {ID_OPEN_DATABASE, "menu_open.png", "tb_open.png"},
        {ID_SAVE_OBJECTS, "menu_save.png", "tb_save.png"},
        {ID_SOFTWARE_HELP, "menu_help.png", "tb_help.png"},
    };
    // This renders an icon at side by side logical pixels for a given screen scale. Comparing the
    // QImages compares them pixel by pixel.
    const auto image = [](const QIcon& icon, int side, qreal scale) {
        return icon.pixmap(QSize(side, side), scale).toImage();
    };
    for (const Case& c : cases) {
        QAction* action = frame.MenuAction(c.id);
        // The menu and the toolbar share one action object, so only the size asked for can choose
        // the picture.
        ASSERT_EQ(action, frame.ToolBarAction(c.id));
        const QIcon menu(QStringLiteral(":/res/") + QLatin1String(c.menuIcon));
        const QIcon toolBar(QStringLiteral(":/res/") + QLatin1String(c.toolBarIcon));
        for (qreal scale : {1.0, 2.0, 3.0}) {
            SCOPED_TRACE(std::to_string(c.id) + " at scale " + std::to_string(scale));
            // At scales 2 and 3, the 16-pixel request must still give the menu picture, not the
            // 50-pixel toolbar picture scaled down.
            EXPECT_EQ(image(action->icon(), 16, scale), image(menu, 16, scale));
            EXPECT_EQ(image(action->icon(), 50, scale), image(toolBar, 50, scale));
        }
    }
}

// The menus' keys work wherever the menu bar stands: docked on the left or the right it is
// hidden behind its buttons, yet Ctrl+S still reaches Save.
TEST(MainFrame, MenuKeysWorkWithTheMenuBarOnAnySide)
{
    CMainFrame frame;
    QAction* save = frame.MenuAction(ID_SAVE_OBJECTS);
    // The frame's own slots are cut from Save, so Ctrl+S runs no real save, and the spy only
    // counts triggers.
    QObject::disconnect(save, &QAction::triggered, &frame, nullptr);
    QSignalSpy saves(save, &QAction::triggered);
    frame.show();
    frame.activateWindow();
    // Shortcuts reach the frame only while it is the active window.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&frame));
    for (Qt::ToolBarArea area : {Qt::LeftToolBarArea, Qt::RightToolBarArea, Qt::BottomToolBarArea, Qt::TopToolBarArea}) {
        SCOPED_TRACE(int(area));
        // The menu toolbar is moved to each side in turn. processEvents lets the layout settle
        // before the key press. Exactly one trigger must follow: neither none nor two.
        frame.addToolBar(area, frame.MenuToolBar());
        QCoreApplication::processEvents();
        saves.clear();
        QTest::keyClick(&frame, Qt::Key_S, Qt::ControlModifier);
        EXPECT_EQ(saves.count(), 1);
    }
}

TEST(MainFrame, SplitterStartsWithTheTreeAt310AndKeepsBothPanesAtLeast100Wide)
{
    CMainFrame frame;
    frame.show();
    // The splitter reports real sizes only once the window has been exposed.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&frame));
    const QList<int> sizes = frame.Splitter()->sizes();
    ASSERT_EQ(sizes.size(), 2);
    EXPECT_EQ(sizes[0], 310);
    EXPECT_EQ(frame.LeftView()->minimumWidth(), 100);
    EXPECT_EQ(frame.RightView()->minimumWidth(), 100);
    // Asking for a 5-pixel pane must leave it at no less than its 100-pixel minimum, on either
    // side.
    frame.Splitter()->setSizes({5, 5000});
    EXPECT_GE(frame.Splitter()->sizes()[0], 100);
    frame.Splitter()->setSizes({5000, 5});
    EXPECT_GE(frame.Splitter()->sizes()[1], 100);
}

TEST(MainFrame, StatusControlsFollowTheWidthAfterAResize)
{
    CMainFrame frame;
    frame.show();
    frame.StatusText()->Show(true);
    frame.Progress()->Show(true);
    frame.StopButton()->Show(true);
    for (const int width : {1116, 1300, 1777}) {
        SCOPED_TRACE(width);
        frame.resize(width, 800);
        QCoreApplication::processEvents();
        // The status bar spans the whole frame. For example, at a width of 1300 the text runs from
        // 0 to 130, the bar from 132 to 1202, and the stop button from 1200 to 1298.
        const int cx = frame.StatusBar()->width();
        ASSERT_EQ(cx, width);
        const QRect text = frame.StatusText()->geometry();
        const QRect bar = frame.Progress()->geometry();
        const QRect stop = frame.StopButton()->geometry();
        EXPECT_EQ(text.left(), 0);
        EXPECT_EQ(text.right() + 1, 130);
        EXPECT_EQ(bar.left(), 132);
        EXPECT_EQ(bar.right() + 1, cx - 98);
        EXPECT_EQ(stop.left(), cx - 100);
        EXPECT_EQ(stop.right() + 1, cx - 2);
        EXPECT_EQ(bar.top(), 2);
        EXPECT_EQ(stop.top(), 2);
        // The bar starts 2 pixels down and is 5 pixels shorter than the status bar.
        EXPECT_EQ(bar.height(), frame.StatusBar()->height() - 5);
        EXPECT_LE(stop.bottom(), frame.StatusBar()->height() - 1);
    }
}

TEST(MainFrame, StopButtonIsRedAndBlueUnderTheMouse)
{
    CMainFrame frame;
    frame.show();
    CMFCButtonEx* stop = frame.StopButton();
    stop->Show(true);
    QCoreApplication::processEvents();
    // Pixel (2, 2) lies inside the button's background. An enter event at (5, 5) turns it blue,
    // and the leave event turns it red again.
    const QPoint corner(2, 2);
    EXPECT_EQ(PixelOf(stop, corner.x(), corner.y()), QColor(255, 0, 0));
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), stop->mapToGlobal(QPointF(5, 5)));
    QApplication::sendEvent(stop, &enter);
    EXPECT_EQ(PixelOf(stop, corner.x(), corner.y()), QColor(63, 72, 204));
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(stop, &leave);
    EXPECT_EQ(PixelOf(stop, corner.x(), corner.y()), QColor(255, 0, 0));
    EXPECT_EQ(stop->text(), QStringLiteral("Stop"));
    EXPECT_EQ(stop->cursor().shape(), Qt::PointingHandCursor);
    // The caption is drawn in white.
    const QImage image = stop->grab().toImage();
    // At least one pixel of the grabbed button must lie within 32 of white, by the helper's
    // measure, for the white caption.
    EXPECT_LT(NearestColourDistance(image, image.rect(), Qt::white), 32);
}

TEST(MainFrame, EngineUpdatesOfTheStatusControlsShowTheLatestValue)
{
    CMainFrame frame;
    frame.show();
    IStatusText* text = frame.StatusText();
    IProgressBar* bar = frame.Progress();
    bar->SetRange(0, 100);
    // The 5000 updates run without any event processing in between, so only the last text and
    // position need to show afterwards.
    for (int row = 1; row <= 5000; ++row) {
        text->SetText(QStringLiteral("Records: ") + QString::number(row));
        bar->SetPos(row % 101);
    }
    QCoreApplication::processEvents();
    EXPECT_EQ(frame.StatusText()->text(), QStringLiteral("Records: 5000"));
    // 5000 % 101 is 51, the position set last.
    EXPECT_EQ(frame.Progress()->value(), 5000 % 101);

    // A later update replaces a shown one; a position outside the range shows at its end.
    text->SetText(QStringLiteral("  Enumerating columns..."));
    struct Case {
        int pos;
        int shown;
    };
    // Positions outside 0 to 100 are held at the nearest end: 150 shows 100 and -5 shows 0.
    for (const Case c : {Case {150, 100}, Case {-5, 0}, Case {42, 42}}) {
        bar->SetPos(c.pos);
        QCoreApplication::processEvents();
        EXPECT_EQ(frame.Progress()->value(), c.shown) << c.pos;
    }
    EXPECT_EQ(frame.StatusText()->text(), QStringLiteral("  Enumerating columns..."));
}

TEST(MainFrame, ToolbarBackgroundIsWhiteWithTheLogoOnlyWhenWiderThan400)
{
    const QImage logo = QImage(QStringLiteral(":/res/logo.png")).convertToFormat(QImage::Format_RGB32);
    ASSERT_FALSE(logo.isNull());
    // The widths 400 and 401 straddle the threshold, and 900 leaves room for the whole logo.
    for (const int width : {400, 401, 900}) {
        SCOPED_TRACE(width);
        QImage bar(width, 60, QImage::Format_RGB32);
        // The black fill makes any pixel the painter leaves untouched fail both the white test and
        // the logo test.
        bar.fill(Qt::black);
        {
            QPainter painter(&bar);
            CTramoVisualManager2007::OnFillBarBackground(painter, bar.rect());
        }
        bool allWhite = true;
        bool matchesLogo = true;
        for (int y = 0; y < bar.height(); ++y) {
            for (int x = 0; x < bar.width(); ++x) {
                const QColor c = bar.pixelColor(x, y);
                allWhite = allWhite && c == QColor(Qt::white);
                // This maps a bar pixel into logo coordinates, with the logo placed at the bottom
                // right. Pixels with a negative coordinate lie outside the logo and must be white.
                const int lx = x - (width - logo.width());
                const int ly = y - (bar.height() - logo.height());
                const QColor expected = (lx >= 0 && ly >= 0) ? logo.pixelColor(lx, ly) : QColor(Qt::white);
                matchesLogo = matchesLogo && c == expected;
            }
        }
        if (width <= 400)
            EXPECT_TRUE(allWhite);
        else
            EXPECT_TRUE(matchesLogo);
    }

    // The real toolbar: white, with the logo at its bottom right.
    CMainFrame frame;
    frame.show();
    const QImage real = frame.ToolBar()->grab().toImage();
    // One point lies 30 by 20 pixels inside the logo's top left corner and must match the logo.
    // The point 5 pixels left of the logo, near the bottom, must be white.
    const QPoint inLogo(real.width() - logo.width() + 30, real.height() - logo.height() + 20);
    EXPECT_EQ(real.pixelColor(inLogo), logo.pixelColor(30, 20));
    EXPECT_EQ(real.pixelColor(real.width() - logo.width() - 5, real.height() - 3), QColor(Qt::white));
}

TEST(MainFrame, AlwaysStartsInTheBlueLookAndStores215)
{
    // The look value 210 is stored before construction. The frame ignores it, uses 215, writes 215
    // back and applies a style sheet.
    QSettings().setValue(CMainFrame::AppLookKey(), 210);
    CMainFrame frame;
    EXPECT_EQ(frame.AppLook(), 215u);
    EXPECT_EQ(QSettings().value(CMainFrame::AppLookKey()).toInt(), 215);
    EXPECT_FALSE(frame.styleSheet().isEmpty());
}

} // namespace
