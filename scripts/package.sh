#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds the Debian packages for this machine's architecture into build/packages/: libquorvane0
# (and the host library's runtime package), libquorvane-dev, quorvane (the tool) and
# python3-quorvane, all installed under /usr.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/deps.sh
need_packages "${BUILD_PACKAGES[@]}" "${PACKAGE_PACKAGES[@]}"

# CPack gives a package with a shared library postinst and postrm scripts that run ldconfig;
# Debian has the ldconfig trigger for that (the package's triggers file), so they are dropped.
# Usage: use_ldconfig_trigger DEB WORK_DIR
use_ldconfig_trigger() {
    local deb=$1 dir=$2
    rm -rf "$dir"
    dpkg-deb -R "$deb" "$dir"
    if [ -f "$dir/DEBIAN/triggers" ]; then
        for script in postinst postrm; do
            # Only CPack's own script goes: nothing in it but the ldconfig call and its frame.
            if [ -f "$dir/DEBIAN/$script" ] &&
                ! grep -Eqv '^(#!/bin/sh|set -e|if .*; then|fi|[[:space:]]*ldconfig|)$' "$dir/DEBIAN/$script"; then
                rm "$dir/DEBIAN/$script"
            fi
        done
        dpkg-deb --root-owner-group -Zxz --build "$dir" "$deb" >/dev/null
    fi
    rm -rf "$dir"
}

build=build/package
out=build/packages
# Debian's build flags with every hardening feature (CMake reads no CPPFLAGS, so they join
# CXXFLAGS).
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
CXXFLAGS="$(dpkg-buildflags --get CPPFLAGS) $(dpkg-buildflags --get CXXFLAGS)" \
LDFLAGS=$(dpkg-buildflags --get LDFLAGS) \
    cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr \
    -DQUORVANE_WERROR=ON -DQUORVANE_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" -j "$(nproc)"
# Files and folders in the packages get the usual modes, whatever the caller's umask.
umask 022
rm -rf "$out"
mkdir -p "$out"
(cd "$build" && cpack -G DEB -B "$PWD/cpack" >/dev/null)
for deb in "$build"/cpack/*.deb; do
    use_ldconfig_trigger "$deb" "$build/repack"
    mv "$deb" "$out"/
done
ls -l "$out"
