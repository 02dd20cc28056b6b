#!/usr/bin/env bash
# Builds and runs the idle-cost benchmark: a device session with its port
# open and nothing arriving, CPU % of one core and receive-loop wake-ups per
# second. Figures only; nothing here fails on a target.
#   bench/idle.sh [seconds]
set -euo pipefail
cd "$(dirname "$0")/.."
. bench/common.sh
bench_build idle_bench
"$dir/bench/idle_bench" "$@"
