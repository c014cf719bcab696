#pragma once
// The program's one look, the Office 2007 blue style: a style sheet for the frame and the
// toolbar background (white, with the product logo at its bottom right when it is wide enough).
#include "ui/ToolBars.h"

#include <QString>

class QPainter;

class CTramoVisualManager2007 {
public:
    // The style sheet of the main frame (selectors name the frame's own widgets only, so the
    // dialogs keep their white look).
    static QString StyleSheet();
    // Paints the main toolbar's background: white, and the logo unscaled with its bottom-right
    // corner at the bar's bottom-right corner when the bar is over 400 pixels wide.
    static void OnFillBarBackground(QPainter& painter, const QRect& clientRect);
};

// The main toolbar ("Standard"); its background comes from the visual manager.
class CMainToolBar : public CCustomToolBar {
    Q_OBJECT
public:
    CMainToolBar(CToolBarManager& manager, ToolBarButtons defaults, QWidget* parent = nullptr);
    ~CMainToolBar() override;

protected:
    void FillBackground(QPainter& painter) override;
};
