#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds the Debian packages of debian/ with debhelper for this machine's architecture into
# build/packages/: libquorvane0, libquorvane-host0, libquorvane-dev, quorvane (the tool) and
# python3-quorvane, all installed under /usr. The build runs in a copy of the working tree under
# build/debian/, as dpkg-buildpackage writes into its source folder and beside it.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/deps.sh
need_packages "${LIBRARY_PACKAGES[@]}" "${PACKAGE_PACKAGES[@]}"

work=build/debian
out=build/packages
rm -rf "$work" "$out"
mkdir -p "$work/source" "$out"
# The files git tracks or would add (a tarball without git: all but the build folders).
if git rev-parse --git-dir >/dev/null 2>&1; then
    git ls-files -z --cached --others --exclude-standard |
        tar --null --files-from=- --ignore-failed-read -cf - 2>/dev/null
else
    tar --exclude='./build*' -cf - .
fi | tar -C "$work/source" -xf -

log=$work/build.log
# With the system's programs only, as a build daemon has them: pybuild runs the python3 that
# PATH names first, which must be Debian's.
if ! (cd "$work/source" && DEB_BUILD_OPTIONS="parallel=$(nproc) ${DEB_BUILD_OPTIONS:-}" \
    PATH=/usr/sbin:/usr/bin:/sbin:/bin dpkg-buildpackage --build=binary --no-sign) >"$log" 2>&1; then
    tail -n 40 "$log" >&2
    echo "package.sh: dpkg-buildpackage failed (the end of its log above, all of it in $log)" >&2
    exit 1
fi
mv "$work"/*.deb "$out"/
ls -l "$out"
