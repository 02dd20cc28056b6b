#!/usr/bin/env bash
# Installs what is missing, builds, and starts the simulated device.
#   ./run.sh [quarto|mistral]
# quarto talks to an RTU, mistral to a DTU. Until the programs' windows are
# built, this starts the simulated device and prints the path to open with a
# terminal program (for example: picocom -b 115200 <path>).
set -euo pipefail
cd "$(dirname "$0")"
program=${1:-quarto}
case "$program" in
  quarto) personality=rtu ;;
  mistral) personality=dtu ;;
  *) echo "usage: ./run.sh [quarto|mistral]" >&2; exit 2 ;;
esac

scripts/install-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j "$(nproc)" --target devsim

echo "Starting the simulated ${personality^^} (Ctrl-C ends it)."
echo "It is in configuration mode; type AT and Enter in a terminal program on the path below."
exec build/sim/devsim "$personality" --config-mode
