#!/usr/bin/env bash
# Start-up time and memory of the app against a bare WebKitGTK window (the floor).
# Usage: shell/bench/run.sh BUILD-DIR [RUNS]
set -euo pipefail
build=$1
runs=${2:-7}
bench=$build/shell/bench/startup_bench
. "$(dirname "$0")/desktop.sh"

in_desktop "$bench" seed "$tmp/app-data" > /dev/null
show() { cat "$tmp/$1.txt" >&2; }
median() { sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }
: > "$tmp/floor.txt"
: > "$tmp/app.txt"
# The two take turns, so a change in the machine's load falls on both alike.
for _ in $(seq "$runs"); do
  for mode in floor app; do
    rm -rf "$tmp/floor-data"
    data=$tmp/app-data
    [ "$mode" = floor ] && data=$tmp/floor-data
    in_desktop "$bench" "$mode" "$data" | grep -E "^$mode startup_ms=" >> "$tmp/$mode.txt"
  done
done
field() { sed -E "s/.* $1=(-?[0-9]+).*/\1/" "$tmp/$2.txt" | median; }
for mode in floor app; do
  [ -n "${VERBOSE:-}" ] && show "$mode"
  t=$(field startup_ms "$mode")
  m=$(field pss_kib "$mode")
  c=$(field cpu_ms "$mode")
  printf '%-6s start-up %5s ms   memory %7s KiB   CPU time to ready %5s ms (median of %s runs)\n' "$mode" "$t" "$m" "$c" "$runs"
  eval "${mode}_t=$t ${mode}_m=$m"
done
# Where the time goes: each mark's median, in ms after exec, and the step from the mark before.
# (Medians of the marks, so the steps need not add up to the median total.)
printf '\n%-6s %14s %14s %18s %14s %14s\n' "" "navigation" "DOMContent-" "first paint of" "ready" "load event"
printf '%-6s %14s %14s %18s %14s %14s\n' "" "start" "Loaded" "the task list" "(footer)" ""
for mode in floor app; do
  nav=$(field nav_ms "$mode") dcl=$(field dcl_ms "$mode") paint=$(field paint_ms "$mode") load=$(field load_ms "$mode")
  t=$(field startup_ms "$mode")
  printf '%-6s %7s (+%4s) %7s (+%4s) %11s (+%4s) %7s (+%4s) %7s\n' "$mode" \
    "$nav" "$nav" "$dcl" $((dcl - nav)) "$paint" $((paint - dcl)) "$t" $((t - paint)) "$load"
done
awk -v at="$app_t" -v ft="$floor_t" -v am="$app_m" -v fm="$floor_m" 'BEGIN {
  printf "\nstart-up ratio %.2f (target <= 1.20)\nmemory ratio   %.2f (target <= 1.10)\n", at / ft, am / fm }'
