#!/usr/bin/env bash
# Benchmarks: each prints its figures and the ratios against its reference.
set -euo pipefail
build=${1:-build}
cd "$(dirname "$0")/.."
for bench in shell/bench/run.sh shell/bench/large-run.sh ekbridge/bench/run.sh tests/page/bench/run.sh; do
  [ -x "$bench" ] || continue
  echo "== $bench"
  "$bench" "$build"
done
echo "== tests/bench/basecamp-sync.bench.mjs"
node tests/bench/basecamp-sync.bench.mjs
