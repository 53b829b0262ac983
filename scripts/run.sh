#!/usr/bin/env bash
# Installs and builds what is missing (the two programs only, optimised, in build-release/), then
# runs the benchmark in the current directory, where the report lands.
set -euo pipefail
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
dir="$top/build-release"
# shellcheck source=quietly.sh
source "$top/scripts/quietly.sh"
"$top/scripts/install-deps.sh" run
quietly run cmake -S "$top" -B "$dir" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF \
  -DKESTRO_BENCH=OFF
quietly run cmake --build "$dir" -j "$(nproc)"
if [ -n "${DISPLAY:-}" ]; then
  exec "$dir/kestro-readspeed" "$@"
fi
echo "No DISPLAY: running on a private Xvfb with Mesa's software renderer." >&2
export LIBGL_ALWAYS_SOFTWARE=1
exec xvfb-run -a -s "-screen 0 1024x768x24" "$dir/kestro-readspeed" "$@"
