#!/usr/bin/env bash
# Remakes the pictures of the user help (resources/help/img) from the viewer itself, connected to
# its simulated board on the offscreen platform. Run it after a change of the interface and
# commit the pictures it writes.
set -euo pipefail
cd "$(dirname "$0")/.."

build=${BUILD_DIR:-build}
bash scripts/install-deps.sh
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release
cmake --build "$build" --target kelvra-screenshots -j"$(nproc)"
QT_QPA_PLATFORM=offscreen "$build/tools/kelvra-screenshots" resources/help/img
