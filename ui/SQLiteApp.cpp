#include "ui/SQLiteApp.h"

#include "platform/MessageBox.h"
#include "ui/AboutDlg.h"
#include "ui/MainFrame.h"
#include "ui/PrivateEvents.h"

#include <QApplication>
#include <QSettings>

CSQLiteApp::CSQLiteApp(const QString& instanceName)
    : m_strInstanceName(instanceName)
{
}

CSQLiteApp::~CSQLiteApp()
{
    // The frame (and with it the engine object) goes first, then the guard and its watcher.
    delete m_pMainWnd.data();
}

QString CSQLiteApp::InstanceName()
{
    return QStringLiteral("Pramblewick SQLite Database RecoveryVIEWER_{4CED2E8C-5C80-4CCA-B8C4-27A44EDDFD60}");
}

QString CSQLiteApp::AppName()
{
    return QStringLiteral("Ostrel SQLite Viewer");
}

QString CSQLiteApp::RegistryKey()
{
    return QStringLiteral("Pramblewick SQLite Database Recovery");
}

bool CSQLiteApp::InitInstance()
{
    // 1. One instance per user.
    if (!m_singleInstance.Create(m_strInstanceName)) {
        platform::ShowMessageBox(QStringLiteral("An instance of the Pramblewick SQLite Viewer is already running."),
                                 platform::MbIcon::Information, platform::MbButtons::Ok, nullptr);
        return false;
    }
    // 2. The application name: the caption of Qt's own messages and the settings' file name.
    QCoreApplication::setApplicationName(AppName());
    // The settings live under the organisation key and the application name.
    QCoreApplication::setOrganizationName(RegistryKey());

    // The main frame; the command line is not used to open anything.
    auto* frame = new CMainFrame;
    frame->setAttribute(Qt::WA_DeleteOnClose);
    connect(frame, &CMainFrame::AppAboutRequested, this, &CSQLiteApp::OnAppAbout);
    m_pMainWnd = frame;
    // The window comes back as it was left: place, size, bars and toolbar buttons.
    {
        QSettings settings;
        frame->RestoreLayout(settings);
    }

    // Show the window, then run the first Open synchronously: the Database Selection dialog is
    // the first thing the user sees.
    frame->show();
    CResultEvent openOnStartup(WM_OPENONSTARTUP);
    QApplication::sendEvent(frame, &openOnStartup);
    return true;
}

int CSQLiteApp::Run()
{
    if (!m_pMainWnd)
        return 0;
    return QApplication::exec();
}

void CSQLiteApp::OnAppAbout()
{
    CAboutDlg about(m_pMainWnd);
    about.exec();
}
