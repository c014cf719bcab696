#pragma once
// Dialog layouts are given in dialog units: a quarter of the dialog font's average character
// width horizontally and an eighth of its height vertically.
#include <QFont>
#include <QRect>

class QWidget;

namespace ui {

// The dialogs' font: the application's sans-serif face at 8 points.
QFont DialogFont();

class CDialogUnits {
public:
    explicit CDialogUnits(const QFont& font);
    int X(int dlu) const { return (dlu * m_baseX + 2) / 4; }
    int Y(int dlu) const { return (dlu * m_baseY + 4) / 8; }
    QRect Rect(int x, int y, int w, int h) const { return QRect(X(x), Y(y), X(w), Y(h)); }
    QSize Size(int w, int h) const { return QSize(X(w), Y(h)); }

private:
    int m_baseX = 6;
    int m_baseY = 13;
};

// Gives a dialog its common look: the dialog font, black text on white, and its fixed size of
// w x h dialog units. Returns the units for placing its controls.
CDialogUnits SetUpWhiteDialog(QWidget* dialog, int w, int h);

} // namespace ui
