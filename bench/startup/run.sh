#!/usr/bin/env bash
# Launch of the shell to its splash window being mapped, against a minimal GTK + WebKitGTK
# program showing one 600 × 400 undecorated window on the same page; and the memory of the
# shell's whole process tree (shell, network and web processes; proportional set size) while
# both of its windows have their pages, against the same minimal program with the same two
# windows on the same pages. Launches take turns, one of each program first to warm the caches
# and not counted; the figures are medians. Usage: run.sh BUILD_DIR
# (LAUNCHES=N launches of each, 11 unless told; ROUNDS=N memory readings of each, 7 unless told)
set -euo pipefail
build=$(realpath "$1")
launches=${LAUNCHES:-11}
rounds=${ROUNDS:-7}
work=$(mktemp -d /tmp/tarvuno-bench-startup-XXXXXX)
pids=()
cleanup() { for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done; rm -rf "$work"; }
trap cleanup EXIT
source "$(dirname "$0")/../support/virtual_display.sh"
start_virtual_display "$work"
"$build/demo/vendor/tarvuno-vendor-demo" 9981 >/dev/null 2>&1 &
pids+=($!)
splash_url=http://127.0.0.1:9981/splashscreen
main_url=http://localhost:9990/
wait_for "vendor server" curl -s -o /dev/null "$splash_url"
mkdir "$work/silent" "$work/serving"
for folder in silent serving; do
  cp -r "$build/src/app/tarvuno-shell" "$build/src/app/web-extensions" "$work/$folder/"
done
# For the launch, a backend that never speaks: the splash stays up, the main window hidden.
printf '#!/bin/sh\nexec sleep 600\n' >"$work/silent/tarvuno"
chmod +x "$work/silent/tarvuno"
# For the memory, the demo backend: the main window gets its page while the splash is up.
cp "$build/demo/backend/bin/tarvuno" "$work/serving/tarvuno"

descendants() { local child; for child in $(pgrep -P "$1"); do echo "$child"; descendants "$child"; done; }
started_at() {  # a process's start time, which tells it apart from a later one with its pid
  local stat fields
  stat=$(cat "/proc/$1/stat" 2>/dev/null) || return 0
  read -ra fields <<<"${stat##*) }"
  echo "${fields[19]}"
}
tree_pss_kib() {  # proportional set size of a process and all its descendants, the backend aside
  local total=0 pid
  for pid in $1 $(descendants "$1"); do
    [[ "$(cat "/proc/$pid/comm" 2>/dev/null)" == tarvuno ]] && continue
    total=$((total + $(awk '/^Pss:/ {print $2}' "/proc/$pid/smaps_rollup" 2>/dev/null || echo 0)))
  done
  echo "$total"
}
# watch_for NAME: starts a watcher of the display that prints the wall-clock milliseconds at which
# a window titled NAME is first viewable into $work/seen, and returns once it watches; its pid is
# in $watcher.
watch_for() {
  "$build/bench/startup/bench_window_mapped" "$1" >"$work/seen" &
  watcher=$!
  until grep -q ready "$work/seen" 2>/dev/null; do sleep 0.001; done
}
# seen_at: waits for the watcher and sets $seen to the time it saw its window, in milliseconds.
seen_at() {
  wait "$watcher"
  seen=$(tail -n 1 "$work/seen")
}
# Ends a program started here and what it started that outlives it (a backend): its descendants
# are noted before it ends, and those still the same processes after are ended too.
stop() {
  local pid=$1 noted=() child start entry
  for child in $(descendants "$pid"); do noted+=("$child $(started_at "$child")"); done
  kill "$pid"
  wait "$pid" 2>/dev/null || true
  for entry in "${noted[@]}"; do
    read -r child start <<<"$entry"
    if [[ -n $start && "$(started_at "$child")" == "$start" ]]; then kill "$child" 2>/dev/null || true; fi
  done
  sleep 0.5
}

launch_ms() {  # launch_ms NAME COMMAND...: milliseconds from the launch to the window NAME mapped
  local name=$1 start pid
  shift
  watch_for "$name"
  start=${EPOCHREALTIME/[.,]/}
  "$@" >/dev/null 2>&1 &
  pid=$!
  seen_at
  awk "BEGIN {printf \"%.0f\", $seen - $start / 1000}"
  stop "$pid"
}

shell_kib() {  # the shell's tree a second after the backend is ready, while the splash is up
  local pid
  (cd "$work/serving" && exec ./tarvuno-shell) >"$work/shell.out" 2>/dev/null &
  pid=$!
  until grep -q 'Sidecar is ready!' "$work/shell.out" 2>/dev/null; do sleep 0.01; done
  sleep 1.5
  tree_pss_kib "$pid"
  stop "$pid"
}

floor_kib() {  # the floor's tree as long after its splash is mapped, the demo backend serving
  local pid backend
  "$work/floor-backend" >/dev/null 2>&1 < /dev/null &
  backend=$!
  until curl -s -o /dev/null "$main_url"; do sleep 0.1; done
  watch_for Floor
  "$build/bench/startup/bench_floor_window" "$splash_url" "$main_url" >/dev/null 2>&1 &
  pid=$!
  seen_at
  sleep 1.5
  tree_pss_kib "$pid"
  stop "$pid"
  kill "$backend"
  wait "$backend" 2>/dev/null || true
}

median() { sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }
ours_ms=() floor_ms=() ours_kib=() floor_kib=()
launch_ours() { (cd "$work/silent" && launch_ms Tarvuno ./tarvuno-shell); }
launch_floor() { launch_ms Floor "$build/bench/startup/bench_floor_window" "$splash_url"; }
launch_ours >/dev/null
launch_floor >/dev/null
for _ in $(seq "$launches"); do
  ours_ms+=("$(launch_ours)")
  floor_ms+=("$(launch_floor)")
done
# Proportional sizes depend on who else maps the same libraries, so the two take turns.
cp "$work/serving/tarvuno" "$work/floor-backend"
for _ in $(seq "$rounds"); do
  ours_kib+=("$(shell_kib)")
  floor_kib+=("$(floor_kib)")
done

om=$(printf '%s\n' "${ours_ms[@]}" | median) fm=$(printf '%s\n' "${floor_ms[@]}" | median)
ok=$(printf '%s\n' "${ours_kib[@]}" | median) fk=$(printf '%s\n' "${floor_kib[@]}" | median)
echo "launches (ms), ours: ${ours_ms[*]}"
echo "launches (ms), floor: ${floor_ms[*]}"
echo "medians of $launches launches and $rounds memory readings each"
echo "startup_memory: ratio $(awk "BEGIN {printf \"%.2f\", $ok / $fk}") (ours ${ok} KiB, floor ${fk} KiB)"
echo "startup: ratio $(awk "BEGIN {printf \"%.2f\", $om / $fm}") (ours ${om} ms, floor ${fm} ms)"
