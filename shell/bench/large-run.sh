#!/usr/bin/env bash
# Large documents in the app's own page (WebKitGTK, software rendering): each action's time from input to
# the next frame and of its save (medians), the history's size after 100 changes, a typist adding 200 tasks.
# Usage: shell/bench/large-run.sh BUILD-DIR [RUNS]
# LARGE_SIZES picks the document sizes (default "100 1000 10000"); LARGE_KEEP names a directory that keeps
# the raw results, with each action's step timings.
set -euo pipefail
build=$1
runs=${2:-7}
bench=${LARGE_BENCH:-$build/shell/bench/large_bench}
source=$(cd "$(dirname "$0")/../.." && pwd)
driver=$source/tests/page/bench/large-document-driver.js
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
export HOME=$tmp/home XDG_DATA_HOME=$tmp/home/.local/share XDG_CONFIG_HOME=$tmp/home/.config XDG_CACHE_HOME=$tmp/home/.cache
mkdir -p "$HOME"
export NO_AT_BRIDGE=1
cat > "$tmp/bus.conf" <<'CONF'
<busconfig><type>session</type><listen>unix:tmpdir=/tmp</listen>
<policy context="default"><allow send_destination="*" eavesdrop="true"/><allow eavesdrop="true"/><allow own="*"/></policy>
</busconfig>
CONF
# Document sizes and lists: the list shown holds a tenth of the document.
for size in ${LARGE_SIZES:-100 1000 10000}; do
  rm -rf "$tmp/data"
  "$source/scripts/with-xvfb.sh" -s "-screen 0 1280x800x24" \
    dbus-run-session --config-file="$tmp/bus.conf" -- "$bench" "$tmp/data" "$driver" "$size" 10 "$runs" \
    2>/dev/null | grep '^{' > "$tmp/result-$size.json"
done
if [ -n "${LARGE_KEEP:-}" ]; then mkdir -p "$LARGE_KEEP" && cp "$tmp"/result-*.json "$LARGE_KEEP"/; fi
node "$source/tests/page/bench/large-report.mjs" "$tmp"/result-*.json
