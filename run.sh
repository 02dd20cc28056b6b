#!/usr/bin/env bash
# Installs what is missing, builds, starts the simulated device and opens the
# program on it.
#   ./run.sh [quarto|mistral]
# quarto talks to a simulated RTU with its boot loader on the same line: press
# Reload and the device "restarts" by itself; the download page reaches its
# loader. Without a display the window opens on a virtual one (Xvfb).
# mistral's windows are not built yet: it starts the simulated DTU and prints
# the path to open with a terminal program.
set -euo pipefail
cd "$(dirname "$0")"
program=${1:-quarto}
case "$program" in
  quarto) personality=rtu-with-loader ;;
  mistral) personality=dtu ;;
  *) echo "usage: ./run.sh [quarto|mistral]" >&2; exit 2 ;;
esac

scripts/install-deps.sh xvfb xauth fonts-wqy-zenhei
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j "$(nproc)" --target devsim quarto

if [ "$program" = mistral ]; then
  echo "Starting the simulated DTU (Ctrl-C ends it)."
  echo "It is in configuration mode; type AT and Enter in a terminal program on the path below."
  exec build/sim/devsim dtu --config-mode
fi

log=$(mktemp)
build/sim/devsim "$personality" --image build/received-firmware.bin >"$log" 2>&1 &
sim=$!
trap 'kill "$sim" 2>/dev/null; rm -f "$log"' EXIT
for _ in $(seq 50); do
  port=$(grep -m1 '^/dev/' "$log" || true)
  [ -n "$port" ] && break
  sleep 0.1
done
[ -n "${port:-}" ] || { cat "$log" >&2; echo "the simulated device did not start" >&2; exit 1; }
echo "Simulated RTU with its boot loader on $port; received firmware goes to build/received-firmware.bin."
if [ -z "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  echo "No display: opening quarto on a virtual one (xvfb-run)."
  xvfb-run -a build/shell/rtu/quarto --port "$port"
else
  build/shell/rtu/quarto --port "$port"
fi
