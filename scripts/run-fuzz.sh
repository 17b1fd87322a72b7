#!/usr/bin/env bash
# Builds the fuzz targets with clang's libFuzzer (and the address and undefined-behaviour sanitizers)
# and runs each for a bounded time, starting from its seed corpus. New inputs go to a scratch folder;
# a crashing input is written next to the build as crash-* and the run fails.
#   FUZZ_SECONDS  seconds per target (default 60)
set -uo pipefail
build=${1:-build-fuzz}
seconds=${FUZZ_SECONDS:-60}
cd "$(dirname "$0")/.."
root=$(pwd)

CC=clang CXX=clang++ cmake -S . -B "$build" -DVORN_FUZZ=ON -DVORN_WITH_UI=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null || exit 1
targets=(reminder_file command_args deep_link oauth_callback)
cmake --build "$build" -j "$(nproc)" --target "${targets[@]/#/fuzz_}" >/dev/null || exit 1

status=0
summary=()
for name in "${targets[@]}"; do
  scratch="$build/fuzz/work-$name"
  mkdir -p "$scratch"
  log="$build/fuzz/$name.log"
  echo "== fuzz_$name for ${seconds}s"
  (cd "$build/fuzz" && "./fuzz_$name" -max_total_time="$seconds" -print_final_stats=1 \
      -artifact_prefix="$root/$build/fuzz/crash-$name-" "$root/$build/fuzz/work-$name" "$root/fuzz/corpus/$name") >"$log" 2>&1
  code=$?
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
  crashes=$(find "$build/fuzz" -maxdepth 1 -name "crash-$name-*" | wc -l)
  summary+=("fuzz_$name: ${runs:-?} executions, $crashes crashes (exit $code)")
  if [ "$code" -ne 0 ] || [ "$crashes" -ne 0 ]; then
    status=1
    tail -n 40 "$log"
  fi
done
printf '%s\n' "${summary[@]}"
exit $status
