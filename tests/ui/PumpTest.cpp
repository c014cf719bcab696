// The busy / stop protocol: the pump, the Stop question, the close protocol while work runs,
// show requests during other work, and the saving dialog while minimised.
#include "FakeFrame.h"
#include "UiTestSupport.h"

#include "ui/CustomButtons.h"
#include "ui/Panes.h"
#include "ui/ToolBars.h"
#include "ui/VisualManager.h"
#include "ui/PrivateEvents.h"
#include "ui/SQLiteOpenFile.h"
#include "ui/StatusControls.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPointer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QToolBar>
#include <QTreeWidget>

namespace {

using platform::MbButtons;
using platform::MbIcon;
using platform::MbResult;

// Posts a left click (press and release) at the middle of the widget or of rect in it.
void PostClick(QWidget* w, QRect rect = QRect())
{
    // A null rectangle means the whole widget, so the click lands at its centre.
    if (rect.isNull())
        rect = w->rect();
    const QPointF local = rect.center();
    const QPointF global = w->mapToGlobal(local);
    // The press and release are posted rather than sent, so they wait in the queue and reach the
    // widget only when something pumps events, such as the frame's pump during work; that is how
    // the tests aim input at a running command.
    QCoreApplication::postEvent(w, new QMouseEvent(QEvent::MouseButtonPress, local, global, Qt::LeftButton,
                                                   Qt::LeftButton, Qt::NoModifier));
    QCoreApplication::postEvent(w, new QMouseEvent(QEvent::MouseButtonRelease, local, global, Qt::LeftButton,
                                                   Qt::NoButton, Qt::NoModifier));
}

// Posts a key press and release to w, queued like the clicks of PostClick.
void PostKey(QWidget* w, int key, Qt::KeyboardModifiers mods = Qt::NoModifier)
{
    QCoreApplication::postEvent(w, new QKeyEvent(QEvent::KeyPress, key, mods));
    QCoreApplication::postEvent(w, new QKeyEvent(QEvent::KeyRelease, key, mods));
}

// Returns the first visible top-level menu, or null when no popup is open.
QMenu* OpenPopup()
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* menu = qobject_cast<QMenu*>(w); menu && menu->isVisible())
            return menu;
    return nullptr;
}

// Each test gets a shown, active FakeFrame, scripted message boxes and a temporary folder holding
// the chosen file. Members are destroyed in reverse order, so the frame goes before the boxes and
// the folder.
class PumpTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        frame.show();
        frame.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&frame));
        // An empty file is created so that the chosen path names a file that exists.
        QFile file(folder.filePath(QStringLiteral("chosen.db")));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        chosen = file.fileName();
    }

    // Runs the Open command with the Database Selection dialog confirmed for the chosen file.
    void RunOpen()
    {
        // The handler is registered before OnOpen, so it is waiting when OnOpen shows the dialog;
        // it sets the path and calls OnRecover to confirm.
        WhenModal<CSQLiteOpenFile>([this](CSQLiteOpenFile* dialog) {
            dialog->m_strPath = chosen;
            dialog->OnRecover();
        });
        frame.OnOpen();
    }

    QTemporaryDir folder;
    QString chosen;
    ScriptedMessageBoxes boxes;
    FakeFrame frame;
};

