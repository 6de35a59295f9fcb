#!/bin/bash
# Runs inside the real-stack VM, in the results folder: starts the program under Xvfb,
# waits for its window, then counts the client starts announced on 0:1.
#   idle-clients-guest.sh BINARY SECONDS
set -u
here=$(dirname "$(realpath "$0")")
binary=${1:?usage: idle-clients-guest.sh BINARY SECONDS}
seconds=${2:?usage: idle-clients-guest.sh BINARY SECONDS}

. "$here/xvfb.sh"
start_xvfb

"$binary" >program.log 2>&1 &
program=$!
# Everything but the program's own timers runs 15-20 times slower here.
for _ in $(seq 180); do xdotool search --name ObrixUtil >/dev/null 2>&1 && break; sleep 1; done
xdotool search --name ObrixUtil >/dev/null 2>&1 || { echo "guest: the window never came up" >&2; kill $program; exit 2; }
sleep 5

timeout "$seconds" aseqdump -p 0:1 >announce.txt 2>&1
dump=$?
starts=$(grep -c "Client start" announce.txt)
alive=yes; kill -0 $program 2>/dev/null || alive=no
kill $program 2>/dev/null; wait $program 2>/dev/null
kill $xvfb 2>/dev/null; wait $xvfb 2>/dev/null

# Only timeout's own end (124) means aseqdump listened the whole time: one that never
# started or quit early (no /dev/snd/seq, say) counts few or no starts, which would pass.
if [ "$dump" -ne 124 ]; then
  echo "idle: aseqdump did not run for the whole $seconds s (exit status $dump, not 124 from timeout ending it), so its $starts client starts count for nothing; its output is in announce.txt (program still running: $alive)" | tee summary.txt
  exit 2
fi
echo "idle: $starts sequencer client starts in $seconds s (program still running: $alive)" | tee summary.txt
[ "$alive" = yes ] || exit 2
[ "$starts" -le "$seconds" ]
