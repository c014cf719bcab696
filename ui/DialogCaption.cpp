/*
 * Gives dialogs a title bar with at most the system menu and close box, and brings back a dialog
 * that was minimised without its owner. SetDialogCaption sets the flags and attaches one
 * CKeepFromMinimising filter per dialog. The filter sees each window-state change and schedules
 * Restore after a short delay. Restore checks the state again before un-minimising, raising and
 * activating the dialog.
 */
#include "ui/DialogCaption.h"

#include <QEvent>
#include <QPointer>
#include <QTimer>

namespace ui {
namespace {

constexpr int kSettleMs = 100;

// Brings a dialog back when it was minimised on its own.
class CKeepFromMinimising : public QObject {
public:
    explicit CKeepFromMinimising(QWidget* dialog)
        : QObject(dialog)
        , m_dialog(dialog)
    {
        // SetDialogCaption looks the filter up by this name, so calling it again does not stack a
        // second filter.
        setObjectName(Name());
    }

    static QString Name() { return QStringLiteral("KeepFromMinimising"); }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == m_dialog && event->type() == QEvent::WindowStateChange && m_dialog->isMinimized()
            && m_dialog->isVisible() && !OwnerMinimised()) {
            // Once the window manager has finished minimising it (and its owner, when it takes the
            // owner along).
            QTimer::singleShot(kSettleMs, this, [this] { Restore(); });
        }
        // The event always passes on to the dialog.
        return false;
    }

private:
    bool OwnerMinimised() const
    {
        const QWidget* parent = m_dialog->parentWidget();
        return parent && parent->window()->isMinimized();
    }

    void Restore()
    {
        // The delay may have changed things: the dialog may be gone, hidden or already restored,
        // or its owner may have been minimised since.
        if (!m_dialog || !m_dialog->isVisible() || !m_dialog->isMinimized() || OwnerMinimised())
            return;
        // Only the minimised bit is cleared, so a maximised state is kept.
        m_dialog->setWindowState((m_dialog->windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
        m_dialog->raise();
        m_dialog->activateWindow();
    }

    QPointer<QWidget> m_dialog;
};

} // namespace

Qt::WindowFlags DialogWindowFlags(CaptionButtons buttons)
{
    Qt::WindowFlags flags = Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint;
    if (buttons == CaptionButtons::Close)
        flags |= Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
    return flags;
}

void SetDialogCaption(QWidget* dialog, CaptionButtons buttons)
{
    dialog->setWindowFlags(DialogWindowFlags(buttons));
    if (!dialog->findChild<QObject*>(CKeepFromMinimising::Name(), Qt::FindDirectChildrenOnly))
        dialog->installEventFilter(new CKeepFromMinimising(dialog));
}

void ClearMinimisedState(QWidget* window)
{
    if (window->windowState() & Qt::WindowMinimized)
        window->setWindowState(window->windowState() & ~Qt::WindowMinimized);
}

} // namespace ui
