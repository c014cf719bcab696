// The viewer's entry: the Qt application, the message boxes, then the application object.
#include "platform/MessageBox.h"
#include "ui/MessageBoxes.h"
#include "ui/SQLiteApp.h"

#include <QApplication>

int main(int argc, char** argv)
{
    QApplication qtApp(argc, argv);
    platform::SetMessageBoxHandler(&ui::ShowQtMessageBox);
    int exitCode = 0;
    {
        CSQLiteApp app;
        if (app.InitInstance())
            exitCode = app.Run();
    }
    platform::SetMessageBoxHandler(nullptr);
    return exitCode;
}
