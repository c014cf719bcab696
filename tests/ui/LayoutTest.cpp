// The window's layout kept in the settings: place, size and maximised state, the splitter, the
// bars' places and the toolbars' buttons, put back on the screens there are at the next start.
#include "UiTestSupport.h"

#include "ui/MainFrame.h"
#include "ui/SQLiteApp.h"
#include "ui/SQLiteOpenFile.h"
#include "ui/ToolBars.h"
#include "ui/VisualManager.h"

#include <QScreen>
#include <QSettings>
#include <QSplitter>
#include <QTemporaryDir>
#include <QTest>
#include <QUuid>

namespace {

using platform::MbResult;

// PlaceOnScreens is given the saved rectangle, the screens there are now and the window manager's
// frame, and each case gives the client rectangle expected back. A place that fits is kept, one
// too large is cut to the screen less the frame, and one past an edge is slid back in. In "mostly
// on the second screen", 880 of the 1000 pixels of width lie on the right screen, so it moves onto
// that screen at x 1920 + 4 = 1924.
TEST(Layout, APlaceIsPutWhollyOnAScreenThatExistsNow)
{
    // Left, top, right and bottom frame widths: on the 1366 x 768 screen the largest client area
    // is (4, 30, 1366 - 8, 768 - 34), that is (4, 30, 1358, 734), and a 1200-wide place whose
    // right edge passes 1362 moves to x 1362 - 1200 = 162.
    const QMargins frame(4, 30, 4, 4);
    const QRect wide(0, 0, 1920, 1080);
    const QRect small(0, 0, 1366, 768);
    const QRect right(1920, 0, 1280, 1024);
    const struct {
        const char* what;
        QRect saved;
        QList<QRect> screens;
        QRect placed;
    } cases[] = {
        {"fits as it is", {100, 120, 1200, 800}, {wide}, {100, 120, 1200, 800}},
        {"saved on a larger screen", {0, 0, 2500, 1400}, {small}, {4, 30, 1358, 734}},
        {"its right edge off the screen", {900, 100, 1200, 600}, {small}, {162, 100, 1200, 600}},
        {"above and left of the screen", {-300, -50, 800, 600}, {wide}, {4, 30, 800, 600}},
        {"on a screen that is gone", {2100, 100, 1100, 800}, {wide}, {816, 100, 1100, 800}},
        {"on the second screen", {2100, 100, 1000, 800}, {wide, right}, {2100, 100, 1000, 800}},
        {"mostly on the second screen", {1800, 100, 1000, 800}, {wide, right}, {1924, 100, 1000, 800}},
        {"larger than the second screen", {2000, 0, 2000, 2000}, {wide, right}, {1924, 30, 1272, 990}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(CMainFrame::PlaceOnScreens(c.saved, c.screens, frame), c.placed);
    }
}

TEST(Layout, PlaceSizeSplitterBarsAndButtonsComeBackAndOnlyOnTheScreen)
{
    ScriptedMessageBoxes boxes;
    QTemporaryDir folder;
    const QString file = folder.filePath("layout.ini");
    const QRect place(40, 50, 1200, 820);
    {
        CMainFrame first;
        first.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&first));
        first.setGeometry(place);
        first.addToolBar(Qt::LeftToolBarArea, first.ToolBar());
        first.addToolBar(Qt::BottomToolBarArea, first.MenuToolBar());
        first.ToolBars()->SetButtonVisible(first.ToolBar(), 3, false);
        // Its title is Mine, yet the restored frame finds it by the name UserToolBar1.
        CCustomToolBar* mine = first.ToolBars()->CreateUserToolBar("Mine");
        first.ToolBars()->InsertCommand(mine, 0, ID_HOME_PAGE);
        first.addToolBar(Qt::RightToolBarArea, mine);
        first.Splitter()->setSizes({420, 700});
        // Lets the pending geometry and toolbar moves take effect before the place is checked and
        // saved.
        QCoreApplication::processEvents();
        ASSERT_EQ(first.geometry(), place);
        // The QSettings object is destroyed at the end of the block, which writes what SaveLayout
        // put in it to the file for the next block to read.
        QSettings settings(file, QSettings::IniFormat);
        first.SaveLayout(settings);
    }
    {
        CMainFrame again;
        QSettings settings(file, QSettings::IniFormat);
        // The layout is restored before the window is shown, and it is compared only after the
        // window is exposed.
        again.RestoreLayout(settings);
        again.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&again));
        QCoreApplication::processEvents();
        EXPECT_EQ(again.geometry(), place);
        EXPECT_FALSE(again.isMaximized());
        EXPECT_EQ(again.toolBarArea(again.ToolBar()), Qt::LeftToolBarArea);
        EXPECT_EQ(again.toolBarArea(again.MenuToolBar()), Qt::BottomToolBarArea);
        EXPECT_FALSE(again.ToolBar()->Buttons()[3].visible);
        CCustomToolBar* mine = again.ToolBars()->ToolBarNamed("UserToolBar1");
        ASSERT_TRUE(mine);
        EXPECT_EQ(again.toolBarArea(mine), Qt::RightToolBarArea);
        EXPECT_EQ(mine->Buttons().size(), 1u);
        EXPECT_EQ(again.Splitter()->sizes().value(0), 420);
    }
    // Saved maximised on a screen larger than this one (1600 x 1000): it comes back maximised,
    // and its normal place lies on this screen, the window manager's frame as it was saved
    // included.
    {
        QSettings settings(file, QSettings::IniFormat);
        settings.setValue("Workspace/WindowRect", QRect(1500, 900, 2400, 1500));
        settings.setValue("Workspace/WindowFrame", QVariantList {3, 20, 5, 6});
        settings.setValue("Workspace/WindowMaximized", true);
    }
    CMainFrame big;
    QSettings settings(file, QSettings::IniFormat);
    big.RestoreLayout(settings);
    // This frame is never shown, so the state flags are read rather than isMaximized.
    EXPECT_TRUE(big.windowState() & Qt::WindowMaximized);
    const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
    // The normal place is the available area less the saved frame: for an available area of (0, 0,
    // 1600, 1000) that is (3, 20, 1592, 974).
    EXPECT_EQ(big.geometry(), available.adjusted(3, 20, -5, -6));
}

