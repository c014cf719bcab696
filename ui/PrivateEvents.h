#pragma once
// The frame's private messages, as Qt events. A tree item travels as a persistent model index,
// which becomes invalid when its item is removed, never as a raw pointer.
#include <QEvent>
#include <QPersistentModelIndex>

inline constexpr QEvent::Type WM_SHOWTREEITEM = QEvent::Type(QEvent::User + 0x12E);
inline constexpr QEvent::Type WM_STOPPROCESS = QEvent::Type(QEvent::User + 0x12F);
inline constexpr QEvent::Type WM_OPENONSTARTUP = QEvent::Type(QEvent::User + 0x131);

// Asks the frame to show a tree item (posted).
class CShowTreeItemEvent : public QEvent {
public:
    explicit CShowTreeItemEvent(const QPersistentModelIndex& item)
        : QEvent(WM_SHOWTREEITEM)
        , m_item(item)
    {
    }
    QPersistentModelIndex m_item;
};

// A message that is sent and answers with a result (stop request, open on start-up).
class CResultEvent : public QEvent {
public:
    explicit CResultEvent(QEvent::Type type)
        : QEvent(type)
    {
    }
    long m_nResult = 0;
};
