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
binary=$(realpath "$binary")
[ -x "$binary" ] || { echo "no program at $binary" >&2; exit 2; }

hidden() { case "$1" in /tmp/*|/run/*|/var/tmp/*|/root/*) return 0;; esac; return 1; }
if hidden "$binary" || hidden "$here"; then
  echo "the VM cannot see $binary or $here: keep both outside /tmp, /run, /var/tmp and /root" >&2
  exit 2
fi

# The VM lives beside the repository, in ../shared/realstack.
if [ -n "${REALSTACK_RUN:-}" ]; then
  [ -x "$REALSTACK_RUN" ] || { echo "REALSTACK_RUN names no runnable file: $REALSTACK_RUN" >&2; exit 2; }
  runner=$REALSTACK_RUN
else
  root=$(git -C "$here" rev-parse --show-toplevel 2>/dev/null) || {
    echo "git cannot tell the repository's root from $here, so ../shared/realstack/run.sh cannot be found: set REALSTACK_RUN to the real-stack runner" >&2
    exit 2
  }
  runner=$(dirname "$root")/shared/realstack/run.sh
  [ -x "$runner" ] || {
    echo "no real-stack runner at $runner (../shared/realstack from the repository's root): set it up there with its setup.sh, or set REALSTACK_RUN to another run.sh" >&2
    exit 2
  }
fi

results=${REALSTACK_RESULTS:-$here/results/$(date +%Y%m%d-%H%M%S)}
mkdir -p "$results"
results=$(realpath "$results")
hidden "$results" && { echo "the VM cannot see $results" >&2; exit 2; }

echo "program: $binary ($(sha256sum "$binary" | cut -c1-16))"
echo "results: $results"
VM_TIMEOUT=${VM_TIMEOUT:-900} REALSTACK_RESULTS=$results VM_QUIET=${VM_QUIET:-1} \
  "$runner" "$here/guest.sh" "$binary" "$@"
rc=$?
[ -s "$results/summary.txt" ] && { echo; cat "$results/summary.txt"; }
echo "screenshots, console text, synthesizer logs: $results/<scenario>/"
exit $rc
