# Sourced by the scripts: installs the Debian packages they need when one is missing.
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

# The packages every build needs.
BUILD_PACKAGES=(g++ cmake ninja-build binutils libgtest-dev libbenchmark-dev libboost-dev nlohmann-json3-dev pkg-config python3)

# The checks beyond the plain and sanitizer builds: fuzzing with clang's libFuzzer, valgrind.
CHECK_PACKAGES=(clang clang-format libclang-rt-14-dev valgrind)
