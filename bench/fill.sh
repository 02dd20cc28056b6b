#!/usr/bin/env bash
# Read-to-fields under a virtual X server: from the simulated device taking
# "AT+SHOW" to the last setting page field showing the new values; for
# mistral also what its pages cost on their own. Figures only, nothing fails.
#   bench/fill.sh [quarto|mistral] [runs]
set -euo pipefail
cd "$(dirname "$0")/.."
program=quarto
case "${1:-}" in
  quarto|mistral) program=$1; shift ;;
esac
runs=${1:-5}
scripts/install-deps.sh xvfb xauth
dir=build-bench
cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCFG_BUILD_BENCH=ON >/dev/null
cmake --build "$dir" --target fill_bench mistral_pages_bench >/dev/null
QT_QPA_PLATFORM=xcb xvfb-run -a -s "-screen 0 1600x900x24" "$dir/bench/fill_bench" "$program" "$runs" 2>/dev/null
if [ "$program" = mistral ]; then "$dir/bench/mistral_pages_bench" 2>/dev/null; fi
