#!/bin/bash
# Runs the given ObrixUtil binary in the real-stack VM against stand-in synthesizers on
# real ALSA sequencer ports and tells whether "Load from Synth" is answered audibly:
#   baseline  one synthesizer, nothing unplugged
#   returns   the synthesizer's ports vanish and come back within one detection tick
#             under the same client and port numbers
#   two       two synthesizers; the one listened to is unplugged
# Builds nothing. Usage:
#   tests/realstack/check-midi-returns.sh BINARY [SCENARIO...]
# Results go to $REALSTACK_RESULTS (default tests/realstack/results/<time>), which the
# VM must be able to see: not under /tmp, /run, /var/tmp or /root. So must the binary.
# Exit code: 0 every load heard, 1 some load went unheard, 2 the check itself failed.
set -u
here=$(dirname "$(realpath "$0")")
binary=${1:?usage: $0 BINARY [baseline|returns|two]...}
shift
. "$here/runner.sh"
prepare_run ""
VM_TIMEOUT=${VM_TIMEOUT:-900} REALSTACK_RESULTS=$results VM_QUIET=${VM_QUIET:-1} \
  "$runner" "$here/guest.sh" "$binary" "$@"
rc=$?
[ -s "$results/summary.txt" ] && { echo; cat "$results/summary.txt"; }
echo "screenshots, console text, synthesizer logs: $results/<scenario>/"
exit $rc
