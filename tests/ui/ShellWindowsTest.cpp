// The shell's windows as the window manager sees them: the caption buttons each dialog asks for,
// a dialog minimised on its own coming back, the saving dialog after the frame was minimised
// and restored, the lock-key indicators, the minimum size on small screens, the message boxes
// and the single-instance lock when its usual folder is not private.
#include "FakeFrame.h"
#include "UiTestSupport.h"

#include "platform/FileSystem.h"
#include "platform/SingleInstanceLock.h"
#include "ui/CustomButtons.h"
#include "ui/DialogCaption.h"
#include "ui/LockKeys.h"
#include "ui/MessageBoxes.h"
#include "ui/ProgressDialogs.h"
#include "ui/SQLiteOpenFile.h"
#include "ui/SingleInstance.h"

#include <QLabel>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>
#include <QUuid>

#include <sys/stat.h>
#include <unistd.h>

namespace {

using platform::MbButtons;
using platform::MbIcon;
using platform::MbResult;

platform::MessageBoxRequest Request(MbButtons buttons)
{
    return {QStringLiteral("Do you want to stop processing?"), platform::ProgramCaption(), MbIcon::Question, buttons,
            nullptr};
}

TEST(ShellWindows, EachDialogAsksForItsCaptionButtonsOnly)
{
    QWidget owner;
    CSQLiteOpenFile selection;
    CCDatabaseAdd reading(&owner);
    CSavingProcessDlg saving(&owner);
    CErrorDlg completed;
    ui::CMessageBoxDlg notice(Request(MbButtons::Ok));
    ui::CMessageBoxDlg question(Request(MbButtons::YesNo));
    struct Case {
        const char* what;
        QWidget* window;
        bool closeBox;
    };
    const Case cases[] = {
        {"Database Selection", &selection, true}, {"reading progress", &reading, false},
        {"saving progress", &saving, false},      {"Process Completed", &completed, true},
        {"notice box", &notice, true},            {"question box", &question, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Qt::WindowFlags flags = c.window->windowFlags();
        EXPECT_EQ(flags & Qt::WindowType_Mask, Qt::Dialog);
        // Without the customize hint the window manager would add the boxes it likes.
        EXPECT_TRUE(flags & Qt::CustomizeWindowHint);
        EXPECT_TRUE(flags & Qt::WindowTitleHint);
        EXPECT_FALSE(flags & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint));
        EXPECT_FALSE(flags & Qt::WindowContextHelpButtonHint);
        EXPECT_EQ(bool(flags & Qt::WindowCloseButtonHint), c.closeBox);
        EXPECT_EQ(bool(flags & Qt::WindowSystemMenuHint), c.closeBox);
    }
}

TEST(ShellWindows, ADialogMinimisedOnItsOwnComesBack)
{
    // (Minimised together with its owner it stays with it: the window-manager test shows that.)
    CSQLiteOpenFile selection;
    selection.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&selection));
    selection.showMinimized();
    EXPECT_TRUE(WaitFor([&] { return !selection.isMinimized() && selection.isVisible(); }));
}

TEST(ShellWindows, SavingDialogComesBackAsANormalWindowWhenTheFrameIsRestored)
{
    ScriptedMessageBoxes boxes;
    FakeFrame frame;
    frame.show();
    CSavingProcessDlg* saving = frame.SavingDialog();
    bool hiddenWhileMinimised = false;
    bool backAndNormal = false;
    bool stillThere = false;
    frame.yields = 12;
    frame.onYield = [&](int k) {
        if (k == 1) {
            // The window manager minimises the frame and its dialog together.
            frame.showMinimized();
            saving->setWindowState(saving->windowState() | Qt::WindowMinimized);
        }
        if (k == 2) {
            hiddenWhileMinimised = !saving->isVisible();
            frame.showNormal();
        }
        if (k == 3)
            backAndNormal = saving->isVisible() && !saving->isMinimized() && !frame.isMinimized();
        if (k == 8)
            stillThere = saving->isVisible() && !saving->isMinimized() && !frame.isMinimized();
    };
    frame.OnSave();
    EXPECT_TRUE(hiddenWhileMinimised);
    EXPECT_TRUE(backAndNormal);
    EXPECT_TRUE(stillThere);
    EXPECT_FALSE(saving->isVisible()); // the save has ended
}

