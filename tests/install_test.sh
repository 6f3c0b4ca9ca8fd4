#!/usr/bin/env bash
# Installs the build into a temporary prefix and uses it as a consumer would: the example built
# with find_package and with pkg-config, and the installed command-line host.
# Usage: install_test.sh BUILD_DIR SOURCE_DIR CMAKE_GENERATOR CXX_COMPILER
set -euo pipefail
build=$1 source=$2 generator=$3 cxx=$4
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
prefix=$tmp/prefix

cmake --install "$build" --prefix "$prefix" >/dev/null
# The public header is the only one installed; nothing private comes along.
test "$(cd "$prefix/include" && find . -type f)" = "./quorvane.h"

expect() {  # expect WANTED COMMAND...: the command prints exactly WANTED as its last line
    local got
    got=$("${@:2}" | tail -n 1)
    if [ "$got" != "$1" ]; then
        echo "'${*:2}' printed '$got', expected '$1'" >&2
        exit 1
    fi
}

echo "== find_package" >&2
mkdir "$tmp/by-cmake" "$tmp/by-pkg-config" "$tmp/by-tool"
cmake -S "$source/examples/consumer" -B "$tmp/cmake-build" -G "$generator" -DCMAKE_CXX_COMPILER="$cxx" \
    -DCMAKE_PREFIX_PATH="$prefix" >/dev/null
cmake --build "$tmp/cmake-build" >/dev/null
expect "recovered 42" "$tmp/cmake-build/consumer" "$tmp/by-cmake"

echo "== pkg-config" >&2
pc=$(find "$prefix" -name quorvane.pc)
export PKG_CONFIG_PATH=${pc%/quorvane.pc}
# shellcheck disable=SC2046  # the flags are meant to split
"$cxx" -std=c++17 "$source/examples/consumer/consumer.cpp" -o "$tmp/consumer" $(pkg-config --cflags --libs quorvane) \
    -Wl,-rpath,"$(pkg-config --variable=libdir quorvane)"
expect "recovered 42" "$tmp/consumer" "$tmp/by-pkg-config"
test "$(pkg-config --modversion quorvane)" = "$(sed -n 's/^project(quorvane VERSION \([0-9.]*\).*/\1/p' "$source/CMakeLists.txt")"

echo "== installed tool, its manual page and bash completion" >&2
expect "wrote $tmp/by-tool/share-1.txt ... $tmp/by-tool/share-3.txt; any 2 of them recover the secret" \
    "$prefix/bin/quorvane" deal 1234 -n 3 -t 2 -p "$tmp/by-tool" --seed 7
expect 1234 "$prefix/bin/quorvane" recover --verify "$tmp/by-tool/share-3.txt" "$tmp/by-tool/share-1.txt" \
    "$tmp/by-tool/share-2.txt"
test -f "$prefix/share/man/man1/quorvane.1"
test -f "$prefix/share/bash-completion/completions/quorvane"
