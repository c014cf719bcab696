#pragma once
// The About box: a picture card over the whole dialog, the program's icon, its title and version,
// three links that open web pages, and OK.
#include "ui/ClickableLabel.h"

#include <QDialog>
#include <QString>

class CCustomButtonForSaveDialog;
class QLabel;

// A link text: a clickable text that shows the hand cursor while the mouse is over it.
class CLinkButton : public CClickableLabel {
    Q_OBJECT
public:
    explicit CLinkButton(QWidget* parent = nullptr);
    ~CLinkButton() override;
};

class CAboutDlg : public QDialog {
    Q_OBJECT
public:
    explicit CAboutDlg(QWidget* parent = nullptr);
    ~CAboutDlg() override;

    void OnClickWebLink();
    void OnClickSalesLink();
    void OnClickSupportLink();

    // Stretches the picture over the picture control, 10 pixels inside each of its edges.
    void SetStretchedBitmap(const QString& picturePath);

    QLabel* Picture() const { return m_pPicture; }
    QLabel* Icon() const { return m_pIcon; }
    QLabel* TextBlock() const { return m_pText; }
    CLinkButton* WebLink() const { return m_lnkWeb; }
    CLinkButton* SalesLink() const { return m_lnkSales; }
    CLinkButton* SupportLink() const { return m_lnkSupport; }
    CCustomButtonForSaveDialog* OkButton() const { return m_btnOk; }

private:
    CLinkButton* m_lnkSales = nullptr;
    CLinkButton* m_lnkWeb = nullptr;
    CLinkButton* m_lnkSupport = nullptr;
    QLabel* m_pPicture = nullptr;
    QLabel* m_pIcon = nullptr;
    QLabel* m_pText = nullptr;
    CCustomButtonForSaveDialog* m_btnOk = nullptr;
};
