#!/usr/bin/env bash
# Starts the program where it can draw nowhere: it must end with status 1 and say so in
# one line on stderr, neither crash nor open a window and wait (CTest's time-out ends that).
# Usage: without-display.sh PROGRAM CASE
set -uo pipefail
program=${1:?usage: without-display.sh PROGRAM CASE}
case_name=${2:?usage: without-display.sh PROGRAM CASE}

# Far above the :99 upwards that xvfb-run -a takes, so no server of a test run is there.
unserved=4242

case $case_name in
  UnreachableXDisplay)
    environment=(DISPLAY=:$unserved)
    expected="ObrixUtil cannot reach the display :$unserved: set DISPLAY to a running X server, or run it as \`xvfb-run -a $program\`." ;;
  WaylandOnly)
    environment=(WAYLAND_DISPLAY=wayland-0)
    expected="ObrixUtil needs a display: set DISPLAY, or run it as \`xvfb-run -a $program\`." ;;
  *)
    echo "no case $case_name" >&2
    exit 2 ;;
esac

# A server there would get a window and the case would only time out; say why instead.
if [ -e /tmp/.X11-unix/X$unserved ] || grep -q "@/tmp/.X11-unix/X$unserved\$" /proc/net/unix 2>/dev/null; then
  echo "an X server listens on :$unserved on this machine; this check needs it free" >&2
  exit 2
fi

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

# The display the suite runs under (xvfb-run's) must not reach the program.
env -u DISPLAY -u WAYLAND_DISPLAY "${environment[@]}" "$program" >"$scratch/out" 2>"$scratch/err"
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
