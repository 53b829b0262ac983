# The bench's private X server, sourced by the scripts that run a program in a window.
# shellcheck shell=bash

# startXvfb OPTIONS...: starts Xvfb with the options (a screen, +iglx) on a display it picks and,
# once it serves, sets `xvfb` to its process and `display` to its display (":N").
startXvfb() {
  exec 3< <(Xvfb -displayfd 1 -nolisten tcp "$@" 2>/dev/null & echo "pid $!")
  # shellcheck disable=SC2034 # the sourcing script's to kill
  read -r _ xvfb <&3
  read -r display <&3
  exec 3<&-
  display=":$display"
}
