#!/usr/bin/env bash
# Installs and builds what is missing (the programs only, optimised, in build-release/), then runs
# the readback sweep, kestro-sweep, with the arguments given (--quick, --csv FILE, --svg FILE...);
# without a DISPLAY it runs on EGL, with no X server.
exec "$(dirname "${BASH_SOURCE[0]}")/start-program.sh" kestro-sweep "$@"
