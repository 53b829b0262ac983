#!/usr/bin/env bash
# Runs the benchmark on every OpenGL this machine can give it, a few runs each, and prints a grouped
# comparison of the figures, then what the read checks and the watchdog said of each path.
#   bench/gl-paths.sh [RUNS]   runs per path (default 3); the path that hangs runs once
set -euo pipefail
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
runs=${1:-3}
"$top/scripts/install-deps.sh" bench
"$top/scripts/build.sh"
"$top/scripts/build-windows.sh"
build="$top/build"
out=$(mktemp -d)
xservers=()
trap 'kill "${xservers[@]}" 2>/dev/null || true; [ -z "${WINEPREFIX:-}" ] || wineserver -k 2>/dev/null || true
      rm -rf "$out"' EXIT

# shellcheck source=xvfb.sh
source "$top/bench/xvfb.sh"
# Indirect GLX must be allowed by the server; the other paths do not mind it. Started here, not in
# a subshell, so that the trap knows the servers.
startXvfb -screen 0 1024x768x24 +iglx
xservers+=("$xvfb")
screen24=$display
startXvfb -screen 0 1024x768x16
xservers+=("$xvfb")
screen16=$display
# Mesa's Vulkan loader wants a runtime folder of its own.
export XDG_RUNTIME_DIR="$out/runtime"
mkdir -m 700 "$XDG_RUNTIME_DIR"

export WINEPREFIX="$out/wine" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
DISPLAY=$screen24 wineboot --init >/dev/null 2>&1
wineserver --wait
mkdir -p "$out/bin"
cp "$top/build-windows/kestro-readspeed.exe" "$top/build-windows/tests/windows/notepad.exe" \
  "$out/bin/"

# NAME, then the display and environment of the path; `wine` runs the Windows build instead.
paths=(
  "llvmpipe|$screen24|LIBGL_ALWAYS_SOFTWARE=1"
  "llvmpipe, no threads|$screen24|LIBGL_ALWAYS_SOFTWARE=1 LP_NUM_THREADS=0"
  "llvmpipe, 16-bit screen|$screen16|LIBGL_ALWAYS_SOFTWARE=1"
  "softpipe|$screen24|LIBGL_ALWAYS_SOFTWARE=1 GALLIUM_DRIVER=softpipe"
  "zink on lavapipe|$screen24|LIBGL_ALWAYS_SOFTWARE=1 GALLIUM_DRIVER=zink"
  "zink, loader override|$screen24|LIBGL_ALWAYS_SOFTWARE=1 MESA_LOADER_DRIVER_OVERRIDE=zink"
  "indirect GLX|$screen24|LIBGL_ALWAYS_INDIRECT=1"
  "Windows build, Wine|$screen24|LIBGL_ALWAYS_SOFTWARE=1 wine"
)

reports=()
for entry in "${paths[@]}"; do
  IFS='|' read -r name display environment <<<"$entry"
  count=$runs
  [[ $name == *"loader override"* ]] && count=1
  for i in $(seq 1 "$count"); do
    echo "$name: run $i of $count" >&2
    dir="$out/run-${#reports[@]}"
    mkdir -p "$dir"
    status=0
    if [[ $environment == *wine ]]; then
      # shellcheck disable=SC2086 # the environment words are NAME=VALUE entries
      (cd "$dir" && env DISPLAY="$display" ${environment% wine} \
        wine "$out/bin/kestro-readspeed.exe" >/dev/null 2>"$dir/errors") || status=$?
      # Wine and freeglut have their own say on standard error; only the program's lines count.
      grep -a -E '^Format [0-9]{2} \(' "$dir/errors" >"$dir/errors.program" || true
      mv "$dir/errors.program" "$dir/errors"
    else
      # shellcheck disable=SC2086
      (cd "$dir" && env DISPLAY="$display" PATH="$top/bench/noviewer:$PATH" $environment \
        "$build/kestro-readspeed" >/dev/null 2>"$dir/errors") || status=$?
    fi
    tr -d '\r' <"$dir/errors" | sed 's/ (at [^)]*)//' >"$dir/said"
    echo "$name|$status" >"$dir/path"
    # The copy's vendor names the path too, so that two paths with one renderer stay apart.
    sed "s/^Vendor: \(.*\)\r\$/Vendor: \1 [$name]\r/" "$dir/KestroReadSpeed.txt" >"$dir/report.txt"
    reports+=("$dir/report.txt")
  done
done

echo "Date: $(date -u +%Y-%m-%d)"
echo
"$build/kestro-compare" --group "${reports[@]}"
echo
"$build/kestro-compare" --group --markdown "${reports[@]}"
echo
echo "What the read checks and the watchdog said (runs that said it, of the path's runs):"
for entry in "${paths[@]}"; do
  IFS='|' read -r name _ _ <<<"$entry"
  dirs=()
  for dir in "$out"/run-*; do
    [ "$(cut -d'|' -f1 "$dir/path")" = "$name" ] && dirs+=("$dir")
  done
  statuses=$(for dir in "${dirs[@]}"; do cut -d'|' -f2 "$dir/path"; done | sort -u | paste -sd,)
  echo "$name (${#dirs[@]} runs, exit status $statuses):"
  said=$(for dir in "${dirs[@]}"; do sort -u "$dir/said"; done | sort | uniq -c |
    sed "s/^ *\([0-9]*\) /  \1 of ${#dirs[@]}: /")
  echo "${said:-  every read checked: each returned the frame drawn}"
done
