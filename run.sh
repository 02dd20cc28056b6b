#!/usr/bin/env bash
# Installs what is missing, builds, starts the simulated device and opens the
# program on it.
#   ./run.sh [quarto|mistral]
# quarto talks to a simulated RTU with its boot loader on the same line, mistral
# to a simulated DTU with its boot loader: press Reload and the device
# "restarts" by itself; the download page reaches its loader. Without a
# display the window opens on a virtual one (Xvfb).
set -euo pipefail
cd "$(dirname "$0")"
program=${1:-quarto}
case "$program" in
  quarto) personality=rtu-with-loader ;;
  mistral) personality=dtu-with-loader ;;
  *) echo "usage: ./run.sh [quarto|mistral]" >&2; exit 2 ;;
esac

scripts/install-deps.sh xvfb xauth fonts-wqy-zenhei
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j "$(nproc)" --target devsim "$program"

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
case "$program" in
  quarto) device=RTU; binary=build/shell/rtu/quarto ;;
  mistral) device=DTU; binary=build/shell/dtu/mistral ;;
esac
echo "Simulated $device with its boot loader on $port; received firmware goes to build/received-firmware.bin."
if [ -z "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  echo "No display: opening $program on a virtual one (xvfb-run)."
  xvfb-run -a "$binary" --port "$port"
else
  "$binary" --port "$port"
fi
