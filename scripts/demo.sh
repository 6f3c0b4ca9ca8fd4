#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The main job: deal a sample secret into share files in a temporary folder with the command-line
# host, show them, and recover the secret from three of them.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/deps.sh
need_packages "${LIBRARY_PACKAGES[@]}"
# Only the tool: the test suite stays off (test.sh turns it on), with its checks for test tools.
configure build/release -DCMAKE_BUILD_TYPE=Release -DQUORVANE_BUILD_TESTS=OFF >/dev/null
cmake --build build/release -j "$(nproc)" --target quorvane_tool >/dev/null
quorvane=./build/release/tools/quorvane
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT

echo "\$ quorvane deal 42 --shares 5 --threshold 3 --prefix $dir/"
"$quorvane" deal 42 --shares 5 --threshold 3 --prefix "$dir/"
for x in 1 2 3 4 5; do
    printf '\n== share-%s.txt\n' "$x"
    cat "$dir/share-$x.txt"
    echo
done
echo
echo "\$ quorvane recover share-5.txt share-2.txt share-4.txt"
"$quorvane" recover "$dir/share-5.txt" "$dir/share-2.txt" "$dir/share-4.txt"
