#!/bin/sh
# The page's benchmarks, in Debian's Chromium. The build directory argument is not needed.
set -eu
cd "$(dirname "$0")/../../.."
exec node tests/page/bench/reminders-sync-bench.mjs
