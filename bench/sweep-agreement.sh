#!/usr/bin/env bash
# Runs pairs of sweeps of the same grid one right after the other on llvmpipe and prints, for each
# pair, whether their answers agree (each run's fastest is the other's fastest or tied with it),
# the tie lists' lengths, the slowest tied case against the fastest, the A/A bands and the time
# each sweep took: the default grid, then a narrower one.
#   bench/sweep-agreement.sh [PAIRS]   PAIRS pairs of each grid (default 2)
set -euo pipefail
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
pairs=${1:-2}
"$top/scripts/build.sh" >/dev/null
build="$top/build"
out=$(mktemp -d)
trap 'kill "$xvfb" 2>/dev/null || true; rm -rf "$out"' EXIT

exec 3< <(Xvfb -displayfd 1 -screen 0 1280x1024x24 -nolisten tcp 2>/dev/null & echo "pid $!")
read -r _ xvfb <&3
read -r display <&3
export DISPLAY=":$display"

# NAME and the grid's options.
grids=(
  "default|"
  "narrow|--sources back,fbo,texture --formats rgba,bgra --methods sync,pbo-ring-2 --sizes 256,1024 --budget 90"
)
renderer=$("$build/tests/glstrings" | sed -n 3p)
echo "=== $renderer, $(date -u +%Y-%m-%d), $pairs pairs of each grid"
for entry in "${grids[@]}"; do
  IFS='|' read -r name options <<<"$entry"
  for pair in $(seq 1 "$pairs"); do
    times=()
    for run in 1 2; do
      start=$(date +%s)
      # shellcheck disable=SC2086 # the grid's options are words
      "$build/kestro-sweep" $options --json "$out/$name-$pair-$run.json" >"$out/$name-$run.txt" \
        2>/dev/null
      times+=("$(($(date +%s) - start)) s")
    done
    echo "--- $name grid, pair $pair: sweeps of ${times[0]} and ${times[1]}"
    "$build/bench/kestro-sweep-agree" "$out/$name-$pair-1.json" "$out/$name-$pair-2.json"
  done
done
