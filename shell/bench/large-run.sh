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
. "$(dirname "$0")/desktop.sh"
driver=$source/tests/page/bench/large-document-driver.js
# Document sizes and lists: the list shown holds a tenth of the document.
for size in ${LARGE_SIZES:-100 1000 10000}; do
  rm -rf "$tmp/data"
  in_desktop "$bench" "$tmp/data" "$driver" "$size" 10 "$runs" | grep '^{' > "$tmp/result-$size.json"
done
if [ -n "${LARGE_KEEP:-}" ]; then mkdir -p "$LARGE_KEEP" && cp "$tmp"/result-*.json "$LARGE_KEEP"/; fi
node "$source/tests/page/bench/large-report.mjs" "$tmp"/result-*.json
