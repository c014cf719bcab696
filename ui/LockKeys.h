#pragma once
// The state of the three lock keys, for the status bar's indicators.
#include <functional>

namespace ui {

struct LockKeyState {
    bool capsLock = false;
    bool numLock = false;
    bool scrollLock = false;
    bool operator==(const LockKeyState&) const = default;
};

// Asks the window system; all off where it cannot tell (a headless run).
LockKeyState ReadLockKeys();

// Test seam: replaces the window system's answer (an empty function restores it).
void SetLockKeyReaderForTests(std::function<LockKeyState()> reader);

} // namespace ui
