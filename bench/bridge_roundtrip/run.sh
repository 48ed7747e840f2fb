#!/usr/bin/env bash
# Round trip of a trivial bridge call from a page (post, dispatch, task on the runtime, reply
# script, promise resolved) against a bare post answered by a bare script evaluation, both in
# one run of the real window host and bridge under a virtual display with a window manager.
# Usage: run.sh BUILD_DIR   (WARMUP and ROUNDS override the defaults of 300 and 2000)
set -euo pipefail
build=$(realpath "$1")
warmup=${WARMUP:-300}
rounds=${ROUNDS:-2000}
cmake --build "$build" --target bench_bridge_roundtrip tarvuno_page_functions >/dev/null

work=$(mktemp -d /tmp/tarvuno-bench-bridge-XXXXXX)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT
source "$(dirname "$0")/../support/virtual_display.sh"
start_virtual_display "$work"

# The shell's web-process extension lives beside the program, as it does beside the shell.
cp "$build/bench/bridge_roundtrip/bench_bridge_roundtrip" "$work/"
cp -r "$build/src/app/web-extensions" "$work/"

if ! timeout 600 "$work/bench_bridge_roundtrip" "$warmup" "$rounds" \
  2>"$work/stderr"; then
  cat "$work/stderr" >&2
  exit 1
fi
