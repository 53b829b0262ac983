#!/usr/bin/env bash
# Runs the default readback sweep on each OpenGL implementation this machine has (llvmpipe,
# softpipe, zink on Mesa's software Vulkan, and the Windows build under Wine) and prints, for each,
# the renderer and date, the case counts by verdict, the answer and the fits.
#   bench/sweep-paths.sh [CHART_DIR [NAME...]]   also keep each path's chart there, as
#                                                sweep-NAME.svg; only the paths NAME... if given
set -euo pipefail
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
charts=${1:-}
shift || true
only=" $* "
"$top/scripts/install-deps.sh" bench
"$top/scripts/build.sh"
"$top/scripts/build-windows.sh"
build="$top/build"
out=$(mktemp -d)
trap 'kill "$xvfb" 2>/dev/null || true; wineserver -k 2>/dev/null || true; rm -rf "$out"' EXIT

# The sweep's largest window is 1024 x 1024, inside Wine's window frame too.
# shellcheck source=xvfb.sh
source "$top/bench/xvfb.sh"
startXvfb -screen 0 1600x1200x24
export DISPLAY="$display" LIBGL_ALWAYS_SOFTWARE=1
export XDG_RUNTIME_DIR="$out/runtime"
mkdir -m 700 "$XDG_RUNTIME_DIR"
export WINEPREFIX="$out/wine" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
wineboot --init >/dev/null 2>&1
wineserver --wait

# NAME, the environment that selects the path, and `wine` for the Windows build.
paths=(
  "llvmpipe|"
  "softpipe|GALLIUM_DRIVER=softpipe"
  "zink|GALLIUM_DRIVER=zink"
  "windows-wine|wine"
)
for entry in "${paths[@]}"; do
  IFS='|' read -r name environment <<<"$entry"
  [ "$only" = "  " ] || [[ $only == *" $name "* ]] || continue
  echo "$name: the default sweep" >&2
  dir="$out/$name"
  mkdir -p "$dir"
  start=$(date +%s)
  if [ "$environment" = wine ]; then
    strings=$(wine "$top/build-windows/tests/windows/glstrings.exe" 2>/dev/null | tr -d '\r')
    (cd "$dir" && wine "$top/build-windows/kestro-sweep.exe" --csv sweep.csv --svg sweep.svg \
      >sweep.out 2>sweep.err) || echo "$name: exit status $?" >&2
    tr -d '\r' <"$dir/sweep.out" >"$dir/sweep.txt"
  else
    # shellcheck disable=SC2086 # NAME=VALUE words
    strings=$(env $environment "$build/tests/glstrings")
    # shellcheck disable=SC2086
    (cd "$dir" && env $environment "$build/kestro-sweep" --csv sweep.csv --svg sweep.svg \
      >sweep.txt 2>sweep.err) || echo "$name: exit status $?" >&2
  fi
  seconds=$(($(date +%s) - start))
  echo "=== $name: $(sed -n 3p <<<"$strings"), $(sed -n 2p <<<"$strings"), $(date -u +%Y-%m-%d)," \
    "the default grid in $((seconds / 60)) min $((seconds % 60)) s"
  # Cases by verdict, from the CSV's status column (one row per case for the first repeat).
  awk -F, 'NR > 1 && ($11 == 1 || $11 == 0) { n[$10]++ }
    END { for (s in n) printf "%s%d %s", (k++ ? ", " : ""), n[s], s; print "" }' "$dir/sweep.csv"
  sed -n '/^Answer/,$p' "$dir/sweep.txt"
  echo
  if [ -n "$charts" ]; then
    mkdir -p "$charts"
    cp "$dir/sweep.svg" "$charts/sweep-$name.svg"
  fi
done
