#!/usr/bin/env bash
# Keeps one core busy in bursts, as another program on a user's machine does: busy for 0.2 to 3 s,
# then idle for 0.2 to 3 s, over and over, for SECONDS seconds (default: until it is stopped).
#   bench/busy-core.sh [SECONDS]
set -euo pipefail
seconds=${1:-0}
end=$((SECONDS + seconds))
# A random length from 0.2 to 3 s, in tenths.
length() {
  local tenths=$((2 + RANDOM % 29))
  printf '%d.%d' $((tenths / 10)) $((tenths % 10))
}
while [ "$seconds" -eq 0 ] || [ "$SECONDS" -lt "$end" ]; do
  timeout "$(length)" sh -c 'while :; do :; done' || true
  sleep "$(length)"
done
