#!/usr/bin/env bash
# Installs and builds what is missing (the two programs only, optimised, in build-release/), then
# runs the benchmark in the current directory, where the report lands.
set -euo pipefail
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
dir="$top/build-release"
"$top/scripts/install-deps.sh" run
log=$(mktemp)
if ! { cmake -S "$top" -B "$dir" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF -DKESTRO_BENCH=OFF &&
       cmake --build "$dir" -j "$(nproc)"; } >"$log" 2>&1; then
  cat "$log" >&2
  rm -f "$log"
  echo "run: the build failed in $dir" >&2
  exit 1
fi
rm -f "$log"
if [ -n "${DISPLAY:-}" ]; then
  exec "$dir/kestro-readspeed" "$@"
fi
echo "No DISPLAY: running on a private Xvfb with Mesa's software renderer." >&2
export LIBGL_ALWAYS_SOFTWARE=1
exec xvfb-run -a -s "-screen 0 1024x768x24" "$dir/kestro-readspeed" "$@"
