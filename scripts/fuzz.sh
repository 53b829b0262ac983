#!/usr/bin/env bash
# Builds the report reader's libFuzzer target with clang and runs it for a bounded time (default
# 30 s) over the kept corpus. New inputs it finds go to a scratch folder; pass --keep to merge the
# interesting ones into tests/fuzz/corpus.
set -euo pipefail
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
seconds=30
keep=0
for arg in "$@"; do
  case "$arg" in
    --keep) keep=1 ;;
    *) seconds=$arg ;;
  esac
done
"$top/scripts/install-deps.sh" test
out="$top/build-fuzz"
mkdir -p "$out"
clang++ -std=c++17 -g -O1 -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=all \
  -I "$top" "$top"/compare/{chart,csv,reader,series,table}.cpp "$top/tests/fuzz/parse_fuzz.cpp" \
  -o "$out/parse_fuzz"
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
log="$out/last-run.log"
status=0
"$out/parse_fuzz" -max_total_time="$seconds" -max_len=8192 -timeout=5 -rss_limit_mb=2048 \
  -artifact_prefix="$out/" -print_final_stats=1 "$scratch" "$top/tests/fuzz/corpus" \
  "$top/tests/fixtures" >"$log" 2>&1 || status=$?
if [ "$status" -ne 0 ]; then
  cat "$log" >&2
  echo "fuzz: the report reader failed (status $status); the input is in $out" >&2
  exit 1
fi
grep -E '^stat::number_of_executed_units|^Done' "$log" || true
echo "fuzz: no crash, hang or failed check in ${seconds} s"
if [ "$keep" -eq 1 ]; then
  "$out/parse_fuzz" -merge=1 "$top/tests/fuzz/corpus" "$scratch" >/dev/null 2>&1
fi
