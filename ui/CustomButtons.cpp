/*
 * COwnerDrawButton keeps the four colours and the 0/1 state, and sends every paint to the
 * subclass's DrawItem. Each DrawItem fills the rectangle, frames it, writes the text and ends with
 * DrawFocus. SetColors and SetState only store values and schedule a repaint, so calls can come in
 * any order.
 */
#include "ui/CustomButtons.h"

#include <QApplication>
#include <QPainter>
#include <QStyle>
#include <QStyleOption>

COwnerDrawButton::COwnerDrawButton(const QString& text, QWidget* parent)
    : QPushButton(text, parent)
{
    // Not auto-default: the focus alone never makes a button react to Enter. A dialog that wants
    // Enter on a button calls setDefault after construction, as the About box does.
    setAutoDefault(false);
    setDefault(false);
    setFlat(true);
}

COwnerDrawButton::~COwnerDrawButton() = default;

void COwnerDrawButton::SetColors(const QColor& normalBk, const QColor& selectedBk, const QColor& normalText,
                                 const QColor& selectedText)
{
    m_clrNormalBk = normalBk;
    m_clrSelectedBk = selectedBk;
    m_clrNormalText = normalText;
    m_clrSelectedText = selectedText;
    update();
}

void COwnerDrawButton::SetState(quint8 state)
{
    m_nState = state;
    update();
}

void COwnerDrawButton::SetStandardColors()
{
    // Replaces the class default selected background (1, 168, 236) with (26, 160, 250); the other
    // three colours are the same as the defaults.
    SetColors(QColor(255, 255, 255), QColor(26, 160, 250), QColor(0, 0, 0), QColor(255, 255, 255));
}

void COwnerDrawButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    DrawItem(painter, rect());
}

bool COwnerDrawButton::ShowsFocus() const
{
    // The platform's rule: the focus shows after the keyboard has moved it (Tab), not while the
    // window has only been used with the mouse.
    QStyleOption option;
    option.initFrom(this);
    // Both flags are required, so a button focused by a mouse click draws no rectangle until Tab
    // is used in that window.
    return (option.state & QStyle::State_HasFocus) && (option.state & QStyle::State_KeyboardFocusChange);
}

void COwnerDrawButton::DrawFocus(QPainter& painter, const QRect& rect, const QColor& textColor) const
{
    if (!ShowsFocus())
        return;
    constexpr int kInset = 3;
    // Width 0 is a cosmetic one-pixel pen, and the 1, 1 dashes alternate one pixel drawn and one
    // skipped.
    QPen dotted(textColor, 0);
    dotted.setDashPattern({1.0, 1.0});
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setPen(dotted);
    painter.setBrush(Qt::NoBrush);
    // The right and bottom are inset one more because an outline drawn with a one-pixel pen
    // reaches one pixel past the rectangle. A 100 x 30 button gets dots on x 3 to 96 and y 3 to
    // 26, leaving 3 pixels clear on every side.
    painter.drawRect(rect.adjusted(kInset, kInset, -kInset - 1, -kInset - 1));
    painter.restore();
}

CCustomButton::CCustomButton(const QString& text, QWidget* parent)
    : COwnerDrawButton(text, parent)
    , m_font(QApplication::font())
{
    // A fixed 14-pixel bold font, so these buttons ignore the widget's own font and its size.
    m_font.setPixelSize(14);
    m_font.setWeight(QFont::Bold);
}

CCustomButton::~CCustomButton() = default;

void CCustomButton::DrawItem(QPainter& painter, const QRect& rect)
{
    // Any state other than 1 is drawn with the normal colours.
    const bool selected = m_nState == 1;
    const QColor background = selected ? m_clrSelectedBk : m_clrNormalBk;
    const QColor textColor = selected ? m_clrSelectedText : m_clrNormalText;
    painter.fillRect(rect, background);
    // A one-pixel black frame with 4 x 4 rounded corners on the item rectangle.
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setPen(QPen(Qt::black, 0));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(rect.adjusted(0, 0, -1, -1), 2, 2);
    painter.setFont(m_font);
    painter.setPen(textColor);
    painter.drawText(rect, Qt::AlignCenter | Qt::TextSingleLine, text());
    DrawFocus(painter, rect, textColor);
}

CCustomButtonForSaveDialog::CCustomButtonForSaveDialog(const QString& text, QWidget* parent)
    : COwnerDrawButton(text, parent)
{
}

CCustomButtonForSaveDialog::~CCustomButtonForSaveDialog() = default;

void CCustomButtonForSaveDialog::DrawItem(QPainter& painter, const QRect& rect)
{
    // White first, then the selected background over it in state 1. The frame takes that same
    // colour, so a selected button shows no separate outline. The normal colours from SetColors
    // play no part here.
    painter.fillRect(rect, Qt::white);
    QColor textColor = Qt::black;
    QColor frameColor = Qt::black;
    if (m_nState == 1) {
        painter.fillRect(rect, m_clrSelectedBk);
        textColor = m_clrSelectedText;
        frameColor = m_clrSelectedBk;
    }
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setPen(QPen(frameColor, 0));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(rect.adjusted(0, 0, -1, -1));
    // The widget's own font, normally the one it inherits from its dialog.
    painter.setFont(font());
    painter.setPen(textColor);
    painter.drawText(rect, Qt::AlignCenter | Qt::TextSingleLine, text());
    DrawFocus(painter, rect, textColor);
}
