# shellcheck shell=bash
# Sourced by the guest scripts: the program needs an X server for its window, and the VM
# has no display of its own.

# Starts Xvfb on :1 (no window manager; its output in xvfb.log), exports DISPLAY and
# sets $xvfb to its pid. Says so and exits 2 when the server never answers: nothing the
# scripts check means anything without it.
start_xvfb() {
  Xvfb :1 -screen 0 800x500x24 -nolisten tcp >xvfb.log 2>&1 &
  # shellcheck disable=SC2034  # the callers stop it
  xvfb=$!
  export DISPLAY=:1
  # At least twenty seconds: the VM runs everything 15-20 times slower than the host.
  for _ in $(seq 100); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.2; done
  xdpyinfo >/dev/null 2>&1 || { echo "guest: Xvfb did not start" >&2; exit 2; }
}
