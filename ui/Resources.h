#pragma once
// Registers the program's pictures (res/viewer.qrc) once; they live in a static library, so
// the registration is asked for explicitly.
void InitViewerResources();
