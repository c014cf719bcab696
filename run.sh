#!/usr/bin/env bash
# Installs what is missing, builds the viewer (release) and starts it. Without a display it runs
# under a virtual X server (xvfb-run).
set -euo pipefail
cd "$(dirname "$0")"
source cmake/deps.sh
psv_install_packages

build=build/release
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DPSV_BUILD_TESTS=OFF
cmake --build "$build" --parallel "$(nproc)"

viewer="$build/bin/PramblewickSQLiteViewer"
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
    echo "No display is set: starting the viewer under xvfb-run (a virtual X server, nothing is shown on screen)."
    exec xvfb-run -a -s "-screen 0 1400x900x24" "$viewer" "$@"
fi
exec "$viewer" "$@"
