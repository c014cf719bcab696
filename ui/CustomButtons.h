#pragma once
// Owner-drawn push buttons: flat rectangles whose look depends only on a state the program sets
// (0 normal, 1 selected), never on pressed or disabled. The keyboard focus shows as the platform
// shows it on its own buttons: a dotted rectangle inside the edge, once the keyboard has moved
// the focus in that window.
#include <QColor>
#include <QFont>
#include <QPushButton>

class COwnerDrawButton : public QPushButton {
    Q_OBJECT
public:
    explicit COwnerDrawButton(const QString& text = QString(), QWidget* parent = nullptr);
    ~COwnerDrawButton() override;

    // Normal background, selected background, normal text, selected text; repaints.
    void SetColors(const QColor& normalBk, const QColor& selectedBk, const QColor& normalText,
                   const QColor& selectedText);
    // 0 or 1; repaints.
    void SetState(quint8 state);
    quint8 GetState() const { return m_nState; }

    // The colours that every dialog button and tab button is given.
    void SetStandardColors();

    // True when the button draws its focus rectangle now.
    bool ShowsFocus() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    virtual void DrawItem(QPainter& painter, const QRect& rect) = 0;
    // The focus rectangle, in the colour of the text, when the focus is to be shown.
    void DrawFocus(QPainter& painter, const QRect& rect, const QColor& textColor) const;

    quint8 m_nState = 0;
    QColor m_clrNormalBk {255, 255, 255};
    QColor m_clrSelectedBk {1, 168, 236};
    QColor m_clrNormalText {0, 0, 0};
    QColor m_clrSelectedText {255, 255, 255};
};

// The tab buttons of the record pane: a filled rectangle with a black rounded frame and a bold
// font of its own.
class CCustomButton : public COwnerDrawButton {
    Q_OBJECT
public:
    explicit CCustomButton(const QString& text = QString(), QWidget* parent = nullptr);
    ~CCustomButton() override;

protected:
    void DrawItem(QPainter& painter, const QRect& rect) override;

private:
    QFont m_font;
};

// The push buttons of the dialogs: plain rectangles drawn with the dialog's font.
class CCustomButtonForSaveDialog : public COwnerDrawButton {
    Q_OBJECT
public:
    explicit CCustomButtonForSaveDialog(const QString& text = QString(), QWidget* parent = nullptr);
    ~CCustomButtonForSaveDialog() override;

protected:
    void DrawItem(QPainter& painter, const QRect& rect) override;
};
