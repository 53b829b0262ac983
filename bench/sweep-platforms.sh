#!/usr/bin/env bash
# Runs the same grid's fbo cases on glx (a private Xvfb, llvmpipe) and on egl-device (EGL's first
# device, no X server), in pairs one right after the other, and prints how each case's time on
# egl-device compares with its time on glx, beside the sweeps' own A/A noise band.
#   bench/sweep-platforms.sh [PAIRS [SWEEP OPTIONS...]]   PAIRS pairs (default 3); the default
#                                                         grid with every block on fbo and a
#                                                         budget of 120 seconds, a minute past
#                                                         the screening for the A/A band, unless
#                                                         options are given
set -euo pipefail
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
pairs=${1:-3}
shift || true
grid=("$@")
[ ${#grid[@]} -gt 0 ] || grid=(--sources fbo --budget 120)
"$top/scripts/build.sh" >/dev/null
build="$top/build"
out=$(mktemp -d)
trap 'kill "$xvfb" 2>/dev/null || true; rm -rf "$out"' EXIT

# shellcheck source=xvfb.sh
source "$top/bench/xvfb.sh"
startXvfb -screen 0 1280x1024x24

records=()
for pair in $(seq 1 "$pairs"); do
  for platform in glx egl-device; do
    json="$out/$platform-$pair.json"
    start=$(date +%s)
    if [ "$platform" = glx ]; then
      DISPLAY="$display" LIBGL_ALWAYS_SOFTWARE=1 "$build/kestro-sweep" "${grid[@]}" \
        --platform glx --json "$json" >/dev/null 2>&1
    else
      env -u DISPLAY "$build/kestro-sweep" "${grid[@]}" --platform egl-device --json "$json" \
        >/dev/null 2>&1
    fi
    echo "pair $pair: $platform in $(($(date +%s) - start)) s" >&2
    records+=("$json")
  done
done
"$build/bench/kestro-sweep-platforms" fbo "${records[@]}"
