// The shell on a virtual screen under a real window manager (started by run_under_wm.sh): the
// window manager is asked to minimise and restore windows with xdotool, and what it did is read
// back from the X properties it sets (xprop, xwininfo) as well as from the widgets.
// Screenshots go to $PSV_WM_SHOTS when it names a folder.
#include "FakeFrame.h"
#include "UiTestSupport.h"

#include "fixtures/DbBuilder.h"
#include "platform/Clock.h"
#include "platform/FileSystem.h"
#include "platform/SingleInstanceLock.h"
#include "ui/CustomButtons.h"
#include "ui/LockKeys.h"
#include "ui/MessageBoxes.h"
#include "ui/Panes.h"
#include "ui/ProgressDialogs.h"
#include "ui/SQLiteApp.h"
#include "ui/SQLiteOpenFile.h"
#include "ui/SaveSQLiteFile.h"
#include "ui/ShellOpen.h"
#include "ui/StatusControls.h"
#include "ui/ToolBars.h"
#include "ui/VisualManager.h"

#include <QCursor>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QStatusBar>
#include <QPixmap>
#include <QProcess>
#include <QRegularExpression>
#include <QScreen>
#include <QSet>
#include <QSettings>
#include <QSplitter>
#include <QStyle>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QUuid>

#include <cerrno>
#include <optional>
#include <set>

namespace {

// _MOTIF_WM_HINTS: which fields are given, then the functions and decorations allowed.
constexpr unsigned kMwmHintsFunctions = 0x1;
constexpr unsigned kMwmFuncClose = 0x20;
constexpr unsigned kMwmFuncMinimize = 0x08;
constexpr unsigned kMwmFuncMaximize = 0x10;
constexpr unsigned kMwmDecorMinimize = 0x20;
constexpr unsigned kMwmDecorMaximize = 0x40;

QString RunTool(const QString& program, const QStringList& args)
{
    QProcess process;
    process.start(program, args);
    if (!process.waitForFinished(10000))
        return {};
    return QString::fromLocal8Bit(process.readAllStandardOutput());
}

QString Id(QWidget* w)
{
    return QString::number(w->winId());
}

void XDo(const QString& command, QWidget* w)
{
    RunTool(QStringLiteral("xdotool"), {command, Id(w)});
}

// "Normal", "Iconic" or "Withdrawn", as the window manager set it.
QString WmState(QWidget* w)
{
    const QRegularExpressionMatch m =
        QRegularExpression(QStringLiteral("window state: (\\w+)")).match(RunTool(QStringLiteral("xprop"), {QStringLiteral("-id"), Id(w), QStringLiteral("WM_STATE")}));
    return m.hasMatch() ? m.captured(1) : QStringLiteral("Withdrawn");
}

// True when the window is mapped and on screen.
bool Viewable(QWidget* w)
{
    return RunTool(QStringLiteral("xwininfo"), {QStringLiteral("-id"), Id(w)}).contains(QStringLiteral("IsViewable"));
}

struct MotifHints {
    bool found = false;
    unsigned flags = 0;
    unsigned functions = 0;
    unsigned decorations = 0;
};

MotifHints ReadMotifHints(QWidget* w)
{
    const QString text = RunTool(QStringLiteral("xprop"), {QStringLiteral("-id"), Id(w), QStringLiteral("_MOTIF_WM_HINTS")});
    const QRegularExpressionMatch m =
        QRegularExpression(QStringLiteral("= (0x[0-9a-f]+), (0x[0-9a-f]+), (0x[0-9a-f]+)")).match(text);
    MotifHints hints;
    if (m.hasMatch()) {
        hints.found = true;
        hints.flags = m.captured(1).toUInt(nullptr, 16);
        hints.functions = m.captured(2).toUInt(nullptr, 16);
        hints.decorations = m.captured(3).toUInt(nullptr, 16);
    }
    return hints;
}

// Saves the screen to $PSV_WM_SHOTS once it has stopped changing: two grabs in a row alike, with
// step run before each (it runs events: the pump during a job), or after three seconds.
void Screenshot(const QString& name, const std::function<void()>& step = [] { QCoreApplication::processEvents(); })
{
    const QString folder = qEnvironmentVariable("PSV_WM_SHOTS");
    if (folder.isEmpty())
        return;
    const QDeadlineTimer deadline(3000);
    QImage last;
    for (;;) {
        step();
        const QImage now = QGuiApplication::primaryScreen()->grabWindow(0).toImage();
        if (now == last || deadline.hasExpired()) {
            now.save(folder + QLatin1Char('/') + name + QStringLiteral(".png"));
            return;
        }
        last = now;
    }
}

// Goes on with a long job (a pump at every yield, as during a walk) until pred holds.
bool WorkUntil(CMainFrame& frame, const std::function<bool()>& pred, int ms = 8000)
{
    const QDeadlineTimer deadline(ms);
    while (!pred()) {
        if (deadline.hasExpired())
            return false;
        frame.Parser()->Yield();
    }
    return true;
}

// Goes on with the job for ms milliseconds; false as soon as pred does not hold. The time is
// what is checked: that a window stays as it is while the job goes on.
bool WorkWhile(CMainFrame& frame, const std::function<bool()>& pred, int ms)
{
    const QDeadlineTimer deadline(ms);
    while (!deadline.hasExpired()) {
        if (!pred())
            return false;
        frame.Parser()->Yield();
    }
    return pred();
}

// Runs events for ms milliseconds; false as soon as pred does not hold (WorkWhile with no job).
bool Holds(const std::function<bool()>& pred, int ms)
{
    const QDeadlineTimer deadline(ms);
    while (!deadline.hasExpired()) {
        if (!pred())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return pred();
}

class WindowManagerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        frame.show();
        ASSERT_TRUE(WaitFor([&] { return WmState(&frame) == QStringLiteral("Normal") && Viewable(&frame); }));
    }

