// One instance per user: the guard in two objects and in two processes, the hand-over of at most
// 512 bytes, a crashed first instance, and the start-up of a second application object.
#include "UiTestSupport.h"

#include "platform/FileSystem.h"
#include "platform/SingleInstanceLock.h"
#include "ui/MainFrame.h"
#include "ui/SQLiteApp.h"
#include "ui/SQLiteOpenFile.h"

#include <QDialog>
#include <QFile>
#include <QLocalSocket>
#include <QMutex>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QUuid>

#include <atomic>

namespace {

// Each call gives a new name built from a random UUID, so no two tests, and no earlier run, can
// meet the same lock.
QString UniqueName()
{
    return QStringLiteral("Test guard ") + QUuid::createUuid().toString();
}

// Counts wake-ups (on the watcher thread) and keeps the last text handed over.
class RecordingGuard : public CSingleInstance {
public:
    // StopWatching runs here while m_mutex and m_lastText still exist; the base class destructor
    // only runs after these members have been destroyed.
    ~RecordingGuard() override { StopWatching(); }
    void WakeUp(const QString& commandLine) override
    {
        // The text and the count change together under the lock. The count is also atomic, so
        // tests can poll it without taking the mutex.
        QMutexLocker lock(&m_mutex);
        m_lastText = commandLine;
        ++wakeUps;
    }
    // Returns a copy made under the lock, so a reader never sees the string while WakeUp is
    // writing it.
    QString LastText()
    {
        QMutexLocker lock(&m_mutex);
        return m_lastText;
    }
    std::atomic<int> wakeUps {0};

private:
    QMutex m_mutex;
    QString m_lastText;
};

TEST(SingleInstance, SecondGuardIsRefusedAndWakesTheFirst)
{
    const QString name = UniqueName();
    RecordingGuard first;
    ASSERT_TRUE(first.Create(name));
    {
        RecordingGuard second;
        // The refused guard hands its own command line to the first guard: the process arguments
        // joined by single spaces, as the next check expects.
        EXPECT_FALSE(second.Create(name));
        EXPECT_TRUE(WaitFor([&] { return first.wakeUps == 1; }));
        EXPECT_EQ(first.LastText(), QCoreApplication::arguments().join(QLatin1Char(' ')));
        EXPECT_EQ(second.wakeUps, 0);
    }
    // Another name is another program.
    RecordingGuard other;
    EXPECT_TRUE(other.Create(UniqueName()));
}

TEST(SingleInstance, TheSameUserMeetsTheSameLockWhateverTheEnvironment)
{
    const QString name = UniqueName();
    const QByteArray savedRuntime = qgetenv("XDG_RUNTIME_DIR");
    const QByteArray savedTmp = qgetenv("TMPDIR");
    QTemporaryDir elsewhere;
    // The first lock is taken with both variables pointing at an owner-only folder, and the second
    // with both unset. The refusal shows that the lock's place does not follow these variables.
    QFile::setPermissions(elsewhere.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    qputenv("XDG_RUNTIME_DIR", elsewhere.path().toUtf8());
    qputenv("TMPDIR", elsewhere.path().toUtf8());
    RecordingGuard first;
    ASSERT_TRUE(first.Create(name));
    qunsetenv("XDG_RUNTIME_DIR");
    qunsetenv("TMPDIR");
    RecordingGuard second;
    EXPECT_FALSE(second.Create(name));
    qputenv("XDG_RUNTIME_DIR", savedRuntime);
    qputenv("TMPDIR", savedTmp);
}

TEST(SingleInstance, ReadsAtMost512BytesFromAnotherInstance)
{
    const QString name = UniqueName();
    RecordingGuard first;
    ASSERT_TRUE(first.Create(name));
    QLocalSocket flood;
    // Connects straight to the first guard's socket, at the path built from the private runtime
    // folder and the runtime object name for the guard name plus "-Data-Mapping-File".
    flood.connectToServer(platform::JoinPath(platform::PrivateRuntimeFolder(),
                                             platform::RuntimeObjectFileName(name + QStringLiteral("-Data-Mapping-File"))));
    ASSERT_TRUE(flood.waitForConnected(2000));
    // 100000 bytes, far past the 512-byte limit; the single wake-up must still carry only the
    // first 512.
    flood.write(QByteArray(100000, 'A'));
    flood.flush();
    ASSERT_TRUE(WaitFor([&] { return first.wakeUps == 1; }));
    // 512 bytes of "AA" pairs: exactly 256 UTF-16 units, nothing more.
    EXPECT_EQ(first.LastText().size(), 256);
    // Drops the connection at once, without waiting for the unread bytes.
    flood.abort();
}

TEST(SingleInstance, ReleasedWhenTheFirstEndsAndAfterItIsKilled)
{
    const QString name = UniqueName();
    {
        // Destroying this guard at the end of the block releases the name, so the next guard can
        // take it.
        RecordingGuard first;
        ASSERT_TRUE(first.Create(name));
    }
    {
        RecordingGuard again;
        EXPECT_TRUE(again.Create(name));
    }

    // A first instance in another process: it is raised by a later start, and killing it
    // leaves no stale lock.
    QProcess holder;
    // The helper gets the name as its only argument. It prints "ready" once it holds the lock and
    // "woken" after a later start has reached it.
    holder.start(QStringLiteral(PSV_LOCK_HOLDER), {name});
    ASSERT_TRUE(holder.waitForStarted(5000));
    ASSERT_TRUE(holder.waitForReadyRead(10000));
    ASSERT_EQ(holder.readLine().trimmed(), QByteArray("ready"));
    {
        RecordingGuard later;
        EXPECT_FALSE(later.Create(name));
    }
    ASSERT_TRUE(holder.waitForReadyRead(5000));
    EXPECT_EQ(holder.readLine().trimmed(), QByteArray("woken"));
    holder.kill(); // SIGKILL: no clean-up of its own
    ASSERT_TRUE(holder.waitForFinished(5000));
    // The dead instance's socket is in the way of nothing: a new first instance takes over,
    // and the start after it reaches it and brings its window back.
    CMainFrame frame;
    frame.show();
    frame.showMinimized();
    ASSERT_TRUE(frame.isMinimized());
    CSingleInstance afterCrash;
    ASSERT_TRUE(afterCrash.Create(name));
    {
        RecordingGuard later;
        EXPECT_FALSE(later.Create(name));
    }
    EXPECT_TRUE(WaitFor([&] { return !frame.isMinimized(); }));
}

TEST(SingleInstance, DefaultWakeUpBringsTheMainWindowBack)
{
    CMainFrame frame;
    frame.show();
    frame.showMinimized();
    ASSERT_TRUE(frame.isMinimized());
    // WakeUp is called without Create, so bringing the window back does not depend on holding a
    // lock.
    CSingleInstance guard;
    guard.WakeUp(QString());
    EXPECT_TRUE(WaitFor([&] { return !frame.isMinimized(); }));
}

TEST(SingleInstance, WakeUpBringsAModalDialogOfTheWindowToTheTop)
{
    CMainFrame frame;
    frame.show();
    QDialog dialog(&frame);
    dialog.setWindowModality(Qt::WindowModal);
    dialog.show();
    // Another window of the program has the focus, and the main window is minimised.
    QWidget other;
    other.show();
    other.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
    frame.showMinimized();
    CSingleInstance guard;
    guard.WakeUp(QString());
    EXPECT_TRUE(WaitFor([&] { return !frame.isMinimized() && QApplication::activeWindow() == &dialog; }));
    EXPECT_TRUE(dialog.isVisible());
}

TEST(Application, SecondInstanceShowsItsMessageAndEnds)
{
    ScriptedMessageBoxes boxes;
    const QString name = UniqueName();
    RecordingGuard first;
    ASSERT_TRUE(first.Create(name));
    // With first holding the name, InitInstance ends early: one information box with no owner, no
    // frame, and a wake-up sent to first.
    CSQLiteApp app(name);
    EXPECT_FALSE(app.InitInstance());
    ASSERT_EQ(boxes.requests.size(), 1u);
    EXPECT_EQ(boxes.requests[0].text, QStringLiteral("An instance of the Pramblewick SQLite Viewer is already running."));
    EXPECT_EQ(boxes.requests[0].caption, QStringLiteral("Pramblewick SQLite Viewer"));
    EXPECT_EQ(boxes.requests[0].icon, platform::MbIcon::Information);
    EXPECT_EQ(boxes.requests[0].owner, nullptr);
    EXPECT_EQ(app.MainFrame(), nullptr);
    EXPECT_TRUE(WaitFor([&] { return first.wakeUps == 1; }));
}

TEST(Application, StartsWithTheDatabaseSelectionAndRunsOnWhenItIsCancelled)
{
    ScriptedMessageBoxes boxes;
    // 212 is stored before start-up; afterwards the same key must read 215.
    QSettings().setValue(CMainFrame::AppLookKey(), 212);
    CSQLiteApp app(UniqueName());
    bool frameShownUnderDialog = false;
    // The callback records whether the frame is already visible behind the dialog, then rejects
    // the dialog as Cancel would.
    WhenModal<CSQLiteOpenFile>([&](CSQLiteOpenFile* dialog) {
        frameShownUnderDialog = app.MainFrame() && app.MainFrame()->isVisible();
        dialog->reject();
    });
    EXPECT_TRUE(app.InitInstance());
    EXPECT_TRUE(frameShownUnderDialog);
    ASSERT_NE(app.MainFrame(), nullptr);
    EXPECT_TRUE(app.MainFrame()->isVisible());
    EXPECT_FALSE(app.MainFrame()->IsBusy());
    EXPECT_EQ(QCoreApplication::applicationName(), QStringLiteral("Ostrel SQLite Viewer"));
    EXPECT_EQ(QCoreApplication::organizationName(), QStringLiteral("Pramblewick SQLite Database Recovery"));
    EXPECT_EQ(QSettings().value(CMainFrame::AppLookKey()).toInt(), 215);
    EXPECT_TRUE(boxes.requests.empty());
}

} // namespace
