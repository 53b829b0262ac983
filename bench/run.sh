#!/usr/bin/env bash
# Runs two programs alternately on one private Xvfb and prints how their figures compare, with an
# A/A control: in each pair the first program runs twice, so that the spread of its second run
# over its first shows the noise band beside every ratio.
#   bench/run.sh [PAIRS]            the benchmark against the bare reference loop, with its own
#                                   costs outside the timed loops and peak memory (default 5 pairs)
#   bench/run.sh --windows [PAIRS]  the Linux build against the Windows build under Wine
set -euo pipefail
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
mode=overhead
if [ "${1:-}" = "--windows" ]; then
  mode=windows
  shift
fi
pairs=${1:-5}
"$top/scripts/build.sh"
build="$top/build"
out=$(mktemp -d)
trap 'kill "$xvfb" 2>/dev/null || true; [ -z "${WINEPREFIX:-}" ] || wineserver -k 2>/dev/null || true
      rm -rf "$out"' EXIT

# shellcheck source=xvfb.sh
source "$top/bench/xvfb.sh"
startXvfb -screen 0 1024x768x24
export DISPLAY="$display" LIBGL_ALWAYS_SOFTWARE=1

elapsedSince() {
  awk -v start="$1" -v now="$(date +%s.%N)" 'BEGIN { print now - start }'
}

# One run of the Linux benchmark as NAME-I; no text viewer opens for its report.
runLinux() {
  mkdir -p "$out/$1-$2"
  local start
  start=$(date +%s.%N)
  (cd "$out/$1-$2" && PATH="$top/bench/noviewer:$PATH" "${@:3}" "$build/kestro-readspeed" >/dev/null)
  elapsedSince "$start" >"$out/$1-$2.wall"
  cp "$out/$1-$2/KestroReadSpeed.txt" "$out/$1-$2.report"
}

if [ "$mode" = windows ]; then
  "$top/scripts/build-windows.sh"
  # Wine's server leaves its socket folder under TMPDIR: it goes with $out.
  mkdir -p "$out/tmp"
  export WINEPREFIX="$out/wine" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" TMPDIR="$out/tmp"
  wineboot --init >/dev/null 2>&1
  wineserver --wait
  # The program and a stand-in for Notepad beside it, which Windows finds first.
  mkdir -p "$out/bin"
  cp "$top/build-windows/kestro-readspeed.exe" "$top/build-windows/tests/windows/notepad.exe" \
    "$out/bin/"
fi

for i in $(seq 1 "$pairs"); do
  echo "pair $i of $pairs" >&2
  if [ "$mode" = windows ]; then
    runLinux linux "$i" env
    mkdir -p "$out/windows-$i"
    start=$(date +%s.%N)
    (cd "$out/windows-$i" && wine "$out/bin/kestro-readspeed.exe" >/dev/null 2>&1)
    elapsedSince "$start" >"$out/windows-$i.wall"
    cp "$out/windows-$i/KestroReadSpeed.txt" "$out/windows-$i.report"
    runLinux control "$i" env
  else
    probe=(env LD_PRELOAD="$build/bench/libkestroprobe.so")
    runLinux bench "$i" "${probe[@]}" KESTRO_PROBE_OUT="$out/bench-$i.probe"
    "${probe[@]}" KESTRO_PROBE_OUT="$out/reference-$i.probe" "$build/bench/kestro-reference" \
      >"$out/reference-$i.out"
    runLinux control "$i" "${probe[@]}" KESTRO_PROBE_OUT="$out/control-$i.probe"
  fi
done

# The renderer and the date, then the comparison.
if [ "$mode" = windows ]; then
  "$build/bench/kestro-bench-summary" "$out" "$pairs" windows
else
  "$build/bench/kestro-bench-summary" "$out" "$pairs"
fi