    ScriptedMessageBoxes boxes;
    FakeFrame frame;
};

TEST_F(WindowManagerTest, MinimiseAndRestoreDuringALongSave)
{
    CSavingProcessDlg* saving = frame.SavingDialog();
    auto restored = [&] {
        return !frame.isMinimized() && WmState(&frame) == QStringLiteral("Normal") && Viewable(&frame)
            && saving->isVisible() && !saving->isMinimized() && Viewable(saving);
    };
    frame.yields = 1;
    frame.onYield = [&](int) {
        // The saving dialog is shown and the program has heard so (it is exposed and active)
        // before the window manager is asked to minimise anything.
        ASSERT_TRUE(WorkUntil(frame, [&] {
            return Viewable(saving) && saving->windowHandle()->isExposed() && saving->isActiveWindow();
        }));
        auto work = [&] { frame.Parser()->Yield(); };
        Screenshot(QStringLiteral("save-running"), work);
        // Minimised from the frame's caption or from the saving dialog's (which takes the frame
        // along); back by a task bar's activate request or by a plain map request.
        struct Way {
            QWidget* minimised;
            QString restore;
        };
        for (const Way& w : {Way {&frame, QStringLiteral("windowactivate")}, Way {&frame, QStringLiteral("windowmap")},
                             Way {saving, QStringLiteral("windowactivate")}}) {
            const QString& way = w.restore;
            SCOPED_TRACE((way + (w.minimised == &frame ? QStringLiteral(" frame") : QStringLiteral(" dialog"))).toStdString());
            XDo(QStringLiteral("windowminimize"), w.minimised);
            EXPECT_TRUE(WorkUntil(frame, [&] {
                return frame.isMinimized() && WmState(&frame) == QStringLiteral("Iconic") && !saving->isVisible()
                    && !Viewable(saving);
            }));
            // Minimised it stays while the job goes on.
            EXPECT_TRUE(WorkWhile(frame, [&] { return frame.isMinimized() && !Viewable(saving); }, 1000));
            Screenshot(QStringLiteral("save-minimised"), work);
            XDo(way, &frame);
            EXPECT_TRUE(WorkUntil(frame, restored));
            // Back it stays, the saving dialog with it, and the whole frame is on the screen.
            EXPECT_TRUE(WorkWhile(frame, restored, 2000));
            EXPECT_TRUE(frame.screen()->availableGeometry().contains(frame.frameGeometry()));
            Screenshot(QStringLiteral("save-restored-by-") + way, work);
        }
    };
    frame.OnSave();
    EXPECT_FALSE(frame.IsBusy());
    EXPECT_TRUE(WaitFor([&] { return !Viewable(saving) && Viewable(&frame); }));
}

