#!/usr/bin/env bash
# Read-to-fields under a virtual X server: from the simulated device taking
# "AT+SHOW" to the last setting page field showing the new values; for
# mistral also what its pages cost on their own. Figures only, nothing fails.
#   bench/fill.sh [quarto|mistral] [runs]
set -euo pipefail
cd "$(dirname "$0")/.."
. bench/common.sh
bench_program "$@"
runs=${rest[0]:-5}
scripts/install-deps.sh xvfb xauth
bench_build fill_bench mistral_pages_bench
QT_QPA_PLATFORM=xcb xvfb-run -a -s "-screen 0 1600x900x24" "$dir/bench/fill_bench" "$program" "$runs" 2>/dev/null
if [ "$program" = mistral ]; then "$dir/bench/mistral_pages_bench" 2>/dev/null; fi
