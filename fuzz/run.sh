#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Runs every libFuzzer target of a fuzz build for a while, starting from its committed corpus, and
# prints how many inputs each executed. New inputs go to a scratch corpus, so the committed one
# changes only by hand; a crashing input is kept under BUILD_DIR/artifacts/ for replaying.
# Usage: fuzz/run.sh BUILD_DIR [SECONDS_PER_TARGET]
set -euo pipefail
build=$1
seconds=${2:-10}
corpus=$(cd "$(dirname "$0")" && pwd)/corpus
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$build/artifacts"

status=0
shopt -s nullglob
fuzzers=("$build"/fuzz/*_fuzzer)
[ ${#fuzzers[@]} -gt 0 ] || { echo "no fuzz targets under $build/fuzz" >&2; exit 1; }
for fuzzer in "${fuzzers[@]}"; do
    name=$(basename "$fuzzer" _fuzzer)
    log=$work/$name.log
    mkdir -p "$work/$name"
    if "$fuzzer" -max_total_time="$seconds" -max_len=4096 -timeout=10 -print_final_stats=1 \
        -artifact_prefix="$build/artifacts/$name-" "$work/$name" "$corpus/$name" >"$log" 2>&1; then
        runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
        added=$(sed -n 's/^stat::new_units_added: *//p' "$log")
        printf '%-12s %10s executions in %ss, %s new inputs, no failure\n' "$name" "$runs" "$seconds" "$added"
    else
        tail -n 40 "$log" >&2
        echo "$name: FAILED; replay with $build/fuzz/${name}_replay $build/artifacts/$name-*" >&2
        status=1
    fi
done
exit $status
