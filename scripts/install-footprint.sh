#!/usr/bin/env bash
# What the run command and the test command would install on a bare Debian system: apt-get's
# simulation against an empty package status, with the installed size of what it would install.
# Nothing is installed.
set -euo pipefail
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
empty=$(mktemp)
trap 'rm -f "$empty"' EXIT
for kind in run test; do
  mapfile -t packages < <("$top/scripts/install-deps.sh" --list "$kind")
  mapfile -t installs < <(apt-get -s -o Dir::State::status="$empty" install \
    --no-install-recommends "${packages[@]}" 2>/dev/null | awk '/^Inst / { print $2 }')
  kib=$(apt-cache show --no-all-versions "${installs[@]}" 2>/dev/null |
    awk '/^Installed-Size:/ { sum += $2 } END { print sum + 0 }')
  printf '%-5s %d packages named, %d installed on a bare system, %d MiB\n' "$kind" \
    "${#packages[@]}" "${#installs[@]}" $((kib / 1024))
done
