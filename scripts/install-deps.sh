#!/usr/bin/env bash
# Installs, on Debian or Ubuntu, what one kind of work needs and is missing:
#   run      building and running the benchmark (the default)
#   windows  cross-building the Windows programs
#   package  building the Debian package and the Windows zip
#   test     everything the test suite, the static checks, the Windows and the package tests need
#   bench    the test set (the bench's run on every GL path takes zink from Mesa's Vulkan drivers)
# With --list first, it only prints the packages of that kind, one a line.
set -euo pipefail
list=0
if [ "${1:-}" = "--list" ]; then
  list=1
  shift
fi

# Vulkan's loader and Mesa's drivers run the sweep's Vulkan cases; its headers, volk and glslang
# build them.
vulkanBuild=(libvulkan-dev libvulkan-volk-dev glslang-tools)
run=(
  g++ cmake make ninja-build pkg-config
  freeglut3-dev libgl-dev libegl-dev libgl1-mesa-dri libcli11-dev nlohmann-json3-dev libx11-dev
  xvfb xauth
  libvulkan1 mesa-vulkan-drivers "${vulkanBuild[@]}"
)
windows=(cmake make ninja-build g++-mingw-w64-x86-64 dpkg-dev xz-utils libcli11-dev
  nlohmann-json3-dev "${vulkanBuild[@]}")
package=("${run[@]}" "${windows[@]}" dpkg-dev file lintian man-db zip)
test=(
  "${run[@]}" "${windows[@]}" "${package[@]}"
  libgtest-dev libpng-dev clang chromium libxml2-utils
  xdotool x11-apps time libx11-dev
  clang-format clang-tidy cppcheck
  ccache
  wine wine64
  vulkan-validationlayers vulkan-tools
)
bench=("${test[@]}")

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
# Another package manager may hold apt's locks (a fresh desktop or cloud image runs unattended
# upgrades at boot): wait for it, saying so, up to KESTRO_APT_LOCK_WAIT seconds (default 300).
lockWait=${KESTRO_APT_LOCK_WAIT:-300}
aptGet() {
  local deadline=$((SECONDS + lockWait)) said=0 errors status
  errors=$(mktemp)
  while :; do
    status=0
    "${sudo[@]}" apt-get "$@" 2>"$errors" || status=$?
    if [ "$status" -eq 0 ] || ! grep -qiE 'could not get lock|unable to (acquire|lock)' "$errors"; then
      cat "$errors" >&2
      rm -f "$errors"
      return "$status"
    fi
    holder=$(grep -oE 'held by process [0-9]+( \([^)]*\))?' "$errors" | head -n 1 || true)
    if [ "$SECONDS" -ge "$deadline" ]; then
      rm -f "$errors"
      echo "install-deps: another package manager${holder:+ ($holder)} has held apt's lock for" \
        "$lockWait seconds; run this again once it is done" >&2
      return 1
    fi
    if [ "$said" -eq 0 ]; then
      echo "install-deps: waiting up to $lockWait seconds for another package manager" \
        "${holder:+($holder) }to release apt's lock" >&2
      said=1
    fi
    sleep 3
  done
}

echo "install-deps: installing ${missing[*]}" >&2
export DEBIAN_FRONTEND=noninteractive
aptGet update -qq
aptGet install -y -qq --no-install-recommends "${missing[@]}" >&2
