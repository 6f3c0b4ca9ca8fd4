#!/usr/bin/env bash
# The main job: deal a sample secret into share files in a temporary folder, show them, recover it.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/deps.sh
need_packages "${BUILD_PACKAGES[@]}"
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build/release -j "$(nproc)" >/dev/null
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
./build/release/examples/deal_and_recover "$dir" 42
