#!/usr/bin/env bash
# Builds what is missing, then runs the whole test suite: the tests (the Windows build under Wine
# and the release packages among them), the static checks, a short fuzz run of the report reader,
# and the tests again built with AddressSanitizer and UndefinedBehaviorSanitizer. Each phase's
# time goes to standard error.
set -euo pipefail
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
started=$SECONDS
phase() {
  local name=$1 start=$SECONDS
  shift
  "$@"
  echo "test: $name took $((SECONDS - start)) s ($((SECONDS - started)) s in all)" >&2
}
phase installs "$top/scripts/install-deps.sh" test
# One release build serves the tests and the Debian package; the packages, and with them the
# Windows build that the Wine tests run, are made from it.
phase build "$top/scripts/build.sh" build --release -DKESTRO_WINDOWS_BUILD="$top/build-windows" \
  -DKESTRO_PACKAGE_DIR="$top/dist"
phase packages "$top/scripts/package.sh" build
ctestIn() {
  (cd "$1" && shift && ctest --output-on-failure -j 2 "$@")
}
# The readers of kestro-compare, fuzzed over the kept corpus for as many inputs as half a minute
# gives on a quiet core. Its build and run take the time the tests leave the cores idle (about a
# sixth of it, waiting on windows and programs): niced, beside them, and waited for after them.
fuzzLog=$(mktemp)
# A session of its own, so that a failed test ends the job with everything it started; --wait
# hands the job's status back to wait.
setsid --wait nice -n 19 "$top/scripts/fuzz.sh" --runs 150000 >"$fuzzLog" 2>&1 &
fuzzJob=$!
trap 'kill -- -"$fuzzJob" 2>/dev/null || true; rm -f "$fuzzLog"' EXIT
phase tests ctestIn "$top/build" "$@"
fuzzResult() {
  local status=0
  wait "$fuzzJob" || status=$?
  cat "$fuzzLog"
  return "$status"
}
phase fuzz fuzzResult

phase static-checks "$top/scripts/static-checks.sh"

# Unit tests, the statistics, the report's round trip, the measurement in a window, Escape, one
# whole run and quick sweeps, in a window, on EGL and through Vulkan, under the sanitizers: only
# the test programs that hold them are built.
sanitizedTargets="report_test report_roundtrip_test measure_test measure_gl_test header_e2e_test"
sanitizedTargets+=" run_e2e_test sweep_test sweep_e2e_test stats_test"
sanitized='ReportChannel|ReportRoundTrip|ReadRate|FormatTable|MeasureInWindow'
sanitized+='|Header.identifies|WholeRun.measuresEight'
sanitized+='|Sweep(Pattern|Stats|Grid|Answer|Effects|Rounds)|SweepOutput.(csv|answer)|Sweep(Run|Egl).quick|Stats\.'
sanitized+='|SweepVulkan|SweepWithoutVulkan'
phase sanitized-build "$top/scripts/build.sh" build-sanitize --targets "$sanitizedTargets" \
  -DKESTRO_SANITIZE=ON -DKESTRO_BENCH=OFF
# shellcheck source=sanitizer-env.sh
source "$top/scripts/sanitizer-env.sh"
phase sanitized-tests ctestIn "$top/build-sanitize" -R "$sanitized"