TEST_F(PumpTest, MenuBarAndToolBarClicksAndShortcutsAreDroppedWhileWorking)
{
    // The spies count triggered actions: all three must stay at zero while the fill runs and reach
    // one afterwards.
    QSignalSpy removeSpy(frame.ToolBarAction(ID_REMOVE_FILE), &QAction::triggered);
    QSignalSpy saveSpy(frame.MenuAction(ID_SAVE_OBJECTS), &QAction::triggered);
    QWidget* removeButton = frame.ToolBar()->widgetForAction(frame.ToolBarAction(ID_REMOVE_FILE));
    // A toolbar of the user's own, floating: a window of its own, its clicks dropped all the same.
    CCustomToolBar* mine = frame.ToolBars()->CreateUserToolBar(QStringLiteral("Mine"));
    frame.ToolBars()->InsertCommand(mine, 0, ID_SAVE_OBJECTS);
    // Tool window flags make the user's toolbar a window of its own, apart from the frame.
    mine->setWindowFlags(Qt::Tool | Qt::FramelessWindowHint);
    mine->show();
    QWidget* mySaveButton = mine->widgetForAction(frame.ToolBarAction(ID_SAVE_OBJECTS));
    QSignalSpy mySaveSpy(frame.ToolBarAction(ID_SAVE_OBJECTS), &QAction::triggered);
    auto postContextMenu = [&] {
        QCoreApplication::postEvent(frame.ToolBar(), new QContextMenuEvent(QContextMenuEvent::Mouse, QPoint(5, 5),
                                                                           frame.ToolBar()->mapToGlobal(QPoint(5, 5))));
    };
    QMenuBar* bar = frame.MenuBar();
    const QRect fileTitle = bar->actionGeometry(bar->actions().first());
    QTreeWidget* tree = frame.LeftView()->GetTreeCtrl();
    // A new top-level tree item; its persistent index stays valid for the show request posted
    // below.
    const QPersistentModelIndex item = tree->indexFromItem(new QTreeWidgetItem(tree, {QStringLiteral("T")}));
    bool popupDuringWork = false;
    // At yield 1 every kind of input is queued for the pump of the same fill. At yield 3, after
    // the pump has had its chance to deliver that input, no popup may be open.
    frame.onYield = [&](int k) {
        if (k == 1) {
            PostClick(removeButton);
            PostClick(mySaveButton);
            postContextMenu();
            PostClick(bar, fileTitle);
            Soon([&] { QTest::keyClick(&frame, Qt::Key_S, Qt::ControlModifier); });
        }
        if (k == 3)
            popupDuringWork = OpenPopup() != nullptr;
    };
    // A fill: work with no dialog in front of the frame.
    QCoreApplication::postEvent(&frame, new CShowTreeItemEvent(item));
    ASSERT_TRUE(WaitFor([&] { return frame.walks == 1 && !frame.IsBusy(); }));
    // Every yield ran, so none of the dropped input stopped or cut short the work.
    EXPECT_EQ(frame.yieldsDone, frame.yields);
    EXPECT_EQ(removeSpy.count(), 0);
    EXPECT_EQ(saveSpy.count(), 0);
    EXPECT_EQ(mySaveSpy.count(), 0);
    EXPECT_FALSE(popupDuringWork);
    EXPECT_EQ(frame.removes, 0);
    EXPECT_EQ(frame.saves, 0);

    // The same clicks and keys reach their targets once the work is over.
    frame.onYield = nullptr;
    frame.yields = 0;
    PostClick(removeButton);
    QTest::keyClick(&frame, Qt::Key_S, Qt::ControlModifier);
    EXPECT_TRUE(WaitFor([&] { return removeSpy.count() == 1; }));
    // keyClick delivers at once, so the save shortcut has been handled by the time the posted
    // click has.
    EXPECT_EQ(saveSpy.count(), 1);
    EXPECT_EQ(frame.removes, 1);
    EXPECT_EQ(frame.saves, 1);
    PostClick(bar, fileTitle);
    EXPECT_TRUE(WaitFor([] { return OpenPopup() != nullptr; }));
    // The popup is closed so it does not take the clicks that follow.
    if (QMenu* menu = OpenPopup())
        menu->close();
    PostClick(mySaveButton);
    EXPECT_TRUE(WaitFor([&] { return mySaveSpy.count() == 1; }));
    postContextMenu();
    EXPECT_TRUE(WaitFor([] { return OpenPopup() != nullptr; }));
    if (QMenu* menu = OpenPopup())
        menu->close();
}

