#!/usr/bin/env bash
# Starts the built program on the current desktop, or on a virtual display when there is none.
set -euo pipefail
app=$1
if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  exec "$app"
fi
echo "No display: starting Vorn Do on a virtual X display (Xvfb). Set DISPLAY to use your desktop."
exec "$(dirname "$0")/with-xvfb.sh" -s "-screen 0 1280x800x24" dbus-run-session -- "$app"
