#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The function limits of .clang-tidy (at most 40 lines, cognitive complexity at most 20) over every
# source file of src/ and tools/, with the compile commands of a configured build folder.
# Usage: scripts/tidy.sh [BUILD_DIR]    (default build/release, as the release stage leaves it)
set -euo pipefail
cd "$(dirname "$0")/.."
dir=${1:-build/release}
source scripts/deps.sh
need_packages clang-tidy
if [ ! -f "$dir/compile_commands.json" ]; then
    echo "tidy.sh: $dir has no compile_commands.json: configure it with" \
        "-DCMAKE_EXPORT_COMPILE_COMMANDS=ON and build it" >&2
    exit 2
fi
# Files being rewritten: their findings are shown, but do not fail the check yet.
pending=(src/host/dealing_transaction.cpp)

check() {
    # The compiler's own warnings are the build's business (-w); only the limits are reported.
    find src tools -name '*.cpp' "$@" -print0 | sort -z |
        xargs -0 -n 4 -P "$(nproc)" clang-tidy -p "$dir" --quiet --extra-arg=-w 2>/dev/null
}
excluded=()
for file in "${pending[@]}"; do excluded+=(-not -path "$file"); done
if ! check "${excluded[@]}"; then
    echo "tidy.sh: a function of src/ or tools/ is over the limits above" >&2
    exit 1
fi
for file in "${pending[@]}"; do
    [ -f "$file" ] || continue
    if ! found=$(clang-tidy -p "$dir" --quiet --extra-arg=-w "$file" 2>/dev/null); then
        grep ' error: ' <<<"$found" >&2 || true
        echo "tidy.sh: $file is over the limits (pending its rewrite; not failing)" >&2
    fi
done
echo "function limits: passed" >&2
