#!/usr/bin/env bash
# A child's 200,000 short lines from the page's request until its callback has seen the last
# one: through the Shell module (ours) against a bare WebKitGTK program that reads the same
# child's pipe and hands the lines to a page function in the same batched form (the floor).
# Also the lines per second of one evaluation per line, for reference. All under one virtual
# display with a window manager.
# Usage: run.sh BUILD_DIR   (LINES, PER_LINE_LINES, WARMUP and ROUNDS override 200000, 20000, 1, 5)
set -euo pipefail
build=$(realpath "$1")
lines=${LINES:-200000}
per_line_lines=${PER_LINE_LINES:-20000}
warmup=${WARMUP:-1}
rounds=${ROUNDS:-5}
cmake --build "$build" --target shell_stream shell_stream_floor tarvuno_page_functions >/dev/null

work=$(mktemp -d /tmp/tarvuno-bench-shell-stream-XXXXXX)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT
source "$(dirname "$0")/../support/virtual_display.sh"
start_virtual_display "$work"

# The programs side by side, the shell's web-process extension beside ours as it lies beside the
# shell.
bin="$work/bin"
mkdir "$bin"
cp "$build/bench/shell_stream/"{shell_stream,shell_stream_floor,shell_stream_child} "$bin/"
cp -r "$build/src/app/web-extensions" "$bin/"

# Each program prints one JSON array of milliseconds per run.
measure() {
  if ! timeout 600 "$@" >"$work/out" 2>"$work/stderr"; then
    cat "$work/stderr" >&2
    exit 1
  fi
  tail -n 1 "$work/out"
}
floor=$(measure "$bin/shell_stream_floor" batched "$lines" "$warmup" "$rounds")
ours=$(measure "$bin/shell_stream" "$lines" "$warmup" "$rounds")
per_line=$(measure "$bin/shell_stream_floor" per-line "$per_line_lines" "$warmup" "$rounds")

node - "$lines" "$per_line_lines" "$floor" "$ours" "$per_line" <<'JS'
const [lines, perLineLines, floor, ours, perLine] = process.argv.slice(2);
const median = (text) => {
  const s = JSON.parse(text).sort((a, b) => a - b);
  return s.length % 2 ? s[(s.length - 1) / 2] : (s[s.length / 2 - 1] + s[s.length / 2]) / 2;
};
const rate = (count, ms) => Math.round((Number(count) / ms) * 1000).toLocaleString('en-US');
const [f, o, p] = [median(floor), median(ours), median(perLine)];
console.log(`shell_stream: ${Number(lines).toLocaleString('en-US')} lines, median of ${JSON.parse(ours).length} runs, ms from the request to the last line`);
console.log(`floor (bare WebKitGTK, batched evaluations): ${f.toFixed(1)} ms, ${rate(lines, f)} lines/s`);
console.log(`ours (Shell module execute, batched delivery): ${o.toFixed(1)} ms, ${rate(lines, o)} lines/s`);
console.log(`one evaluation per line (bare WebKitGTK, ${Number(perLineLines).toLocaleString('en-US')} lines): ${p.toFixed(1)} ms, ${rate(perLineLines, p)} lines/s`);
console.log(`shell_stream: ratio ${(o / f).toFixed(3)} (ours ${o.toFixed(1)}, floor ${f.toFixed(1)})`);
JS
