#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Checks the Debian packages of scripts/package.sh as a user of them would: lintian (pedantic)
# passes with no tag left unexplained, everything lies under /usr with no search path of its own
# and no .comment section, the libraries are Multi-Arch: same with shlibs and symbols files, the
# Python module is dh-python's and the static tool names what it carries, and from a scratch root
# holding only the unpacked packages the consumer examples build with find_package and with
# pkg-config, the tool deals and recovers and the Python host imports.
# Usage: package_test.sh PACKAGE_DIR
set -euo pipefail
packages=$(cd "$1" && pwd)
source=$(cd "$(dirname "$0")/../.." && pwd)
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
root=$tmp/root
version=$(sed -n 's/^project(quorvane VERSION \([0-9.]*\).*/\1/p' "$source/CMakeLists.txt")
arch=$(dpkg-architecture -qDEB_HOST_MULTIARCH)
libdir=$root/usr/lib/$arch

fail() {
    echo "package test: $*" >&2
    exit 1
}

expect() {  # expect WANTED COMMAND...: the command prints exactly WANTED as its last line
    local got
    got=$("${@:2}" | tail -n 1)
    [ "$got" = "$1" ] || fail "'${*:2}' printed '$got', expected '$1'"
}

debs=("$packages"/*.deb)
[ -e "${debs[0]}" ] || fail "no .deb files in $packages"

echo "== lintian" >&2
# No error, warning or information tag at all; overrides inside the packages carry the reason for
# each tag they silence, and one that silences nothing is itself reported. Lintian also reads
# machine code as text, where bytes such as "\twtH" look like a misspelt word: a spelling tag for
# a word that no source file holds is such code, not a message, and is only shown.
tags=$(lintian --fail-on none --pedantic --display-info "${debs[@]}" 2>/dev/null) || fail "lintian did not run"
left=()
while IFS= read -r tag; do
    read -r _ _ name word _ <<<"$tag"
    if [ "$name" = spelling-error-in-binary ] &&
        ! grep -rqwF --exclude-dir=node_modules -e "$word" "$source"/{include,src,tools,bindings}; then
        echo "in machine code, not a message: $tag" >&2
    elif [ -n "$tag" ]; then
        left+=("$tag")
    fi
done < <(printf '%s\n' "$tags" | grep -E '^[EWI]: ' || true)
[ ${#left[@]} -eq 0 ] ||
    fail "lintian reports $(printf '\n  %s' "${left[@]}") (lintian --info explains each tag)"

echo "== contents" >&2
for deb in "${debs[@]}"; do
    name=$(dpkg-deb -f "$deb" Package)
    dpkg-deb -c "$deb" | awk '{print $6}' | grep -v '^\./usr/' | grep -v '^\./$' &&
        fail "$name installs outside /usr"
    dpkg-deb -x "$deb" "$root"
    [ -f "$root/usr/share/doc/$name/copyright" ] || fail "$name has no copyright file"
done
# Every lintian override comes after a comment that gives its reason.
for overrides in "$root"/usr/share/lintian/overrides/*; do
    awk '/^[^#]/ && !(prev ~ /^#/ || prev ~ /^[^#]/) { print FILENAME ":" NR ": " $0; bad = 1 }
         { prev = $0 } END { exit bad }' "$overrides" || fail "an override above has no comment with its reason"
done
while IFS= read -r -d '' elf; do
    if readelf -d "$elf" 2>/dev/null | grep -Eq '\((RPATH|RUNPATH)\)'; then
        fail "${elf#"$root"} carries a search path: $(readelf -d "$elf" | grep -E 'R(UN)?PATH')"
    fi
    if readelf -S --wide "$elf" | grep -Eq ' \.comment '; then
        fail "${elf#"$root"} keeps its .comment section"
    fi
done < <(find "$root" -type f -exec sh -c 'head -c 4 "$1" | grep -q ELF' _ {} \; -print0)
# The stripped libraries keep their links, SONAMEs and export tables.
for pair in libquorvane.so:exports.txt libquorvane-host.so:host_exports.txt; do
    cmake -DLIBRARY="$libdir/${pair%:*}" -DVERSION="$version" -DEXPECTED="$source/tests/checks/${pair#*:}" \
        -P "$source/tests/checks/check_linkage.cmake" >/dev/null
done
# Each shared library is in the package named by its SONAME, whose shlibs file points to it.
for lib in "$libdir"/lib*.so; do
    soname=$(readelf -d "$(readlink -f "$lib")" | sed -n 's/.*Library soname: \[\(.*\)\]/\1/p')
    [ "$soname" = "$(basename "$lib").${version%%.*}" ] || fail "$lib has SONAME '$soname'"
    base=$(basename "$lib" .so)
    deb=$(ls "$packages/${base}${version%%.*}_"*.deb) || fail "no package ${base}${version%%.*} for $soname"
    dpkg-deb -e "$deb" "$tmp/control"
    grep -qx "$base ${version%%.*} ${base}${version%%.*} (>= $version)" "$tmp/control/shlibs" ||
        fail "$(basename "$deb"): shlibs is '$(cat "$tmp/control/shlibs")'"
    grep -qx 'activate-noawait ldconfig' "$tmp/control/triggers" || fail "$(basename "$deb") has no ldconfig trigger"
    # The symbols file names the library's whole export table, each symbol with a version.
    [ -f "$tmp/control/symbols" ] || fail "$(basename "$deb") has no symbols file"
    exports=$source/tests/checks/$( [ "$base" = libquorvane ] && echo exports.txt || echo host_exports.txt)
    diff <(sed -n 's/^ \([^ ]*\)@Base [0-9].*/\1/p' "$tmp/control/symbols" | sort) <(sort "$exports") ||
        fail "$(basename "$deb"): its symbols file and tests/${exports##*/} differ (above)"
    [ "$(dpkg-deb -f "$deb" Multi-Arch)" = same ] || fail "$(basename "$deb") is not Multi-Arch: same"
    rm -rf "$tmp/control"
done

echo "== relations" >&2
control() {  # control PACKAGE FIELD: the field of the built package, one relation a line
    dpkg-deb -f "$packages/$1"_*.deb "$2" | tr ',' '\n' | sed 's/^ *//; /^$/d'
}
# dh_python3 writes the interpreter dependency of what pybuild installed (python3:any for pure
# Python 3 code); the module comes from the wheel, with its metadata and without a library of its
# own, which would shadow libquorvane-host0's.
control python3-quorvane Depends | grep -qx 'python3:any' ||
    fail "python3-quorvane depends on '$(control python3-quorvane Depends | paste -sd' ')', not dh_python3's python3:any"
dist=$root/usr/lib/python3/dist-packages
[ -f "$dist/quorvane-$version.dist-info/METADATA" ] || fail "python3-quorvane has no quorvane-$version.dist-info"
if dpkg-deb -c "$packages"/python3-quorvane_*.deb | grep -E '\.so(\.|$)'; then
    fail "python3-quorvane carries a shared library (above)"
fi
# The tool is static: it needs no shared library, so it depends on none through shlibs, and its
# Built-Using names the source packages of the C++ runtime and the C library linked into it.
readelf -d "$root/usr/bin/quorvane" | grep -q '(NEEDED)' && fail "the tool needs a shared library"
if control quorvane Depends | grep -E '^(libc6|libstdc\+\+6|libgcc-s1)\b'; then
    fail "the static tool depends on the shared runtime above"
fi
# libcrypto is opened at run time, which no NEEDED entry shows to shlibs: each package with a
# program or library that names it depends by hand on the package that ships it.
crypto=$(dpkg-query -S '*/libcrypto.so.3' | sed -n 's/^\([^:]*\):[^:]*: .*\/libcrypto\.so\.3$/\1/p' | head -n 1)
[ -n "$crypto" ] || fail "no installed package ships libcrypto.so.3"
for deb in "${debs[@]}"; do
    name=$(dpkg-deb -f "$deb" Package)
    opens=$(dpkg-deb -c "$deb" | awk '{print $6}' | sed 's|^\./|/|' | while read -r file; do
        [ -f "$root$file" ] && [ ! -L "$root$file" ] && head -c 4 "$root$file" | grep -q ELF &&
            grep -qaF libcrypto.so.3 "$root$file" && echo "$file"
    done || true)
    if [ -n "$opens" ] && ! control "$name" Depends | grep -Eq "^$crypto( |$)"; then
        fail "$name: $(echo $opens) open(s) libcrypto.so.3, but it does not depend on $crypto"
    fi
done
expected=$(for file in libstdc++.a libc.a; do
    dpkg-query -S "$(realpath "$(c++ -print-file-name=$file)")" | sed 's/: .*//'
done | xargs dpkg-query -W -f='${source:Package} (= ${source:Version})\n' | sort -u)
diff <(control quorvane Built-Using | sort) <(printf '%s\n' "$expected") >&2 ||
    fail "the tool's Built-Using (<) is not the source packages of its static runtime (>)"

# Nothing outside the scratch root may serve: the loader looks there first, and a library that
# resolves elsewhere fails the check below.
export LD_LIBRARY_PATH=$libdir
from_root() {  # from_root PROGRAM: every libquorvane* the program loads comes from the root
    if ldd "$1" | grep libquorvane | grep -v "=> $libdir/"; then
        fail "$1 loads a libquorvane from outside the scratch root"
    fi
}

echo "== find_package" >&2
mkdir "$tmp/by-cmake" "$tmp/by-pkg-config" "$tmp/by-tool" "$tmp/by-c-cmake" "$tmp/by-c-pkg-config"
cmake -S "$source/examples/consumer" -B "$tmp/cmake-build" -DCMAKE_PREFIX_PATH="$root/usr" \
    -DCMAKE_FIND_USE_PACKAGE_REGISTRY=OFF -DCMAKE_FIND_USE_SYSTEM_PACKAGE_REGISTRY=OFF \
    -DCMAKE_FIND_USE_CMAKE_SYSTEM_PATH=OFF >/dev/null
cmake --build "$tmp/cmake-build" >/dev/null
from_root "$tmp/cmake-build/consumer"
expect "recovered 42" "$tmp/cmake-build/consumer" "$tmp/by-cmake"
# The installed version header is the release's.
test "$("$tmp/cmake-build/consumer" "$tmp/by-cmake" | head -n 1)" = "built against quorvane $version"
from_root "$tmp/cmake-build/host_consumer"
# A folder of its own: a dealing refuses the folder of an earlier one.
expect "recovered 99" "$tmp/cmake-build/host_consumer" "$tmp/by-c-cmake/"

echo "== pkg-config" >&2
# shellcheck disable=SC2046  # the flags are meant to split
c++ -std=c++17 -Wall -Werror "$source/examples/consumer/consumer.cpp" -o "$tmp/consumer" \
    $(PKG_CONFIG_LIBDIR=$libdir/pkgconfig pkg-config --cflags --libs quorvane)
from_root "$tmp/consumer"
expect "recovered 42" "$tmp/consumer" "$tmp/by-pkg-config"
test "$(PKG_CONFIG_LIBDIR=$libdir/pkgconfig pkg-config --modversion quorvane)" = "$version"
# shellcheck disable=SC2046
cc -std=c99 -Wall -Werror "$source/examples/consumer/host_consumer.c" -o "$tmp/host_consumer" \
    $(PKG_CONFIG_LIBDIR=$libdir/pkgconfig pkg-config --cflags --libs quorvane-host)
from_root "$tmp/host_consumer"
expect "recovered 99" "$tmp/host_consumer" "$tmp/by-c-pkg-config/"

echo "== tool" >&2
tool=$root/usr/bin/quorvane
from_root "$tool"
expect "quorvane $version" "$tool" --version
[ -f "$root/usr/share/bash-completion/completions/quorvane" ] || fail "the tool package has no bash completion"
"$tool" deal 1234 --shares 3 --threshold 2 --prefix "$tmp/by-tool" --seed 7 >/dev/null
expect 1234 "$tool" recover --verify "$tmp/by-tool/share-3.txt" "$tmp/by-tool/share-1.txt" "$tmp/by-tool/share-2.txt"

echo "== Python host" >&2
(cd "$tmp" && PYTHONPATH=$root/usr/lib/python3/dist-packages PYTHONDONTWRITEBYTECODE=1 python3 - "$root" "$version" <<'PY'
import ctypes, importlib.metadata, sys, tempfile
import quorvane

root, version = sys.argv[1], sys.argv[2]
assert quorvane.__file__.startswith(root + "/"), quorvane.__file__
assert getattr(quorvane, "__version__", version) == version, quorvane.__version__
# The wheel's metadata, installed beside the module.
assert importlib.metadata.version("quorvane") == version, importlib.metadata.version("quorvane")
with tempfile.TemporaryDirectory() as folder:
    paths = quorvane.deal(4321, 3, 2, folder + "/")
    assert quorvane.recover([quorvane.read_share(p) for p in paths[1:]]).secret == 4321
# A host that dlopens the library by its development name, as ctypes hosts did before.
assert ctypes.CDLL("libquorvane.so").solveInternal
loaded = {line.split()[-1] for line in open("/proc/self/maps") if "libquorvane" in line}
assert loaded and all(path.startswith(root + "/") for path in loaded), loaded
PY
) || fail "the Python host does not work from the scratch root"
echo "packages: lintian clean, scratch root serves the consumers, the tool and the Python host" >&2
