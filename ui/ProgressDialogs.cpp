/*
 * Builds the three dialogs that report long work, each laid out in dialog units derived from the
 * dialog font on a white background. The two progress dialogs stop work the same way: Cancel or
 * Stop asks a Yes/No question, then sends a WM_STOPPROCESS result event synchronously to the main
 * window and hides only when the frame answers with a nonzero result. Hiding either of them hands
 * activation back to the main window, and showing one first clears its minimised state. CErrorDlg
 * shows a message in a read-only, unwrapped text box that the user closes with OK.
 */
#include "ui/ProgressDialogs.h"

#include "platform/MessageBox.h"
#include "ui/AnimateCtrl.h"
#include "ui/CustomButtons.h"
#include "ui/DialogCaption.h"
#include "ui/DialogUnits.h"
#include "ui/PrivateEvents.h"
#include "ui/SQLiteOpenFile.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>

namespace {

// Half the width of the loading animation's picture.
constexpr int kAnimationHalfWidth = 24;

// Sets Window and Base to white and both text roles to black; autoFillBackground makes the widget
// paint the Window colour itself.
void PaintWhite(QWidget* w)
{
    QPalette pal = w->palette();
    pal.setColor(QPalette::Window, Qt::white);
    pal.setColor(QPalette::Base, Qt::white);
    pal.setColor(QPalette::WindowText, Qt::black);
    pal.setColor(QPalette::Text, Qt::black);
    w->setPalette(pal);
    w->setAutoFillBackground(true);
}

// When an active progress dialog goes away, the main window takes the keyboard again.
void GiveBackActivation(QWidget* dialog, QWidget* mainWindow)
{
    // Only when the dialog holds activation: hiding an inactive dialog leaves the keyboard where
    // the user put it, and a hidden or absent main window is not activated.
    if (mainWindow && mainWindow->isVisible() && dialog->isActiveWindow())
        mainWindow->activateWindow();
}

} // namespace

// Without a main window the answer is 0, which ConfirmedStop reads as a refusal.
long SendStopRequest(QWidget* mainWindow)
{
    if (!mainWindow)
        return 0;
    // sendEvent runs the frame's handler before it returns, so m_nResult holds the frame's answer
    // when it is read; the event can therefore live on the stack.
    CResultEvent request(WM_STOPPROCESS);
    QApplication::sendEvent(mainWindow, &request);
    return request.m_nResult;
}

namespace {

// Asks the question; on Yes sends the stop request and answers whether the frame took it.
bool ConfirmedStop(const QString& question, QWidget* owner, QWidget* mainWindow)
{
    // The && short-circuits: on No, no stop request is sent at all.
    return platform::ShowMessageBox(question, platform::MbIcon::Question, platform::MbButtons::YesNo, owner)
        == platform::MbResult::Yes
        && SendStopRequest(mainWindow) != 0;
}

} // namespace

// ---- CCDatabaseAdd ----

CCDatabaseAdd::CCDatabaseAdd(QWidget* mainWindow)
    : QDialog(mainWindow)
    , m_pMainWnd(mainWindow)
{
    ui::SetDialogCaption(this, ui::CaptionButtons::None);
    setWindowTitle(QStringLiteral("Please wait while the current process finish..."));
    setFont(ui::DialogFont());
    PaintWhite(this);
    // setFont comes first because the dialog units are derived from font().
    const ui::CDialogUnits dlu(font());
    setFixedSize(dlu.Size(269, 71));

    m_btnCancel = new QPushButton(QStringLiteral("Cancel"), this);
    m_btnCancel->setGeometry(dlu.Rect(212, 50, 50, 14));
    // The button stays hidden; Esc and the close request still reach OnBnClickedCancel through
    // reject().
    m_btnCancel->hide();
    connect(m_btnCancel, &QPushButton::clicked, this, &CCDatabaseAdd::OnBnClickedCancel);

    m_pText = new QLabel(QStringLiteral("Retrieving database information, please wait..."), this);
    QFont bold = font();
    bold.setBold(true);
    m_pText->setFont(bold);
    m_pText->setAlignment(Qt::AlignCenter);
    // The bold text is wider than the regular one the layout was made for: keep it centred on
    // the same spot, one line.
    const QRect area = dlu.Rect(64, 31, 177, 8);
    // When the bold text outgrows the area, the label widens and moves left by half its width, so
    // its centre stays put; e.g. area centre 150, hint 140 gives x = 80, width 140.
    const int wide = qMax(area.width(), m_pText->sizeHint().width());
    m_pText->setGeometry(area.center().x() - wide / 2, area.top(), wide, qMax(area.height(), m_pText->sizeHint().height()));

    m_pAnimate = new CAnimateCtrl(this);
    // Only the top-left comes from the dialog-unit rectangle; the size is a fixed 60 by 60 pixels.
    m_pAnimate->setGeometry(QRect(dlu.Rect(20, 15, 40, 38).topLeft(), QSize(60, 60)));
    // If the animation cannot be opened, the control stays still.
    if (m_pAnimate->Open(CAnimateCtrl::LoadingAnimationPath()))
        m_pAnimate->Play();
}

