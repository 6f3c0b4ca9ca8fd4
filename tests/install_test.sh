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
# Only public headers are installed (those of include/ and the generated version header), nothing
# private comes along.
for header in $(cd "$prefix/include" && find . -type f); do
    if [ ! -e "$source/include/$header" ] && [ "$header" != ./quorvane_version.h ]; then
        echo "installed header $header is not a public one" >&2
        exit 1
    fi
done
test -e "$prefix/include/quorvane_version.h"
version=$(sed -n 's/^project(quorvane VERSION \([0-9.]*\).*/\1/p' "$source/CMakeLists.txt")

echo "== installed links and SONAME" >&2
cmake -DLIBRARY="$(find "$prefix" -name libquorvane.so)" -DVERSION="$version" \
    -DEXPECTED="$source/tests/exports.txt" -P "$source/tests/check_linkage.cmake" >/dev/null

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
test "$(pkg-config --modversion quorvane)" = "$version"

echo "== installed tool" >&2
expect "wrote $tmp/by-tool/share-1.txt ... $tmp/by-tool/share-3.txt; any 2 of them recover the secret" \
    "$prefix/bin/quorvane" deal 1234 --shares 3 --threshold 2 --prefix "$tmp/by-tool" --seed 7
expect 1234 "$prefix/bin/quorvane" recover "$tmp/by-tool/share-3.txt" "$tmp/by-tool/share-1.txt"
