#!/usr/bin/env bash
# Installs and builds what is missing (the programs only, optimised, in build-release/), then runs
# PROGRAM (kestro-readspeed or kestro-sweep) with the arguments that follow, in the current
# directory. Without a DISPLAY, kestro-readspeed, which measures a window, runs on a private Xvfb
# with Mesa's software renderer; kestro-sweep needs no X server there and runs on EGL's first
# device (a headless server's GPU, where it has one).
set -euo pipefail
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
program=$1
shift
dir="$top/build-release"
# shellcheck source=quietly.sh
source "$top/scripts/quietly.sh"
# shellcheck source=generator.sh
source "$top/scripts/generator.sh"
"$top/scripts/install-deps.sh" run
# After the installs, which bring Ninja to a fresh machine.
generatorFor "$dir"
quietly "$program" cmake -S "$top" -B "$dir" "${generator[@]}" -DCMAKE_BUILD_TYPE=Release \
  -DBUILD_TESTING=OFF -DKESTRO_BENCH=OFF
quietly "$program" cmake --build "$dir" -j "$(nproc)"
if [ -n "${DISPLAY:-}" ]; then
  exec "$dir/$program" "$@"
fi
if [ "$program" = kestro-sweep ]; then
  echo "No DISPLAY: kestro-sweep runs without an X server, on EGL." >&2
  exec "$dir/$program" "$@"
fi
echo "No DISPLAY: running on a private Xvfb with Mesa's software renderer." >&2
export LIBGL_ALWAYS_SOFTWARE=1
exec xvfb-run -a -s "-screen 0 1280x1024x24" "$dir/$program" "$@"