TEST_F(PumpTest, TheMenuOpensWithTheKeyboardWhileWorkingButStartsNothing)
{
    QTreeWidget* tree = frame.LeftView()->GetTreeCtrl();
    const QPersistentModelIndex item = tree->indexFromItem(new QTreeWidgetItem(tree, {QStringLiteral("T")}));
    bool popupDuringWork = false;
    // Alt+F is sent at yield 1, and yield 3 records whether it opened a menu.
    frame.onYield = [&](int k) {
        if (k == 1)
            Soon([&] { QTest::keyClick(&frame, Qt::Key_F, Qt::AltModifier); });
        if (k == 3) {
            QMenu* menu = OpenPopup();
            popupDuringWork = menu != nullptr;
            if (menu) // the menu's own Save is refused while the fill runs
                Soon([menu] { QTest::keyClick(menu, Qt::Key_S); });
        }
    };
    QCoreApplication::postEvent(&frame, new CShowTreeItemEvent(item));
    ASSERT_TRUE(WaitFor([&] { return frame.walks == 1 && !frame.IsBusy(); }));
    EXPECT_TRUE(popupDuringWork);
    EXPECT_EQ(frame.saves, 0);
    EXPECT_EQ(frame.yieldsDone, frame.yields);
    if (QMenu* menu = OpenPopup())
        menu->close();
}

TEST_F(PumpTest, StopButtonAsksAndYesStopsWhileNoGoesOn)
{
    for (const MbResult answer : {MbResult::Yes, MbResult::No}) {
        SCOPED_TRACE(answer == MbResult::Yes ? "Yes" : "No");
        boxes.requests.clear();
        boxes.answers = {answer};
        frame.yieldsDone = 0;
        frame.stopped = false;
        frame.onYield = [&](int k) {
            // The Stop button is shown at the first yield, so it is visible and takes the click
            // posted at yield 2.
            if (k == 0)
                frame.StopButton()->Show(true);
            if (k == 2)
                PostClick(frame.StopButton());
        };
        RunOpen();
        ASSERT_EQ(boxes.requests.size(), 1u);
        const auto& question = boxes.requests[0];
        EXPECT_EQ(question.text, QStringLiteral("Do you want to stop processing?"));
        EXPECT_EQ(question.caption, QStringLiteral("Pramblewick SQLite Viewer"));
        EXPECT_EQ(question.icon, MbIcon::Question);
        EXPECT_EQ(question.buttons, MbButtons::YesNo);
        EXPECT_EQ(question.owner, static_cast<void*>(&frame));
        EXPECT_EQ(frame.stopped, answer == MbResult::Yes);
        // Yes ends the work before its last yield, while No lets every yield run.
        EXPECT_EQ(frame.yieldsDone < frame.yields, answer == MbResult::Yes);
        EXPECT_FALSE(frame.IsBusy());
    }
}

TEST_F(PumpTest, AYieldWithinTheQuietIntervalRunsNoEventsButStillAnswersAStop)
{
    // The first pump runs the queue; the ones after it come within the quiet interval (an hour
    // here, so however slow the machine), run no events and still report a stop that arrived in
    // between, and none when there is none.
    for (const bool stop : {false, true}) {
        SCOPED_TRACE(stop ? "stop" : "no stop");
        bool ran = false;
        {
            // A zero interval lets this first pump run the queued callback at once.
            const PumpIntervalForTest runNow(std::chrono::nanoseconds::zero());
            Soon([&] { ran = true; });
            // The stop flag is cleared so that the pump reports no stop.
            frame.m_bStop = false;
            // PumpMessages returns whether a stop is pending; here none is.
            ASSERT_FALSE(CMainFrame::PumpMessages(0, &frame));
            EXPECT_TRUE(ran);
        }
        // From here on each pump falls within the hour since the last one, so it runs no events.
        const PumpIntervalForTest quiet(std::chrono::hours(1));
        ran = false;
        Soon([&] { ran = true; });
        if (stop)
            SendStopRequest(&frame);
        // Both pumps report the stop, if one was sent, without running the queued callback;
        // processEvents below then runs it.
        EXPECT_EQ(CMainFrame::PumpMessages(0, &frame), stop);
        EXPECT_EQ(CMainFrame::PumpMessages(0, &frame), stop);
        EXPECT_FALSE(ran);
        QCoreApplication::processEvents();
        EXPECT_TRUE(ran);
    }
    frame.m_bStop = true;
}

