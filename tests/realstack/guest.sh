#!/bin/bash
# Runs inside the real-stack VM, in the results folder: starts an X server with no window
# manager and runs the scenarios against the given program.
#   guest.sh BINARY [baseline|returns|two]...
set -u
here=$(dirname "$(realpath "$0")")
binary=${1:?usage: guest.sh BINARY [SCENARIO...]}
shift
[ -x "$binary" ] || { echo "guest: no program at $binary" >&2; exit 2; }

. "$here/xvfb.sh"
start_xvfb

/usr/bin/python3 "$here/scenarios.py" "$binary" "$PWD" "$@"
rc=$?
kill "$xvfb" 2>/dev/null
wait "$xvfb" 2>/dev/null
exit $rc
