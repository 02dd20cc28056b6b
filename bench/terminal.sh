#!/usr/bin/env bash
# Builds and runs the debug terminal benchmark: the page receiving through a
# pseudo-terminal at 92160 bytes/s, once text lines in text form and once the
# bytes 0x00..0xFF in hexadecimal form. Prints CPU seconds per MB received,
# peak memory, the display lag after the last byte and the UI thread's
# longest stall. Figures only; nothing here fails on a target.
#   bench/terminal.sh [seconds] [bytes per second]     defaults: 20 92160
# Under xvfb-run when it is installed (a real X server draws, as a user's
# would), else on Qt's offscreen platform.
set -euo pipefail
cd "$(dirname "$0")/.."
. bench/common.sh
seconds=${1:-20}
rate=${2:-92160}
bench_build terminal_bench
bench="$dir/bench/terminal_bench"

run() {
  if command -v xvfb-run >/dev/null; then
    xvfb-run -a -s "-screen 0 1280x1024x24" "$bench" "$@"
  else
    QT_QPA_PLATFORM=offscreen "$bench" "$@"
  fi
}

platform=offscreen
command -v xvfb-run >/dev/null && platform=xvfb
echo "== debug terminal, $rate bytes/s for $seconds s each, $platform"
echo "   (targets: <= 0.25 CPU s/MB text, <= 0.6 hex; lag <= 100 ms; stall <= 50 ms; memory bounded)"
run text "$seconds" "$rate" 2>/dev/null
run hex "$seconds" "$rate" 2>/dev/null
