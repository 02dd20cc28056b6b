#!/usr/bin/env bash
# Start-up of quarto (or mistral) under a virtual X server: time from starting
# the program on a simulated port to its main window being mapped, and its
# resident memory at rest 2 s later. Five runs; figures only, nothing fails.
# The X server must not reset when the last window of a run closes, or the
# next run finds no display.
#   bench/startup.sh [quarto|mistral] [runs]
set -euo pipefail
cd "$(dirname "$0")/.."
. bench/common.sh
bench_program "$@"
runs=${rest[0]:-5}
case "$program" in
  quarto) personality=rtu-with-loader; binary=shell/rtu/quarto; title="DTU-EN-1.30-MQTT-V1.0" ;;
  mistral) personality=dtu-with-loader; binary=shell/dtu/mistral; title="QM730-VEDARAD-MQTT-TOOL-V1.4.1" ;;
esac
scripts/install-deps.sh xvfb xauth x11-utils
bench_build "$program" devsim
if [ -z "${STARTUP_BENCH_INNER:-}" ]; then
  exec env STARTUP_BENCH_INNER=1 xvfb-run -a -s "-screen 0 1600x900x24 -noreset" "$0" "$program" "$runs"
fi

log=$(mktemp)
"$dir/sim/devsim" "$personality" --image /dev/null >"$log" 2>&1 &
sim=$!
trap 'kill "$sim" 2>/dev/null; rm -f "$log"' EXIT
for _ in $(seq 50); do port=$(grep -m1 '^/dev/' "$log" || true); [ -n "$port" ] && break; sleep 0.1; done
echo "== $program start-up under Xvfb on $port (targets: window shown <= 150 ms, memory at rest <= 60 MB)"
for run in $(seq "$runs"); do
  start=$(date +%s%N)
  "$dir/$binary" --port "$port" >/dev/null 2>&1 &
  pid=$!
  until xwininfo -name "$title" 2>/dev/null | grep -q 'Map State: IsViewable'; do sleep 0.002; done
  shown=$(( ($(date +%s%N) - start) / 1000000 ))
  sleep 2
  rss=$(awk '/VmRSS/ {print $2}' "/proc/$pid/status")
  kill "$pid"; wait "$pid" 2>/dev/null || true
  awk -v run="$run" -v shown="$shown" -v rss="$rss" \
    'BEGIN { printf "run %d: window shown after %4d ms, resident memory at rest %6.1f MB\n", run, shown, rss / 1024 }'
done
