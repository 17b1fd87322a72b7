#!/usr/bin/env bash
# Runs every test: the native ones through ctest (they start their own X servers and session
# buses) and the page's in Chromium.
set -uo pipefail
build=${1:-build}
cd "$(dirname "$0")/.."
status=0
ctest --test-dir "$build" --output-on-failure -j "$(nproc)" || status=1
npm run --silent test:page || status=1
exit $status
