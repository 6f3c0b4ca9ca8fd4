#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Runs the autopkgtests of debian/tests against the packages of scripts/package.sh in a throwaway
# chroot, driven by autopkgtest's chroot server: a root of this machine's Debian release, made by
# mmdebstrap from the apt sources and settings this machine uses, with what the tests need from
# the archive preinstalled (kept as a tarball in build/testbed/, made anew when that list, those
# sources or this script change), unpacked afresh for each test, given /proc and /dev/pts in a
# mount namespace of its own and removed afterwards, so that the machine is left as it was.
# Usage: autopkgtest.sh PACKAGE_DIR
set -euo pipefail
packages=$(cd "$1" && pwd)
source=$(cd "$(dirname "$0")/../.." && pwd)
cache=$source/build/testbed

fail() {
    echo "autopkgtest: $*" >&2
    exit 1
}
[ "$(id -u)" -eq 0 ] || fail "the testbed is a chroot: run this as root"
debs=("$packages"/*.deb)
[ -e "${debs[0]}" ] || fail "no .deb files in $packages"

# What the tests and our packages need from the archive (the testbed reaches no network), and
# apt-utils, with which autopkgtest serves our packages to the testbed's apt.
ours=$(sed -n 's/^Package: //p' "$source/debian/control")
needed=$({
    echo apt-utils
    sed -n 's/^Depends: //p' "$source/debian/tests/control"
    for deb in "${debs[@]}"; do dpkg-deb -f "$deb" Depends; done
} | tr ',' '\n' | sed 's/^ *//; s/[ (|:].*//; /^$/d' | grep -vxF "$ours" | sort -u | paste -sd,)
release=$(. /etc/os-release && echo "$VERSION_CODENAME")
sources=()
for file in /etc/apt/sources.list /etc/apt/sources.list.d/*.list /etc/apt/sources.list.d/*.sources; do
    [ -s "$file" ] && grep -Eq '^[[:space:]]*(deb|Types:)' "$file" && sources+=("$file")
done
[ ${#sources[@]} -gt 0 ] || fail "this machine has no apt sources to make the testbed from"
# The settings by which this machine's apt reaches the archive: a proxy, or a mirror whose
# Release files are not checked for age.
options=()
while IFS= read -r option; do
    options+=("--aptopt=$option")
done < <(apt-config dump | grep -E '^Acquire::(Check-Valid-Until|Check-Date|https?::Proxy) ' || true)

recipe=$(printf '%s\n' "$release" "$needed" "${options[@]}" "$(mmdebstrap --version)" | cat - "${sources[@]}" "$0" |
    sha256sum | cut -c1-16)
tarball=$cache/$release-$recipe.tar
mkdir -p "$cache"
rm -f "$cache"/*.log
if [ ! -f "$tarball" ]; then
    echo "== testbed: $release with $needed (mmdebstrap)" >&2
    rm -rf "$cache"/*.tar "$cache/part"
    mkdir "$cache/part"
    # mmdebstrap tells a tarball by its name's ending.
    # With no apt sources left in it, a run reaches no network: the tests install our packages and
    # what is already there.
    timeout -k 10 900 mmdebstrap --quiet --variant=apt --include="$needed" "${options[@]}" \
        --customize-hook='rm -f "$1/etc/apt/sources.list" "$1"/etc/apt/sources.list.d/*' "$release" \
        "$cache/part/testbed.tar" "${sources[@]}" || fail "mmdebstrap could not make the testbed"
    mv "$cache/part/testbed.tar" "$tarball"
    rmdir "$cache/part"
fi

# The tests' tree: debian/tests and the example sources they build, nothing else of the tree.
work=$(mktemp -d "$cache/run.XXXXXX")
trap 'rm -rf --one-file-system "$work"' EXIT
mkdir -p "$work/tree/debian" "$work/tree/examples"
cp -r "$source/debian/tests" "$work/tree/debian/"
cp -r "$source/examples/consumer" "$work/tree/examples/"

# Each test in a root of its own, unpacked afresh (the chroot server cannot undo one test's
# installs, which would serve the next), all at once. The root is a tmpfs of a mount namespace of
# its own, which ends with the test and takes every mount and file of it along.
run() {  # run TEST: its verdict in $work/TEST/summary, its log in $work/TEST/log
    local dir=$work/$1
    mkdir -p "$dir/root"
    PATH=/usr/sbin:/usr/bin:/sbin:/bin timeout -k 10 600 \
        unshare --mount --propagation private --pid --fork --kill-child bash -ec '
            mount -t tmpfs -o mode=0755,size=4g testbed "$1/root"
            tar -C "$1/root" -xf "$4"
            mount -t proc proc "$1/root/proc"
            mount -t devpts -o newinstance,ptmxmode=0666 devpts "$1/root/dev/pts"
            exec autopkgtest --summary-file="$1/summary" --timeout-test=300 --test-name="$3" "${@:5}" "$2/" \
                -- chroot "$1/root"' _ "$dir" "$work/tree" "$1" "$tarball" "${debs[@]}" >"$dir/log" 2>&1
}
tests=$(sed -n 's/^Tests: //p' "$source/debian/tests/control" | tr ', ' '\n\n')
pids=()
for test in $tests; do
    run "$test" &
    pids+=($!)
done
failed=()
for test in $tests; do
    if ! wait "${pids[0]}"; then
        tail -n 40 "$work/$test/log" >&2
        cp "$work/$test/log" "$cache/$test.log"
        failed+=("$test")
    fi
    pids=("${pids[@]:1}")
    cat "$work/$test/summary" >&2 2>/dev/null || echo "$test: no verdict" >&2
done
[ ${#failed[@]} -eq 0 ] || fail "failed: ${failed[*]} (their logs in build/testbed/)"
echo "autopkgtest: every test passed, each in a fresh chroot" >&2
