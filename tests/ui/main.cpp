// The user-interface tests run headless with their own settings and run-time folders.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFont>
#include <QSettings>
#include <QTemporaryDir>

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Private folders: the settings and the single-instance objects never touch the user's.
    QTemporaryDir config;
    QTemporaryDir runtime; // created with mode 0700
    qputenv("XDG_CONFIG_HOME", config.path().toLocal8Bit());
    qputenv("XDG_RUNTIME_DIR", runtime.path().toLocal8Bit());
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
