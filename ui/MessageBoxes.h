#pragma once
#include "platform/MessageBox.h"

namespace ui {

// The application's answer to the message-box seam: a QMessageBox with the caption, icon and
// buttons asked for, owned by the window given (a QWidget*) or by none.
platform::MbResult ShowQtMessageBox(const platform::MessageBoxRequest& request);

} // namespace ui
