# Sourced before the sanitizer pass: every report ends the process with a failing status.
sanitizerDir="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)/tests/sanitizer"
# The preloaded driver keeper is not instrumented, so the sanitizer runtime need not load first.
export ASAN_OPTIONS=verify_asan_link_order=0:detect_leaks=1
export LSAN_OPTIONS="suppressions=$sanitizerDir/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
