#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Installs the build into a temporary prefix and uses it as a consumer would: the examples (C++
# over libquorvane, C over libquorvane-host) built with find_package and with pkg-config, and the
# installed command-line host.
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
    cmake -DLIBRARY="$(find "$prefix" -name "$1")" -DVERSION="$version" -DEXPECTED="$source/tests/checks/$2" \
        -P "$source/tests/checks/check_linkage.cmake" >/dev/null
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
# The C example, built with the flags of quorvane-host.pc alone, then by hand.
host=$source/examples/consumer/host_consumer.c
mkdir "$tmp/by-c-cmake" "$tmp/by-c-pkg-config" "$tmp/by-c"
expect "recovered 99" "$tmp/cmake-build/host_consumer" "$tmp/by-c-cmake/"
# shellcheck disable=SC2046  # the flags are meant to split
cc -std=c99 -Wall -Wextra -Werror -pedantic "$host" -o "$tmp/host-pc" $(pkg-config --cflags --libs quorvane-host) \
    -Wl,-rpath,"$(pkg-config --variable=libdir quorvane-host)"
expect "recovered 99" "$tmp/host-pc" "$tmp/by-c-pkg-config/"
test "$(pkg-config --modversion quorvane-host)" = "$version"
libdir=$(dirname "$(find "$prefix" -name 'libquorvane-host.so')")
cc -std=c99 -Wall -Wextra -Werror -pedantic "$host" -o "$tmp/host" -I"$prefix/include" \
    -L"$libdir" -lquorvane-host -Wl,-rpath,"$libdir"
expect "recovered 99" "$tmp/host" "$tmp/by-c/"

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
