#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Runs each shell block of README.md (```sh or ```bash) as written, in order, in a fresh clone of
# this repository's committed state, so a README example that stops working fails. A block right
# after a line `<!-- readme-test: skip (reason) -->` is not run.
# Usage: readme_test.sh
set -euo pipefail
cd "$(dirname "$0")/.."
repo=$PWD
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

git clone --quiet "$repo" "$tmp/clone"
mkdir "$tmp/blocks"

# Writes block N to blocks/N.sh, its first line number to blocks/N.line; a skipped block gets
# only its line number.
awk -v dir="$tmp/blocks" '
    /^```(sh|bash)$/ && !inblock { inblock = 1; n++; file = marked ? "" : dir "/" n ".sh"
                                   print NR + 1 > (dir "/" n ".line"); close(dir "/" n ".line")
                                   if (file != "") printf "" > file
                                   next }
    /^```$/ && inblock            { inblock = 0; if (file != "") close(file); marked = 0; next }
    inblock                       { if (file != "") print >> file; next }
    /^<!-- readme-test: skip/     { marked = 1; next }
    /[^[:space:]]/                { marked = 0 }
' "$tmp/clone/README.md"

ran=0 skipped=0
for n in $(cd "$tmp/blocks" && ls ./*.line | sed 's/[^0-9]//g' | sort -n); do
    line=$(cat "$tmp/blocks/$n.line")
    if [ ! -f "$tmp/blocks/$n.sh" ]; then
        skipped=$((skipped + 1))
        continue
    fi
    # The README speaks of a Debian machine: its blocks get Debian's default PATH, so programs
    # installed elsewhere on this one (a pyenv python3, say) neither stand in for nor break Debian's.
    if ! (cd "$tmp/clone" && PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin \
        bash -euo pipefail "$tmp/blocks/$n.sh") >"$tmp/log" 2>&1; then
        cat "$tmp/log" >&2
        echo "README.md:$line: this block failed in a fresh clone:" >&2
        cat "$tmp/blocks/$n.sh" >&2
        exit 1
    fi
    ran=$((ran + 1))
done
[ "$ran" -gt 0 ] || { echo "README.md has no shell block to run" >&2; exit 1; }
echo "README blocks: $ran ran, $skipped skipped" >&2
