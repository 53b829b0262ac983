#!/usr/bin/env bash
# Builds what is missing, then runs the whole test suite: the tests (the Windows build under Wine
# and the release packages among them), the static checks, a short fuzz run of the report reader,
# and the tests again built with AddressSanitizer and UndefinedBehaviorSanitizer.
set -euo pipefail
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
"$top/scripts/install-deps.sh" test
# The packages, and with them the Windows build that the Wine tests run.
"$top/scripts/package.sh"
"$top/scripts/build.sh" build -DKESTRO_WINDOWS_BUILD="$top/build-windows" \
  -DKESTRO_PACKAGE_DIR="$top/dist"
(cd "$top/build" && ctest --output-on-failure -j 2 "$@")

"$top/scripts/static-checks.sh"

# The report reader of kestro-compare, fuzzed for a short, bounded time over the kept corpus.
"$top/scripts/fuzz.sh" 30

# Unit tests, the statistics, the report's round trip, the measurement in a window, Escape, one
# whole run and quick sweeps, in a window, on EGL and through Vulkan, under the sanitizers.
"$top/scripts/build.sh" build-sanitize -DKESTRO_SANITIZE=ON
# shellcheck source=sanitizer-env.sh
source "$top/scripts/sanitizer-env.sh"
sanitized='ReportChannel|ReportRoundTrip|ReadRate|FormatTable|MeasureInWindow'
sanitized+='|Header.identifies|WholeRun.measuresEight'
sanitized+='|Sweep(Pattern|Stats|Grid|Answer|Effects|Rounds)|SweepOutput.(csv|answer)|Sweep(Run|Egl).quick|Stats\.'
sanitized+='|SweepVulkan|SweepWithoutVulkan'
(cd "$top/build-sanitize" && ctest --output-on-failure -j 2 -R "$sanitized")
