// What a killed instance leaves behind: its socket file stays where the next instance listens.
// The next start must become the first instance and be reached by the start after it, whether it
// runs in this process or in another one.
#include "UiTestSupport.h"

#include "platform/FileSystem.h"
#include "platform/SingleInstanceLock.h"
#include "ui/SingleInstance.h"

#include <QFile>
#include <QLocalServer>
#include <QProcess>
#include <QUuid>

#include <atomic>
#include <memory>

namespace {

class CountingGuard : public CSingleInstance {
public:
    ~CountingGuard() override { StopWatching(); }
    void WakeUp(const QString&) override { ++wakeUps; }
    std::atomic<int> wakeUps {0};
};

// The guard of another process, as the program runs it.
class Holder {
public:
    explicit Holder(const QString& name)
    {
        m_process.start(QStringLiteral(PSV_LOCK_HOLDER), {name});
        EXPECT_TRUE(m_process.waitForStarted(5000));
    }
    ~Holder()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished(5000);
        }
    }
    Holder(const Holder&) = delete;
    Holder& operator=(const Holder&) = delete;

    // The next line it prints ("ready", "taken", "woken").
    QByteArray NextLine()
    {
        if (!m_process.canReadLine() && !m_process.waitForReadyRead(10000))
            return {};
        return m_process.readLine().trimmed();
    }
    void Kill()
    {
        m_process.kill(); // SIGKILL: nothing of its own is cleaned up
        EXPECT_TRUE(m_process.waitForFinished(5000));
    }

private:
    QProcess m_process;
};

QString SocketPath(const QString& name)
{
    return platform::JoinPath(platform::PrivateRuntimeFolder(),
                              platform::RuntimeObjectFileName(name + QStringLiteral("-Data-Mapping-File")));
}

TEST(StaleInstance, TheStartAfterAKilledInstanceBecomesTheFirstAndIsReached)
{
    struct Case {
        const char* what;
        bool nextInThisProcess;
        bool leftOver; // a plain file in place of the dead socket
    };
    const Case cases[] = {
        {"next start in this process", true, false},
        {"next start in another process", false, false},
        {"a plain file where the socket was", true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QString name = QStringLiteral("Stale guard ") + QUuid::createUuid().toString();
        {
            Holder killed(name);
            ASSERT_EQ(killed.NextLine(), QByteArray("ready"));
            killed.Kill();
        }
        const QString socket = SocketPath(name);
        ASSERT_TRUE(QFile::exists(socket)) << "the killed instance left no socket behind";
        if (c.leftOver) {
            QLocalServer::removeServer(socket);
            QFile file(socket);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write("left over");
        }

        if (c.nextInThisProcess) {
            CountingGuard next;
            ASSERT_TRUE(next.Create(name));
            Holder later(name);
            EXPECT_EQ(later.NextLine(), QByteArray("taken"));
            EXPECT_TRUE(WaitFor([&] { return next.wakeUps == 1; })) << "the later start did not reach the first";
        } else {
            Holder next(name);
            ASSERT_EQ(next.NextLine(), QByteArray("ready"));
            CountingGuard later;
            EXPECT_FALSE(later.Create(name));
            EXPECT_EQ(next.NextLine(), QByteArray("woken"));
        }
    }
}

} // namespace
