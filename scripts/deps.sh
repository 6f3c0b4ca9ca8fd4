# SPDX-License-Identifier: MIT
# Sourced by the scripts: installs the Debian packages they need when one is missing, and
# configures their build folders.
# Usage: need_packages pkg...
need_packages() {
    local missing=()
    for pkg in "$@"; do
        dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed' || missing+=("$pkg")
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    echo "installing: ${missing[*]}" >&2
    local sudo=()
    [ "$(id -u)" -eq 0 ] || sudo=(sudo)
    "${sudo[@]}" apt-get update -qq
    DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
}

# Configures the build folder DIR of this source tree with the generator it was made with (read
# from its CMakeCache.txt, whoever made it: a script, or a README command typed with another -G),
# else with Ninja, so that every script and README command can share build/release.
# Usage: configure DIR [cmake options...]
configure() {
    local dir=$1 generator=Ninja
    shift
    if [ -f "$dir/CMakeCache.txt" ]; then
        generator=$(sed -n 's/^CMAKE_GENERATOR:INTERNAL=//p' "$dir/CMakeCache.txt")
    fi
    cmake -S . -B "$dir" -G "$generator" "$@"
}

# What the library and the tool need to build (scripts/demo.sh).
LIBRARY_PACKAGES=(g++ cmake ninja-build libboost-dev)

# The packages every build of the test command needs.
BUILD_PACKAGES=("${LIBRARY_PACKAGES[@]}" libssl-dev binutils libgtest-dev libbenchmark-dev nlohmann-json3-dev pkg-config python3
    python3-pytest python3-venv python3-mypy)

# The checks beyond the plain and sanitizer builds: fuzzing with clang's libFuzzer, the function
# limits (clang-tidy), valgrind, the manual page (mandoc) and the bash completion.
CHECK_PACKAGES=(clang clang-format clang-tidy libclang-rt-14-dev valgrind mandoc bash-completion)

# Building the Debian packages of debian/ with debhelper and pybuild, checking them
# (scripts/package.sh, tests/checks/package_test.sh) and running their autopkgtests in a chroot made
# from the archive (tests/checks/autopkgtest.sh).
PACKAGE_PACKAGES=(dpkg-dev debhelper dh-python pybuild-plugin-pyproject python3-all file lintian autopkgtest
    mmdebstrap)
