/*
 * Builds the Export dialog, where the user picks record kinds, one export type, a PDF page limit
 * and a target folder, and checks those choices when OK is pressed. Controls are placed from
 * dialog-unit rectangles, and those carrying text are widened to their size hints. Each caption
 * label is wired to act like a click on its control. OnOK and ValidateSettings copy the choices
 * into the m_b*, m_nExportType, m_nPages and m_strPath members, so these hold the last checked
 * choices once the dialog is accepted.
 */
#include "ui/SaveSQLiteFile.h"

#include "platform/MessageBox.h"
#include "ui/ClickableLabel.h"
#include "ui/CustomButtons.h"
#include "ui/DialogUnits.h"
#include "ui/Resources.h"
#include "ui/SQLiteOpenFile.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QStorageInfo>

namespace {

constexpr int kPictureSize = 25;

QIcon Picture(const char* name)
{
    // Pictures come from the registered resources under :/res/, which is why the constructor
    // registers them before any picture is made.
    return QIcon(QStringLiteral(":/res/") + QLatin1String(name));
}

// A static text at its place; a text wider than the place (the layout was made for a narrower
// font) keeps its left edge and gets the width it needs.
template <class Label>
Label* PlaceText(QWidget* parent, const QString& text, const QRect& area)
{
    auto* label = new Label(text, parent);
    const QSize hint = label->sizeHint();
    // For example, an area 40 px wide whose text needs 55 px gets width 55 at the same left and
    // top, while a shorter text keeps the width of 40.
    label->setGeometry(area.left(), area.top(), qMax(area.width(), hint.width()), qMax(area.height(), hint.height()));
    return label;
}

QGroupBox* Frame(QWidget* parent, const QRect& area)
{
    auto* group = new QGroupBox(parent);
    group->setGeometry(area);
    return group;
}

void Inform(const QString& text, QWidget* owner)
{
    platform::ShowMessageBox(text, platform::MbIcon::Information, platform::MbButtons::Ok, owner);
}

} // namespace