TEST_F(WindowManagerTest, ReadingDialogStaysMinimisedWithTheFrameAndComesBackWithIt)
{
    QTemporaryDir folder;
    QFile file(folder.filePath(QStringLiteral("chosen.db")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    CCDatabaseAdd* reading = frame.DatabaseAddDialog();
    WhenModal<CSQLiteOpenFile>([&](CSQLiteOpenFile* dialog) {
        dialog->m_strPath = file.fileName();
        dialog->OnRecover();
    });
    frame.yields = 1;
    frame.onYield = [&](int) {
        ASSERT_TRUE(WorkUntil(frame, [&] { return Viewable(reading); }));
        XDo(QStringLiteral("windowminimize"), &frame);
        EXPECT_TRUE(WorkUntil(frame, [&] { return frame.isMinimized() && !Viewable(reading); }));
        EXPECT_TRUE(WorkWhile(frame, [&] { return frame.isMinimized() && !Viewable(&frame) && !Viewable(reading); }, 1500));
        XDo(QStringLiteral("windowactivate"), &frame);
        auto back = [&] { return !frame.isMinimized() && Viewable(&frame) && Viewable(reading); };
        EXPECT_TRUE(WorkUntil(frame, back));
        EXPECT_TRUE(WorkWhile(frame, back, 1500));
        Screenshot(QStringLiteral("open-restored"), [&] { frame.Parser()->Yield(); });
    };
    frame.OnOpen();
    EXPECT_TRUE(WaitFor([&] { return !Viewable(reading); }));
}

TEST_F(WindowManagerTest, DatabaseSelectionHasNoMinimiseBoxAndCannotStayMinimised)
{
    bool checked = false;
    WhenModal<CSQLiteOpenFile>([&](CSQLiteOpenFile* dialog) {
        checked = true;
        ASSERT_TRUE(WaitFor([&] { return Viewable(dialog) && WmState(dialog) == QStringLiteral("Normal"); }));
        const MotifHints hints = ReadMotifHints(dialog);
        ASSERT_TRUE(hints.found);
        EXPECT_TRUE(hints.flags & kMwmHintsFunctions);
        EXPECT_TRUE(hints.functions & kMwmFuncClose);
        EXPECT_FALSE(hints.functions & (kMwmFuncMinimize | kMwmFuncMaximize));
        EXPECT_FALSE(hints.decorations & (kMwmDecorMinimize | kMwmDecorMaximize));
        Screenshot(QStringLiteral("database-selection"));
        // A window manager that offers a minimise box all the same: the dialog comes back and stays.
        XDo(QStringLiteral("windowminimize"), dialog);
        auto shown = [&] {
            return Viewable(dialog) && WmState(dialog) == QStringLiteral("Normal") && !dialog->isMinimized()
                && Viewable(&frame);
        };
        EXPECT_TRUE(WaitFor([&] { return WmState(dialog) == QStringLiteral("Iconic") || dialog->isMinimized(); }, 3000))
            << "the window manager did not minimise the dialog at all";
        EXPECT_TRUE(WaitFor(shown));
        EXPECT_TRUE(Holds(shown, 1500));
        Screenshot(QStringLiteral("database-selection-after-minimise"));
        dialog->reject();
    });
    frame.OnOpen();
    EXPECT_TRUE(checked);
}

TEST_F(WindowManagerTest, AnOwnerlessBoxMinimisedOnItsOwnComesBack)
{
    // The second instance's message has no owner: nothing else would bring it back (a modal
    // dialog is also raised by Qt when its blocked main window is activated).
    ui::CMessageBoxDlg box({QStringLiteral("An instance of the Pramblewick SQLite Viewer is already running."),
                            platform::ProgramCaption(), platform::MbIcon::Information, platform::MbButtons::Ok,
                            nullptr});
    box.show();
    ASSERT_TRUE(WaitFor([&] { return Viewable(&box) && WmState(&box) == QStringLiteral("Normal"); }));
    XDo(QStringLiteral("windowminimize"), &box);
    EXPECT_TRUE(WaitFor([&] { return WmState(&box) == QStringLiteral("Iconic") || box.isMinimized(); }, 3000));
    auto shown = [&] { return Viewable(&box) && WmState(&box) == QStringLiteral("Normal") && !box.isMinimized(); };
    EXPECT_TRUE(WaitFor(shown));
    EXPECT_TRUE(Holds(shown, 1000));
}

TEST_F(WindowManagerTest, ProgressDialogsAndMessageBoxesAskForTheirCaptionButtonsOnly)
{
    ui::CMessageBoxDlg question({QStringLiteral("Do you want to stop processing?"), platform::ProgramCaption(),
                                 platform::MbIcon::Question, platform::MbButtons::YesNo, &frame});
    ui::CMessageBoxDlg notice({QStringLiteral("Please, stop the current process."), platform::ProgramCaption(),
                               platform::MbIcon::Information, platform::MbButtons::Ok, &frame});
    struct Case {
        const char* what;
        QWidget* window;
        bool closeBox;
    };
    const Case cases[] = {
        {"reading progress", frame.DatabaseAddDialog(), false},
        {"saving progress", frame.SavingDialog(), false},
        {"question box", &question, true},
        {"notice box", &notice, true},
    };
    int x = 20;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.window->move(x, 420);
        x += 330;
        c.window->show();
        ASSERT_TRUE(WaitFor([&] { return Viewable(c.window); }));
        const MotifHints hints = ReadMotifHints(c.window);
        ASSERT_TRUE(hints.found);
        EXPECT_TRUE(hints.flags & kMwmHintsFunctions);
        EXPECT_EQ(bool(hints.functions & kMwmFuncClose), c.closeBox);
        EXPECT_FALSE(hints.functions & (kMwmFuncMinimize | kMwmFuncMaximize));
    }
    Screenshot(QStringLiteral("dialogs-and-message-boxes"));
    for (const Case& c : cases)
        c.window->hide();
}

TEST_F(WindowManagerTest, LockIndicatorsLightWithTheKeyboardsLocks)
{
    struct Case {
        const char* key;
        int indicator;
    };
    for (const Case c : {Case {"Caps_Lock", 0}, Case {"Num_Lock", 1}}) {
        SCOPED_TRACE(c.key);
        const bool before = frame.LockIndicator(c.indicator)->isEnabled();
        RunTool(QStringLiteral("xdotool"), {QStringLiteral("key"), QString::fromLatin1(c.key)});
        EXPECT_TRUE(WaitFor([&] { return frame.LockIndicator(c.indicator)->isEnabled() != before; }));
        if (!before)
            Screenshot(QStringLiteral("lock-") + QString::fromLatin1(c.key));
        RunTool(QStringLiteral("xdotool"), {QStringLiteral("key"), QString::fromLatin1(c.key)});
        EXPECT_TRUE(WaitFor([&] { return frame.LockIndicator(c.indicator)->isEnabled() == before; }));
    }
}

TEST_F(WindowManagerTest, OnA1366x768ScreenTheStatusBarAndStopStayOnScreen)
{
    const QRect available = frame.screen()->availableGeometry();
    ASSERT_EQ(frame.screen()->geometry().size(), QSize(1366, 768));
    // As the window manager placed it.
    EXPECT_TRUE(WaitFor([&] { return available.contains(frame.frameGeometry()); }))
        << "frame at " << frame.frameGeometry().y() << " height " << frame.frameGeometry().height();
    frame.StopButton()->Show(true);
    frame.Progress()->Show(true);
    auto onScreen = [&](QWidget* w) {
        return available.contains(QRect(w->mapToGlobal(QPoint(0, 0)), w->size()));
    };
    // At its smallest, and maximised.
    frame.resize(frame.minimumSize());
    EXPECT_TRUE(WaitFor([&] { return frame.size() == frame.minimumSize(); }));
    EXPECT_LE(frame.frameGeometry().height(), available.height());
    frame.move(available.topLeft());
    EXPECT_TRUE(WaitFor([&] { return onScreen(frame.StopButton()) && onScreen(frame.StatusBar()); }));
    frame.showMaximized();
    EXPECT_TRUE(WaitFor([&] { return frame.isMaximized() && onScreen(frame.StopButton()) && onScreen(frame.StatusBar()); }));
    Screenshot(QStringLiteral("maximised-1366x768"));
    frame.showNormal();
    frame.StopButton()->Show(false);
    frame.Progress()->Show(false);
}

// A save into a folder that takes no files, with All Media Files ticked, through the real window
// and its real message boxes: once a box per record came up there, and Stop sat under them.
TEST(WindowManagerSave, AReadOnlyFolderWithMediaFilesGivesAtMostOneBox)
{
    TestFolders folders;
    platform::SetClockForTests([] { return platform::LocalTime {2026, 3, 5, 9, 4, 7}; });
    const QString db = folders.Path(QStringLiteral("pictures.db"));
    {
        DbBuilder b(db);
        b.Exec("CREATE TABLE pics(name TEXT, pic BLOB)");
        b.Exec("WITH RECURSIVE c(x) AS (SELECT 0 UNION ALL SELECT x + 1 FROM c WHERE x < 499) "
               "INSERT INTO pics SELECT 'picture ' || x, X'FFD8FFE000104A46494600' FROM c");
    }
    const QString target = folders.Path(QStringLiteral("out"));
    QDir().mkpath(target);
    // The media folder of the table cannot be made: the file system is read-only there.
    platform::SetFileFaultForTests([&](platform::FileStep step, const QString& path, qint64&) {
        return step == platform::FileStep::CreateFolder && path.contains(QStringLiteral("/Media Files/")) ? EROFS : 0;
    });
    ui::SetShellOpenerForTests([](const QString&) { return true; });
    // The program's own boxes, shown for real; each one seen on the screen is counted and closed.
    int asked = 0;
    platform::MessageBoxHandler previous = platform::SetMessageBoxHandler([&](const platform::MessageBoxRequest& r) {
        ++asked;
        return ui::ShowQtMessageBox(r);
    });
    std::set<QWidget*> boxesSeen;
    QString completion;
    CMainFrame frame;
    frame.show();
    ASSERT_TRUE(WaitFor([&] { return Viewable(&frame); }));
    QTimer driver;
    bool driving = false;
    QObject::connect(&driver, &QTimer::timeout, [&] {
        if (driving)
            return;
        driving = true;
        QWidget* modal = QApplication::activeModalWidget();
        if (auto* open = qobject_cast<CSQLiteOpenFile*>(modal)) {
            open->m_strPath = db;
            open->OnRecover();
        } else if (auto* dialog = qobject_cast<CSaveSQLiteFile*>(modal)) {
            dialog->TypeButton(EXPORT_CSV)->click();
            dialog->PathEdit()->setText(target);
            dialog->OkButton()->click();
        } else if (auto* box = qobject_cast<ui::CMessageBoxDlg*>(modal)) {
            if (Viewable(box) && boxesSeen.insert(box).second) {
                Screenshot(QStringLiteral("save-read-only-box"));
                box->Buttons().front()->click();
            }
        } else if (auto* done = qobject_cast<CErrorDlg*>(modal)) {
            if (Viewable(done)) {
                completion = done->MessageBox()->toPlainText();
                Screenshot(QStringLiteral("save-read-only-completed"));
                done->reject();
            }
        }
        driving = false;
    });
    driver.start(20);
    frame.OnOpen();
    QTreeWidgetItem* root = frame.LeftView()->GetTreeCtrl()->topLevelItem(0);
    ASSERT_TRUE(root);
    root->setCheckState(0, Qt::Checked);
    CLeftView::SetCheckRecursive(root, Qt::Checked);
    frame.OnSave();
    driver.stop();

    EXPECT_LE(asked, 1);
    EXPECT_LE(boxesSeen.size(), 1u);
    EXPECT_FALSE(completion.isEmpty());
    EXPECT_FALSE(completion.contains(QStringLiteral("successfully"))) << completion.toStdString();
    EXPECT_TRUE(completion.contains(platform::ErrorText(EROFS))) << completion.toStdString();
    // The window answers afterwards.
    EXPECT_FALSE(frame.IsBusy());
    EXPECT_TRUE(Viewable(&frame));
    platform::SetMessageBoxHandler(std::move(previous));
    ui::SetShellOpenerForTests({});
    platform::SetFileFaultForTests({});
    platform::SetClockForTests({});
}

// Where the pointer was at the last mouse event Qt handed to a window of the program.
class PointerSeen : public QObject {
public:
    PointerSeen() { qApp->installEventFilter(this); }
    ~PointerSeen() override { qApp->removeEventFilter(this); }
    std::optional<QPoint> last;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::MouseMove || event->type() == QEvent::MouseButtonPress
            || event->type() == QEvent::MouseButtonRelease)
            last = static_cast<QMouseEvent*>(event)->globalPosition().toPoint();
        return false;
    }
};

