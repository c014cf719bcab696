#pragma once
// The application object: the single-instance guard, the start-up order and the main frame.
#include "ui/SingleInstance.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include "ui/MainFrame.h"

class CSQLiteApp : public QObject {
    Q_OBJECT
public:
    // name: the guard's name (tests give their own).
    explicit CSQLiteApp(const QString& instanceName = InstanceName());
    ~CSQLiteApp() override;

    // Start-up in its fixed order; false when the process is to end at once. Returns after the
    // first Open (the Database Selection dialog shown at start) has ended.
    bool InitInstance();
    // The message loop; its result is the process's exit code.
    int Run();

    // The About command.
    void OnAppAbout();

    CMainFrame* MainFrame() const { return m_pMainWnd; }

    static QString InstanceName();
    static QString AppName();
    static QString RegistryKey();

private:
    QString m_strInstanceName;
    CSingleInstance m_singleInstance;
    QPointer<CMainFrame> m_pMainWnd;
};
