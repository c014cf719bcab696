#include "ui/SingleInstance.h"

#include "platform/FileSystem.h"
#include "platform/SingleInstanceLock.h"

#include <QApplication>
#include <QLocalServer>
#include <QLocalSocket>
#include <QMainWindow>
#include <QPointer>
#include <QSemaphore>
#include <QThread>
#include <QTimer>

#include <cstdio>
#include <cstring>

namespace {

// A later instance that connects but sends nothing is dropped after this long.
constexpr int kClientTimeoutMs = 5000;
// How long the first instance waits for its watcher to listen.
constexpr int kWatcherStartTimeoutMs = 10000;
// How long a starting instance waits for another one that is starting at the same moment.
constexpr int kStartLockTimeoutMs = 3000;

QString ObjectPath(const QString& folder, const QString& objectName)
{
    return platform::JoinPath(folder, platform::RuntimeObjectFileName(objectName));
}

// The text of a block: UTF-16LE up to the first zero unit.
QString DecodeBlock(const QByteArray& block)
{
    QString text;
    for (qsizetype i = 0; i + 1 < block.size(); i += 2) {
        const char16_t unit = char16_t(quint8(block[i]) | (quint8(block[i + 1]) << 8));
        if (unit == 0)
            break;
        text.append(QChar(unit));
    }
    return text;
}

QString ThisCommandLine()
{
    return QCoreApplication::instance() ? QCoreApplication::arguments().join(QLatin1Char(' ')) : QString();
}

void RaiseMainWindow()
{
    const auto windows = QApplication::topLevelWidgets();
    for (QWidget* w : windows) {
        auto* main = qobject_cast<QMainWindow*>(w);
        if (!main || !main->isVisible())
            continue;
        if (main->isMinimized())
            main->setWindowState((main->windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
        main->raise();
        main->activateWindow();
        // A dialog that holds the window (the Database Selection at start-up) stays on top of it.
        if (QWidget* modal = QApplication::activeModalWidget()) {
            modal->raise();
            modal->activateWindow();
        }
        return;
    }
}

} // namespace

// The watcher thread: a local server with its own event loop.
class CSingleInstanceWatcher : public QThread {
public:
    CSingleInstanceWatcher(CSingleInstance& owner, QString socketPath)
        : m_owner(owner)
        , m_socketPath(std::move(socketPath))
    {
    }

    // Starts the thread and waits until it listens; false when it cannot.
    bool StartListening()
    {
        start();
        // A thread that never starts must not hold up the program's start.
        return m_ready.tryAcquire(1, kWatcherStartTimeoutMs) && m_listening;
    }

protected:
    void run() override
    {
        QLocalServer server;
        server.setSocketOptions(QLocalServer::UserAccessOption);
        // This process holds the instance lock, so a socket file left here is stale.
        QLocalServer::removeServer(m_socketPath);
        m_listening = server.listen(m_socketPath);
        m_ready.release();
        if (!m_listening)
            return;
        QObject::connect(&server, &QLocalServer::newConnection, &server, [this, &server] {
            while (QLocalSocket* socket = server.nextPendingConnection())
                Serve(socket);
        });
        exec();
    }

private:
    // Reads at most one block from a later instance, then wakes the window once.
    void Serve(QLocalSocket* socket)
    {
        socket->setReadBufferSize(CSingleInstance::kBlockBytes);
        auto block = std::make_shared<QByteArray>();
        auto done = std::make_shared<bool>(false);
        auto* timer = new QTimer(socket);
        timer->setSingleShot(true);
        auto finish = [this, socket, block, done] {
            if (*done)
                return;
            *done = true;
            m_owner.WakeUp(DecodeBlock(*block));
            socket->abort();
            socket->deleteLater();
        };
        auto read = [socket, block, finish] {
            const qint64 room = CSingleInstance::kBlockBytes - block->size();
            if (room > 0)
                block->append(socket->read(room));
            if (block->size() >= CSingleInstance::kBlockBytes)
                finish();
        };
        QObject::connect(socket, &QLocalSocket::readyRead, socket, read);
        QObject::connect(socket, &QLocalSocket::disconnected, socket, [read, finish] {
            read();
            finish();
        });
        QObject::connect(timer, &QTimer::timeout, socket, finish);
        timer->start(kClientTimeoutMs);
        if (socket->bytesAvailable() > 0)
            read();
        if (socket->state() != QLocalSocket::ConnectedState)
            finish();
    }

    CSingleInstance& m_owner;
    QString m_socketPath;
    QSemaphore m_ready;
    bool m_listening = false;
};

class CSingleInstanceImpl {
public:
    explicit CSingleInstanceImpl(CSingleInstance& owner)
        : m_pOwner(&owner)
    {
    }

    ~CSingleInstanceImpl()
    {
        if (m_pWatcher) {
            // quit() reaches the thread even when it is not waiting at this moment.
            m_pWatcher->quit();
            m_pWatcher->wait();
        }
    }

    bool Create(const QString& name)
    {
        const QString folder = platform::PrivateRuntimeFolder();
        if (folder.isEmpty())
            return RunUnguarded("no private folder for its lock");
        // Two instances starting at the same moment go through here one after the other; when
        // that cannot be had, the instance lock below still decides.
        platform::FileLock startLock;
        startLock.Lock(ObjectPath(folder, name + QStringLiteral("-Data-Mapping-Mutex")), kStartLockTimeoutMs);
        const QString socketPath = ObjectPath(folder, name + QStringLiteral("-Data-Mapping-File"));
        switch (m_instanceLock.TryLock(ObjectPath(folder, name + QStringLiteral("-Event")))) {
        case platform::FileLock::Result::Acquired:
            m_pWatcher = std::make_unique<CSingleInstanceWatcher>(*m_pOwner, socketPath);
            // Without a listening watcher the guard still holds; only the wake-up is lost.
            m_pWatcher->StartListening();
            return true;
        case platform::FileLock::Result::Busy:
            // Another instance really holds the lock.
            SignalFirstInstance(socketPath);
            return false;
        case platform::FileLock::Result::Failed:
            break;
        }
        return RunUnguarded("its lock file cannot be opened");
    }

private:
    // Only an instance that holds the lock may turn a later one away; without a lock this one
    // runs all the same.
    static bool RunUnguarded(const char* why)
    {
        std::fprintf(stderr, "Pramblewick SQLite Viewer: runs without the single-instance guard (%s).\n", why);
        return true;
    }

    static void SignalFirstInstance(const QString& socketPath)
    {
        QByteArray block(CSingleInstance::kBlockBytes, '\0');
        const QString commandLine = ThisCommandLine();
        if (commandLine.size() < 256)
            std::memcpy(block.data(), commandLine.utf16(), size_t(commandLine.size()) * 2);
        QLocalSocket socket;
        socket.connectToServer(socketPath);
        if (!socket.waitForConnected(kClientTimeoutMs))
            return;
        socket.write(block);
        socket.waitForBytesWritten(kClientTimeoutMs);
        socket.disconnectFromServer();
        if (socket.state() != QLocalSocket::UnconnectedState)
            socket.waitForDisconnected(kClientTimeoutMs);
    }

    CSingleInstance* m_pOwner;
    platform::FileLock m_instanceLock;
    std::unique_ptr<CSingleInstanceWatcher> m_pWatcher;
};

CSingleInstance::CSingleInstance()
    : m_pImpl(std::make_unique<CSingleInstanceImpl>(*this))
{
}

CSingleInstance::~CSingleInstance()
{
    StopWatching();
}

void CSingleInstance::StopWatching()
{
    // The watcher ends before the rest of this object goes.
    m_pImpl.reset();
}

bool CSingleInstance::Create(const QString& name)
{
    return m_pImpl && m_pImpl->Create(name);
}

void CSingleInstance::WakeUp(const QString&)
{
    if (QCoreApplication* app = QCoreApplication::instance())
        QMetaObject::invokeMethod(app, &RaiseMainWindow, Qt::QueuedConnection);
}
