#pragma once
// Plays a small uncompressed AVI in a loop, centred on a white area. A missing or damaged file
// leaves the area blank.
#include "platform/AviReader.h"

#include <QImage>
#include <QTimer>
#include <QWidget>

#include <vector>

class CAnimateCtrl : public QWidget {
    Q_OBJECT
public:
    explicit CAnimateCtrl(QWidget* parent = nullptr);
    ~CAnimateCtrl() override;

    // Loads the file; false (and nothing to play) when it cannot be read as an animation.
    bool Open(const QString& path);
    // Plays every frame, repeated without end while the control is visible.
    void Play();
    void Stop();

    bool IsOpen() const { return !m_frames.empty(); }
    int FrameCount() const { return int(m_frames.size()); }
    int CurrentFrame() const { return m_nFrame; }
    bool IsPlaying() const { return m_bPlay; }

    // "loading bar_5.avi" in the executable's folder.
    static QString LoadingAnimationPath();

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void NextFrame();

    std::vector<QImage> m_frames;
    QTimer m_timer;
    int m_nFrame = 0;
    bool m_bPlay = false;
};
