# Sourced by the host-side checks: where the real-stack VM's runner is, which paths
# the VM cannot see, and the results folder. Expects $here, the checks' folder.

# The VM has /tmp, /run, /var/tmp and /root of its own.
hidden() { case "$1" in /tmp/*|/run/*|/var/tmp/*|/root/*) return 0;; esac; return 1; }

# Sets $runner to ../shared/realstack/run.sh beside the repository, or to
# $REALSTACK_RUN; says plainly and exits 2 when there is none.
find_runner() {
  if [ -n "${REALSTACK_RUN:-}" ]; then
    [ -x "$REALSTACK_RUN" ] || { echo "REALSTACK_RUN names no runnable file: $REALSTACK_RUN" >&2; exit 2; }
    runner=$REALSTACK_RUN
    return
  fi
  local root
  root=$(git -C "$here" rev-parse --show-toplevel 2>/dev/null) || {
    echo "git cannot tell the repository's root from $here, so ../shared/realstack/run.sh cannot be found: set REALSTACK_RUN to the real-stack runner" >&2
    exit 2
  }
  runner=$(dirname "$root")/shared/realstack/run.sh
  [ -x "$runner" ] || {
    echo "no real-stack runner at $runner (../shared/realstack from the repository's root): set it up there with its setup.sh, or set REALSTACK_RUN to another run.sh" >&2
    exit 2
  }
}

# Checks $binary, which becomes an absolute path, finds the runner and makes the
# results folder $results: $REALSTACK_RESULTS, or results/ with the prefix and the time.
prepare_run() {
  binary=$(realpath "$binary")
  [ -x "$binary" ] || { echo "no program at $binary" >&2; exit 2; }
  if hidden "$binary" || hidden "$here"; then
    echo "the VM cannot see $binary or $here: keep both outside /tmp, /run, /var/tmp and /root" >&2
    exit 2
  fi
  find_runner

  results=${REALSTACK_RESULTS:-$here/results/$1$(date +%Y%m%d-%H%M%S)}
  mkdir -p "$results"
  results=$(realpath "$results")
  hidden "$results" && { echo "the VM cannot see $results" >&2; exit 2; }

  echo "program: $binary ($(sha256sum "$binary" | cut -c1-16))"
  echo "results: $results"
}
