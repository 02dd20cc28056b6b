#!/usr/bin/env bash
# Builds and runs the firmware download benchmark: a 1 MiB image to the
# simulated boot loader at 115200 and 921600 baud, both variants, and prints
# efficiency and turnaround. Figures only; nothing here fails on a target.
#   bench/download.sh [rtu|dtu|both] [baud ...]
# At 115200 baud one image takes about 92 s on the line, so the default run
# lasts a little over three minutes.
set -euo pipefail
cd "$(dirname "$0")/.."
. bench/common.sh
bench_build download_bench
echo "== download benchmark (targets: turnaround median <= 2 ms, p99 <= 5 ms; efficiency >= 99 % at 921600)"
"$dir/bench/download_bench" "$@"
