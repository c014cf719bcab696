#pragma once
// The caption of the program's dialogs, as the window manager reads it from the window flags: a
// title bar with, at most, the system menu and the close box; never a minimise or a maximise box.
#include <QWidget>

namespace ui {

enum class CaptionButtons {
    None,  // a title bar alone (the progress dialogs)
    Close, // the system menu and the close box (the Database Selection dialog, message boxes)
};

// The window flags of a dialog with the given caption buttons.
Qt::WindowFlags DialogWindowFlags(CaptionButtons buttons);

// Sets those flags on the dialog. A window manager that draws a minimise box all the same cannot
// keep the dialog minimised on its own: it comes back at once. Minimised together with its owner
// window, it stays with its owner.
void SetDialogCaption(QWidget* dialog, CaptionButtons buttons);

// Drops a minimised state the window kept from the time the window manager minimised it with its
// owner. A window shown again in that state is mapped as minimised, and a window manager that
// minimises a dialog's whole family would take its owner down with it.
void ClearMinimisedState(QWidget* window);

} // namespace ui
