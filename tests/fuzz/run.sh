#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each for a while.
#   tests/fuzz/run.sh [seconds-per-target] [target...]
# Findings land in fuzz-out/<target>/; the corpus is kept there too.
set -euo pipefail
cd "$(dirname "$0")/../.."
seconds=${1:-300}
shift || true
scripts/install-deps.sh clang libclang-rt-14-dev
CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCFG_BUILD_FUZZ=ON >/dev/null
targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  for f in tests/fuzz/*_fuzz.cpp; do targets+=("$(basename "$f" .cpp)"); done
fi
cmake --build build-fuzz -j "$(nproc)" --target "${targets[@]}"
status=0
for t in "${targets[@]}"; do
  mkdir -p "fuzz-out/$t/corpus"
  echo "== $t for ${seconds}s"
  if ! (cd "fuzz-out/$t" && "../../build-fuzz/tests/fuzz/$t" -max_total_time="$seconds" -print_final_stats=1 corpus 2>&1 | tail -5); then
    echo "!! $t found a problem; see fuzz-out/$t"
    status=1
  fi
done
exit $status
