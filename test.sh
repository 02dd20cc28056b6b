#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test (unit, integration and
# the windows' tests on Qt's offscreen platform),
# then the core tests once more under AddressSanitizer + UndefinedBehaviorSanitizer.
#   ./test.sh          all of that
#   ./test.sh --tsan   additionally unit and integration tests under ThreadSanitizer
set -euo pipefail
cd "$(dirname "$0")"
tsan=0
for arg in "$@"; do
  case "$arg" in
    --tsan) tsan=1 ;;
    *) echo "usage: ./test.sh [--tsan]" >&2; exit 2 ;;
  esac
done
jobs=$(nproc)

scripts/install-deps.sh

build() {  # dir, extra cmake args...
  local dir=$1; shift
  cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" >/dev/null
  cmake --build "$dir" -j "$jobs"
}

echo "== build and run all tests"
build build
ctest --test-dir build -L 'unit|integration|gui' -j "$jobs" --output-on-failure --timeout 300

echo "== core tests under ASan+UBSan"
build build-asan -DCFG_SANITIZE=address -DCFG_BUILD_BENCH=OFF -DCFG_BUILD_GUI=OFF
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  ctest --test-dir build-asan -L unit -j "$jobs" --output-on-failure --timeout 300

if [ "$tsan" -eq 1 ]; then
  echo "== unit and integration tests under ThreadSanitizer"
  build build-tsan -DCFG_SANITIZE=thread -DCFG_BUILD_BENCH=OFF -DCFG_BUILD_GUI=OFF
  TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 \
    ctest --test-dir build-tsan -L 'unit|integration' -j "$jobs" --output-on-failure --timeout 600
fi
