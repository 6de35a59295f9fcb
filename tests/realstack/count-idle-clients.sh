#!/bin/bash
# Runs the given ObrixUtil binary idle in the real-stack VM, with no MIDI port of a
# synthesizer and no bootloader, and counts the ALSA sequencer clients it makes and
# drops: every client start is announced on the sequencer's port 0:1 to every MIDI
# program on the machine. Builds nothing. Usage:
#   tests/realstack/count-idle-clients.sh BINARY [SECONDS]
# Exit code: 0 at most one client start a second, 1 more, 2 the check itself failed.
set -u
here=$(dirname "$(realpath "$0")")
binary=${1:?usage: $0 BINARY [SECONDS]}
seconds=${2:-20}
. "$here/runner.sh"
prepare_run idle-
VM_TIMEOUT=${VM_TIMEOUT:-600} REALSTACK_RESULTS=$results VM_QUIET=${VM_QUIET:-1} \
  "$runner" "$here/idle-clients-guest.sh" "$binary" "$seconds"
rc=$?
[ -s "$results/summary.txt" ] && cat "$results/summary.txt"
exit $rc
