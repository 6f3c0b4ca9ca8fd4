#!/usr/bin/env bash
# Builds and runs the whole test suite, warnings as errors: once plainly, once under
# AddressSanitizer + UndefinedBehaviorSanitizer, where a leak or an undefined-behaviour report fails.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/deps.sh
need_packages "${BUILD_PACKAGES[@]}"

jobs=$(nproc)
suite() {
    local dir=$1
    shift
    cmake -S . -B "$dir" -G Ninja -DQUORVANE_WERROR=ON "$@" >/dev/null
    cmake --build "$dir" -j "$jobs"
    ctest --test-dir "$dir" --output-on-failure --no-tests=error -j "$jobs"
}

echo "== release build" >&2
suite build/release -DCMAKE_BUILD_TYPE=Release -DQUORVANE_BUILD_BENCH=ON

echo "== AddressSanitizer + UndefinedBehaviorSanitizer" >&2
ASAN_OPTIONS=detect_leaks=1:abort_on_error=0:strict_string_checks=1 \
UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
    suite build/sanitize -DCMAKE_BUILD_TYPE=Debug -DQUORVANE_SANITIZE=ON
