#!/bin/bash
# Runs inside the real-stack VM, in the results folder: starts the program under Xvfb,
# waits for its window, then counts the client starts announced on 0:1.
#   idle-clients-guest.sh BINARY SECONDS
set -u
binary=${1:?usage: idle-clients-guest.sh BINARY SECONDS}
seconds=${2:?usage: idle-clients-guest.sh BINARY SECONDS}

Xvfb :1 -screen 0 800x500x24 -nolisten tcp >xvfb.log 2>&1 &
xvfb=$!
export DISPLAY=:1
for _ in $(seq 100); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.2; done
xdpyinfo >/dev/null 2>&1 || { echo "guest: Xvfb did not start" >&2; exit 2; }

"$binary" >program.log 2>&1 &
program=$!
# Everything but the program's own timers runs 15-20 times slower here.
for _ in $(seq 180); do xdotool search --name ObrixUtil >/dev/null 2>&1 && break; sleep 1; done
xdotool search --name ObrixUtil >/dev/null 2>&1 || { echo "guest: the window never came up" >&2; kill $program; exit 2; }
sleep 5

timeout "$seconds" aseqdump -p 0:1 >announce.txt 2>&1
starts=$(grep -c "Client start" announce.txt)
alive=yes; kill -0 $program 2>/dev/null || alive=no
kill $program 2>/dev/null; wait $program 2>/dev/null
kill $xvfb 2>/dev/null; wait $xvfb 2>/dev/null

echo "idle: $starts sequencer client starts in $seconds s (program still running: $alive)" | tee summary.txt
[ "$alive" = yes ] || exit 2
[ "$starts" -le "$seconds" ]
