#!/usr/bin/env bash
# clang-tidy (checks chosen in .clang-tidy) and cppcheck over the program's own sources: the
# folders CMake lists in modules.txt, and the bench.
set -euo pipefail
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$top"
# clang-tidy reads each source's own compile command, which a unity build does not give: a build
# folder of its own, configured without unity builds, with only the generated headers built.
checks=build-checks
# shellcheck source=quietly.sh
source "$top/scripts/quietly.sh"
# shellcheck source=generator.sh
source "$top/scripts/generator.sh"
generatorFor "$checks"
quietly static-checks cmake -S "$top" -B "$checks" "${generator[@]}" -DCMAKE_UNITY_BUILD=OFF
quietly static-checks cmake --build "$checks" --target kestroshaders
mapfile -t modules <"$checks/modules.txt"
sources=(bench/*.cpp)
for module in "${modules[@]}"; do
  sources+=("$module"/*.cpp)
done
# The program's headers are checked where its sources include them.
headerFilter="($(
  IFS='|'
  echo "${modules[*]}"
))/"

# clang-tidy reads the sources this build compiles: the other system's (*_windows.cpp,
# sweep/gl/platforms/wgl.cpp) have no compile command here. cppcheck, which needs none, reads them all.
tidySources=()
for source in "${sources[@]}"; do
  if grep -qF "\"file\": \"$top/$source\"" "$checks/compile_commands.json"; then
    tidySources+=("$source")
  fi
done
# One clang-tidy a core, each taking the next source when it ends one, so that the slow sources
# (CLI11's and nlohmann-json's users take four times the others') do not pile up on one core. Its
# errors (a source it cannot compile, a bad option) come on standard error, among its count of
# the warnings it generated: everything but that count is shown, source by source in order.
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
cores=$(nproc)
running=0
for ((i = 0; i < ${#tidySources[@]}; ++i)); do
  if [ "$running" -ge "$cores" ]; then
    wait -n
    running=$((running - 1))
  fi
  (clang-tidy --quiet -p "$checks" --header-filter="$headerFilter" "${tidySources[i]}" \
    >"$scratch/out.$i" 2>"$scratch/errors.$i" || echo $? >"$scratch/status.$i") &
  running=$((running + 1))
done
wait
status=0
for ((i = 0; i < ${#tidySources[@]}; ++i)); do
  cat "$scratch/out.$i"
  grep -Ev '^[0-9]+ (warnings?|errors?)( and [0-9]+ errors?)? generated\.$' \
    "$scratch/errors.$i" >&2 || true
  if [ -f "$scratch/status.$i" ]; then
    status=$(cat "$scratch/status.$i")
  fi
done
if [ "$status" -ne 0 ]; then
  echo "static checks: clang-tidy failed (status $status)" >&2
  exit 1
fi
# useStlAlgorithm is left out: plain loops are this code's style, and no fault hides in them.
cppcheck -j "$(nproc)" --enable=warning,style,performance,portability --std=c++17 --error-exitcode=1 \
  --suppress=useStlAlgorithm --inline-suppr --quiet -I . -I lib "${sources[@]}"
echo "static checks: clean"
