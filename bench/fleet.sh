#!/usr/bin/env bash
# Times kestro-compare on a fleet: REPORTS reports (default 10,000) of 40 implementations, each a
# whole run with its extension list, grouped by implementation; and peak memory for a tenth of
# them, to show that memory grows with the figures only.
# Usage: bench/fleet.sh [REPORTS]
set -euo pipefail
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
reports=${1:-10000}
"$top/scripts/build.sh" >/dev/null
compare="$top/build/kestro-compare"
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT

# Reports as the benchmark writes them (bench/fleetreports.cpp).
"$top/build/bench/kestro-fleet-reports" "$out" "$reports"

# Seconds and peak resident set (KiB) of one command, its output dropped.
measure() {
  /usr/bin/time -f "%e s, peak %M KiB" "$@" 2>&1 >/dev/null | tail -n 1
}
cd "$out"
files=(run-*.txt)
tenth=("${files[@]:0:$((${#files[@]} / 10))}")
echo "kestro-compare on ${#files[@]} reports of 40 implementations ($(du -sh . | cut -f1) on disk)"
echo "  --group, table:      $(measure "$compare" --group "${files[@]}")"
echo "  --group, CSV:        $(measure "$compare" --group --csv "${files[@]}")"
echo "  --group, chart:      $(measure "$compare" --group --svg "$out/chart.svg" "${files[@]}")"
echo "  --group on a tenth:  $(measure "$compare" --group "${tenth[@]}")"
echo "  CSV, every report:   $(measure "$compare" --csv "${files[@]}")"
