/*
 * Builds the About box: a white dialog laid out in dialog units, with a stretched picture behind
 * an icon, a two-line text block, three clickable link labels and an OK button. Each link's click
 * reaches one handler, which opens a web page through ui::OpenWebPage with this dialog as owner.
 * The constructor's order matters. InitViewerResources runs before any ":/res/" picture is loaded.
 * The picture label gets its geometry before SetStretchedBitmap reads its size.
 */
#include "ui/AboutDlg.h"

#include "ui/CustomButtons.h"
#include "ui/DialogUnits.h"
#include "ui/Resources.h"
#include "ui/ShellOpen.h"
#include "ui/WebAddresses.h"

#include <QLabel>
#include <QPixmap>

CLinkButton::CLinkButton(QWidget* parent)
    : CClickableLabel(QString(), parent)
{
    // The cursor is the only thing this class adds; the click signal and the press/release rule
    // come from CClickableLabel.
    setCursor(Qt::PointingHandCursor);
}

CLinkButton::~CLinkButton() = default;

namespace {

// Pixels left blank between each edge of the picture label and the scaled picture, so 20 pixels
// are taken from both the width and the height.
constexpr int kPictureMargin = 10;

} // namespace

CAboutDlg::CAboutDlg(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                  | Qt::WindowCloseButtonHint)
{
    InitViewerResources();
    // The dialog is 240 x 209 dialog units; dlu turns each child's rectangle, given in those
    // units, into pixels.
    const ui::CDialogUnits dlu = ui::SetUpWhiteDialog(this, 240, 209);

    // The picture lies under everything else.
    m_pPicture = new QLabel(this);
    // Spans the whole dialog. As the first child, it is painted beneath the siblings created after
    // it.
    m_pPicture->setGeometry(dlu.Rect(0, 0, 239, 209));
    m_pPicture->setAlignment(Qt::AlignCenter);

    m_pIcon = new QLabel(this);
    m_pIcon->setGeometry(dlu.Rect(102, 52, 20, 20));
    m_pIcon->setAlignment(Qt::AlignCenter);

    m_pText = new QLabel(this);
    m_pText->setGeometry(dlu.Rect(21, 81, 175, 43));
    m_pText->setAlignment(Qt::AlignHCenter | Qt::AlignTop);

    auto link = [&](const QRect& area) {
        auto* label = new CLinkButton(this);
        // An 8-unit height can be shorter than one line of the label's font, so the height grows
        // to the size hint; the width stays as given.
        label->setGeometry(area.left(), area.top(), area.width(), qMax(area.height(), label->sizeHint().height()));
        label->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
        return label;
    };
    m_lnkWeb = link(dlu.Rect(40, 136, 159, 8));
    m_lnkSales = link(dlu.Rect(39, 148, 159, 8));
    m_lnkSupport = link(dlu.Rect(40, 161, 159, 8));

    m_btnOk = new CCustomButtonForSaveDialog(QStringLiteral("OK"), this);
    m_btnOk->setGeometry(dlu.Rect(90, 179, 50, 14));
    m_btnOk->SetStandardColors();
    // State 1 paints OK in the selected colours that SetStandardColors has just set.
    m_btnOk->SetState(1);
    connect(m_btnOk, &QPushButton::clicked, this, &QDialog::accept);
    // OK is the box's default button: Enter closes it, as Esc does.
    m_btnOk->setDefault(true);

    setWindowTitle(QStringLiteral("Pramblewick SQLite Viewer"));
    // Relies on the geometry set above: with a picture label of 20 pixels or less in either
    // direction, no picture is set.
    SetStretchedBitmap(QStringLiteral(":/res/about_card.png"));
    const QPixmap icon(QStringLiteral(":/res/about_icon.png"));
    // A missing icon leaves the icon label empty instead of showing a null pixmap.
    if (!icon.isNull())
        m_pIcon->setPixmap(icon);
    m_pText->setText(QStringLiteral("\t Pramblewick SQLite Viewer \n\tVersion 25.0"));
    m_lnkWeb->setText(QStringLiteral("www.pramblewick.example"));
    m_lnkSales->setText(QStringLiteral("sales@pramblewick.example"));
    m_lnkSupport->setText(QStringLiteral("support@pramblewick.example"));
    // The tooltip repeats each link's whole text, which the fixed label width may cut off.
    for (CLinkButton* label : {m_lnkWeb, m_lnkSales, m_lnkSupport})
        label->setToolTip(label->text());

    connect(m_lnkWeb, &CClickableLabel::clicked, this, &CAboutDlg::OnClickWebLink);
    connect(m_lnkSales, &CClickableLabel::clicked, this, &CAboutDlg::OnClickSalesLink);
    connect(m_lnkSupport, &CClickableLabel::clicked, this, &CAboutDlg::OnClickSupportLink);
    m_btnOk->setFocus();
}

CAboutDlg::~CAboutDlg() = default;

void CAboutDlg::SetStretchedBitmap(const QString& picturePath)
{
    const QPixmap source(picturePath);
    const QSize area = m_pPicture->size() - QSize(2 * kPictureMargin, 2 * kPictureMargin);
    if (source.isNull() || area.isEmpty())
        return;
    // The picture fills the area exactly, distorted when its proportions differ. For example, a
    // 400 x 350 label gets a 380 x 330 picture, centred by the alignment set in the constructor.
    m_pPicture->setPixmap(source.scaled(area, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
}

void CAboutDlg::OnClickWebLink()
{
    ui::OpenWebPage(ui::ProductPageAddress(), this);
}

void CAboutDlg::OnClickSalesLink()
{
    ui::OpenWebPage(ui::SalesPageAddress(), this);
}

void CAboutDlg::OnClickSupportLink()
{
    ui::OpenWebPage(ui::HowToUsePageAddress(), this);
}
