#pragma once
// The dialogs that tell the user that long work runs or has ended: the reading progress
// (CCDatabaseAdd) and the saving progress (CSavingProcessDlg), both modeless, created once by
// the main frame and kept hidden until needed; and the modal "Process Completed" (CErrorDlg).
#include <QDialog>
#include <QString>

class CAnimateCtrl;
class CCustomButtonForSaveDialog;
class QLabel;
class QPlainTextEdit;
class QPushButton;

// Sends the stop request to the main window (the dialog's parent) and returns its answer.
long SendStopRequest(QWidget* mainWindow);

class CCDatabaseAdd : public QDialog {
    Q_OBJECT
public:
    explicit CCDatabaseAdd(QWidget* mainWindow);
    ~CCDatabaseAdd() override;

    // The dialog's cancel command: asks, then sends the stop request and hides on success.
    void OnBnClickedCancel();
    void reject() override;
    // Shown again after the main window was minimised with it, it comes back as a normal window.
    void setVisible(bool visible) override;

    CAnimateCtrl* Animation() const { return m_pAnimate; }
    QLabel* Message() const { return m_pText; }

protected:
    void hideEvent(QHideEvent* event) override;

private:
    QWidget* m_pMainWnd;
    QPushButton* m_btnCancel = nullptr;
    QLabel* m_pText = nullptr;
    CAnimateCtrl* m_pAnimate = nullptr;
};

class CSavingProcessDlg : public QDialog {
    Q_OBJECT
public:
    explicit CSavingProcessDlg(QWidget* mainWindow);
    ~CSavingProcessDlg() override;

    // Stop: asks, then sends the stop request and hides on success.
    void OnStop();
    // Esc never closes this dialog.
    void reject() override;
    // Shown again after the main window was minimised with it, it comes back as a normal window.
    void setVisible(bool visible) override;

    // The line above the animation ("  Saving database objects", "  Filling Process"); a new
    // line clears the save's progress below it.
    void SetText(const QString& text);
    QString Text() const;
    // During a save, below that line: the object being saved, and how many of the objects to
    // save are done.
    void SetProgress(const QString& object, int done, int total);
    QString ObjectText() const;
    QString CountText() const;

    CAnimateCtrl* Animation() const { return m_pAnimate; }
    CCustomButtonForSaveDialog* StopButton() const { return m_btnStop; }

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    QWidget* m_pMainWnd;
    CAnimateCtrl* m_pAnimate = nullptr;
    CCustomButtonForSaveDialog* m_btnStop = nullptr;
    QLabel* m_pText = nullptr;
    QLabel* m_pObject = nullptr;
    QLabel* m_pCount = nullptr;
    QString m_strObject;
};

class CErrorDlg : public QDialog {
    Q_OBJECT
public:
    explicit CErrorDlg(QWidget* parent = nullptr);
    ~CErrorDlg() override;

    QString m_strMessage;
    // Replaces the text shown ("saving done successfully..." until then).
    void SetMessage(const QString& text);

    QPlainTextEdit* MessageBox() const { return m_pEdit; }
    CCustomButtonForSaveDialog* OkButton() const { return m_btnOk; }

private:
    QPlainTextEdit* m_pEdit = nullptr;
    CCustomButtonForSaveDialog* m_btnOk = nullptr;
    QPushButton* m_btnCancel = nullptr;
};
