#!/usr/bin/env bash
# Configures and builds the program, its tests and its bench in a build directory below the
# project: build/ by default, or the one named first, with any further CMake options after it.
set -euo pipefail
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
dir="$top/${1:-build}"
shift || true
"$top/scripts/install-deps.sh" test
log=$(mktemp)
trap 'rm -f "$log"' EXIT
if ! { cmake -S "$top" -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" &&
       cmake --build "$dir" -j "$(nproc)"; } >"$log" 2>&1; then
  cat "$log" >&2
  echo "build: failed in $dir" >&2
  exit 1
fi
