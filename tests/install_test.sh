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
# The public headers are the only ones installed; nothing private comes along.
test "$(cd "$prefix/include" && find . -type f | sort | tr '\n' ' ')" = "./quorvane.h ./quorvane_host.h "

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

echo "== installed tool" >&2
expect "wrote $tmp/by-tool/share-1.txt ... $tmp/by-tool/share-3.txt; any 2 of them recover the secret" \
    "$prefix/bin/quorvane" deal 1234 --shares 3 --threshold 2 --prefix "$tmp/by-tool" --seed 7
expect 1234 "$prefix/bin/quorvane" recover "$tmp/by-tool/share-3.txt" "$tmp/by-tool/share-1.txt"
