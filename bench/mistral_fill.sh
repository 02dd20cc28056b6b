#!/usr/bin/env bash
# Read-to-fields of the DTU program under a virtual X server: from the
# simulated DTU taking "AT+SHOW" to the last setting page field showing the
# new values; then what the pages cost on their own. Figures only, nothing
# fails.
#   bench/mistral_fill.sh [runs]
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${1:-5}
scripts/install-deps.sh xvfb xauth
dir=build-bench
cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCFG_BUILD_BENCH=ON >/dev/null
cmake --build "$dir" --target mistral_fill_bench mistral_pages_bench >/dev/null
QT_QPA_PLATFORM=xcb xvfb-run -a -s "-screen 0 1600x900x24" "$dir/bench/mistral_fill_bench" "$runs" 2>/dev/null
"$dir/bench/mistral_pages_bench" 2>/dev/null
