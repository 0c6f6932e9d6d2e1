#!/usr/bin/env bash
# Installs the Debian packages that building, running and testing the viewer need, if any is
# missing. Run as root on Debian 12.
#
#     bash scripts/install-deps.sh          # GCC, Qt, QCustomPlot, FFTW and the test tools,
#                                           # the package checkers among them
#     bash scripts/install-deps.sh clang    # also clang, its sanitizer and libFuzzer runtimes
#                                           # and the symbolizer that names their stack frames
#     bash scripts/install-deps.sh qt6      # also Qt 6 (QCustomPlot's package holds both)
#     bash scripts/install-deps.sh aarch64  # also the cross compiler for 64-bit ARM, the arm64
#                                           # libraries beside the machine's own, and qemu-user
# Several of these may be given at once.
set -euo pipefail

packages=(
    cmake g++ make pkg-config
    qtbase5-dev libqt5serialport5-dev qtdeclarative5-dev libqcustomplot-dev libfftw3-dev
    libbenchmark-dev
    xvfb xauth fonts-dejavu-core
    lintian appstream
)
for extra in "$@"; do
    case "$extra" in
    clang) packages+=(clang libclang-rt-14-dev llvm) ;;
    qt6) packages+=(qt6-base-dev qt6-serialport-dev qt6-declarative-dev) ;;
    aarch64)
        packages+=(g++-aarch64-linux-gnu qemu-user-static
            qtbase5-dev:arm64 libqt5serialport5-dev:arm64 qtdeclarative5-dev:arm64
            libqcustomplot-dev:arm64 libfftw3-dev:arm64)
        if ! dpkg --print-foreign-architectures | grep -qx arm64; then
            dpkg --add-architecture arm64
        fi
        ;;
    *)
        echo "Unknown set of packages: $extra (clang, qt6 or aarch64)" >&2
        exit 2
        ;;
    esac
done

missing=()
for package in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}\n' "$package" 2>/dev/null | grep -q '^install ok installed$'; then
        missing+=("$package")
    fi
done

if [ ${#missing[@]} -gt 0 ]; then
    echo "Installing: ${missing[*]}"
    export DEBIAN_FRONTEND=noninteractive
    apt-get update -qq
    apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
