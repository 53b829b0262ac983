# Sourced by the build scripts: `quietly NAME COMMAND...` runs a command with its output kept
# aside, shown only when it fails, and then ends the script.
quietly() {
  local name=$1
  shift
  local log
  log=$(mktemp)
  if ! "$@" >"$log" 2>&1; then
    cat "$log" >&2
    rm -f "$log"
    echo "$name: failed: $*" >&2
    exit 1
  fi
  rm -f "$log"
}
