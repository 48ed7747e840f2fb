#!/usr/bin/env bash
# Launch of the shell to its splash window being mapped, and the memory of the shell's process
# tree (shell and web processes) once both windows exist, against a minimal GTK + WebKitGTK
# program showing one 600 × 400 window on the same page. Usage: run.sh BUILD_DIR
set -euo pipefail
build=$(realpath "$1")
rounds=${ROUNDS:-5}
work=$(mktemp -d /tmp/tarvuno-bench-startup-XXXXXX)
pids=()
cleanup() { for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done; rm -rf "$work"; }
trap cleanup EXIT

exec 3< <(Xvfb -displayfd 4 -screen 0 1280x800x24 -nolisten tcp 4>&1 2>/dev/null)
read -r -u 3 display_number
export DISPLAY=":$display_number" NO_AT_BRIDGE=1 HOME="$work/home" XDG_RUNTIME_DIR="$work/runtime"
mkdir -p "$HOME" && mkdir -m 700 -p "$XDG_RUNTIME_DIR"
pids+=($(pgrep -n Xvfb))
openbox --sm-disable >/dev/null 2>&1 &
pids+=($!)
"$build/demo/vendor/tarvuno-vendor-demo" 9981 >/dev/null 2>&1 &
pids+=($!)
cp "$build/src/app/tarvuno-shell" "$work/"
# A backend that never speaks keeps the splash up and the main window hidden: both exist.
printf '#!/bin/sh\nexec sleep 600\n' >"$work/tarvuno"
chmod +x "$work/tarvuno"
sleep 1

now_ms() { date +%s%3N; }
tree_kib() {  # resident memory of a process and its descendants
  local total=0 pid
  for pid in $1 $(pgrep -P "$1" 2>/dev/null) $(for c in $(pgrep -P "$1"); do pgrep -P "$c"; done); do
    total=$((total + $(awk '/VmRSS/ {print $2}' "/proc/$pid/status" 2>/dev/null || echo 0)))
  done
  echo "$total"
}
measure() {  # measure NAME COMMAND...: prints "milliseconds kib"
  local name=$1
  shift
  local start pid
  start=$(now_ms)
  "$@" >/dev/null 2>&1 &
  pid=$!
  until xdotool search --onlyvisible --name "^$name\$" >/dev/null 2>&1; do sleep 0.005; done
  local elapsed=$(($(now_ms) - start))
  sleep 3
  local kib
  kib=$(tree_kib "$pid")
  kill "$pid"
  wait "$pid" 2>/dev/null || true
  pkill -f "$work/tarvuno" 2>/dev/null || true
  sleep 0.5
  echo "$elapsed $kib"
}

median() { sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }
ours_ms=() ours_kib=() floor_ms=() floor_kib=()
for _ in $(seq "$rounds"); do
  read -r ms kib < <(cd "$work" && measure Tarvuno ./tarvuno-shell)
  ours_ms+=("$ms") ours_kib+=("$kib")
  read -r ms kib < <(measure Floor "$build/bench/startup/bench_floor_window" http://127.0.0.1:9981/splashscreen)
  floor_ms+=("$ms") floor_kib+=("$kib")
done

om=$(printf '%s\n' "${ours_ms[@]}" | median) fm=$(printf '%s\n' "${floor_ms[@]}" | median)
ok=$(printf '%s\n' "${ours_kib[@]}" | median) fk=$(printf '%s\n' "${floor_kib[@]}" | median)
echo "startup_memory: ratio $(awk "BEGIN {printf \"%.2f\", $ok / $fk}") (ours ${ok} KiB, floor ${fk} KiB)"
echo "startup: ratio $(awk "BEGIN {printf \"%.2f\", $om / $fm}") (ours ${om} ms, floor ${fm} ms)"
