/*
 * Reads the Caps, Num and Scroll Lock states from the X server's named keyboard indicators. A test
 * reader, when set, answers first, and all keys read as off when no X11 display is available.
 */
#include "ui/LockKeys.h"

#include <QGuiApplication>

#ifdef PSV_HAVE_X11
#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#endif

namespace ui {
namespace {

std::function<LockKeyState()>& TestReader()
{
    // An empty function means no test reader is installed.
    static std::function<LockKeyState()> reader;
    return reader;
}

#ifdef PSV_HAVE_X11
// The keyboard's named indicators, as the X server keeps them.
LockKeyState ReadX11LockKeys(Display* display)
{
    LockKeyState state;
    const struct {
        const char* name;
        bool LockKeyState::*field;
    } indicators[] = {
        {"Caps Lock", &LockKeyState::capsLock},
        {"Num Lock", &LockKeyState::numLock},
        {"Scroll Lock", &LockKeyState::scrollLock},
    };
    for (const auto& indicator : indicators) {
        // With True, an atom the server does not already have yields None rather than being
        // created, and that indicator stays off.
        const Atom atom = XInternAtom(display, indicator.name, True);
        Bool on = False;
        // If the query fails, the field keeps its default of false.
        if (atom != None && XkbGetNamedIndicator(display, atom, nullptr, &on, nullptr, nullptr))
            state.*indicator.field = on != False;
    }
    return state;
}
#endif

} // namespace

LockKeyState ReadLockKeys()
{
    if (const auto& reader = TestReader())
        return reader();
#ifdef PSV_HAVE_X11
    // nativeInterface gives null when the application is not running on X11, for example
    // offscreen, so the result falls through to all off.
    if (auto* app = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr) {
        if (Display* display = app->display())
            return ReadX11LockKeys(display);
    }
#endif
    return {};
}

void SetLockKeyReaderForTests(std::function<LockKeyState()> reader)
{
    TestReader() = std::move(reader);
}

} // namespace ui
