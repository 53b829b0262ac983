#!/usr/bin/env bash
# Builds the libFuzzer targets with clang, kestro-compare's readers (reports and sweep records) and
# the readers of the sweep's messages to and from its workers, and runs each for a bounded time
# (default 30 s) over its kept corpus (tests/fuzz/corpus holds real reports and records,
# tests/fuzz/workers-corpus messages); with --runs N, for N inputs however long they take, so that
# a busy machine fuzzes as much as a quiet one. New inputs they find go to a scratch folder; pass
# --keep to merge the interesting ones into the corpora.
set -euo pipefail
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
seconds=30
runs=
keep=0
while [ $# -gt 0 ]; do
  case "$1" in
    --keep) keep=1 ;;
    --runs)
      runs=$2
      shift
      ;;
    *) seconds=$1 ;;
  esac
  shift
done
bound=(-max_total_time="$seconds")
said="in ${seconds} s"
if [ -n "$runs" ]; then
  bound=(-runs="$runs")
  said="in $runs inputs"
fi
"$top/scripts/install-deps.sh" test
out="$top/build-fuzz"
# shellcheck source=quietly.sh
source "$top/scripts/quietly.sh"
# shellcheck source=generator.sh
source "$top/scripts/generator.sh"
generatorFor "$out"
# The targets (tests/fuzz/CMakeLists.txt) and the libraries they link, nothing else.
quietly fuzz cmake -S "$top" -B "$out" "${generator[@]}" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DKESTRO_FUZZ=ON -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DBUILD_TESTING=OFF \
  -DKESTRO_BENCH=OFF
quietly fuzz cmake --build "$out" --target parse_fuzz workers_fuzz -j "$(nproc)"
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
# fuzzTarget TARGET LOG CORPUS...: one target over its corpora, what it finds kept in a scratch
# folder of its own; the first failure ends the run.
fuzzTarget() {
  local target=$1 log=$2 status=0
  shift 2
  mkdir -p "$scratch/$target"
  "$out/tests/fuzz/$target" "${bound[@]}" -max_len=8192 -timeout=5 -rss_limit_mb=2048 \
    -artifact_prefix="$out/" -print_final_stats=1 "$scratch/$target" "$@" >"$log" 2>&1 ||
    status=$?
  if [ "$status" -ne 0 ]; then
    cat "$log" >&2
    echo "fuzz: a reader failed in $target (status $status); the input is in $out" >&2
    exit 1
  fi
  grep -E '^stat::number_of_executed_units|^Done' "$log" || true
}
fuzzTarget parse_fuzz "$out/last-run.log" "$top/tests/fuzz/corpus" "$top/tests/fixtures"
fuzzTarget workers_fuzz "$out/last-run-workers.log" "$top/tests/fuzz/workers-corpus"
echo "fuzz: no crash, hang or failed check $said, in each target"
if [ "$keep" -eq 1 ]; then
  "$out/tests/fuzz/parse_fuzz" -merge=1 "$top/tests/fuzz/corpus" "$scratch/parse_fuzz" \
    >/dev/null 2>&1
  "$out/tests/fuzz/workers_fuzz" -merge=1 "$top/tests/fuzz/workers-corpus" \
    "$scratch/workers_fuzz" >/dev/null 2>&1
fi
