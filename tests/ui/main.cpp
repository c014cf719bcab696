// The user-interface tests run headless with their own settings and run-time folders.
#include "platform/SingleInstanceLock.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QFont>
#include <QSettings>
#include <QTemporaryDir>

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // The headless screen is a desktop screen of 1600 x 1000 (the platform's own default is
    // 800 x 600, smaller than the main frame's minimum).
    QTemporaryDir screens;
    if (qgetenv("QT_QPA_PLATFORM") == "offscreen") {
        QFile config(screens.filePath(QStringLiteral("screens.json")));
        if (config.open(QIODevice::WriteOnly)) {
            config.write(R"({"screens": [{"name": "Desktop", "x": 0, "y": 0, "width": 1600, "height": 1000,)"
                         R"( "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}]})");
            config.close();
            qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" + QFile::encodeName(config.fileName()));
        }
    }
    // Private folders: the settings and the single-instance objects never touch the user's.
    QTemporaryDir config;
    QTemporaryDir runtime; // created with mode 0700
    QTemporaryDir lockTmp;
    QTemporaryDir lockHome;
    qputenv("XDG_CONFIG_HOME", config.path().toLocal8Bit());
    qputenv("XDG_RUNTIME_DIR", runtime.path().toLocal8Bit());
    // The single-instance lock lives under these in place of /tmp and the home folder; the lock
    // holder process started by the tests takes them from the environment.
    qputenv("PSV_TEST_LOCK_TMP", lockTmp.path().toLocal8Bit());
    qputenv("PSV_TEST_LOCK_HOME", lockHome.path().toLocal8Bit());
    platform::SetRuntimePlacesForTests(lockTmp.path(), lockHome.path());
    QApplication app(argc, argv);
    // Pixel checks of drawn text must not depend on which fonts the machine has installed: the
    // tests draw with DejaVu Sans, which the set-up always installs.
    QApplication::setFont(QFont(QStringLiteral("DejaVu Sans"), 9));
    QCoreApplication::setOrganizationName(QStringLiteral("Pramblewick SQLite Database Recovery"));
    QCoreApplication::setApplicationName(QStringLiteral("Ostrel SQLite Viewer"));
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, config.path());
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
