#pragma once
// The "Database Selection" dialog: the user picks one database file with Browse and confirms
// with Recover (or Enter).
#include <QDialog>
#include <QString>

#include <functional>

class CCustomButtonForSaveDialog;
class QKeyEvent;
class QLabel;
class QLineEdit;

class CSQLiteOpenFile : public QDialog {
    Q_OBJECT
public:
    explicit CSQLiteOpenFile(QWidget* parent = nullptr);
    ~CSQLiteOpenFile() override;

    // The file chosen with Browse; the text typed into the path box is never used.
    QString m_strPath;

    void OnBrowse();
    void OnRecover();
    void OnOK();

    // The one entry of the open-file dialog's type list, as the user sees it.
    static QString FilterDescription();

    QLineEdit* PathEdit() const { return m_pEdit; }
    CCustomButtonForSaveDialog* BrowseButton() const { return m_btnBrowse; }
    CCustomButtonForSaveDialog* RecoverButton() const { return m_btnRecover; }
    CCustomButtonForSaveDialog* CancelButton() const { return m_btnCancel; }

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    QLabel* m_pHint = nullptr;
    QLineEdit* m_pEdit = nullptr;
    CCustomButtonForSaveDialog* m_btnBrowse = nullptr;
    CCustomButtonForSaveDialog* m_btnRecover = nullptr;
    CCustomButtonForSaveDialog* m_btnCancel = nullptr;
};

// Ctrl+Break: Key_Cancel, or Pause with Ctrl held.
bool IsCtrlBreak(const QKeyEvent* event);
// The keys of the program's OK dialogs: Esc and Ctrl+Break never close one, Enter runs onOk.
// True when the key was taken.
bool TakeDialogKey(QKeyEvent* event, const std::function<void()>& onOk);
