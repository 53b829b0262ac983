#!/usr/bin/env bash
# Configures and builds the program, its tests and its bench in a build directory below the
# project: build/ by default, or the one named first, with any further CMake options after it.
set -euo pipefail
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
dir="$top/${1:-build}"
shift || true
# shellcheck source=quietly.sh
source "$top/scripts/quietly.sh"
"$top/scripts/install-deps.sh" test
quietly build cmake -S "$top" -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@"
quietly build cmake --build "$dir" -j "$(nproc)"
