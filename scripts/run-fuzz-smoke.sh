#!/usr/bin/env bash
# Installs what is missing, builds the fuzz targets (clang, libFuzzer, AddressSanitizer,
# UndefinedBehaviorSanitizer) and runs each for its share of a time budget on its committed seed
# corpus. A crash, a leak, an input that takes longer than its time-out or a sanitizer report
# fails the run; the input that caused it is printed, to be kept in the target's corpus once
# mended.
#
#     bash scripts/run-fuzz-smoke.sh [seconds in all]    # default 240, shared by the targets
set -euo pipefail
cd "$(dirname "$0")/.."
targets=(stream capture identification instruments entries setup)
total=${1:-240}
seconds=$((total / ${#targets[@]}))
runs=200000

bash scripts/configure-sanitized.sh
cmake --build build-sanitize --target kelvra-fuzz-targets -j"$(nproc)"

export QT_QPA_PLATFORM=offscreen
# Leaks are checked after every input that allocates more than it frees; what Qt keeps until the
# process ends is not checked at the exit.
export ASAN_OPTIONS="leak_check_at_exit=0"
export LSAN_OPTIONS="suppressions=$PWD/fuzz/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="print_stacktrace=1"

declare -A max_len=([stream]=70000 [capture]=70000 [identification]=8192 [instruments]=8192
    [entries]=8192 [setup]=16384)
# A script that never returns is stopped after a second: its inputs may take that long.
declare -A timeout=([stream]=1 [capture]=1 [identification]=1 [instruments]=1 [entries]=3
    [setup]=1)
failed=()
for target in "${targets[@]}"; do
    work=$(mktemp -d)
    mkdir "$work/new"
    echo "=== fuzz-$target: ${seconds} s or $runs inputs"
    # New inputs go to a scratch folder; the committed corpus is only read.
    if ! build-sanitize/fuzz/fuzz-$target -max_total_time="$seconds" -runs="$runs" \
        -timeout="${timeout[$target]}" \
        -rss_limit_mb=2048 -max_len="${max_len[$target]}" -close_fd_mask=1 \
        -print_final_stats=1 -artifact_prefix="$work/" "$work/new" "fuzz/corpus/$target"; then
        failed+=("$target")
        for artifact in "$work"/crash-* "$work"/leak-* "$work"/timeout-* "$work"/oom-*; do
            [ -e "$artifact" ] || continue
            echo "--- $(basename "$artifact") (base64):"
            base64 "$artifact"
        done
    fi
    rm -rf "$work"
done

if [ ${#failed[@]} -gt 0 ]; then
    echo "Fuzz targets that failed: ${failed[*]}"
    exit 1
fi
echo "Every fuzz target ran clean"
