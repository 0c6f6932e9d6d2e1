#!/usr/bin/env bash
# Installs the Debian packages that building, running and testing the viewer need, if any is
# missing. Run as root on Debian 12.
#
#     bash scripts/install-deps.sh          # GCC, Qt, QCustomPlot, FFTW and the test tools
#     bash scripts/install-deps.sh clang    # also clang, its sanitizer and libFuzzer runtimes
#                                           # and the symbolizer that names their stack frames
set -euo pipefail

packages=(
    cmake g++ make pkg-config
    qtbase5-dev libqt5serialport5-dev qtdeclarative5-dev libqcustomplot-dev libfftw3-dev
    libbenchmark-dev
    xvfb xauth fonts-dejavu-core
)
if [ "${1:-}" = clang ]; then
    packages+=(clang libclang-rt-14-dev llvm)
fi

missing=()
for package in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q '^install ok installed$'; then
        missing+=("$package")
    fi
done

if [ ${#missing[@]} -gt 0 ]; then
    echo "Installing: ${missing[*]}"
    export DEBIAN_FRONTEND=noninteractive
    apt-get update -qq
    apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
