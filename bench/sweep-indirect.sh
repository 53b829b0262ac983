#!/usr/bin/env bash
# Runs the quick sweep on indirect GLX (every call through the X server, as over ssh -X) RUNS
# times, each on a fresh Xvfb with +iglx, while bench/busy-core.sh keeps a core busy in bursts,
# and counts how the runs ended: every one should end by itself (status 0), or name what stopped
# it in one line (the watchdog: 3; a crash or a lost X server: 4). Prints a line per run that did
# not end with 0, then the counts and the longest run.
#   bench/sweep-indirect.sh [RUNS]   (default 50)
set -euo pipefail
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
runs=${1:-50}
"$top/scripts/build.sh" >/dev/null
out=$(mktemp -d)
# A copy of its own: a build while the bench runs would change the program under a run.
cp "$top/build/kestro-sweep" "$out/kestro-sweep"
"$top/bench/busy-core.sh" &
busy=$!
# shellcheck source=xvfb.sh
source "$top/bench/xvfb.sh"
xvfb=
trap 'kill "$busy" $xvfb 2>/dev/null || true; rm -rf "$out"' EXIT

declare -A ended
longest=0
for run in $(seq 1 "$runs"); do
  startXvfb -screen 0 1024x768x24 +iglx
  start=$(date +%s%N)
  status=0
  (cd "$out" && DISPLAY="$display" LIBGL_ALWAYS_INDIRECT=1 LIBGL_ALWAYS_SOFTWARE=1 \
    timeout 600 "$out/kestro-sweep" --quick --budget 10 --json "$out/sweep.json" \
    >"$out/out.txt" 2>"$out/err.txt") || status=$?
  millis=$((($(date +%s%N) - start) / 1000000))
  kill "$xvfb" 2>/dev/null || true
  wait "$xvfb" 2>/dev/null || true
  xvfb=
  ended[$status]=$((${ended[$status]:-0} + 1))
  [ "$millis" -gt "$longest" ] && longest=$millis
  if [ "$status" -ne 0 ]; then
    echo "run $run: status $status after $((millis / 1000)) s: $(tail -n 1 "$out/err.txt")"
  fi
done
echo "=== $runs quick sweeps on indirect GLX under a bursty load, $(date -u +%Y-%m-%d)"
for status in "${!ended[@]}"; do
  echo "status $status: ${ended[$status]} runs"
done
echo "longest run: $((longest / 1000)).$((longest % 1000 / 100)) s"