// Moves the pointer to a global point and waits until the program has had the move.
void PointerTo(const QPoint& p)
{
    const bool there = QCursor::pos() == p; // no move, so no event to wait for
    PointerSeen seen;
    RunTool(QStringLiteral("xdotool"), {QStringLiteral("mousemove"), QString::number(p.x()), QString::number(p.y())});
    if (!there) {
        EXPECT_TRUE(WaitFor([&] { return seen.last == p; }))
            << "the pointer's move to " << p.x() << "," << p.y() << " never reached the program";
    }
}

// Presses or lets go the left button and waits until the program has had it.
void LeftButton(bool down)
{
    RunTool(QStringLiteral("xdotool"), {down ? QStringLiteral("mousedown") : QStringLiteral("mouseup"), QStringLiteral("1")});
    EXPECT_TRUE(WaitFor([&] { return bool(QGuiApplication::mouseButtons() & Qt::LeftButton) == down; }));
}

// The mouse as the user moves it: to a global point, in small steps as a hand does.
void MouseTo(const QPoint& from, const QPoint& to)
{
    constexpr int kSteps = 12;
    for (int i = 1; i <= kSteps; ++i)
        PointerTo(from + (to - from) * i / kSteps);
}

// A drag with the left button from one global point to another, with Alt held when asked.
void DragWithMouse(const QPoint& from, const QPoint& to, bool alt)
{
    auto xdo = [](const QStringList& args) { RunTool(QStringLiteral("xdotool"), args); };
    PointerTo(from);
    if (alt)
        xdo({QStringLiteral("keydown"), QStringLiteral("alt")});
    LeftButton(true);
    MouseTo(from, to);
    LeftButton(false);
    if (alt)
        xdo({QStringLiteral("keyup"), QStringLiteral("alt")});
}

