#!/usr/bin/env bash
# Installs what is missing, builds everything in Release for 64-bit ARM with Debian's cross
# compiler and runs the test suite under qemu-user, each test in a process-id namespace of its
# own. The tests that start programs cannot run under emulation and are reported as disabled.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh aarch64
cmake -S . -B build-aarch64 -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_TOOLCHAIN_FILE=cmake/aarch64-linux-gnu.cmake -DCMAKE_DISABLE_FIND_PACKAGE_benchmark=ON
cmake --build build-aarch64 -j"$(nproc)"
cd build-aarch64
QT_QPA_PLATFORM=offscreen ctest --output-on-failure
