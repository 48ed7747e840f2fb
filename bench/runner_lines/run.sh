#!/usr/bin/env bash
# One child's 1,000,000 lines received as events through the runner, against the same output
# read from a plain pipe and cut into lines on one thread. Usage: run.sh BUILD_DIR
set -euo pipefail
exec "$(realpath "$1")/bench/runner_lines/runner_lines"
