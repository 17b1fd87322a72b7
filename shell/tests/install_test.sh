#!/usr/bin/env bash
# make install into a throwaway prefix and home: the program, its helper, the menu entry and
# the vorndo:// handler land where the desktop finds them. Never touches the real user's files.
set -euo pipefail
build=$1
source=$2
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
export HOME=$tmp/home XDG_DATA_HOME=$tmp/home/.local/share XDG_CONFIG_HOME=$tmp/home/.config
export XDG_DATA_DIRS=$tmp/prefix/share XDG_CONFIG_DIRS=$tmp/etc
# The desktop only offers handlers whose program it finds on the PATH.
export PATH=$tmp/prefix/bin:$PATH
mkdir -p "$XDG_DATA_HOME" "$XDG_CONFIG_HOME"

cmake --install "$build" --prefix "$tmp/prefix" > /dev/null
"$source/scripts/register-desktop.sh" "$tmp/prefix"

fail() { echo "FAIL: $*"; exit 1; }
[ -x "$tmp/prefix/bin/vorn-do" ] || fail "no program"
[ -x "$tmp/prefix/lib/vorn-do/ekbridge" ] || fail "no helper in the resource directory"
[ -f "$tmp/prefix/share/icons/hicolor/128x128/apps/com.vorn.todo.png" ] || fail "no icon"
desktop-file-validate "$tmp/prefix/share/applications/com.vorn.todo.desktop" || fail "invalid desktop file"
grep -q 'x-scheme-handler/vorndo=com.vorn.todo.desktop' "$tmp/prefix/share/applications/mimeinfo.cache" \
  || fail "the desktop database does not list the handler"
# The whole answer first, then its first line: a pipe into head would end gio early (SIGPIPE),
# which pipefail reports as a failure although the handler is in place.
answer=$(gio mime x-scheme-handler/vorndo 2>&1) || fail "gio does not know the vorndo:// handler: $answer"
handler=${answer%%$'\n'*}
case "$handler" in
  *com.vorn.todo.desktop*) ;;
  *) fail "vorndo:// is not handled by Vorn Do: $handler" ;;
esac
echo "install: ok"