// A restart: the layout of the window as it was closed comes back with the next start, from
// the program's own settings (in the tests, a private folder).
TEST(Layout, TheNextStartShowsTheWindowAsTheLastOneWasClosed)
{
    // Answers Yes to the questions asked, so each close below is accepted and returns true.
    ScriptedMessageBoxes boxes(MbResult::Yes);
    // A name no earlier run has used, so the first start finds none of its own settings from
    // before.
    const QString name = QStringLiteral("psv-layout-test-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    const QRect place(60, 70, 1180, 800);
    {
        CSQLiteApp app(name);
        // The Database Selection dialog is rejected, so the app starts with no database open.
        WhenModal<CSQLiteOpenFile>([](CSQLiteOpenFile* dialog) { dialog->reject(); });
        ASSERT_TRUE(app.InitInstance());
        CMainFrame* frame = app.MainFrame();
        frame->setGeometry(place);
        frame->ToolBars()->SetButtonVisible(frame->ToolBar(), 1, false);
        QCoreApplication::processEvents();
        EXPECT_TRUE(frame->close());
    }
    // Read after the first app is gone: the place was written when its window closed.
    EXPECT_EQ(QSettings().value("Workspace/WindowRect").toRect(), place);
    EXPECT_EQ(QSettings().value("Workspace/ApplicationLook").toInt(), 215);
    {
        CSQLiteApp app(name);
        WhenModal<CSQLiteOpenFile>([](CSQLiteOpenFile* dialog) { dialog->reject(); });
        ASSERT_TRUE(app.InitInstance());
        EXPECT_EQ(app.MainFrame()->geometry(), place);
        EXPECT_FALSE(app.MainFrame()->ToolBar()->Buttons()[1].visible);
        EXPECT_TRUE(app.MainFrame()->close());
    }
    // Later tests start from the first layout again.
    QSettings settings;
    for (const char* key : {"WindowRect", "WindowFrame", "WindowMaximized", "BarPlaces", "Splitter", "ToolBars"})
        settings.remove(QStringLiteral("Workspace/") + QLatin1String(key));
}

} // namespace
