#pragma once
// The program's message boxes: the look of its dialogs (white, owner-drawn buttons), a caption
// with the close box only, and wide enough that the caption is never cut.
#include "platform/MessageBox.h"

#include <QDialog>

#include <vector>

class CCustomButtonForSaveDialog;
class QLabel;

namespace ui {

class CMessageBoxDlg : public QDialog {
    Q_OBJECT
public:
    // The owner is the request's owner window (a QWidget*), or none.
    explicit CMessageBoxDlg(const platform::MessageBoxRequest& request);
    ~CMessageBoxDlg() override;

    // The answer once the box has closed: Ok for a notice; Yes, or No (also when closed or
    // dismissed with Esc), for a question.
    platform::MbResult Answer() const { return m_answer; }

    QLabel* TextLabel() const { return m_pText; }
    QLabel* IconLabel() const { return m_pIcon; }
    const std::vector<CCustomButtonForSaveDialog*>& Buttons() const { return m_buttons; }

    // The width a caption needs beside the window manager's own title-bar buttons.
    static int CaptionWidth(const QString& caption);

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void Close(platform::MbResult answer);

    bool m_bYesNo = false;
    platform::MbResult m_answer;
    QLabel* m_pIcon = nullptr;
    QLabel* m_pText = nullptr;
    std::vector<CCustomButtonForSaveDialog*> m_buttons;
};

// The application's answer to the message-box seam: shows the box modally and returns the answer.
platform::MbResult ShowQtMessageBox(const platform::MessageBoxRequest& request);

} // namespace ui