CSaveSQLiteFile::CSaveSQLiteFile(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint)
{
    // Registration must come before the first Picture call, or the :/res/ icons come out empty.
    InitViewerResources();
    setWindowTitle(QStringLiteral("Export"));
    const ui::CDialogUnits dlu = ui::SetUpWhiteDialog(this, 413, 252);
    const QSize pictureSize(kPictureSize, kPictureSize);

    // Record kinds.
    PlaceText<QLabel>(this, QStringLiteral("Select Record:"), dlu.Rect(16, 15, 73, 8));
    Frame(this, dlu.Rect(15, 25, 382, 44));
    // Each record box carries only a picture; its caption is a separate clickable label to its
    // right that toggles the box through OnLabel*.
    auto recordBox = [&](const char* picture, const QRect& area) {
        auto* box = new QCheckBox(this);
        box->setIcon(Picture(picture));
        box->setIconSize(pictureSize);
        // Only the width grows to the size hint; the height stays as the area gives it.
        box->setGeometry(area.left(), area.top(), qMax(area.width(), box->sizeHint().width()), area.height());
        return box;
    };
    m_chkActive = recordBox("rec_active.png", dlu.Rect(22, 30, 29, 35));
    m_lblActive = PlaceText<CClickableLabel>(this, QStringLiteral("Active Records"), dlu.Rect(52, 43, 49, 8));
    m_chkDeleted = recordBox("rec_deleted.png", dlu.Rect(126, 30, 31, 34));
    m_lblDeleted = PlaceText<CClickableLabel>(this, QStringLiteral("Deleted Records"), dlu.Rect(159, 42, 54, 8));
    m_chkMedia = recordBox("rec_media.png", dlu.Rect(239, 30, 32, 34));
    m_lblMedia = PlaceText<CClickableLabel>(this, QStringLiteral("All Media Files"), dlu.Rect(273, 42, 45, 8));

    // Export type: radio buttons that the program checks itself, one at a time.
    PlaceText<QLabel>(this, QStringLiteral("Select Export Type:"), dlu.Rect(15, 74, 73, 8));
    Frame(this, dlu.Rect(15, 83, 382, 29));
    auto typeButton = [&](const char* picture, const QRect& area) {
        auto* button = new QRadioButton(this);
        // Auto-exclusivity is off, so Qt never unchecks the other buttons; ChooseType sets all
        // three explicitly.
        button->setAutoExclusive(false);
        button->setIcon(Picture(picture));
        button->setIconSize(pictureSize);
        button->setGeometry(area.left(), area.top(), qMax(area.width(), button->sizeHint().width()),
                            qMax(area.height(), button->sizeHint().height()));
        return button;
    };
    m_radSQLite = typeButton("exp_sqlite.png", dlu.Rect(24, 89, 25, 21));
    m_lblSQLite = PlaceText<CClickableLabel>(this, QStringLiteral("SQLite DataBase"), dlu.Rect(54, 95, 53, 8));
    m_radPDF = typeButton("exp_pdf.png", dlu.Rect(134, 89, 29, 21));
    m_lblPDF = PlaceText<CClickableLabel>(this, QStringLiteral("PDF File"), dlu.Rect(166, 95, 37, 8));
    m_radCSV = typeButton("exp_csv.png", dlu.Rect(223, 89, 32, 21));
    m_lblCSV = PlaceText<CClickableLabel>(this, QStringLiteral("CSV File"), dlu.Rect(256, 95, 29, 8));

    // PDF page limit.
    m_grpPages = Frame(this, dlu.Rect(15, 119, 382, 34));
    m_lblPages = PlaceText<QLabel>(this, QStringLiteral("No of Pages (if PDF File is selected):"), dlu.Rect(21, 133, 118, 8));
    m_lblPages->setToolTip(m_lblPages->text());
    m_cboPages = new QComboBox(this);
    const QRect comboArea = dlu.Rect(142, 131, 90, 14);
    // If the label grew past its area, the combo moves right to sit 3 dialog units beyond the
    // label's right edge instead of over it.
    m_cboPages->move(qMax(comboArea.left(), m_lblPages->geometry().right() + dlu.X(3)), comboArea.top());
    m_cboPages->resize(comboArea.width(), qMax(comboArea.height(), m_cboPages->sizeHint().height()));

    // Target folder.
    PlaceText<QLabel>(this, QStringLiteral("Please select folder to save recovered database"), dlu.Rect(17, 160, 165, 8));
    Frame(this, dlu.Rect(15, 168, 381, 49));
    PlaceText<QLabel>(this, QStringLiteral("Saving Path:"), dlu.Rect(24, 186, 47, 8));
    m_pEdit = new QLineEdit(this);
    m_pEdit->setGeometry(dlu.Rect(83, 184, 204, 14));
    m_btnBrowse = new CCustomButtonForSaveDialog(QStringLiteral("Browse"), this);
    m_btnBrowse->setGeometry(dlu.Rect(298, 184, 50, 14));
    m_btnOk = new CCustomButtonForSaveDialog(QStringLiteral("OK"), this);
    m_btnOk->setGeometry(dlu.Rect(281, 223, 50, 14));
    m_btnCancel = new CCustomButtonForSaveDialog(QStringLiteral("Cancel"), this);
    m_btnCancel->setGeometry(dlu.Rect(347, 223, 50, 14));

    // Initial state: the page choices, the page group disabled, the buttons' colours, SQLite
    // database chosen, "10" selected, every record kind checked.
    for (const int pages : {10, 20, 50, 100})
        m_cboPages->addItem(QString::number(pages), pages);
    // The page group starts disabled because SQLite is the initial type, and ChooseType enables it
    // only for PDF.
    EnableGroup(m_grpPages, false);
    for (CCustomButtonForSaveDialog* button : {m_btnBrowse, m_btnOk, m_btnCancel}) {
        button->SetStandardColors();
        button->SetState(1);
    }
    // Setting the state directly does not emit clicked, so no type handler runs here.
    m_radSQLite->setChecked(true);
    // This index change, like the ones from addItem, happens before the combo's signal is
    // connected below, so it never sets m_nPages; OnOK reads the combo again.
    m_cboPages->setCurrentIndex(0);
    for (QCheckBox* box : {m_chkMedia, m_chkDeleted, m_chkActive})
        box->setChecked(true);

    connect(m_btnBrowse, &QPushButton::clicked, this, &CSaveSQLiteFile::OnBrowse);
    connect(m_btnOk, &QPushButton::clicked, this, &CSaveSQLiteFile::OnOK);
    connect(m_btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_radSQLite, &QRadioButton::clicked, this, &CSaveSQLiteFile::OnTypeSQLite);
    connect(m_radPDF, &QRadioButton::clicked, this, &CSaveSQLiteFile::OnTypePDF);
    connect(m_radCSV, &QRadioButton::clicked, this, &CSaveSQLiteFile::OnTypeCSV);
    connect(m_lblSQLite, &CClickableLabel::clicked, this, &CSaveSQLiteFile::OnTypeSQLite);
    connect(m_lblPDF, &CClickableLabel::clicked, this, &CSaveSQLiteFile::OnTypePDF);
    connect(m_lblCSV, &CClickableLabel::clicked, this, &CSaveSQLiteFile::OnTypeCSV);
    connect(m_lblActive, &CClickableLabel::clicked, this, &CSaveSQLiteFile::OnLabelActive);
    connect(m_lblDeleted, &CClickableLabel::clicked, this, &CSaveSQLiteFile::OnLabelDeleted);
    connect(m_lblMedia, &CClickableLabel::clicked, this, &CSaveSQLiteFile::OnLabelMedia);
    connect(m_cboPages, &QComboBox::currentIndexChanged, this, &CSaveSQLiteFile::OnSelChangePages);
}