TEST(ShellWindows, LockIndicatorsFollowTheMessagePaneInOrderAndLightWithTheirLocks)
{
    ui::LockKeyState keys;
    ui::SetLockKeyReaderForTests([&] { return keys; });
    {
        CMainFrame frame;
        frame.show();
        QWidget* pane = frame.StatusBar()->findChild<QLabel*>(QStringLiteral("ReadyText"));
        ASSERT_NE(pane, nullptr);
        int left = pane->geometry().right();
        const QString texts[] = {QStringLiteral("CAP"), QStringLiteral("NUM"), QStringLiteral("SCRL")};
        for (int i = 0; i < 3; ++i) {
            SCOPED_TRACE(i);
            QLabel* indicator = frame.LockIndicator(i);
            EXPECT_EQ(indicator->text(), texts[i]);
            EXPECT_TRUE(indicator->isVisible());
            EXPECT_GT(indicator->geometry().left(), left);
            left = indicator->geometry().right();
            EXPECT_GE(indicator->width(), indicator->sizeHint().width()); // never cut
            EXPECT_FALSE(indicator->isEnabled());
        }
        auto lit = [&] {
            return std::array<bool, 3> {frame.LockIndicator(0)->isEnabled(), frame.LockIndicator(1)->isEnabled(),
                                        frame.LockIndicator(2)->isEnabled()};
        };
        const QColor unlit = PixelOf(frame.LockIndicator(0), 0, 0);
        keys.capsLock = true;
        EXPECT_TRUE(WaitFor([&] { return lit() == std::array<bool, 3> {true, false, false}; }));
        keys = {false, true, true};
        EXPECT_TRUE(WaitFor([&] { return lit() == std::array<bool, 3> {false, true, true}; }));
        // Lit and unlit differ to the eye.
        const QImage on = frame.LockIndicator(1)->grab().toImage();
        const QImage off = frame.LockIndicator(0)->grab().toImage();
        EXPECT_NE(on, off);
        EXPECT_TRUE(unlit.isValid());
    }
    ui::SetLockKeyReaderForTests({});
}

TEST(ShellWindows, MinimumSizeNeverExceedsTheScreensAvailableArea)
{
    const QMargins frame(4, 30, 4, 4);
    struct Case {
        QRect available;
        QSize minimum;
    };
    const Case cases[] = {
        {QRect(0, 0, 1600, 1000), QSize(1116, 775)},
        {QRect(0, 0, 1366, 768), QSize(1116, 734)},   // 768 less the title bar and border
        {QRect(0, 32, 1366, 736), QSize(1116, 702)},  // a panel takes the top 32 rows
        {QRect(1600, 0, 1024, 600), QSize(1016, 566)}, // a second, small screen
        {QRect(0, 0, 160, 120), QSize(200, 200)},      // never below a usable floor
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.available.width());
        EXPECT_EQ(CMainFrame::MinimumFrameSize(c.available, frame), c.minimum);
    }
    // On the test's 1600 x 1000 screen the frame keeps its documented minimum.
    CMainFrame mainFrame;
    mainFrame.show();
    EXPECT_EQ(mainFrame.minimumSize(), QSize(1116, 775));
}

