#!/usr/bin/env bash
# Registers an installed Vorn Do with the desktop: its menu entry, and the handler of vorndo://
# addresses, so sign-in callbacks opened by the browser reach the running app.
# Usage: register-desktop.sh PREFIX
set -euo pipefail
prefix=$1
apps=$prefix/share/applications
update-desktop-database -q "$apps" || true
gtk-update-icon-cache -q -t -f "$prefix/share/icons/hicolor" 2>/dev/null || true
# The user's own choice of handler, when there is a user desktop to record it for.
XDG_DATA_DIRS="$prefix/share:${XDG_DATA_DIRS:-/usr/local/share:/usr/share}" \
  xdg-mime default com.vorn.todo.desktop x-scheme-handler/vorndo 2>/dev/null || true
