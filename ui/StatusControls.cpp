/*
 * Implements the status-bar text, progress bar and Stop button. The text and progress setters only
 * store the new value and post one queued Sync per burst of calls. Sync then runs on the event
 * loop and copies the latest stored values into the widget. Show changes visibility only when it
 * differs.
 */
#include "ui/StatusControls.h"

#include <QEnterEvent>
#include <QMetaObject>
#include <QPainter>

// ---- CStatusText ----

CStatusText::CStatusText(QWidget* parent)
    : QLabel(parent)
{
    setObjectName(QStringLiteral("StatusText"));
    setAutoFillBackground(true);
    setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
}

CStatusText::~CStatusText() = default;

void CStatusText::SetText(const QString& text)
{
    m_strText = text;
    // Only the first call since the last Sync posts one. For example, a thousand SetText calls
    // before the event loop runs post a single Sync, which shows only the last text.
    if (!m_bSyncQueued) {
        m_bSyncQueued = true;
        QMetaObject::invokeMethod(this, &CStatusText::Sync, Qt::QueuedConnection);
    }
}

void CStatusText::Sync()
{
    // The flag is cleared first, so a setter called after this point posts a new Sync.
    m_bSyncQueued = false;
    if (text() != m_strText)
        setText(m_strText);
}

void CStatusText::Show(bool show)
{
    // When isHidden equals show, the visible state must change; otherwise the setVisible call is
    // skipped.
    if (isHidden() == show)
        setVisible(show);
}

// ---- CStatusProgress ----

CStatusProgress::CStatusProgress(QWidget* parent)
    : QProgressBar(parent)
{
    setObjectName(QStringLiteral("StatusProgress"));
    setTextVisible(false);
    QProgressBar::setRange(m_nLow, m_nHigh);
    QProgressBar::setValue(m_nPos);
}

CStatusProgress::~CStatusProgress() = default;

void CStatusProgress::SetRange(int low, int high)
{
    if (low == m_nLow && high == m_nHigh)
        return;
    m_nLow = low;
    m_nHigh = high;
    if (!m_bSyncQueued) {
        m_bSyncQueued = true;
        QMetaObject::invokeMethod(this, &CStatusProgress::Sync, Qt::QueuedConnection);
    }
}

void CStatusProgress::SetPos(int pos)
{
    if (pos == m_nPos)
        return;
    m_nPos = pos;
    if (!m_bSyncQueued) {
        m_bSyncQueued = true;
        QMetaObject::invokeMethod(this, &CStatusProgress::Sync, Qt::QueuedConnection);
    }
}

void CStatusProgress::Sync()
{
    m_bSyncQueued = false;
    if (minimum() != m_nLow || maximum() != m_nHigh)
        QProgressBar::setRange(m_nLow, m_nHigh);
    // The shown position is clamped into the range. With a reversed range, the upper bound becomes
    // low: for range 50..10 and pos 30, the bar shows 50.
    QProgressBar::setValue(qBound(m_nLow, m_nPos, qMax(m_nLow, m_nHigh)));
}

void CStatusProgress::Show(bool show)
{
    if (isHidden() == show)
        setVisible(show);
}

// ---- CMFCButtonEx ----

CMFCButtonEx::CMFCButtonEx(const QString& text, QWidget* parent)
    : QPushButton(text, parent)
{
    setObjectName(QStringLiteral("StatusStop"));
    setCursor(Qt::PointingHandCursor);
    setFlat(true);
    setFocusPolicy(Qt::NoFocus);
}

CMFCButtonEx::~CMFCButtonEx() = default;

void CMFCButtonEx::Show(bool show)
{
    if (isHidden() == show)
        setVisible(show);
}

void CMFCButtonEx::enterEvent(QEnterEvent* event)
{
    // The flag only picks the colour in OnFillBackground; update() repaints the button with it.
    m_bHighlighted = true;
    update();
    QPushButton::enterEvent(event);
}

void CMFCButtonEx::leaveEvent(QEvent* event)
{
    m_bHighlighted = false;
    update();
    QPushButton::leaveEvent(event);
}

void CMFCButtonEx::OnFillBackground(QPainter& painter, const QRect& rect)
{
    painter.fillRect(rect, m_bHighlighted ? QColor(63, 72, 204) : QColor(255, 0, 0));
}

void CMFCButtonEx::paintEvent(QPaintEvent*)
{
    // The whole button is drawn here with no style frame: the fill from OnFillBackground, then the
    // text in white, centred on one line.
    QPainter painter(this);
    OnFillBackground(painter, rect());
    painter.setPen(QColor(255, 255, 255));
    painter.setFont(font());
    painter.drawText(rect(), Qt::AlignCenter | Qt::TextSingleLine, text());
}
