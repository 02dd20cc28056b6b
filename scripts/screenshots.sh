#!/usr/bin/env bash
# Pictures of the programs' windows under a real X server (Xvfb), with the
# fonts a user has, into a folder: look at them before a release.
#   scripts/screenshots.sh [output-dir]     default: screenshots/
set -euo pipefail
cd "$(dirname "$0")/.."
out=${1:-screenshots}
scripts/install-deps.sh xvfb xauth fonts-wqy-zenhei
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j "$(nproc)" --target quarto_screenshots mistral_screenshots
mkdir -p "$out"
QT_QPA_PLATFORM=xcb xvfb-run -a -s "-screen 0 1600x900x24" build/shell/rtu/quarto_screenshots "$out"
QT_QPA_PLATFORM=xcb xvfb-run -a -s "-screen 0 1600x900x24" build/shell/dtu/mistral_screenshots "$out"
