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
check() {
    # The compiler's own warnings are the build's business (-w); only the limits are reported.
    find src tools -name '*.cpp' -print0 | sort -z |
        xargs -0 -n 4 -P "$(nproc)" clang-tidy -p "$dir" --quiet --extra-arg=-w 2>/dev/null
}
if ! check; then
    echo "tidy.sh: a function of src/ or tools/ is over the limits above" >&2
    exit 1
fi
echo "function limits: passed" >&2
