#!/usr/bin/env bash
# Installs what the sanitized build needs and configures it in build-sanitize: clang,
# AddressSanitizer and UndefinedBehaviorSanitizer for everything, and the libFuzzer targets.
# The benchmarks are left out: their figures mean nothing under the sanitizers.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh clang
cmake -S . -B build-sanitize -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_COMPILER=clang++ \
    -DKELVRA_SANITIZE=ON -DKELVRA_FUZZ=ON -DCMAKE_DISABLE_FIND_PACKAGE_benchmark=ON
