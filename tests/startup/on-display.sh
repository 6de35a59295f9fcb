#!/usr/bin/env bash
# Starts the program on the display the suite runs under, as a user would: its window,
# titled "ObrixUtil", must appear there and show the program's content, the program must
# still run a moment later, and SIGTERM must end it with status 0.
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

# Every X query below may fail for no fault of the program: xwininfo -root -tree gives up
# when another client destroys a window while it walks the tree, and any client on this
# display (a clipboard tool, another test run started by hand) may open and close windows
# at any time. A query that fails is therefore only a reason to look again, never a verdict.

# Prints the id of the program's own window once a user could see it. Other programs may
# show windows of the same title meanwhile; the program's own carries its pid. The tree
# lists unmapped windows too.
find_own_window() {
  local id
  for id in $(xwininfo -root -tree 2>/dev/null | sed -n 's/^ *\(0x[0-9a-f]*\) "ObrixUtil": .*/\1/p'); do
    xprop -id "$id" _NET_WM_PID 2>/dev/null | grep -qx "_NET_WM_PID(CARDINAL) = $pid" &&
      xwininfo -id "$id" 2>/dev/null | grep -q "Map State: IsViewable" && { echo "$id"; return 0; }
  done
  return 1
}

# JUCE maps the window before the program gives it any content, and an empty window is
# one colour; a window that shows the program's pages holds several. Notes in `captured`
# that a capture came back, so that a failure can say which of the two it was.
captured=
shows_content() {
  local colours
  colours=$(import -silent -window "$1" png:- 2>/dev/null | convert - -format %k info: 2>/dev/null) &&
    [[ $colours =~ ^[0-9]+$ ]] || return 1
  captured=yes
  [ "$colours" -gt 1 ]
}

# A sanitizer build takes a while to start. Once the window has been found it stays found,
# even where a later look fails; each round still looks, so that a window JUCE replaces
# is followed to its successor.
now_us() { echo "${EPOCHREALTIME//[!0-9]/}"; }
deadline=$(($(now_us) + 30000000))
window=
drawn=
while [ "$(now_us)" -lt $deadline ]; do
  found=$(find_own_window) && window=$found
  [ -n "$window" ] && shows_content "$window" && { drawn=yes; break; }
  if ! running; then
    wait $pid
    status=$?
    [ -n "$window" ] || fail "the program ended with status $status before its window appeared"
    fail "the program ended with status $status before its window showed its content"
  fi
  sleep 0.1
done
[ -n "$window" ] || fail "no window titled ObrixUtil appeared on $DISPLAY within 30 s"
[ -n "$captured" ] || fail "the window of ObrixUtil on $DISPLAY could not be captured within 30 s"
[ -n "$drawn" ] || fail "the window of ObrixUtil on $DISPLAY showed nothing but one colour for 30 s"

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
