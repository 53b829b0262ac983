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

# Reports as the benchmark writes them: CR LF, an extension list of some 6,000 characters, and
# figures that vary from run to run.
awk -v count="$reports" -v dir="$out" 'BEGIN {
  srand(7)
  extensions = ""
  for (i = 0; i < 300; ++i) extensions = extensions "GL_EXT_extension_" i " "
  formats[1] = 3; formats[2] = 4; formats[3] = 3; formats[4] = 4
  for (n = 1; n <= count; ++n) {
    impl = n % 40
    file = sprintf("%s/run-%05d.txt", dir, n)
    printf "Kestro'"'"'s framebuffer read speed test\r\nMail: m\r\nHomepage: h\r\n\r\n" > file
    printf "Vendor: Vendor %d\r\nVersion: 4.%d\r\nRenderer: Renderer %d\r\n\r\n", impl % 5, impl % 3, impl > file
    printf "---------------------------------\r\nOpenGL extensions:\r\n%s\r\n", extensions > file
    printf "---------------------------------\r\n\r\n" > file
    printf "Frontbuffer reading speed (back)\r\n---------------------------------\r\n\r\n" > file
    for (m = 0; m < 8; ++m) {
      if (m == 4) printf "\r\n\r\nFrontbuffer reading speed (front)\r\n---------------------------------\r\n\r\n" > file
      if (impl == 7 && m % 4 == 2) printf "ERROR 1280\r\n" > file
      mpix = (100 + 10 * impl) * (m < 4 ? 1 : 4) * (0.85 + 0.3 * rand())
      printf "Format: %02d - Speed:  %g Mpix/s  %g MB/s\r\n\r\n", m % 4 + 1, mpix, mpix * formats[m % 4 + 1] > file
    }
    close(file)
  }
}'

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
