#!/usr/bin/env bash
# Builds what is missing, then runs the benchmark in the current directory, where the report lands.
set -euo pipefail
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
"$top/scripts/build.sh"
if [ -n "${DISPLAY:-}" ]; then
  exec "$top/build/kestro-readspeed" "$@"
fi
echo "No DISPLAY: running on a private Xvfb with Mesa's software renderer." >&2
export LIBGL_ALWAYS_SOFTWARE=1
exec xvfb-run -a -s "-screen 0 1024x768x24" "$top/build/kestro-readspeed" "$@"
