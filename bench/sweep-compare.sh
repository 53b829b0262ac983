#!/usr/bin/env bash
# Times kestro-compare on sweep records and shows what a sweep's own noise looks like to it.
# 1. Four default sweeps on this machine's llvmpipe, one after the other, compared in pairs and
#    in twos gathered with --group: how many of the cases the U test tells apart, by how much, and
#    how far the geometric means move, when nothing changed but time.
# 2. COUNT records of the default grid (default 100): the first of those sweeps, then variants of
#    it as ten machines would write them (bench/sweeprecords.cpp: each path faster or slower by
#    its own factor, each round by its own noise), compared as a table, CSV, Markdown and chart,
#    each with its time and peak memory. The goal: the hundred in under 5 s and 300 MB.
#   bench/sweep-compare.sh [COUNT [RECORD]]   RECORD: start from this record, without sweeping
set -euo pipefail
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
count=${1:-100}
record=${2:-}
"$top/scripts/build.sh" >/dev/null
build="$top/build"
compare="$build/kestro-compare"
out=$(mktemp -d)
trap 'kill "${xvfb:-}" 2>/dev/null || true; rm -rf "$out"' EXIT

# Seconds and peak resident set (KiB) of one command, its output dropped.
measure() {
  /usr/bin/time -f "%e s, peak %M KiB" "$@" 2>&1 >/dev/null | tail -n 1
}

# How kestro-compare sees the records given (with --group first, if given): the cases it tells
# apart, those by more than 10 %, and the geometric mean's change. The CSV's last three fields,
# change_percent, p_value and significant, are never quoted.
verdict() {
  "$compare" --csv "$@" | awk -F, 'NR > 1 && $NF != "" {
      compared++
      if ($NF == "yes") { told++; if ($(NF - 2) > 10 || $(NF - 2) < -10) { large++ } }
    }
    END { printf "%d of %d cases told apart (p < 0.05), %d by more than 10 %%", told, compared, large }'
  echo "; geomean $("$compare" "$@" | awk '/^geomean/ { print $NF }')"
}

# A copy of a record under another version, so that --group keeps it apart from the original.
renamed() {
  sed 's/"version": "[^"]*"/"version": "later"/' "$1" >"$2"
}

if [ -z "$record" ]; then
  # shellcheck source=xvfb.sh
  source "$top/bench/xvfb.sh"
  startXvfb -screen 0 1280x1024x24
  export DISPLAY="$display"
  times=()
  for run in 1 2 3 4; do
    start=$(date +%s)
    "$build/kestro-sweep" --json "$out/sweep-$run.json" >/dev/null 2>&1
    times+=("$(($(date +%s) - start)) s")
  done
  echo "four default sweeps, one after the other: ${times[*]}"
  for pair in "1 2" "3 4" "1 3" "2 4"; do
    read -r a b <<<"$pair"
    echo "  $b against $a: $(verdict "$out/sweep-$a.json" "$out/sweep-$b.json")"
  done
  renamed "$out/sweep-3.json" "$out/later-3.json"
  renamed "$out/sweep-4.json" "$out/later-4.json"
  echo "  3 and 4 against 1 and 2, --group: $(verdict --group "$out/sweep-1.json" \
    "$out/sweep-2.json" "$out/later-3.json" "$out/later-4.json")"
  renamed "$out/sweep-2.json" "$out/later-2.json"
  echo "  2 and 4 against 1 and 3, --group: $(verdict --group "$out/sweep-1.json" \
    "$out/sweep-3.json" "$out/later-2.json" "$out/later-4.json")"
  record="$out/sweep-1.json"
fi

mkdir "$out/records"
"$build/bench/kestro-sweep-records" "$record" "$out/records" "$count"
cd "$out/records"
files=(sweep-*.json)
cases=$(("$("$compare" --csv "${files[0]}" | wc -l)" - 1))
echo "kestro-compare on ${#files[@]} records of $cases cases" \
  "($(du -sh . | cut -f1) on disk)"
echo "  table:      $(measure "$compare" "${files[@]}")"
echo "  CSV:        $(measure "$compare" --csv "${files[@]}")"
echo "  Markdown:   $(measure "$compare" --markdown "${files[@]}")"
echo "  chart:      $(measure "$compare" --svg "$out/chart.svg" "${files[@]}")"
echo "  two:        $(measure "$compare" --svg "$out/two.svg" "${files[@]:0:2}")"
