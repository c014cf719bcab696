// Holds the single-instance guard named on the command line: prints "ready" once it is the first
// instance (or "taken" when it is not), "woken" each time a later instance signals, and runs
// until it is killed. It takes the places of its lock from the test (PSV_TEST_LOCK_TMP and
// PSV_TEST_LOCK_HOME).
#include "platform/SingleInstanceLock.h"
#include "ui/SingleInstance.h"

#include <QCoreApplication>
#include <QFile>

#include <cstdio>

namespace {

class Holder : public CSingleInstance {
public:
    ~Holder() override { StopWatching(); }
    void WakeUp(const QString&) override
    {
        std::printf("woken\n");
        std::fflush(stdout);
    }
};

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc != 2)
        return 2;
    // The test's places for the lock, never the user's.
    platform::SetRuntimePlacesForTests(QFile::decodeName(qgetenv("PSV_TEST_LOCK_TMP")),
                                       QFile::decodeName(qgetenv("PSV_TEST_LOCK_HOME")));
    Holder guard;
    if (!guard.Create(QString::fromLocal8Bit(argv[1]))) {
        std::printf("taken\n");
        std::fflush(stdout);
        return 1;
    }
    std::printf("ready\n");
    std::fflush(stdout);
    return app.exec();
}