CSaveSQLiteFile::~CSaveSQLiteFile() = default;

QRadioButton* CSaveSQLiteFile::TypeButton(ExportType type) const
{
    switch (type) {
    case EXPORT_SQLITE:
        return m_radSQLite;
    case EXPORT_PDF:
        return m_radPDF;
    case EXPORT_CSV:
        return m_radCSV;
    default:
        return nullptr;
    }
}

CClickableLabel* CSaveSQLiteFile::TypeLabel(ExportType type) const
{
    switch (type) {
    case EXPORT_SQLITE:
        return m_lblSQLite;
    case EXPORT_PDF:
        return m_lblPDF;
    case EXPORT_CSV:
        return m_lblCSV;
    default:
        return nullptr;
    }
}

void CSaveSQLiteFile::ChooseType(ExportType type)
{
    // For each of the three known types exactly one button ends checked; any other value leaves
    // none checked and the page group disabled.
    m_radSQLite->setChecked(type == EXPORT_SQLITE);
    m_radPDF->setChecked(type == EXPORT_PDF);
    m_radCSV->setChecked(type == EXPORT_CSV);
    EnableGroup(m_grpPages, type == EXPORT_PDF);
}

void CSaveSQLiteFile::OnLabelActive()
{
    m_chkActive->toggle();
}

void CSaveSQLiteFile::OnLabelDeleted()
{
    m_chkDeleted->toggle();
}

void CSaveSQLiteFile::OnLabelMedia()
{
    m_chkMedia->toggle();
}

void CSaveSQLiteFile::OnSelChangePages()
{
    // An empty combo reports index -1, and then m_nPages keeps its previous value.
    if (m_cboPages->currentIndex() >= 0)
        m_nPages = m_cboPages->currentData().toInt();
}

void CSaveSQLiteFile::EnableGroup(QGroupBox* group, bool enable)
{
    // Membership is decided by position, since the widgets are children of the dialog rather than
    // of the frame. Every widget whose top-left corner lies inside the frame's rectangle is
    // switched, the page label and combo included.
    const QRect area = group->geometry();
    for (QObject* child : children()) {
        auto* control = qobject_cast<QWidget*>(child);
        // Child windows are skipped; the frame itself matches, because its corner lies on its own
        // edge.
        if (control && !control->isWindow() && area.contains(control->geometry().topLeft()))
            control->setEnabled(enable);
    }
}

