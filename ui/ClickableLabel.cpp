#include "ui/ClickableLabel.h"

#include <QMouseEvent>

CClickableLabel::CClickableLabel(const QString& text, QWidget* parent)
    : QLabel(text, parent)
{
}

CClickableLabel::~CClickableLabel() = default;

void CClickableLabel::mousePressEvent(QMouseEvent* event)
{
    m_bPressed = event->button() == Qt::LeftButton;
    event->accept();
}

void CClickableLabel::mouseReleaseEvent(QMouseEvent* event)
{
    // A click is a press and a release of the left button on the text, like a button's.
    const bool click = m_bPressed && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
    m_bPressed = false;
    event->accept();
    if (click && isEnabled())
        Q_EMIT clicked();
}