// True when Qt knows the window where the X server has it (after the window manager placed or
// moved it, Qt hears of it a little later).
bool PlaceKnown(QWidget* w)
{
    const QString info = RunTool(QStringLiteral("xwininfo"), {QStringLiteral("-id"), Id(w)});
    const QRegularExpressionMatch x = QRegularExpression(QStringLiteral("Absolute upper-left X:\\s+(-?\\d+)")).match(info);
    const QRegularExpressionMatch y = QRegularExpression(QStringLiteral("Absolute upper-left Y:\\s+(-?\\d+)")).match(info);
    return x.hasMatch() && y.hasMatch() && w->mapToGlobal(QPoint(0, 0)) == QPoint(x.captured(1).toInt(), y.captured(1).toInt());
}

QPoint CentreOf(QWidget* w)
{
    return w->mapToGlobal(w->rect().center());
}

// The program's start (its first Open cancelled): the frame with its layout from the settings,
// shown, and where the X server has it.
std::unique_ptr<CSQLiteApp> Start()
{
    auto app = std::make_unique<CSQLiteApp>(QStringLiteral("psv-wm-layout-") + QUuid::createUuid().toString(QUuid::WithoutBraces));
    WhenModal<CSQLiteOpenFile>([](CSQLiteOpenFile* dialog) { dialog->reject(); });
    EXPECT_TRUE(app->InitInstance());
    CMainFrame* frame = app->MainFrame();
    EXPECT_TRUE(WaitFor([&] { return WmState(frame) == QStringLiteral("Normal") && Viewable(frame) && PlaceKnown(frame); }));
    frame->activateWindow();
    return app;
}

