#!/usr/bin/env bash
# Runs pairs of sweeps of the same grid one right after the other on llvmpipe and prints, for each
# pair, whether their answers agree (each run's fastest is the other's fastest or tied with it),
# the tie lists' lengths, the slowest tied case against the fastest, the A/A bands and the time
# each sweep took: the default grid, then a narrower one.
#   bench/sweep-agreement.sh [PAIRS] [--busy] [--for FRAME [--budget SECONDS]]
# PAIRS pairs of each grid (default 2). --busy: the narrower grid and a wide one (three sources,
# formats and methods at 256 and 1920x1080), each with --budget 120, while bench/busy-core.sh keeps
# a core busy in bursts, as another program on a user's machine does.
# --for FRAME: the user's frame (such as 1920x1080:rgba) with --budget 60 instead of the grids, or
# the budget given.
set -euo pipefail
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
pairs=2
mode=quiet
frame=
forBudget=60
while [ $# -gt 0 ]; do
  case "$1" in
    --busy) mode=busy ;;
    --for)
      mode=for
      frame=$2
      shift
      ;;
    --budget)
      forBudget=$2
      shift
      ;;
    *) pairs=$1 ;;
  esac
  shift
done
"$top/scripts/build.sh" >/dev/null
build="$top/build"
out=$(mktemp -d)
# A copy of its own: a build while the bench runs would change the program under a sweep.
cp "$build/kestro-sweep" "$out/kestro-sweep"
busy=
trap 'kill "$xvfb" $busy 2>/dev/null || true; rm -rf "$out"' EXIT

# shellcheck source=xvfb.sh
source "$top/bench/xvfb.sh"
startXvfb -screen 0 1280x1024x24
export DISPLAY="$display"

# NAME and the grid's options.
narrow="--sources back,fbo,texture --formats rgba,bgra --methods sync,pbo-ring-2 --sizes 256,1024"
wide="--sources back,fbo,texture --formats rgba,bgra,bgra-rev --methods sync,pbo,pbo-ring-2"
wide="$wide --sizes 256,1920x1080"
case "$mode" in
  quiet) grids=("default|" "narrow|$narrow --budget 90") ;;
  busy)
    grids=("narrow, busy|$narrow --budget 120" "wide, busy|$wide --budget 120")
    "$top/bench/busy-core.sh" &
    busy=$!
    ;;
  for) grids=("for $frame|--for $frame --budget $forBudget") ;;
esac
renderer=$("$build/tests/glstrings" | sed -n 3p)
echo "=== $renderer, $(date -u +%Y-%m-%d), $pairs pairs of each grid ($mode)"
for entry in "${grids[@]}"; do
  IFS='|' read -r name options <<<"$entry"
  for pair in $(seq 1 "$pairs"); do
    times=()
    for run in 1 2; do
      start=$(date +%s)
      # shellcheck disable=SC2086 # the grid's options are words
      "$out/kestro-sweep" $options --json "$out/$pair-$run.json" >"$out/$run.txt" 2>/dev/null
      times+=("$(($(date +%s) - start)) s")
    done
    echo "--- $name grid, pair $pair: sweeps of ${times[0]} and ${times[1]}"
    "$build/bench/kestro-sweep-agree" "$out/$pair-1.json" "$out/$pair-2.json"
  done
done
