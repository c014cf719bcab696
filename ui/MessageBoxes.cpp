/*
 * Builds the program's own modal message box from a platform::MessageBoxRequest: the icon and text
 * on top, a centred row of Yes and No or OK buttons, on a white palette. Each button, and the Y, N
 * and Esc keys, go through Close, which records the answer and accepts the dialog.
 * ShowQtMessageBox runs the box and returns Answer(). The layout fixes the dialog's size, and a
 * spacer keeps it at least as wide as the caption needs.
 */
#include "ui/MessageBoxes.h"

#include "ui/CustomButtons.h"
#include "ui/DialogCaption.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QStyle>
#include <QVBoxLayout>

namespace ui {
namespace {

constexpr int kButtonWidth = 75;
constexpr int kButtonHeight = 23;
constexpr int kIconSize = 32;
// The width in pixels above which the message label wraps.
constexpr int kTextWidthLimit = 420;
// Room for the window manager's icon, minimise/maximise/close boxes and borders beside the
// caption text, taken wide so that any usual theme fits.
constexpr int kTitleBarButtonsRoom = 150;

} // namespace

// The answer starts as No or Ok, so closing through the title bar, which does not pass through
// Close, still gives that answer. This relies on m_bYesNo being declared before m_answer.
CMessageBoxDlg::CMessageBoxDlg(const platform::MessageBoxRequest& request)
    : QDialog(static_cast<QWidget*>(request.owner))
    , m_bYesNo(request.buttons == platform::MbButtons::YesNo)
    , m_answer(m_bYesNo ? platform::MbResult::No : platform::MbResult::Ok)
{
    SetDialogCaption(this, CaptionButtons::Close);
    setWindowTitle(request.caption);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::white);
    pal.setColor(QPalette::WindowText, Qt::black);
    setPalette(pal);
    setAutoFillBackground(true);

    m_pIcon = new QLabel(this);
    const QStyle::StandardPixmap picture =
        request.icon == platform::MbIcon::Question ? QStyle::SP_MessageBoxQuestion : QStyle::SP_MessageBoxInformation;
    m_pIcon->setPixmap(style()->standardIcon(picture, nullptr, this).pixmap(kIconSize, kIconSize));
    m_pIcon->setAlignment(Qt::AlignTop);

    m_pText = new QLabel(request.text, this);
    m_pText->setTextFormat(Qt::PlainText);
    // Only text wider than 420 px on one line wraps; shorter messages stay on one line and the box
    // narrows to fit them.
    m_pText->setWordWrap(m_pText->sizeHint().width() > kTextWidthLimit);
    m_pText->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_pText->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);

    auto* message = new QHBoxLayout;
    message->setSpacing(14);
    message->addWidget(m_pIcon, 0, Qt::AlignTop);
    message->addWidget(m_pText, 1);

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    buttons->addStretch(1);
    // Every button closes the box with its own answer. The first one added, Yes or OK, becomes the
    // default and takes focus.
    auto addButton = [&](const QString& text, platform::MbResult answer) {
        auto* button = new CCustomButtonForSaveDialog(text, this);
        button->setFixedSize(kButtonWidth, kButtonHeight);
        button->SetStandardColors();
        button->SetState(1);
        connect(button, &QPushButton::clicked, this, [this, answer] { Close(answer); });
        buttons->addWidget(button);
        m_buttons.push_back(button);
    };
    if (m_bYesNo) {
        addButton(QStringLiteral("Yes"), platform::MbResult::Yes);
        addButton(QStringLiteral("No"), platform::MbResult::No);
    } else {
        addButton(QStringLiteral("OK"), platform::MbResult::Ok);
    }
    buttons->addStretch(1);
    m_buttons.front()->setDefault(true);
    m_buttons.front()->setFocus();

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(22, 22, 22, 14);
    layout->setSpacing(18);
    layout->addLayout(message);
    layout->addLayout(buttons);
    // Never narrower than the caption needs.
    const QMargins margins = layout->contentsMargins();
    // The spacer is the caption width minus the 22 + 22 side margins, so the whole box is at least
    // as wide as the caption. Since CaptionWidth is at least 150, the spacer is never narrower
    // than 106.
    layout->addSpacerItem(new QSpacerItem(CaptionWidth(request.caption) - margins.left() - margins.right(), 0,
                                          QSizePolicy::Fixed, QSizePolicy::Minimum));
    // The dialog takes its layout's size and cannot be resized.
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

CMessageBoxDlg::~CMessageBoxDlg() = default;

// Measured in the bold application font, plus the title-bar room. For example, a caption 60 px
// wide needs 210.
int CMessageBoxDlg::CaptionWidth(const QString& caption)
{
    QFont title = QApplication::font();
    title.setBold(true);
    return QFontMetrics(title).horizontalAdvance(caption) + kTitleBarButtonsRoom;
}

void CMessageBoxDlg::Close(platform::MbResult answer)
{
    m_answer = answer;
    accept();
}

void CMessageBoxDlg::keyPressEvent(QKeyEvent* event)
{
    // Keys with Ctrl, Alt or Meta go straight to QDialog, so they never answer the box.
    if (event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))
        return QDialog::keyPressEvent(event);
    switch (event->key()) {
    case Qt::Key_Y:
        if (m_bYesNo)
            return Close(platform::MbResult::Yes);
        break;
    case Qt::Key_N:
        if (m_bYesNo)
            return Close(platform::MbResult::No);
        break;
    case Qt::Key_Escape:
        // Esc accepts with No or Ok instead of rejecting, so Answer() matches what the box offers.
        // Enter falls through to QDialog, which presses the default button.
        return Close(m_bYesNo ? platform::MbResult::No : platform::MbResult::Ok);
    default:
        break;
    }
    QDialog::keyPressEvent(event);
}

platform::MbResult ShowQtMessageBox(const platform::MessageBoxRequest& request)
{
    CMessageBoxDlg box(request);
    box.exec();
    return box.Answer();
}

} // namespace ui
