#!/usr/bin/env bash
# Read-to-fields of the RTU program under a virtual X server: from the
# simulated device taking "AT+SHOW" to every setting page field showing the
# new values. Figures only, nothing fails.
#   bench/pages_fill.sh [runs]
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${1:-5}
scripts/install-deps.sh xvfb xauth
dir=build-bench
cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCFG_BUILD_BENCH=ON >/dev/null
cmake --build "$dir" --target pages_fill_bench >/dev/null
QT_QPA_PLATFORM=xcb xvfb-run -a -s "-screen 0 1600x900x24" "$dir/bench/pages_fill_bench" "$runs" 2>/dev/null