CCDatabaseAdd::~CCDatabaseAdd() = default;

void CCDatabaseAdd::hideEvent(QHideEvent* event)
{
    GiveBackActivation(this, m_pMainWnd);
    QDialog::hideEvent(event);
}

void CCDatabaseAdd::setVisible(bool visible)
{
    if (visible)
        ui::ClearMinimisedState(this);
    QDialog::setVisible(visible);
}

void CCDatabaseAdd::reject()
{
    // Esc and closing do not dismiss the dialog directly: they take the same confirmation path,
    // and the dialog stays when the user says No or the frame refuses.
    OnBnClickedCancel();
}

void CCDatabaseAdd::OnBnClickedCancel()
{
    if (ConfirmedStop(QStringLiteral("Do you really want to stop  process?"), this, m_pMainWnd))
        hide();
}

// ---- CSavingProcessDlg ----

CSavingProcessDlg::CSavingProcessDlg(QWidget* mainWindow)
    : QDialog(mainWindow)
    , m_pMainWnd(mainWindow)
{
    ui::SetDialogCaption(this, ui::CaptionButtons::None);
    setWindowTitle(QStringLiteral("Please wait while the current process finish..."));
    setFont(ui::DialogFont());
    PaintWhite(this);
    const ui::CDialogUnits dlu(font());
    setFixedSize(dlu.Size(299, 90));

    m_pAnimate = new CAnimateCtrl(this);
    m_pAnimate->setGeometry(dlu.Rect(115, 9, 53, 35));
    m_pAnimate->Open(CAnimateCtrl::LoadingAnimationPath());
    m_pAnimate->Play();

    m_btnStop = new CCustomButtonForSaveDialog(QStringLiteral("Stop"), this);
    m_btnStop->setGeometry(dlu.Rect(115, 57, 50, 14));
    m_btnStop->SetStandardColors();
    m_btnStop->SetState(1);
    connect(m_btnStop, &QPushButton::clicked, this, &CSavingProcessDlg::OnStop);

    m_pText = new QLabel(QStringLiteral("Saving database objects"), this);
    // Room for the longer of its two texts in any font: the label lies above the animation
    // control, whose picture is centred in it, so the text may reach into its empty left part.
    const QRect area = dlu.Rect(21, 21, 90, 8);
    // The room runs from the label's left edge to the left edge of the centred picture; e.g.
    // animation centre 200, area left 30 gives 200 - 24 - 30 = 146.
    const int room = m_pAnimate->geometry().center().x() - kAnimationHalfWidth - area.left();
    const int wide = m_pText->fontMetrics().horizontalAdvance(QStringLiteral("  Saving database objects")) + 4;
    // The width is at least the area's width and at most the room; e.g. area 135, text 160, room
    // 146 gives 146, and when the room is under 135 the width is 135.
    m_pText->setGeometry(area.left(), area.top(), qBound(area.width(), wide, qMax(area.width(), room)),
                         qMax(area.height(), m_pText->sizeHint().height()));
    // The save's progress: two lines below it, as wide.
    const int lineHeight = m_pText->height();
    // The first line sits half a line below the text and the second 2 px below the first;
    // m_pObject must be created in the first pass because the second reads its geometry.
    for (QLabel** line : {&m_pObject, &m_pCount}) {
        *line = new QLabel(this);
        const int top = line == &m_pObject ? m_pText->geometry().bottom() + lineHeight / 2
                                           : m_pObject->geometry().bottom() + 2;
        (*line)->setGeometry(m_pText->x(), top, m_pText->width(), lineHeight);
    }
}

