#!/usr/bin/env bash
# Runs a command on a private virtual X display (Xvfb) and stops the display after it.
# Xvfb picks a free display number itself and names it once it accepts connections
# (-displayfd), so parallel runs never take the same number and nothing waits a fixed time.
# Usage: with-xvfb.sh [-s "XVFB-OPTIONS"] COMMAND [ARGS...]
set -euo pipefail
server_options="-screen 0 1280x800x24"
if [ "${1:-}" = -s ]; then
  server_options=$2
  shift 2
fi
tmp=$(mktemp -d)
mkfifo "$tmp/display"
# -noreset: a reset would name the display again, on a pipe nobody reads by then.
# shellcheck disable=SC2086
Xvfb -displayfd 3 -noreset -nolisten tcp $server_options 3>"$tmp/display" 2>"$tmp/xvfb.log" &
xvfb=$!
stop() {
  kill "$xvfb" 2>/dev/null || true
  wait "$xvfb" 2>/dev/null || true
  rm -rf "$tmp"
}
trap stop EXIT
number=
read -r number < "$tmp/display" || true
if [ -z "$number" ]; then
  echo "Xvfb did not start:" >&2
  cat "$tmp/xvfb.log" >&2
  exit 1
fi
DISPLAY=":$number" "$@"
