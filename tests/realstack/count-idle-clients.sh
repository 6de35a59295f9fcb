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
binary=$(realpath "$binary")
[ -x "$binary" ] || { echo "no program at $binary" >&2; exit 2; }

. "$here/runner.sh"
if hidden "$binary" || hidden "$here"; then
  echo "the VM cannot see $binary or $here: keep both outside /tmp, /run, /var/tmp and /root" >&2
  exit 2
fi
find_runner

results=${REALSTACK_RESULTS:-$here/results/idle-$(date +%Y%m%d-%H%M%S)}
mkdir -p "$results"
results=$(realpath "$results")
hidden "$results" && { echo "the VM cannot see $results" >&2; exit 2; }

echo "program: $binary ($(sha256sum "$binary" | cut -c1-16))"
echo "results: $results"
VM_TIMEOUT=${VM_TIMEOUT:-600} REALSTACK_RESULTS=$results VM_QUIET=${VM_QUIET:-1} \
  "$runner" "$here/idle-clients-guest.sh" "$binary" "$seconds"
rc=$?
[ -s "$results/summary.txt" ] && cat "$results/summary.txt"
exit $rc
