#!/usr/bin/env bash
# Start-up of quarto under a virtual X server: time from starting the program
# on a simulated port to its main window being mapped, and its resident
# memory at rest 2 s later. Five runs; figures only, nothing fails.
#   bench/startup.sh [runs]
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${1:-5}
scripts/install-deps.sh xvfb xauth x11-utils
dir=build-bench
cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCFG_BUILD_BENCH=ON >/dev/null
cmake --build "$dir" --target quarto devsim >/dev/null
if [ -z "${STARTUP_BENCH_INNER:-}" ]; then
  exec env STARTUP_BENCH_INNER=1 xvfb-run -a -s "-screen 0 1600x900x24" "$0" "$runs"
fi

log=$(mktemp)
"$dir/sim/devsim" rtu-with-loader --image /dev/null >"$log" 2>&1 &
sim=$!
trap 'kill "$sim" 2>/dev/null; rm -f "$log"' EXIT
for _ in $(seq 50); do port=$(grep -m1 '^/dev/' "$log" || true); [ -n "$port" ] && break; sleep 0.1; done
echo "== quarto start-up under Xvfb on $port (targets: window shown <= 150 ms, memory at rest <= 60 MB)"
for run in $(seq "$runs"); do
  start=$(date +%s%N)
  "$dir/shell/rtu/quarto" --port "$port" >/dev/null 2>&1 &
  pid=$!
  until xwininfo -name "DTU-EN-1.30-MQTT-V1.0" 2>/dev/null | grep -q 'Map State: IsViewable'; do sleep 0.002; done
  shown=$(( ($(date +%s%N) - start) / 1000000 ))
  sleep 2
  rss=$(awk '/VmRSS/ {print $2}' "/proc/$pid/status")
  kill "$pid"; wait "$pid" 2>/dev/null || true
  awk -v run="$run" -v shown="$shown" -v rss="$rss" \
    'BEGIN { printf "run %d: window shown after %4d ms, resident memory at rest %6.1f MB\n", run, shown, rss / 1024 }'
done
