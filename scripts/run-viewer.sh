#!/usr/bin/env bash
# Installs what is missing, builds the viewer in Release and starts it.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release
cmake --build build --target kelvra-viewer -j"$(nproc)"

if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; then
    exec build/kelvra-viewer "$@"
else
    echo "No display found: starting the viewer under xvfb-run"
    exec xvfb-run -a build/kelvra-viewer "$@"
fi
