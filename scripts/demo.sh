#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The main job: deal a sample secret into share files in a temporary folder with the command-line
# host, show them, and recover the secret from three of them.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/deps.sh
need_packages "${LIBRARY_PACKAGES[@]}"
# Only the tool, in a build folder of its own: the test suite stays off here (no test tools
# needed), and build/release keeps the options the README's build and test.sh give it.
configure build/demo -DCMAKE_BUILD_TYPE=Release -DQUORVANE_BUILD_TESTS=OFF >/dev/null
cmake --build build/demo -j "$(nproc)" --target quorvane_tool >/dev/null
quorvane=./build/demo/tools/quorvane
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
