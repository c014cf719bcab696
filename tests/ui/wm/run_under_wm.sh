#!/usr/bin/env bash
# Runs a test program on a virtual X screen (Xvfb, 1366 x 768) under a real window manager
# (openbox); the program drives the window manager with xdotool and reads window properties with
# xprop and xwininfo. Exits 77 (skipped) with a message when one of those programs is missing.
set -uo pipefail
program="$1"
shift
for tool in Xvfb openbox xdotool xprop xwininfo; do
    if ! command -v "$tool" >/dev/null 2>&1; then
        echo "SKIPPED: the window-manager test needs $tool (Debian packages: xvfb openbox xdotool x11-utils)."
        exit 77
    fi
done

work=$(mktemp -d)
cleanup() {
    [ -n "${wm_pid:-}" ] && kill "$wm_pid" 2>/dev/null
    [ -n "${x_pid:-}" ] && kill "$x_pid" 2>/dev/null
    wait 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT

# Xvfb picks a free display and writes its number to the pipe.
exec 3>"$work/display"
Xvfb -displayfd 3 -screen 0 1366x768x24 -nolisten tcp -noreset >"$work/xvfb.log" 2>&1 &
x_pid=$!
exec 3>&-
for _ in $(seq 100); do
    [ -s "$work/display" ] && break
    sleep 0.1
done
if [ ! -s "$work/display" ]; then
    echo "Xvfb did not start:"; cat "$work/xvfb.log"
    exit 1
fi
export DISPLAY=":$(head -n1 "$work/display")"

# openbox with its default configuration, in a home of its own; only its Alt + mouse bindings
# on windows are left out: Alt + drag of a toolbar button belongs to the program (openbox would
# move the window with it).
mkdir -p "$work/home/.config/openbox"
if [ -f /etc/xdg/openbox/rc.xml ]; then
    sed '/<mousebind button="A-\(Left\|Right\|Middle\)"/,/<\/mousebind>/d' /etc/xdg/openbox/rc.xml \
        >"$work/home/.config/openbox/rc.xml"
fi
HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" openbox >"$work/openbox.log" 2>&1 &
wm_pid=$!
for _ in $(seq 100); do
    xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id" && break
    sleep 0.1
done
if ! xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id"; then
    echo "openbox did not start:"; cat "$work/openbox.log"
    exit 1
fi

QT_QPA_PLATFORM=xcb "$program" "$@"
status=$?
[ $status -ne 0 ] && { echo "--- openbox log"; cat "$work/openbox.log"; }
exit $status
