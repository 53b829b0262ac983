#!/usr/bin/env bash
# Installs and builds what is missing (the programs only, optimised, in build-release/), then
# runs the benchmark in the current directory, where the report lands.
exec "$(dirname "${BASH_SOURCE[0]}")/start-program.sh" kestro-readspeed "$@"
