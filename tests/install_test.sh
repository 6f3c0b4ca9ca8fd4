#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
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

echo "== installed links and SONAMEs" >&2
check_linkage() {  # check_linkage LIBRARY_NAME EXPORT_LIST
    cmake -DLIBRARY="$(find "$prefix" -name "$1")" -DVERSION="$version" -DEXPECTED="$source/tests/$2" \
        -P "$source/tests/check_linkage.cmake" >/dev/null
}
check_linkage libquorvane.so exports.txt
check_linkage libquorvane-host.so host_exports.txt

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

echo "== C host interface" >&2
libdir=$(dirname "$(find "$prefix" -name 'libquorvane-host.so')")
cat >"$tmp/host.c" <<'EOF'
#include <quorvane_host.h>
#include <stdio.h>
int main(int argc, char** argv) {
    char names[2][4096];
    const char* paths[2] = {names[0], names[1]};
    int64_t secret = 0;
    int verified = 0;
    quorvane_error error;
    (void)argc;
    quorvane_seed(7);
    if (quorvane_deal(99, 2, 2, argv[1], 0, &error) != QUORVANE_OK ||
        quorvane_share_file_name(argv[1], 1, names[0], sizeof names[0], &error) != QUORVANE_OK ||
        quorvane_share_file_name(argv[1], 2, names[1], sizeof names[1], &error) != QUORVANE_OK ||
        quorvane_recover_files(paths, 2, &secret, &verified, &error) != QUORVANE_OK) {
        return 1;
    }
    printf("recovered %lld\n", (long long)secret);
    return 0;
}
EOF
mkdir "$tmp/by-c" "$tmp/by-c-cmake" "$tmp/c-project"
cc -std=c99 -Wall -Wextra -Werror -pedantic "$tmp/host.c" -o "$tmp/host" -I"$prefix/include" \
    -L"$libdir" -lquorvane-host -Wl,-rpath,"$libdir"
expect "recovered 99" "$tmp/host" "$tmp/by-c/"
# The same program through find_package, as the target quorvane::host.
cp "$tmp/host.c" "$tmp/c-project/"
cat >"$tmp/c-project/CMakeLists.txt" <<'EOF'
cmake_minimum_required(VERSION 3.20)
project(host_consumer LANGUAGES C)
find_package(quorvane REQUIRED)
add_executable(host host.c)
target_link_libraries(host PRIVATE quorvane::host)
EOF
cmake -S "$tmp/c-project" -B "$tmp/c-build" -G "$generator" -DCMAKE_PREFIX_PATH="$prefix" >/dev/null
cmake --build "$tmp/c-build" >/dev/null
expect "recovered 99" "$tmp/c-build/host" "$tmp/by-c-cmake/"

echo "== installed tool, its manual page and bash completion" >&2
expect "wrote $tmp/by-tool/share-1.txt ... $tmp/by-tool/share-3.txt; any 2 of them recover the secret" \
    "$prefix/bin/quorvane" deal 1234 -n 3 -t 2 -p "$tmp/by-tool" --seed 7
expect 1234 "$prefix/bin/quorvane" recover --verify "$tmp/by-tool/share-3.txt" "$tmp/by-tool/share-1.txt" \
    "$tmp/by-tool/share-2.txt"
compgen -G "$prefix/share/man/man1/quorvane.1*" >/dev/null  # compressed or not
# The tool carries the library's code and its runtime: it loads no shared object at all.
if readelf -d "$prefix/bin/quorvane" | grep -E 'R(UN)?PATH|NEEDED|INTERP'; then
    echo "the installed tool loads shared objects" >&2
    exit 1
fi
test -f "$prefix/share/bash-completion/completions/quorvane"
