#pragma once
// The "Export" dialog of the Save command: the record kinds, the export type, the number of PDF
// pages after which a PDF file goes on in a next part, and an existing target folder. The Save
// command reads the choices through the getters after exec() returned QDialog::Accepted.
#include "reader/EngineTypes.h"

#include <QDialog>
#include <QString>

class CClickableLabel;
class CCustomButtonForSaveDialog;
class QAbstractButton;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QKeyEvent;
class QLabel;
class QLineEdit;
class QRadioButton;

class CSaveSQLiteFile : public QDialog {
    Q_OBJECT
public:
    explicit CSaveSQLiteFile(QWidget* parent = nullptr);
    ~CSaveSQLiteFile() override;

    // The target folder (the path box's text when OK was accepted).
    QString m_strPath;

    // ---- Results, valid after exec() returned Accepted ----
    ExportType GetExportType() const { return m_nExportType; }
    bool IsActiveSelected() const { return m_bActive; }
    bool IsDeletedSelected() const { return m_bDeleted; }
    bool IsMediaSelected() const { return m_bMedia; }
    // 10, 20, 50 or 100.
    int GetPageCount() const { return m_nPages; }
    QString GetPath() const { return m_strPath; }

    // ---- Commands ----
    void OnBrowse();
    void OnOK();
    // Checks the choices in their fixed order; the first failure is shown and false returned.
    bool ValidateSettings();
    void OnTypeSQLite() { ChooseType(EXPORT_SQLITE); }
    void OnTypePDF() { ChooseType(EXPORT_PDF); }
    void OnTypeCSV() { ChooseType(EXPORT_CSV); }
    void OnLabelActive();
    void OnLabelDeleted();
    void OnLabelMedia();
    void OnSelChangePages();
    // Enables or disables the group box and every control of the dialog whose top-left corner
    // lies inside it.
    void EnableGroup(QGroupBox* group, bool enable);

    // The longest target folder accepted, in characters.
    static constexpr int kMaxPathLength = 160;

    // ---- Controls ----
    QRadioButton* TypeButton(ExportType type) const;
    CClickableLabel* TypeLabel(ExportType type) const;
    QCheckBox* ActiveButton() const { return m_chkActive; }
    QCheckBox* DeletedButton() const { return m_chkDeleted; }
    QCheckBox* MediaButton() const { return m_chkMedia; }
    CClickableLabel* ActiveLabel() const { return m_lblActive; }
    CClickableLabel* DeletedLabel() const { return m_lblDeleted; }
    CClickableLabel* MediaLabel() const { return m_lblMedia; }
    QGroupBox* PageGroup() const { return m_grpPages; }
    QLabel* PageLabel() const { return m_lblPages; }
    QComboBox* PageCombo() const { return m_cboPages; }
    QLineEdit* PathEdit() const { return m_pEdit; }
    CCustomButtonForSaveDialog* BrowseButton() const { return m_btnBrowse; }
    CCustomButtonForSaveDialog* OkButton() const { return m_btnOk; }
    CCustomButtonForSaveDialog* CancelButton() const { return m_btnCancel; }

protected:
    void keyPressEvent(QKeyEvent* event) override;
    // True when the folder lies on an optical disc (a CD-ROM drive).
    virtual bool IsOnCdRom(const QString& folder) const;

private:
    void ChooseType(ExportType type);

    ExportType m_nExportType = EXPORT_NONE;
    bool m_bActive = false;
    bool m_bDeleted = false;
    bool m_bMedia = false;
    int m_nPages = 10;

    QRadioButton* m_radSQLite = nullptr;
    QRadioButton* m_radPDF = nullptr;
    QRadioButton* m_radCSV = nullptr;
    CClickableLabel* m_lblSQLite = nullptr;
    CClickableLabel* m_lblPDF = nullptr;
    CClickableLabel* m_lblCSV = nullptr;
    QComboBox* m_cboPages = nullptr;
    QCheckBox* m_chkActive = nullptr;
    QCheckBox* m_chkDeleted = nullptr;
    QCheckBox* m_chkMedia = nullptr;
    CClickableLabel* m_lblActive = nullptr;
    CClickableLabel* m_lblDeleted = nullptr;
    CClickableLabel* m_lblMedia = nullptr;
    QGroupBox* m_grpPages = nullptr;
    QLabel* m_lblPages = nullptr;
    QLineEdit* m_pEdit = nullptr;
    CCustomButtonForSaveDialog* m_btnBrowse = nullptr;
    CCustomButtonForSaveDialog* m_btnOk = nullptr;
    CCustomButtonForSaveDialog* m_btnCancel = nullptr;
};
