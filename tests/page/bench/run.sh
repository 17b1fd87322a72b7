#!/usr/bin/env bash
# Plan view benchmark in Chromium (the build directory is not used).
set -euo pipefail
cd "$(dirname "$0")/../../.."
node tests/page/bench/plan-bench.mjs