TEST_F(PumpTest, AFileThatIsOpenAlreadyIsNotOpenedAgain)
{
    // Registers the chosen file as already open, with a working database in the folder, so the
    // Open command refuses it.
    frame.Parser()->SetWorkingDatabase(
        chosen, std::make_unique<WorkingDatabase>(nullptr, folder.filePath(QStringLiteral("working.db"))));
    RunOpen();
    EXPECT_EQ(boxes.Texts(), QStringList {QStringLiteral("Selected database file is already exist")});
    // The refusal comes before any work, so no walk ran.
    EXPECT_EQ(frame.walks, 0);
    EXPECT_FALSE(frame.IsBusy());
    // Once removed, the same file opens and walks once.
    frame.Parser()->RemoveDatabase(chosen);
    RunOpen();
    EXPECT_EQ(frame.walks, 1);
}

TEST_F(PumpTest, CloseIsRefusedWhileWorkingAndAskedWhenIdle)
{
    // The close arrives from within the work at yield 1 and is refused with a notice, while the
    // work runs on to its last yield.
    frame.onYield = [&](int k) {
        if (k == 1)
            Soon([&] { frame.close(); });
    };
    RunOpen();
    EXPECT_EQ(boxes.Texts(), QStringList {QStringLiteral("Please, stop the current process.")});
    EXPECT_EQ(boxes.requests[0].icon, MbIcon::Information);
    EXPECT_TRUE(frame.isVisible());
    EXPECT_EQ(frame.yieldsDone, frame.yields);

    // Idle: the question; No keeps everything, Yes deletes the working database and closes.
    const QString working = folder.filePath(QStringLiteral("SQLiteDb.db"));
    QFile(working).open(QIODevice::WriteOnly);
    // Points the parser's working database at a real file, so the test can see whether an accepted
    // close deletes it.
    frame.Parser()->m_strWorkingDbPath = working;
    boxes.requests.clear();
    boxes.answers = {MbResult::No};
    // close() returns false when the answer is No.
    EXPECT_FALSE(frame.close());
    EXPECT_EQ(boxes.Texts(), QStringList {QStringLiteral("Are you sure, you want to close this application?")});
    EXPECT_EQ(boxes.requests[0].buttons, MbButtons::YesNo);
    EXPECT_TRUE(frame.isVisible());
    EXPECT_TRUE(QFile::exists(working));

    boxes.answers = {MbResult::Yes};
    EXPECT_TRUE(frame.close());
    EXPECT_FALSE(frame.isVisible());
    EXPECT_FALSE(QFile::exists(working));
}

TEST_F(PumpTest, CloseWhileAStoppedCommandUnwindsIsRefused)
{
    // A heap frame that deletes itself when a close is accepted: accepting the close here would
    // free the frame under the command that is still running.
    QPointer<FakeFrame> heap(new FakeFrame);
    heap->setAttribute(Qt::WA_DeleteOnClose);
    heap->show();
    // The command yields three times while it unwinds after the stop, giving the close request
    // room to arrive.
    heap->unwindYields = 3;
    // The stop arrives at the second yield, and the first unwinding yield then queues a close.
    heap->onYield = [&](int k) {
        if (k == 1)
            SendStopRequest(heap);
    };
    heap->onUnwind = [&](int u) {
        if (u == 0)
            Soon([&] { heap->close(); });
    };
    WhenModal<CSQLiteOpenFile>([this](CSQLiteOpenFile* dialog) {
        dialog->m_strPath = chosen;
        dialog->OnRecover();
    });
    heap->OnOpen();
    // Flushes any deferred deletion, so a close that had been accepted would have freed the frame
    // by now and nulled the QPointer.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_FALSE(heap.isNull());
    EXPECT_TRUE(heap->stopped);
    EXPECT_EQ(boxes.Texts(), QStringList {QStringLiteral("Please, stop the current process.")});
    EXPECT_TRUE(heap->isVisible());
    EXPECT_FALSE(heap->IsBusy());

    // Once the frame is idle, a Yes accepts the close and the frame deletes itself.
    boxes.answers = {MbResult::Yes};
    heap->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(heap.isNull());
}

