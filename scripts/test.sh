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
phase tests ctestIn "$top/build" "$@"

phase static-checks "$top/scripts/static-checks.sh"

# The report reader of kestro-compare, fuzzed for a short, bounded time over the kept corpus.
phase fuzz "$top/scripts/fuzz.sh" 30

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
