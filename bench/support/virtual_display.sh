# Sourced by the run.sh of a benchmark that shows windows. It expects the benchmark's `pids`
# array, which its exit trap ends, and adds every process it starts there by the pid it was
# started with.

# wait_for WHAT COMMAND...: runs COMMAND until it succeeds, for up to twenty seconds.
wait_for() {
  local what=$1
  shift
  for _ in $(seq 400); do
    if "$@"; then return 0; fi
    sleep 0.05
  done
  echo "$(basename "$(dirname "$0")"): no $what" >&2
  exit 1
}

# start_virtual_display WORK: Xvfb on a display number it picks itself among the free ones, and
# openbox on it; DISPLAY, HOME and the XDG folders are exported, the folders made under WORK.
start_virtual_display() {
  local work=$1
  Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp 3>"$work/display" >/dev/null 2>&1 &
  pids+=($!)
  wait_for display test -s "$work/display"
  export DISPLAY=":$(<"$work/display")" NO_AT_BRIDGE=1 HOME="$work/home"
  export XDG_DATA_HOME="$HOME/data" XDG_CACHE_HOME="$HOME/cache" XDG_RUNTIME_DIR="$work/runtime"
  mkdir -p "$HOME" && mkdir -m 700 -p "$XDG_RUNTIME_DIR"
  openbox --sm-disable >/dev/null 2>&1 &
  pids+=($!)
  wait_for "window manager" sh -c "xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'"
}
