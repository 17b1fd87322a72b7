#!/usr/bin/env bash
# The page's benchmarks, in Debian's Chromium (the build directory argument is not used).
set -euo pipefail
cd "$(dirname "$0")/../../.."
node tests/page/bench/reminders-sync-bench.mjs
node tests/page/bench/plan-bench.mjs
