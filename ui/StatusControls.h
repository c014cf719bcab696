#pragma once
// The three private controls of the status bar, which the engine drives through its small
// interfaces. The engine may call them once per row of a table with a million rows, so every
// call only stores the value; the widget is brought up to date once per batch of events.
#include "reader/EngineSeams.h"

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>

// Status-bar text (id 3013).
class CStatusText : public QLabel, public IStatusText {
    Q_OBJECT
public:
    explicit CStatusText(QWidget* parent = nullptr);
    ~CStatusText() override;
    void SetText(const QString& text) override;
    void Show(bool show) override;
    // The text last given (the label may not show it yet).
    const QString& StoredText() const { return m_strText; }

private:
    void Sync();
    QString m_strText;
    bool m_bSyncQueued = false;
};

// Status-bar progress bar (id 3023).
class CStatusProgress : public QProgressBar, public IProgressBar {
    Q_OBJECT
public:
    explicit CStatusProgress(QWidget* parent = nullptr);
    ~CStatusProgress() override;
    void SetRange(int low, int high) override;
    void SetPos(int pos) override;
    void Show(bool show) override;
    int StoredPos() const { return m_nPos; }

private:
    void Sync();
    int m_nLow = 0;
    int m_nHigh = 100;
    int m_nPos = 0;
    bool m_bSyncQueued = false;
};

// The red Stop button of the status bar (id 3033): red, blue while the mouse is over it.
class CMFCButtonEx : public QPushButton, public IStopButton {
    Q_OBJECT
public:
    explicit CMFCButtonEx(const QString& text, QWidget* parent = nullptr);
    ~CMFCButtonEx() override;
    void Show(bool show) override;
    bool IsHighlighted() const { return m_bHighlighted; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    // Fills the background: RGB(255,0,0), or RGB(63,72,204) while highlighted.
    virtual void OnFillBackground(QPainter& painter, const QRect& rect);

private:
    bool m_bHighlighted = false;
};
