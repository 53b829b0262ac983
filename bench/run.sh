#!/usr/bin/env bash
# Runs the benchmark and the bare reference loop alternately on one private Xvfb and prints how
# their figures compare, the benchmark's own costs outside its timed loops, and peak memory.
# Usage: bench/run.sh [PAIRS]   (default 5)
set -euo pipefail
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
pairs=${1:-5}
"$top/scripts/build.sh"
build="$top/build"
out=$(mktemp -d)
trap 'kill "$xvfb" 2>/dev/null || true; rm -rf "$out"' EXIT

exec 3< <(Xvfb -displayfd 1 -screen 0 1024x768x24 -nolisten tcp 2>/dev/null & echo "pid $!")
read -r _ xvfb <&3
read -r display <&3
export DISPLAY=":$display" LIBGL_ALWAYS_SOFTWARE=1

for i in $(seq 1 "$pairs"); do
  echo "pair $i of $pairs" >&2
  mkdir -p "$out/run-$i"
  (cd "$out/run-$i" &&
    PATH="$top/bench/noviewer:$PATH" KESTRO_PROBE_OUT="$out/bench-$i.probe" \
      LD_PRELOAD="$build/bench/libkestroprobe.so" "$build/kestro-readspeed" >/dev/null)
  cp "$out/run-$i/KestroReadSpeed.txt" "$out/bench-$i.report"
  KESTRO_PROBE_OUT="$out/reference-$i.probe" LD_PRELOAD="$build/bench/libkestroprobe.so" \
    "$build/bench/kestro-reference" >"$out/reference-$i.out"
done

echo "Renderer: $(grep -a '^Renderer: ' "$out/bench-1.report" | cut -c11- | tr -d '\r')"
echo "Date: $(date -u +%Y-%m-%d)"
echo
"$build/bench/kestro-bench-summary" "$out" "$pairs"