TEST_F(PumpTest, EscShowsTheSavingDialogWhoseStopAsksAndStops)
{
    for (const MbResult answer : {MbResult::No, MbResult::Yes}) {
        SCOPED_TRACE(answer == MbResult::Yes ? "Yes" : "No");
        boxes.requests.clear();
        boxes.answers = {answer};
        frame.yieldsDone = 0;
        frame.stopped = false;
        bool shownAfterEsc = false;
        bool shownAfterStop = false;
        // Esc at yield 1 brings up the saving dialog, its Stop is clicked at yield 2, and yield 4
        // records whether the dialog stayed up.
        frame.onYield = [&](int k) {
            if (k == 1)
                PostKey(frame.LeftView()->GetTreeCtrl(), Qt::Key_Escape);
            if (k == 2) {
                shownAfterEsc = frame.SavingDialog()->isVisible();
                PostClick(frame.SavingDialog()->StopButton());
            }
            if (k == 4)
                shownAfterStop = frame.SavingDialog()->isVisible();
        };
        RunOpen();
        EXPECT_TRUE(shownAfterEsc);
        // Only the dialog's stop question is asked, with its own wording, in both rounds.
        EXPECT_EQ(boxes.Texts(), QStringList {QStringLiteral("Do you really want to stop process?")});
        EXPECT_EQ(frame.stopped, answer == MbResult::Yes);
        if (answer == MbResult::No)
            EXPECT_TRUE(shownAfterStop);
        else
            EXPECT_FALSE(frame.SavingDialog()->isVisible());
        // Hidden so that the next round starts with the dialog closed and shownAfterEsc again
        // shows what Esc did.
        frame.SavingDialog()->hide();
    }
}

TEST_F(PumpTest, ArrowRequestDuringAnOpenIsServedWhenTheOpenEnds)
{
    QTreeWidget* tree = frame.LeftView()->GetTreeCtrl();
    auto* a = new QTreeWidgetItem(tree, {QStringLiteral("A")});
    auto* b = new QTreeWidgetItem(tree, {QStringLiteral("B")});
    tree->setCurrentItem(a);
    tree->setFocus();
    // 99 stands for no reading, so the check fails if yield 5 never comes.
    std::size_t filledDuringOpen = 99;
    // The Down key is posted at yield 1, so it reaches the tree through the pump while the open
    // runs.
    frame.onYield = [&](int k) {
        if (k == 1)
            PostKey(tree, Qt::Key_Down);
        if (k == 5)
            filledDuringOpen = frame.filled.size();
    };
    RunOpen();
    // Nothing was shown during the open; the arrow's request waits until the open ends.
    EXPECT_EQ(filledDuringOpen, 0u);
    frame.onYield = nullptr;
    ASSERT_TRUE(WaitFor([&] { return !frame.filled.empty(); }));
    EXPECT_EQ(frame.filled.size(), 1u);
    // The one fill is for B, the item below A.
    EXPECT_EQ(frame.filled[0], QPersistentModelIndex(tree->indexFromItem(b)));
}

TEST_F(PumpTest, ArrowKeysInTheIdleTreeShowTheNewCaretItem)
{
    QTreeWidget* tree = frame.LeftView()->GetTreeCtrl();
    auto* a = new QTreeWidgetItem(tree, {QStringLiteral("A")});
    auto* b = new QTreeWidgetItem(tree, {QStringLiteral("B")});
    tree->setCurrentItem(a);
    tree->setFocus();
    // Each fill is given two yields.
    frame.yields = 2;
    struct Case {
        Qt::Key key;
        QTreeWidgetItem* shown;
    };
    for (const Case c : {Case {Qt::Key_Down, b}, Case {Qt::Key_Up, a}}) {
        frame.filled.clear();
        QTest::keyClick(tree, c.key);
        // Waits for the fill to end, then lets queued events settle before reading the last item
        // shown.
        ASSERT_TRUE(WaitFor([&] { return !frame.filled.empty() && !frame.IsBusy(); }));
        QCoreApplication::processEvents();
        EXPECT_EQ(frame.filled.back(), QPersistentModelIndex(tree->indexFromItem(c.shown))) << c.key;
    }
}

