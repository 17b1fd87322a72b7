#!/usr/bin/env bash
# Start-up time and memory of the app against a bare WebKitGTK window (the floor).
# Usage: shell/bench/run.sh BUILD-DIR [RUNS]
set -euo pipefail
build=$1
runs=${2:-7}
bench=$build/shell/bench/startup_bench
source=$(cd "$(dirname "$0")/../.." && pwd)
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
export HOME=$tmp/home XDG_DATA_HOME=$tmp/home/.local/share XDG_CONFIG_HOME=$tmp/home/.config XDG_CACHE_HOME=$tmp/home/.cache
mkdir -p "$HOME"

export NO_AT_BRIDGE=1
# A session bus that starts no services: on a real desktop the portal and its friends are
# already running, and starting them here would time the bus, not the program.
cat > "$tmp/bus.conf" <<'CONF'
<busconfig><type>session</type><listen>unix:tmpdir=/tmp</listen>
<policy context="default"><allow send_destination="*" eavesdrop="true"/><allow eavesdrop="true"/><allow own="*"/></policy>
</busconfig>
CONF
in_desktop() {
  "$source/scripts/with-xvfb.sh" -s "-screen 0 1280x800x24" \
    dbus-run-session --config-file="$tmp/bus.conf" -- "$@" 2>/dev/null
}

in_desktop "$bench" seed "$tmp/app-data" > /dev/null
show() { cat "$tmp/$1.txt" >&2; }
median() { sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }
for mode in floor app; do
  : > "$tmp/$mode.txt"
  for _ in $(seq "$runs"); do
    rm -rf "$tmp/floor-data"
    data=$tmp/app-data
    [ "$mode" = floor ] && data=$tmp/floor-data
    in_desktop "$bench" "$mode" "$data" | grep -E "^$mode startup_ms=" >> "$tmp/$mode.txt"
  done
done
for mode in floor app; do
  [ -n "${VERBOSE:-}" ] && show "$mode"
  t=$(sed -E 's/.*startup_ms=([0-9]+).*/\1/' "$tmp/$mode.txt" | median)
  m=$(sed -E 's/.*pss_kib=([0-9]+).*/\1/' "$tmp/$mode.txt" | median)
  printf '%-6s start-up %5s ms   memory %7s KiB (median of %s runs)\n' "$mode" "$t" "$m" "$runs"
  eval "${mode}_t=$t ${mode}_m=$m"
done
awk -v at="$app_t" -v ft="$floor_t" -v am="$app_m" -v fm="$floor_m" 'BEGIN {
  printf "start-up ratio %.2f (target <= 1.15)\nmemory ratio   %.2f (target <= 1.10)\n", at / ft, am / fm }'
