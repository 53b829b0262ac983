#!/usr/bin/env bash
# Builds the libFuzzer target of kestro-compare's readers (reports and sweep records) with clang
# and runs it for a bounded time (default 30 s) over the kept corpus, which holds real reports and
# records; with --runs N, for N inputs however long they take, so that a busy machine fuzzes as
# much as a quiet one. New inputs it finds go to a scratch folder; pass --keep to merge the
# interesting ones into tests/fuzz/corpus.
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
# The target parse_fuzz (tests/fuzz/CMakeLists.txt) and the libraries it links, nothing else.
quietly fuzz cmake -S "$top" -B "$out" "${generator[@]}" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DKESTRO_FUZZ=ON -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DBUILD_TESTING=OFF \
  -DKESTRO_BENCH=OFF
quietly fuzz cmake --build "$out" --target parse_fuzz -j "$(nproc)"
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
log="$out/last-run.log"
status=0
"$out/tests/fuzz/parse_fuzz" "${bound[@]}" -max_len=8192 -timeout=5 -rss_limit_mb=2048 \
  -artifact_prefix="$out/" -print_final_stats=1 "$scratch" "$top/tests/fuzz/corpus" \
  "$top/tests/fixtures" >"$log" 2>&1 || status=$?
if [ "$status" -ne 0 ]; then
  cat "$log" >&2
  echo "fuzz: a reader failed (status $status); the input is in $out" >&2
  exit 1
fi
grep -E '^stat::number_of_executed_units|^Done' "$log" || true
echo "fuzz: no crash, hang or failed check $said"
if [ "$keep" -eq 1 ]; then
  "$out/tests/fuzz/parse_fuzz" -merge=1 "$top/tests/fuzz/corpus" "$scratch" >/dev/null 2>&1
fi