// Alt+drag of a button and docking the toolbar on the left with the mouse, then a restart
// that brings both back, with the window at its last place and size.
TEST(WindowLayout, AltDragAndDockingComeBackAfterARestartAtTheLastPlaceAndSize)
{
    ScriptedMessageBoxes boxes(platform::MbResult::Yes);
    QRect closedAt;
    {
        std::unique_ptr<CSQLiteApp> app = Start();
        CMainFrame* frame = app->MainFrame();
        CCustomToolBar* bar = frame->ToolBar();
        auto button = [&](int id) { return bar->widgetForAction(frame->ToolBarAction(id)); };
        // Save before Open: taken with Alt, let go on Open's left half.
        QWidget* open = button(ID_OPEN_DATABASE);
        DragWithMouse(CentreOf(button(ID_SAVE_OBJECTS)), open->mapToGlobal(QPoint(open->width() / 4, open->height() / 2)), true);
        ASSERT_TRUE(WaitFor([&] { return bar->Buttons().front().id == ID_SAVE_OBJECTS; }))
            << "the Alt+drag did not move the button";
        Screenshot(QStringLiteral("toolbar-after-alt-drag"));
        // The toolbar by its gripper to the frame's left edge.
        const int gripper = bar->style()->pixelMetric(QStyle::PM_ToolBarHandleExtent, nullptr, bar) / 2 + 1;
        const QPoint from = bar->mapToGlobal(QPoint(gripper, bar->height() / 2));
        const QWidget* tree = frame->Splitter();
        const QPoint to = tree->mapToGlobal(QPoint(8, tree->height() / 2));
        DragWithMouse(from, to, false);
        ASSERT_TRUE(WaitFor([&] { return frame->toolBarArea(bar) == Qt::LeftToolBarArea && !bar->isFloating(); }))
            << "the toolbar did not dock on the left: area " << int(frame->toolBarArea(bar));
        // A place and a width of the user's choosing (the 768-pixel screen leaves no other height).
        RunTool(QStringLiteral("xdotool"), {QStringLiteral("windowsize"), Id(frame), QStringLiteral("1150"),
                                            QString::number(frame->height())});
        const QPoint place(100, frame->geometry().y());
        RunTool(QStringLiteral("xdotool"), {QStringLiteral("windowmove"), Id(frame), QString::number(place.x()),
                                            QString::number(place.y())});
        ASSERT_TRUE(WaitFor([&] {
            return frame->width() == 1150 && frame->geometry().topLeft() == place && PlaceKnown(frame);
        }))
            << frame->x() << "," << frame->y() << " " << frame->width() << "x" << frame->height();
        Screenshot(QStringLiteral("toolbar-docked-left"));
        closedAt = frame->geometry();
        ASSERT_TRUE(frame->close());
    }
    std::unique_ptr<CSQLiteApp> app = Start();
    CMainFrame* frame = app->MainFrame();
    EXPECT_TRUE(WaitFor([&] { return frame->geometry() == closedAt; }))
        << frame->geometry().x() << "," << frame->geometry().y() << " " << frame->width() << "x" << frame->height() << " closed at " << closedAt.x() << "," << closedAt.y() << " " << closedAt.width() << "x" << closedAt.height();
    EXPECT_EQ(frame->toolBarArea(frame->ToolBar()), Qt::LeftToolBarArea);
    EXPECT_EQ(frame->ToolBar()->Buttons().front().id, ID_SAVE_OBJECTS);
    Screenshot(QStringLiteral("restarted"));
    EXPECT_TRUE(frame->close());
    QSettings().remove(QStringLiteral("Workspace"));
}