CSavingProcessDlg::~CSavingProcessDlg() = default;

void CSavingProcessDlg::hideEvent(QHideEvent* event)
{
    GiveBackActivation(this, m_pMainWnd);
    QDialog::hideEvent(event);
}

void CSavingProcessDlg::setVisible(bool visible)
{
    if (visible)
        ui::ClearMinimisedState(this);
    QDialog::setVisible(visible);
}

void CSavingProcessDlg::SetText(const QString& text)
{
    m_pText->setText(text);
    // A new header line also forgets the progress lines and the stored object name.
    m_strObject.clear();
    m_pObject->clear();
    m_pCount->clear();
}

QString CSavingProcessDlg::Text() const
{
    return m_pText->text();
}

void CSavingProcessDlg::SetProgress(const QString& object, int done, int total)
{
    // The same indent as the line above; a long name is cut in its middle.
    const QString indent = QStringLiteral("  ");
    const QFontMetrics metrics = m_pObject->fontMetrics();
    // The full name is kept for ObjectText() and the tooltip, while the label shows it elided.
    m_strObject = object;
    m_pObject->setText(indent
                       + metrics.elidedText(object, Qt::ElideMiddle,
                                            m_pObject->width() - 4 - metrics.horizontalAdvance(indent)));
    m_pObject->setToolTip(object);
    m_pCount->setText(indent + QStringLiteral("%1 of %2 done").arg(done).arg(total));
}

QString CSavingProcessDlg::ObjectText() const
{
    return m_strObject;
}

QString CSavingProcessDlg::CountText() const
{
    // trimmed() strips the indent that SetProgress put in front.
    return m_pCount->text().trimmed();
}

// Left empty, so Esc and close requests never dismiss this dialog; only a confirmed OnStop hides
// it.
void CSavingProcessDlg::reject()
{
}

void CSavingProcessDlg::keyPressEvent(QKeyEvent* event)
{
    // Esc and whatever IsCtrlBreak matches are accepted here, so QDialog's own key handling never
    // sees them.
    if (event->key() == Qt::Key_Escape || IsCtrlBreak(event)) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void CSavingProcessDlg::OnStop()
{
    // The question's box is owned by the main window rather than this dialog.
    if (ConfirmedStop(QStringLiteral("Do you really want to stop process?"), m_pMainWnd, m_pMainWnd))
        hide();
}

// ---- CErrorDlg ----

CErrorDlg::CErrorDlg(QWidget* parent)
    : QDialog(parent)
{
    ui::SetDialogCaption(this, ui::CaptionButtons::Close);
    setWindowTitle(QStringLiteral("Process Completed"));
    setFont(ui::DialogFont());
    PaintWhite(this);
    const ui::CDialogUnits dlu(font());
    setFixedSize(dlu.Size(300, 182));

    // Shown until SetMessage replaces it.
    m_strMessage = QStringLiteral("saving done successfully...");
    m_pEdit = new QPlainTextEdit(this);
    m_pEdit->setGeometry(dlu.Rect(19, 15, 266, 141));
    m_pEdit->setReadOnly(true);
    // With no wrapping and a permanent horizontal bar, long lines scroll sideways instead of
    // breaking.
    m_pEdit->setLineWrapMode(QPlainTextEdit::NoWrap);
    m_pEdit->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_pEdit->setPlainText(m_strMessage);

    m_btnOk = new CCustomButtonForSaveDialog(QStringLiteral("OK"), this);
    m_btnOk->setGeometry(dlu.Rect(133, 159, 50, 14));
    m_btnOk->SetStandardColors();
    m_btnOk->SetState(1);
    // As the default button, OK takes Enter and accepts the dialog.
    m_btnOk->setDefault(true);
    connect(m_btnOk, &QPushButton::clicked, this, &QDialog::accept);

    m_btnCancel = new QPushButton(QStringLiteral("Cancel"), this);
    m_btnCancel->setGeometry(dlu.Rect(234, 159, 50, 14));
    m_btnCancel->hide();
    connect(m_btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    m_btnOk->setFocus();
}

CErrorDlg::~CErrorDlg() = default;

void CErrorDlg::SetMessage(const QString& text)
{
    m_strMessage = text;
    // The field and the editor are updated together; assigning m_strMessage alone does not change
    // the text shown.
    m_pEdit->setPlainText(m_strMessage);
}
