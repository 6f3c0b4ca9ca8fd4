#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Every tracked source file names its license in its first line (its second, after a #! line).
# Usage: spdx.sh --check   list the files that lack the line; exit 1 if any does
#        spdx.sh --add     put the line at the top of each of them, in the file's comment syntax
set -euo pipefail
cd "$(dirname "$0")/.."

readonly TAG="SPDX-License-Identifier: MIT"

# The comment that carries the tag in FILE, or nothing when FILE is not a source file.
tag_line() {
    local file=$1
    case "$file" in
        *.cpp | *.cc | *.c | *.h | *.hpp | *.js | *.mjs | *.cjs | *.ts) echo "// $TAG" ;;
        *.map | *.h.in) echo "/* $TAG */" ;;
        *.[1-9]) echo ".\\\" $TAG" ;;
        *.sh | *.bash | *.bash-completion | *.py | *.cmake | *.cmake.in | *.pc.in | */CMakeLists.txt | CMakeLists.txt | *.toml)
            echo "# $TAG" ;;
        *)
            # Scripts without an extension (.ci/run) are known by their #! line.
            if head -c 2 "$file" 2>/dev/null | grep -q '^#!'; then echo "# $TAG"; fi ;;
    esac
}

has_tag() {
    local file=$1 first
    first=$(head -n 1 "$file")
    if [[ $first == '#!'* ]]; then
        sed -n 2p "$file" | grep -qF "$TAG"
    else
        grep -qF "$TAG" <<<"$first"
    fi
}

add_tag() {
    local file=$1 line=$2 tmp
    tmp=$(mktemp "$file.XXXXXX")
    if [[ $(head -c 2 "$file") == '#!' ]]; then
        { head -n 1 "$file"; printf '%s\n' "$line"; tail -n +2 "$file"; } >"$tmp"
    else
        { printf '%s\n' "$line"; cat "$file"; } >"$tmp"
    fi
    chmod --reference="$file" "$tmp"
    mv "$tmp" "$file"
}

mode=${1:-}
if [[ $mode != --check && $mode != --add ]]; then
    echo "usage: spdx.sh --check | --add" >&2
    exit 2
fi
missing=0
while IFS= read -r -d '' file; do
    [ -f "$file" ] && [ ! -L "$file" ] || continue
    line=$(tag_line "$file")
    [ -n "$line" ] || continue
    has_tag "$file" && continue
    if [ "$mode" = --add ]; then
        add_tag "$file" "$line"
        echo "added: $file"
    else
        echo "no '$TAG' line: $file" >&2
        missing=$((missing + 1))
    fi
done < <(git ls-files -z)
if [ "$missing" -gt 0 ]; then
    echo "$missing tracked source files lack the license line; run: bash scripts/spdx.sh --add" >&2
    exit 1
fi
