/*
 * Decodes an AVI with platform::ReadAviFile into one QImage per frame, then a QTimer steps through
 * the frames at the clip's interval, and paintEvent draws the current frame centred on white. Play
 * only records the wish in m_bPlay. The timer runs only while the widget is visible and has more
 * than one frame: hideEvent stops it and showEvent restarts it.
 */
#include "ui/AnimateCtrl.h"

#include "platform/AppFolders.h"
#include "platform/FileSystem.h"

#include <QPainter>

CAnimateCtrl::CAnimateCtrl(QWidget* parent)
    : QWidget(parent)
{
    setAutoFillBackground(false);
    connect(&m_timer, &QTimer::timeout, this, &CAnimateCtrl::NextFrame);
}

CAnimateCtrl::~CAnimateCtrl() = default;

QString CAnimateCtrl::LoadingAnimationPath()
{
    return platform::JoinPath(platform::ExecutableFolder(), QStringLiteral("loading bar_5.avi"));
}

bool CAnimateCtrl::Open(const QString& path)
{
    // Stopping and resetting the index first keeps the timer and m_nFrame from pointing into a
    // frame list that is being replaced.
    Stop();
    m_frames.clear();
    m_nFrame = 0;
    const platform::AviClip clip = platform::ReadAviFile(path);
    for (const auto& pixels : clip.frames) {
        QImage frame(clip.width, clip.height, QImage::Format_RGB32);
        // Row y of a frame starts at y * width in the source pixel vector, copied as 32-bit values
        // into the image's scan line.
        for (int y = 0; y < clip.height; ++y)
            std::copy_n(pixels.data() + qsizetype(y) * clip.width, clip.width,
                        reinterpret_cast<quint32*>(frame.scanLine(y)));
        m_frames.push_back(std::move(frame));
    }
    m_timer.setInterval(clip.frameIntervalMs);
    update();
    return !m_frames.empty();
}

void CAnimateCtrl::Play()
{
    m_bPlay = true;
    if (m_frames.size() > 1 && isVisible())
        m_timer.start();
}

void CAnimateCtrl::Stop()
{
    m_bPlay = false;
    m_timer.stop();
}

void CAnimateCtrl::NextFrame()
{
    if (m_frames.empty())
        return;
    // Wraps around: with 5 frames the index runs 3, 4, 0, 1.
    m_nFrame = (m_nFrame + 1) % int(m_frames.size());
    update();
}

void CAnimateCtrl::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (m_bPlay && m_frames.size() > 1)
        m_timer.start();
}

void CAnimateCtrl::hideEvent(QHideEvent* event)
{
    m_timer.stop();
    QWidget::hideEvent(event);
}

void CAnimateCtrl::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), Qt::white);
    if (m_frames.empty())
        return;
    const QImage& frame = m_frames[size_t(m_nFrame)];
    // A frame larger than the widget gets negative offsets, so it is cut equally on both sides.
    const QPoint at((width() - frame.width()) / 2, (height() - frame.height()) / 2);
    painter.drawImage(at, frame);
}
