#!/usr/bin/env bash
# Runs every test: the native ones through ctest (they start their own X servers and session
# buses) and the page's in Chromium.
set -uo pipefail
build=${1:-build}
sanitized=${2:-}
cd "$(dirname "$0")/.."
status=0
ctest --test-dir "$build" --output-on-failure -j "$(nproc)" || status=1
if [ -n "$sanitized" ]; then
  # Stops at the first report of either sanitizer.
  ASAN_OPTIONS=halt_on_error=1:detect_leaks=1 UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
    ctest --test-dir "$sanitized" --output-on-failure -j "$(nproc)" || status=1
fi
npm run --silent test:page || status=1
exit $status