// A floating toolbar is a window of its own: its edge shows over the white panes, and after a
// restart it comes back above the window and drawn, already while the Database Selection
// dialog waits.
TEST(WindowLayout, AFloatingToolbarComesBackAboveTheWindowAndDrawn)
{
    ScriptedMessageBoxes boxes(platform::MbResult::Yes);
    const QColor edge(0x8D, 0xB2, 0xE3);
    // The colour on the screen in the middle of the bar's left edge.
    auto edgeOnScreen = [](QWidget* bar) {
        const QPoint at = bar->mapToGlobal(QPoint(0, bar->height() / 2));
        return QGuiApplication::primaryScreen()->grabWindow(0, at.x(), at.y(), 1, 1).toImage().pixelColor(0, 0);
    };
    // True when the window manager stacks the bar above the frame.
    auto above = [](QWidget* bar, QWidget* frame) {
        const QString list = RunTool(QStringLiteral("xprop"), {QStringLiteral("-root"), QStringLiteral("_NET_CLIENT_LIST_STACKING")});
        QStringList ids;
        for (const QRegularExpressionMatch& m : QRegularExpression(QStringLiteral("0x[0-9a-f]+")).globalMatch(list))
            ids.append(QString::number(m.captured(0).toULongLong(nullptr, 16)));
        return ids.indexOf(Id(frame)) >= 0 && ids.indexOf(Id(bar)) > ids.indexOf(Id(frame));
    };
    {
        std::unique_ptr<CSQLiteApp> app = Start();
        CMainFrame* frame = app->MainFrame();
        CCustomToolBar* bar = frame->ToolBar();
        const int gripper = bar->style()->pixelMetric(QStyle::PM_ToolBarHandleExtent, nullptr, bar) / 2 + 1;
        DragWithMouse(bar->mapToGlobal(QPoint(gripper, bar->height() / 2)), CentreOf(frame->RightView()), false);
        ASSERT_TRUE(WaitFor([&] { return bar->isFloating() && Viewable(bar) && PlaceKnown(bar); }))
            << "the toolbar did not float";
        EXPECT_TRUE(WaitFor([&] { return edgeOnScreen(bar) == edge; })) << edgeOnScreen(bar).name().toStdString();
        Screenshot(QStringLiteral("toolbar-floating"));
        ASSERT_TRUE(frame->close());
    }
    auto app = std::make_unique<CSQLiteApp>(QStringLiteral("psv-wm-layout-") + QUuid::createUuid().toString(QUuid::WithoutBraces));
    bool checked = false;
    WhenModal<CSQLiteOpenFile>([&](CSQLiteOpenFile* dialog) {
        checked = true;
        CMainFrame* frame = app->MainFrame();
        CCustomToolBar* bar = frame->ToolBar();
        // Out of the dialog's way, so that the screen shows the bar where it is.
        const QPoint corner = bar->geometry().bottomRight() + QPoint(20, 20);
        RunTool(QStringLiteral("xdotool"), {QStringLiteral("windowmove"), Id(dialog), QString::number(corner.x()),
                                            QString::number(corner.y())});
        EXPECT_TRUE(bar->isFloating());
        EXPECT_TRUE(WaitFor([&] { return Viewable(bar) && PlaceKnown(bar) && above(bar, frame); }))
            << "the floating toolbar is not above the window";
        EXPECT_TRUE(WaitFor([&] { return edgeOnScreen(bar) == edge; })) << edgeOnScreen(bar).name().toStdString();
        Screenshot(QStringLiteral("toolbar-floating-restarted"));
        dialog->reject();
    });
    ASSERT_TRUE(app->InitInstance());
    EXPECT_TRUE(checked);
    EXPECT_TRUE(app->MainFrame()->close());
    QSettings().remove(QStringLiteral("Workspace"));
}

