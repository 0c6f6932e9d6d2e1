#!/usr/bin/env bash
# Installs what is missing, builds everything in Release against Qt 6 instead of Qt 5 and runs the
# whole test suite on that build.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh qt6
cmake -S . -B build-qt6 -DCMAKE_BUILD_TYPE=Release -DKELVRA_QT_MAJOR=6
cmake --build build-qt6 -j"$(nproc)"
cd build-qt6
QT_QPA_PLATFORM=offscreen ctest --output-on-failure
