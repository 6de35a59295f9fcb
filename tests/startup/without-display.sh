#!/usr/bin/env bash
# Starts the program where it can draw nowhere: it must end with status 1 and say so in
# one line on stderr, neither crash nor open a window and wait (CTest's time-out ends that).
# Usage: without-display.sh PROGRAM CASE
# Exits 77 (a skip) where the machine cannot give a case the display it needs free.
set -uo pipefail
program=${1:?usage: without-display.sh PROGRAM CASE}
case_name=${2:?usage: without-display.sh PROGRAM CASE}

# Far above the :99 upwards that xvfb-run -a takes, so no server of a test run is there.
unserved=4242

# Whether an X server listens on display $1, by its socket file, its abstract socket or TCP.
served() {
  [ -e /tmp/.X11-unix/X$1 ] && return 0
  grep -q "@/tmp/.X11-unix/X$1\$" /proc/net/unix 2>/dev/null && return 0
  local port
  port=$(printf '%04X' $((6000 + $1)))
  grep -Eq ":$port [0-9A-F]+:0000 0A" /proc/net/tcp /proc/net/tcp6 2>/dev/null
}

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

# The display the suite runs under (xvfb-run's) must not reach the program.
# Arguments: the variables to set, then the command that starts the program.
start_program() {
  env -u DISPLAY -u WAYLAND_DISPLAY "$@" >"$scratch/out" 2>"$scratch/err"
}

# JUCE falls back to :0 when DISPLAY is unset, and a developer's desktop may serve it. In
# namespaces of its own the program finds neither that server's socket file (hidden under
# a fresh tmpfs) nor its abstract or TCP sockets (a network of its own).
run_where_display_0_is_free() {
  if unshare -Urmn true 2>/dev/null; then
    start_program "$@" unshare -Urmn sh -c \
      '[ ! -d /tmp/.X11-unix ] || mount -t tmpfs tmpfs /tmp/.X11-unix || exit 125; exec "$0"' \
      "$program"
  elif served 0; then
    echo "skipped: an X server serves :0 and this machine gives no namespaces to hide it in" >&2
    exit 77
  else
    start_program "$@" "$program"
  fi
}

case $case_name in
  UnreachableXDisplay)
    # A server there would get a window and the case would only time out; say why instead.
    if served $unserved; then
      echo "an X server listens on :$unserved on this machine; this check needs it free" >&2
      exit 2
    fi
    start=(start_program DISPLAY=:$unserved "$program")
    expected="ObrixUtil cannot reach the display :$unserved: set DISPLAY to a running X server, or run it as \`xvfb-run -a $program\`." ;;
  WaylandOnly)
    start=(run_where_display_0_is_free WAYLAND_DISPLAY=wayland-0)
    expected="ObrixUtil cannot reach the display :0.0: set DISPLAY to a running X server, or run it as \`xvfb-run -a $program\`." ;;
  NoDisplayNamed)
    start=(start_program "$program")
    expected="ObrixUtil needs a display: set DISPLAY, or run it as \`xvfb-run -a $program\`." ;;
  *)
    echo "no case $case_name" >&2
    exit 2 ;;
esac

"${start[@]}"
status=$?

failed=0
if [ $status -ne 1 ]; then
  echo "exit status $status, expected 1" >&2
  failed=1
fi
if [ "$(cat "$scratch/err")" != "$expected" ] || [ "$(wc -l <"$scratch/err")" -ne 1 ]; then
  printf 'stderr was:\n%s\nexpected the one line:\n%s\n' "$(cat "$scratch/err")" "$expected" >&2
  failed=1
fi
if [ -s "$scratch/out" ]; then
  printf 'stdout was not empty:\n%s\n' "$(cat "$scratch/out")" >&2
  failed=1
fi
exit $failed