// Docked on the left the menu bar shows its menus as buttons: a click on one opens the menu,
// and the menu stays open once the mouse button is let go, as a menu bar's does. It offers the
// menu bar's commands as they stand, one added later included.
TEST(MenuBarButtons, AMenuOpenedFromAButtonStaysOpenAfterTheClick)
{
    ScriptedMessageBoxes boxes(platform::MbResult::Yes);
    std::unique_ptr<CSQLiteApp> app = Start();
    CMainFrame* frame = app->MainFrame();
    CMenuBarToolBar* bar = frame->MenuToolBar();
    frame->addToolBar(Qt::LeftToolBarArea, bar);
    QToolButton* file = bar->MenuButtons().front();
    ASSERT_TRUE(WaitFor([&] { return file->isVisible() && PlaceKnown(frame); }));
    QMenu* menu = file->menu();
    ASSERT_NE(menu, nullptr);
    QMenu* fileMenu = bar->MenuBar()->actions().front()->menu();
    fileMenu->addAction(QStringLiteral("Added later"));
    // The button runs its menu in a loop of its own: the release is sent from inside it.
    bool shown = false;
    bool openAfterRelease = false;
    QList<QAction*> offered;
    QObject::connect(menu, &QMenu::aboutToShow, menu, [&] {
        QTimer::singleShot(0, menu, [&] {
            shown = WaitFor([&] { return menu->isVisible() && Viewable(menu); });
            offered = menu->actions();
            RunTool(QStringLiteral("xdotool"), {QStringLiteral("mouseup"), QStringLiteral("1")});
            // Once Qt has had the release, the menu is still there.
            WaitFor([] { return QGuiApplication::mouseButtons() == Qt::NoButton; });
            openAfterRelease = menu->isVisible();
            Screenshot(QStringLiteral("menu-from-a-button"));
            menu->hide();
        });
    });
    PointerTo(CentreOf(file));
    RunTool(QStringLiteral("xdotool"), {QStringLiteral("mousedown"), QStringLiteral("1")});
    const bool ended = WaitFor([&] { return shown && !menu->isVisible(); });
    if (!shown)
        RunTool(QStringLiteral("xdotool"), {QStringLiteral("mouseup"), QStringLiteral("1")});
    ASSERT_TRUE(ended) << "the button did not open its menu";
    EXPECT_TRUE(openAfterRelease) << "the menu closed when the mouse button was let go";
    EXPECT_EQ(offered, fileMenu->actions());
    EXPECT_TRUE(frame->close());
    QSettings().remove(QStringLiteral("Workspace"));
}

// Tab moves the focus from button to button, and the one that has it shows a dotted rectangle.
TEST(KeyboardFocus, TabShowsWhereTheFocusIsOnADialogsButtons)
{
    CSQLiteOpenFile dialog;
    dialog.show();
    ASSERT_TRUE(WaitFor([&] { return Viewable(&dialog); }));
    dialog.activateWindow();
    ASSERT_TRUE(WaitFor([&] { return dialog.isActiveWindow(); }));
    QSet<QWidget*> reached;
    for (int tab = 0; tab < 8; ++tab) {
        QWidget* const before = QApplication::focusWidget();
        RunTool(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("Tab")});
        EXPECT_TRUE(WaitFor([&] { return QApplication::focusWidget() != before; })) << "Tab moved no focus";
        auto* button = qobject_cast<COwnerDrawButton*>(QApplication::focusWidget());
        if (!button)
            continue;
        EXPECT_TRUE(button->ShowsFocus());
        // On the screen: the dotted line inside the button's edge, in its white text colour.
        auto dots = [&] {
            const QPoint at = button->mapToGlobal(QPoint(0, 0));
            const QImage shot = QGuiApplication::primaryScreen()->grabWindow(0, at.x(), at.y(), button->width(), button->height()).toImage();
            int n = 0;
            for (int x = 5; x < shot.width() - 5; ++x)
                n += shot.pixelColor(x, 3) == QColor(Qt::white) ? 1 : 0;
            return n;
        };
        EXPECT_TRUE(WaitFor([&] { return dots() > (button->width() - 10) / 3; }))
            << button->text().toStdString() << ": " << dots() << " dots";
        if (!reached.contains(button))
            Screenshot(QStringLiteral("focus-") + button->text().trimmed());
        reached.insert(button);
    }
    EXPECT_EQ(reached.size(), 3); // Browse, Recover, Cancel
    dialog.reject();
}

} // namespace

int main(int argc, char** argv)
{
    QTemporaryDir config;
    QTemporaryDir lockTmp;
    QTemporaryDir lockHome;
    qputenv("XDG_CONFIG_HOME", config.path().toLocal8Bit());
    QApplication app(argc, argv);
    if (QGuiApplication::platformName() != QStringLiteral("xcb")) {
        std::fprintf(stderr, "The window-manager test runs on an X server (run_under_wm.sh starts one).\n");
        return 1;
    }
    QCoreApplication::setOrganizationName(QStringLiteral("Pramblewick SQLite Database Recovery"));
    QCoreApplication::setApplicationName(QStringLiteral("Ostrel SQLite Viewer"));
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, config.path());
    platform::SetRuntimePlacesForTests(lockTmp.path(), lockHome.path());
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