bool CSaveSQLiteFile::IsOnCdRom(const QString& folder) const
{
    // QStorageInfo reports the file system of the volume that holds the folder, and the name is
    // lowered so the comparison ignores case.
    const QByteArray type = QStorageInfo(folder).fileSystemType().toLower();
    return type == "iso9660" || type == "udf" || type == "cdfs";
}

void CSaveSQLiteFile::OnBrowse()
{
    QFileDialog picker(this, QStringLiteral("Select location to save recovered database"));
    picker.setOption(QFileDialog::DontUseNativeDialog);
    picker.setOption(QFileDialog::ShowDirsOnly);
    picker.setFileMode(QFileDialog::Directory);
    picker.setAcceptMode(QFileDialog::AcceptOpen);
    if (picker.exec() != QDialog::Accepted)
        return;
    const QStringList chosen = picker.selectedFiles();
    const QString folder = chosen.isEmpty() ? QString() : chosen.first();
    // A folder on such a volume is refused and the path box emptied, so OK then fails on the empty
    // path.
    if (!folder.isEmpty() && IsOnCdRom(folder)) {
        Inform(QStringLiteral("Please select an appropriate path for saving the repaired database."), this);
        m_pEdit->clear();
        return;
    }
    m_pEdit->setText(folder);
}

bool CSaveSQLiteFile::ValidateSettings()
{
    // The checks run in this order and stop at the first failure. The record flags are stored
    // before the later checks, so they hold the boxes' state even when OK is refused.
    if (!m_chkActive->isChecked() && !m_chkDeleted->isChecked() && !m_chkMedia->isChecked()) {
        Inform(QStringLiteral("Please select atleast one record type"), this);
        return false;
    }
    m_bActive = m_chkActive->isChecked();
    m_bDeleted = m_chkDeleted->isChecked();
    m_bMedia = m_chkMedia->isChecked();

    if (!m_radSQLite->isChecked() && !m_radPDF->isChecked() && !m_radCSV->isChecked()) {
        Inform(QStringLiteral("Please select atleast one export type"), this);
        return false;
    }
    // If more than one button were checked, SQLite wins over CSV and CSV over PDF; the case with
    // none checked has already returned above.
    m_nExportType = m_radSQLite->isChecked() ? EXPORT_SQLITE : m_radCSV->isChecked() ? EXPORT_CSV : EXPORT_PDF;
    // The SQLite export holds active records only, and writes no media files: without active
    // records it would save no row.
    if (m_nExportType == EXPORT_SQLITE && !m_bActive) {
        Inform(QStringLiteral("The SQLite DataBase export holds active records only. Please select Active Records, "
                              "or choose PDF File or CSV File for deleted records and media files."),
               this);
        return false;
    }

    if (m_strPath.isEmpty()) {
        Inform(QStringLiteral("Please provide a valid file path."), this);
        return false;
    }
    // The export folders are created inside this one: it must be an existing folder, named in
    // full (a relative name would depend on the folder the program was started from).
    const QFileInfo target(m_strPath);
    // isDir is false both for a missing path and for a file, so both are refused here.
    if (!target.isAbsolute() || !target.isDir()) {
        Inform(QStringLiteral("Please, provide a valid file path."), this);
        return false;
    }
    // The length is counted in UTF-16 code units of the text as typed.
    if (m_strPath.size() > kMaxPathLength) {
        Inform(QStringLiteral("Path is to long to save data, please provide a valid file path"), this);
        return false;
    }
    return true;
}

void CSaveSQLiteFile::OnOK()
{
    // Whatever the path box holds is validated, whether it was browsed or typed.
    m_strPath = m_pEdit->text();
    if (!ValidateSettings())
        return;
    // Reads the combo again so m_nPages matches the choice shown, even if the user never changed
    // it.
    OnSelChangePages();
    accept();
}

void CSaveSQLiteFile::keyPressEvent(QKeyEvent* event)
{
    // Esc and Ctrl+Break are swallowed and Enter acts as OK, so the dialog closes only through OK,
    // Cancel or the title-bar button.
    if (!TakeDialogKey(event, [this] { OnOK(); }))
        QDialog::keyPressEvent(event);
}
