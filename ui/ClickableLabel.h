#pragma once
// A text that answers a click like a button: the labels beside the Export dialog's pictures and
// the About box's links.
#include <QLabel>

class QMouseEvent;

class CClickableLabel : public QLabel {
    Q_OBJECT
public:
    explicit CClickableLabel(const QString& text = QString(), QWidget* parent = nullptr);
    ~CClickableLabel() override;

Q_SIGNALS:
    void clicked();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    bool m_bPressed = false;
};
