#!/usr/bin/env bash
# Installs, on Debian or Ubuntu, whatever the build, the run and the tests need and is missing.
set -euo pipefail

packages=(
  g++ cmake make pkg-config
  freeglut3-dev libgl-dev libgl1-mesa-dri
  libgtest-dev libpng-dev clang chromium
  xvfb xauth xdotool x11-apps
  clang-format clang-tidy cppcheck
)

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