TEST_F(PumpTest, NewestRequestWinsWhileAFillRuns)
{
    QTreeWidget* tree = frame.LeftView()->GetTreeCtrl();
    QPersistentModelIndex items[3];
    for (int i = 0; i < 3; ++i)
        items[i] = tree->indexFromItem(new QTreeWidgetItem(tree, {QString::number(i)}));
    frame.onYield = [&](int k) {
        // The walks == 1 test keeps the posting to the first fill, so the later fill posts nothing
        // more.
        if (frame.walks == 1 && k == 1) {
            QCoreApplication::postEvent(&frame, new CShowTreeItemEvent(items[1]));
            QCoreApplication::postEvent(&frame, new CShowTreeItemEvent(items[2]));
        }
    };
    QCoreApplication::postEvent(&frame, new CShowTreeItemEvent(items[0]));
    ASSERT_TRUE(WaitFor([&] { return frame.walks == 2 && !frame.IsBusy(); }));
    ASSERT_EQ(frame.filled.size(), 2u);
    EXPECT_EQ(frame.filled[0], items[0]);
    // Items 1 and 2 were both queued during the first fill, and only the newer one, item 2, is
    // filled, which makes two walks in all.
    EXPECT_EQ(frame.filled[1], items[2]);
}

TEST_F(PumpTest, NothingStartsWhileACommandRuns)
{
    // Any Database Selection dialog but the Open's own would be a second command starting.
    int dialogs = 0;
    // Polls every 2 ms for a Database Selection dialog: the first is the Open's own and is
    // confirmed, and any later one is counted and rejected.
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (auto* dialog = qobject_cast<CSQLiteOpenFile*>(QApplication::activeModalWidget())) {
            if (++dialogs == 1) {
                dialog->m_strPath = chosen;
                dialog->OnRecover();
            } else {
                dialog->reject();
            }
        }
    });
    watch.start(2);
    // Four yields give the queued attempts a chance to run during the Open.
    frame.yields = 4;
    frame.onYield = [&](int k) {
        if (k == 1) {
            Soon([&] {
                // As menus chosen with the keyboard would: each of them must refuse to start.
                frame.MenuAction(ID_OPEN_DATABASE)->trigger();
                frame.OnSave();
                frame.OnRemoveFile();
            });
        }
    };
    frame.OnOpen();
    watch.stop();
    // One dialog, one walk and no save or remove: every attempt made during the Open was refused.
    EXPECT_EQ(dialogs, 1);
    EXPECT_EQ(frame.walks, 1);
    EXPECT_EQ(frame.saves, 0);
    EXPECT_EQ(frame.removes, 0);
}

TEST_F(PumpTest, MinimisingDuringASaveHidesTheSavingDialogAndRestoringShowsIt)
{
    bool hiddenWhenMinimised = false;
    bool shownWhenRestored = false;
    // The save minimises the frame at yield 1, checks and restores it at yield 2, and checks again
    // at yield 3; yield 4 covers the case after a stop.
    frame.onYield = [&](int k) {
        if (k == 1)
            frame.showMinimized();
        if (k == 2) {
            hiddenWhenMinimised = !frame.SavingDialog()->isVisible();
            frame.showNormal();
        }
        if (k == 3)
            shownWhenRestored = frame.SavingDialog()->isVisible();
        if (k == 4) {
            // After a stop, restoring leaves the dialog hidden.
            frame.m_bStop = true;
            frame.showMinimized();
            frame.showNormal();
            EXPECT_FALSE(frame.SavingDialog()->isVisible());
        }
    };
    // OnSave runs the work whose yields drive the checks above.
    frame.OnSave();
    EXPECT_TRUE(hiddenWhenMinimised);
    EXPECT_TRUE(shownWhenRestored);
}

} // namespace
