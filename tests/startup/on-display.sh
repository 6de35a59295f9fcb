#!/usr/bin/env bash
# Starts the program on the display the suite runs under, as a user would: its window,
# titled "ObrixUtil", must appear there, the program must still run a moment later, and
# SIGTERM must end it with status 0.
# Usage: on-display.sh PROGRAM
set -uo pipefail
program=${1:?usage: on-display.sh PROGRAM}

if [ -z "${DISPLAY:-}" ]; then
  echo "no DISPLAY: run the suite under xvfb-run -a" >&2
  exit 2
fi

scratch=$(mktemp -d)
"$program" >"$scratch/out" 2>"$scratch/err" &
pid=$!
trap 'kill -KILL $pid 2>/dev/null; rm -rf "$scratch"' EXIT

fail() {
  echo "$1" >&2
  printf 'its stderr:\n%s\n' "$(cat "$scratch/err")" >&2
  exit 1
}

running() { kill -0 $pid 2>/dev/null; }

# Other tests may show windows of the same title on this display meanwhile; the
# program's own is the one that carries its pid. The tree lists unmapped windows too,
# so only a window a user could see counts.
has_own_window() {
  local id
  for id in $(xwininfo -root -tree | sed -n 's/^ *\(0x[0-9a-f]*\) "ObrixUtil": .*/\1/p'); do
    xprop -id "$id" _NET_WM_PID 2>/dev/null | grep -qx "_NET_WM_PID(CARDINAL) = $pid" &&
      xwininfo -id "$id" 2>/dev/null | grep -q "Map State: IsViewable" && return 0
  done
  return 1
}

# A sanitizer build takes a while to start.
for _ in $(seq 300); do
  has_own_window && break
  running || { wait $pid; fail "the program ended with status $? before its window appeared"; }
  sleep 0.1
done
has_own_window || fail "no window titled ObrixUtil appeared on $DISPLAY within 30 s"

# Past the first device scan, which comes a second after the start.
sleep 1.5
running || { wait $pid; fail "the program ended with status $? a moment after its window appeared"; }

kill -TERM $pid
for _ in $(seq 100); do
  running || break
  sleep 0.1
done
running && fail "the program still ran 10 s after SIGTERM"
wait $pid
status=$?
[ $status -eq 0 ] || fail "SIGTERM ended the program with status $status, expected 0"
exit 0
