#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds and runs the test suite by stage, warnings as errors; with no stage named, every stage in
# this order:
#   release   the formatting and license lines (in a git checkout only), the release build, its
#             ctest and the function limits (scripts/tidy.sh)
#   packages  the Debian packages: built, checked with lintian, used from a scratch root, their
#             autopkgtests run in a throwaway chroot
#   readme    every shell block of README.md, in a fresh clone
#   asan      the suite built and run under AddressSanitizer + UndefinedBehaviorSanitizer, where a
#             leak or an undefined-behaviour report fails
#   fuzz      the fuzz targets (clang, libFuzzer, ASan + UBSan): their corpus, then a few seconds
#             each (FUZZ_SECONDS, default 10)
#   tsan      the threaded test under ThreadSanitizer
#   valgrind  the release test programs and the Node host's tests under valgrind memcheck
# Usage: scripts/test.sh [STAGE...]    (named stages run in the order above)
set -euo pipefail
cd "$(dirname "$0")/.."

stages=(release packages readme asan fuzz tsan valgrind)
usage() {
    sed -n '3,/^# Usage/s/^# \{0,1\}//p' "$0"
}
selected=()
for arg in "$@"; do
    case $arg in
    -h | --help)
        usage
        exit 0
        ;;
    esac
    if [[ " ${stages[*]} " != *" $arg "* ]]; then
        echo "test.sh: no stage '$arg'; the stages are: ${stages[*]}" >&2
        exit 2
    fi
    selected+=("$arg")
