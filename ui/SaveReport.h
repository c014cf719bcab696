#pragma once
// What the user is told when a save has ended, made from what the engine recorded.
#include "export/ExportOutcome.h"

#include <QString>

namespace ui {

// The failure that ended a save, as one message: the object, the file and the system's reason.
QString SaveFailureMessage(const ExportOutcome::Failure& failure);

// The text of "Process Completed": "saving done successfully..." only when no stop and no
// failure came and every object was written whole; otherwise what happened, the objects not
// saved whole and why, and the objects that were.
QString SaveCompletionText(const ExportOutcome& outcome, bool stopped);

} // namespace ui
