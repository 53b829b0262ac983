#!/usr/bin/env bash
# Configures and builds the program, its tests and its bench in a build directory below the
# project: build/ by default, or the one named first, with any further CMake options after it.
# With --release after the folder, it is built as the Debian package is (Release, Debian's
# hardening flags, installed below /usr), so that one build serves the tests and the packages.
# With --targets "A B ..." after that, only those targets and what they need are built.
set -euo pipefail
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
dir="$top/${1:-build}"
shift || true
configuration=(-DCMAKE_BUILD_TYPE=RelWithDebInfo)
if [ "${1:-}" = "--release" ]; then
  shift
  # shellcheck source=release-flags.sh
  source "$top/scripts/release-flags.sh"
  configuration=("${releaseConfiguration[@]}")
fi
targets=()
if [ "${1:-}" = "--targets" ]; then
  read -r -a names <<<"$2"
  shift 2
  for name in "${names[@]}"; do
    targets+=(--target "$name")
  done
fi
# shellcheck source=quietly.sh
source "$top/scripts/quietly.sh"
# shellcheck source=compiler-cache.sh
source "$top/scripts/compiler-cache.sh"
# shellcheck source=generator.sh
source "$top/scripts/generator.sh"
"$top/scripts/install-deps.sh" test
# After the installs, which bring Ninja to a fresh machine.
generatorFor "$dir"
quietly build cmake -S "$top" -B "$dir" "${generator[@]}" "${configuration[@]}" \
  "${compilerCache[@]}" "$@"
quietly build cmake --build "$dir" -j "$(nproc)" "${targets[@]}"
