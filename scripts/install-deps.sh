#!/usr/bin/env bash
# Installs, on Debian or Ubuntu, what one kind of work needs and is missing:
#   run      building and running the benchmark (the default)
#   windows  cross-building the Windows programs
#   package  building the Debian package and the Windows zip
#   test     everything the test suite, the static checks, the Windows and the package tests need
#   bench    the test set, and Mesa's Vulkan drivers for the bench's run on every GL path (zink)
# With --list first, it only prints the packages of that kind, one a line.
set -euo pipefail
list=0
if [ "${1:-}" = "--list" ]; then
  list=1
  shift
fi

run=(
  g++ cmake make pkg-config
  freeglut3-dev libgl-dev libegl-dev libgl1-mesa-dri libcli11-dev nlohmann-json3-dev libx11-dev
  xvfb xauth
)
windows=(cmake make g++-mingw-w64-x86-64 dpkg-dev xz-utils libcli11-dev nlohmann-json3-dev)
package=("${run[@]}" "${windows[@]}" dpkg-dev file lintian man-db zip)
test=(
  "${run[@]}" "${windows[@]}" "${package[@]}"
  libgtest-dev libpng-dev clang chromium libxml2-utils
  xdotool x11-apps time libx11-dev
  clang-format clang-tidy cppcheck
  wine wine64
)
bench=("${test[@]}" mesa-vulkan-drivers)

case "${1:-run}" in
  run) packages=("${run[@]}") ;;
  windows) packages=("${windows[@]}") ;;
  package) packages=("${package[@]}") ;;
  test) packages=("${test[@]}") ;;
  bench) packages=("${bench[@]}") ;;
  *)
    echo "usage: install-deps.sh [--list] [run|windows|package|test|bench]" >&2
    exit 2
    ;;
esac

if [ "$list" -eq 1 ]; then
  printf '%s\n' "${packages[@]}" | sort -u
  exit 0
fi

missing=()
for package in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$package")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

if ! command -v apt-get >/dev/null 2>&1; then
  echo "install-deps: no apt-get here; please install: ${missing[*]}" >&2
  exit 1
fi
sudo=()
if [ "$(id -u)" -ne 0 ]; then
  sudo=(sudo)
fi
echo "install-deps: installing ${missing[*]}" >&2
export DEBIAN_FRONTEND=noninteractive
"${sudo[@]}" apt-get update -qq
"${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" >&2
