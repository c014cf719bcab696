/*
 * Builds the fixed-size, white Database Selection dialog and keeps the chosen file in m_strPath.
 * Browse fills m_strPath and copies it into the path box. Recover and the Enter key accept the
 * dialog only when m_strPath is not empty, and Enter also needs the file to exist. The two free
 * functions give this dialog and the other OK dialogs the same key handling: Esc and Ctrl+Break
 * are swallowed, and Enter runs the dialog's OK.
 */
#include "ui/SQLiteOpenFile.h"

#include "platform/FileSystem.h"
#include "platform/MessageBox.h"
#include "ui/CustomButtons.h"
#include "ui/DialogCaption.h"
#include "ui/DialogUnits.h"

#include <QFileDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>

bool IsCtrlBreak(const QKeyEvent* event)
{
    return event->key() == Qt::Key_Cancel
        || (event->key() == Qt::Key_Pause && (event->modifiers() & Qt::ControlModifier));
}

bool TakeDialogKey(QKeyEvent* event, const std::function<void()>& onOk)
{
    // The key is accepted and reported as taken, so it never reaches QDialog's own handler, which
    // would reject the dialog on Esc.
    if (event->key() == Qt::Key_Escape || IsCtrlBreak(event)) {
        event->accept();
        return true;
    }
    // The main Return key and the keypad Enter both count as OK.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        event->accept();
        onOk();
        return true;
    }
    // Any other key is left to the caller, which passes it on to the base class.
    return false;
}

CSQLiteOpenFile::CSQLiteOpenFile(QWidget* parent)
    : QDialog(parent)
{
    ui::SetDialogCaption(this, ui::CaptionButtons::Close);
    setWindowTitle(QStringLiteral("Database Selection"));
    setFont(ui::DialogFont());
    const ui::CDialogUnits dlu(font());
    // The size is fixed because every control below is placed at an absolute position and none
    // follows a resize.
    setFixedSize(dlu.Size(307, 89));
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::white);
    setPalette(pal);
    // Without autofill, the white Window colour set above would not be painted behind the
    // controls.
    setAutoFillBackground(true);

    m_pHint = new QLabel(QStringLiteral("Please click the Browse button and select the SQLite database."), this);
    m_pHint->setGeometry(dlu.Rect(30, 19, 234, 8));
    m_pEdit = new QLineEdit(this);
    m_pEdit->setGeometry(dlu.Rect(30, 33, 211, 14));
    m_btnBrowse = new CCustomButtonForSaveDialog(QStringLiteral("Browse"), this);
    m_btnBrowse->setGeometry(dlu.Rect(243, 33, 50, 14));
    m_btnRecover = new CCustomButtonForSaveDialog(QStringLiteral("Recover"), this);
    m_btnRecover->setGeometry(dlu.Rect(95, 60, 50, 14));
    m_btnCancel = new CCustomButtonForSaveDialog(QStringLiteral(" Cancel"), this);
    m_btnCancel->setGeometry(dlu.Rect(148, 60, 50, 14));
    for (CCustomButtonForSaveDialog* button : {m_btnBrowse, m_btnRecover, m_btnCancel}) {
        button->SetStandardColors();
        button->SetState(1);
    }
    connect(m_btnBrowse, &QPushButton::clicked, this, &CSQLiteOpenFile::OnBrowse);
    connect(m_btnRecover, &QPushButton::clicked, this, &CSQLiteOpenFile::OnRecover);
    // Cancel rejects straight away, with no check.
    connect(m_btnCancel, &QPushButton::clicked, this, &QDialog::reject);
}

CSQLiteOpenFile::~CSQLiteOpenFile() = default;

QString CSQLiteOpenFile::FilterDescription()
{
    return QStringLiteral("SQLiteDatabase Files (*.db;*.sqlite;*.db3;*.sqlite3;*.sqlite2)");
}

void CSQLiteOpenFile::OnBrowse()
{
    QFileDialog dialog(this);
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setDefaultSuffix(QStringLiteral("db"));
    // The user sees only the description; the patterns after it are the ones the list uses.
    dialog.setOption(QFileDialog::HideNameFilterDetails);
    dialog.setNameFilter(FilterDescription() + QStringLiteral(" (*.db *.sqlite *.db3 *.sqlite3 *.sqlite2)"));
    if (dialog.exec() != QDialog::Accepted)
        return;
    const QStringList chosen = dialog.selectedFiles();
    // An empty selection leaves m_strPath empty, so Recover will refuse it.
    m_strPath = chosen.isEmpty() ? QString() : chosen.first();
    m_pEdit->setText(m_strPath);
    if (m_strPath.isEmpty())
        platform::ShowMessageBox(QStringLiteral("Please, provide a valid temp file path."), platform::MbIcon::Information,
                                 platform::MbButtons::Ok, this);
}

void CSQLiteOpenFile::OnRecover()
{
    // Only emptiness is checked here; whether the file exists is checked only on the Enter path,
    // in OnOK.
    if (m_strPath.isEmpty()) {
        platform::ShowMessageBox(QStringLiteral("Please, provide a valid database path."), platform::MbIcon::Information,
                                 platform::MbButtons::Ok, this);
        return;
    }
    accept();
}

void CSQLiteOpenFile::OnOK()
{
    // Enter needs a chosen path that also exists on disk; for example, a file deleted after Browse
    // is refused here.
    if (m_strPath.isEmpty() || !platform::PathExists(m_strPath)) {
        platform::ShowMessageBox(QStringLiteral("Please, provide a valid file path."), platform::MbIcon::Information,
                                 platform::MbButtons::Ok, this);
        return;
    }
    accept();
}

void CSQLiteOpenFile::keyPressEvent(QKeyEvent* event)
{
    // Enter is the hidden OK button.
    if (!TakeDialogKey(event, [this] { OnOK(); }))
        QDialog::keyPressEvent(event);
}