done
[ ${#selected[@]} -gt 0 ] || selected=("${stages[@]}")

source scripts/deps.sh
need_packages "${BUILD_PACKAGES[@]}" "${CHECK_PACKAGES[@]}" "${PACKAGE_PACKAGES[@]}"

command -v npm >/dev/null || need_packages nodejs npm
echo "== Node host: its pinned dependencies (npm ci)" >&2
# koffi's native part comes prebuilt in its platform package; its install script is not needed.
(cd bindings/node && npm ci --ignore-scripts --no-audit --no-fund --loglevel=error)

jobs=$(nproc)
configure_and_build() {
    local dir=$1
    shift
    configure "$dir" -DQUORVANE_WERROR=ON -DQUORVANE_BUILD_TESTS=ON "$@" >/dev/null
    cmake --build "$dir" -j "$jobs"
}
suite() {
    configure_and_build "$@"
    ctest --test-dir "$1" --output-on-failure --no-tests=error -j "$jobs"
}
release_options=(-DCMAKE_BUILD_TYPE=Release -DQUORVANE_BUILD_BENCH=ON -DCMAKE_EXPORT_COMPILE_COMMANDS=ON)

# Runs a test program with its output kept aside (dealings print their prefix lines), shown only
# when it fails.
log=$(mktemp)
trap 'rm -f "$log"' EXIT
checked() {
    local what=$1
    shift
    if "$@" >"$log" 2>&1; then
        echo "$what: passed" >&2
    else
        cat "$log" >&2
        echo "$what: FAILED" >&2
        exit 1
    fi
}

stage_release() {
    # Both checks read the list of tracked files.
    if git rev-parse --git-dir >/dev/null 2>&1; then
        echo "== formatting (.clang-format)" >&2
        git ls-files -z '*.cpp' '*.h' | xargs -0 clang-format --dry-run --Werror
        echo "== license lines" >&2
        bash scripts/spdx.sh --check
    else
        echo "== formatting and license lines: LEFT OUT, not a git checkout" >&2
    fi
    echo "== release build" >&2
    suite build/release "${release_options[@]}"
    echo "== function limits (clang-tidy)" >&2
    bash scripts/tidy.sh build/release
}

stage_packages() {
    echo "== Debian packages: build, lintian, use from a scratch root, autopkgtests" >&2
    bash scripts/package.sh >/dev/null
    bash tests/checks/package_test.sh build/packages
    bash tests/checks/autopkgtest.sh build/packages
}

stage_readme() {
    if git rev-parse --git-dir >/dev/null 2>&1; then
        echo "== README: every shell block in a fresh clone" >&2
        bash scripts/readme_test.sh
    else
        echo "== README: LEFT OUT, not a git checkout (it clones this one)" >&2
    fi
}

stage_asan() {
    echo "== AddressSanitizer + UndefinedBehaviorSanitizer" >&2
    ASAN_OPTIONS=detect_leaks=1:abort_on_error=0:strict_string_checks=1 \
    UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
        suite build/sanitize -DCMAKE_BUILD_TYPE=Debug -DQUORVANE_SANITIZE=ON
}

stage_fuzz() {
    echo "== fuzzing: corpus replay, then ${FUZZ_SECONDS:-10}s per target" >&2
    configure_and_build build/fuzz -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DQUORVANE_SANITIZE=ON -DQUORVANE_BUILD_FUZZ=ON -DQUORVANE_BUILD_TESTS=OFF
    ctest --test-dir build/fuzz --output-on-failure --no-tests=error -j "$jobs"
    bash fuzz/run.sh build/fuzz "${FUZZ_SECONDS:-10}"
}

stage_tsan() {
    echo "== ThreadSanitizer: parallel dealings and recoveries" >&2
    configure build/tsan -DQUORVANE_WERROR=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DQUORVANE_TSAN=ON >/dev/null
    cmake --build build/tsan -j "$jobs" --target concurrency_test
    TSAN_OPTIONS=halt_on_error=1 checked concurrency_test build/tsan/tests/concurrency_test --gtest_brief=1
}

stage_valgrind() {
    echo "== valgrind memcheck over the release test programs" >&2
    # The release stage's programs, built here when that stage did not run.
    configure_and_build build/release "${release_options[@]}" >/dev/null
    # The tool runs they start are checked by the sanitizer build; the child that the disk-full
    # test forks only reports back, so its exit is not checked for leaks. The wiping test supplies
    # its own operator new and delete, which valgrind must leave in place (nouserintercepts). The
    # stack tests read below the stack pointer on purpose, which memcheck reports; the other
    # stages run them.
    local programs=0 test
    for test in build/release/tests/*_test; do
        checked "$(basename "$test") under valgrind" valgrind --quiet --error-exitcode=1 --leak-check=full \
            --errors-for-leak-kinds=definite,indirect,possible --child-silent-after-fork=yes \
            --soname-synonyms=somalloc=nouserintercepts \
            "$test" --gtest_brief=1 --gtest_filter=-HostRead.NoCopyOfAShareValueStaysOnTheStack:SystemDraws.TheDrawsADealingLeavesUnusedAreWiped
        programs=$((programs + 1))
    done
    # Word shares' arithmetic, interpolation and Feistel round with the secret bytes undefined:
    # a branch or an address that depends on them is an error.
    checked "word shares in constant time under valgrind" \
        valgrind --quiet --error-exitcode=1 build/release/tests/words_constant_time_check
    programs=$((programs + 1))
    # The Node host's main tests, node itself unchecked for leaks except what koffi keeps.
    checked "node host tests under valgrind" \
        env QUORVANE_HOST_LIBRARY=build/release/src/host/libquorvane-host.so \
        valgrind --quiet --error-exitcode=1 --leak-check=full --errors-for-leak-kinds=definite \
        --show-leak-kinds=definite --suppressions=bindings/node/tests/valgrind.supp \
        node bindings/node/tests/quorvane.test.js
    programs=$((programs + 1))
    # Every check above stops the script when it fails, so reaching here means all passed.
    echo "valgrind: $programs passed, 0 failed"
}

# Each stage stops the script when it fails; the times of those that passed are listed at the end.
passed=""
for stage in "${stages[@]}"; do
    if [[ " ${selected[*]} " == *" $stage "* ]]; then
        start=$SECONDS
        "stage_$stage"
        passed+="${passed:+, }$stage in $((SECONDS - start))s"
    fi
done
echo "== passed: $passed" >&2
