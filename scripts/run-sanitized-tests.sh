#!/usr/bin/env bash
# Installs what is missing, builds everything with clang, AddressSanitizer and
# UndefinedBehaviorSanitizer, and runs the whole test suite on that build: any sanitizer report
# fails the test it comes from. The same build holds the fuzz targets (scripts/run-fuzz-smoke.sh
# runs them), so that one sanitized build serves both.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/configure-sanitized.sh
cmake --build build-sanitize -j"$(nproc)"
cd build-sanitize
QT_QPA_PLATFORM=offscreen ctest --output-on-failure