TEST(ShellWindows, MessageBoxesLookLikeTheDialogsAndAnswer)
{
    struct Case {
        MbButtons buttons;
        QStringList texts;
        std::function<void(ui::CMessageBoxDlg&)> act;
        MbResult answer;
    };
    const Case cases[] = {
        {MbButtons::Ok, {QStringLiteral("OK")}, [](ui::CMessageBoxDlg& b) { QTest::mouseClick(b.Buttons()[0], Qt::LeftButton); },
         MbResult::Ok},
        {MbButtons::Ok, {QStringLiteral("OK")}, [](ui::CMessageBoxDlg& b) { b.close(); }, MbResult::Ok},
        {MbButtons::YesNo, {QStringLiteral("Yes"), QStringLiteral("No")},
         [](ui::CMessageBoxDlg& b) { QTest::mouseClick(b.Buttons()[0], Qt::LeftButton); }, MbResult::Yes},
        {MbButtons::YesNo, {QStringLiteral("Yes"), QStringLiteral("No")},
         [](ui::CMessageBoxDlg& b) { QTest::mouseClick(b.Buttons()[1], Qt::LeftButton); }, MbResult::No},
        {MbButtons::YesNo, {QStringLiteral("Yes"), QStringLiteral("No")},
         [](ui::CMessageBoxDlg& b) { QTest::keyClick(&b, Qt::Key_Return); }, MbResult::Yes},
        {MbButtons::YesNo, {QStringLiteral("Yes"), QStringLiteral("No")},
         [](ui::CMessageBoxDlg& b) { QTest::keyClick(&b, Qt::Key_Escape); }, MbResult::No},
        {MbButtons::YesNo, {QStringLiteral("Yes"), QStringLiteral("No")}, [](ui::CMessageBoxDlg& b) { b.close(); },
         MbResult::No},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.texts.join(QLatin1Char('/')).toStdString());
        ui::CMessageBoxDlg box(Request(c.buttons));
        box.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&box));
        EXPECT_EQ(box.windowTitle(), QStringLiteral("Pramblewick SQLite Viewer"));
        EXPECT_EQ(box.TextLabel()->text(), QStringLiteral("Do you want to stop processing?"));
        EXPECT_FALSE(box.IconLabel()->pixmap().isNull());
        // White, with the dialogs' owner-drawn buttons.
        EXPECT_EQ(PixelOf(&box, 2, 2), QColor(Qt::white));
        QStringList texts;
        for (CCustomButtonForSaveDialog* button : box.Buttons()) {
            texts.append(button->text());
            EXPECT_EQ(button->GetState(), 1);
            EXPECT_EQ(PixelOf(button, 3, 3), QColor(26, 160, 250));
        }
        EXPECT_EQ(texts, c.texts);
        // Wide enough for the whole caption beside the window manager's buttons.
        EXPECT_GE(box.width(), ui::CMessageBoxDlg::CaptionWidth(box.windowTitle()));
        c.act(box);
        EXPECT_FALSE(box.isVisible());
        EXPECT_EQ(box.Answer(), c.answer);
    }
}

TEST(ShellWindows, AlreadyRunningOnlyWhenAnotherInstanceReallyHoldsTheLock)
{
    QTemporaryDir tmp;
    QTemporaryDir home;
    const QString fixed = platform::JoinPath(tmp.path(), QStringLiteral("pramblewick-") + QString::number(::geteuid()));
    ASSERT_EQ(::mkdir(QFile::encodeName(fixed).constData(), 0755), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(fixed).constData(), 0755), 0);
    platform::SetRuntimePlacesForTests(tmp.path(), home.path());
    const QString name = QStringLiteral("Test guard ") + QUuid::createUuid().toString();
    {
        // A folder open to others stands in the usual place: the first start runs, the second
        // meets its lock in the private fallback.
        CSingleInstance first;
        EXPECT_TRUE(first.Create(name));
        CSingleInstance second;
        EXPECT_FALSE(second.Create(name));
    }
    EXPECT_TRUE(QDir(fixed).isEmpty());
    {
        // No private place at all: no lock, and nobody is told that another instance runs.
        const QString notAFolder = home.filePath(QStringLiteral("not a folder"));
        QFile(notAFolder).open(QIODevice::WriteOnly);
        platform::SetRuntimePlacesForTests(tmp.path(), notAFolder);
        CSingleInstance first;
        EXPECT_TRUE(first.Create(name));
        CSingleInstance second;
        EXPECT_TRUE(second.Create(name));
    }
    platform::SetRuntimePlacesForTests(QFile::decodeName(qgetenv("PSV_TEST_LOCK_TMP")),
                                       QFile::decodeName(qgetenv("PSV_TEST_LOCK_HOME")));
}

} // namespace
