#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Runs each shell, Python and JavaScript block of README.md (```sh, ```bash, ```python, ```js) as
# written, in order, each from the root of a fresh clone of this repository's committed state, so
# a README example that stops working fails; afterwards the clone must be as clean as it was
# (`git status` shows nothing), so that no block leaves its files in a reader's clone, and the
# README's build must have kept the tests (the demo builds elsewhere). A block
# right after a line `<!-- readme-test: skip (reason) -->` is not run (it installs into the
# system).
# Usage: readme_test.sh
set -euo pipefail
cd "$(dirname "$0")/.."
repo=$PWD
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

git clone --quiet "$repo" "$tmp/clone"
mkdir "$tmp/blocks" "$tmp/home"
npm_cache=${npm_config_cache:-$HOME/.npm}

# Writes block N to blocks/N.<language> (sh, python or js), its first line number to
# blocks/N.line; a skipped block gets only its line number.
awk -v dir="$tmp/blocks" '
    /^```(sh|bash|python|js)$/ && !inblock {
        inblock = 1; n++; language = substr($0, 4); if (language == "bash") language = "sh"
        file = marked ? "" : dir "/" n "." language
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
    block=$(ls "$tmp/blocks/$n".* | grep -v '\.line$' || true)
    if [ -z "$block" ]; then
        skipped=$((skipped + 1))
        continue
    fi
    # Python blocks run in the virtual environment that the README makes (venv/), JavaScript ones
    # in the npm project it makes in the home folder (~/my-app), shell ones in the clone.
    case $block in
        *.python) run=(venv/bin/python "$block") where=$tmp/clone ;;
        *.js) run=(node -e "$(cat "$block")") where=$tmp/home/my-app ;;  # require() looks from there
        *) run=(bash -euo pipefail "$block") where=$tmp/clone ;;
    esac
    # The blocks run with the caller's PATH, so whatever python3 or node comes first on it is the
    # one they use, as it would be for a user; their home is a scratch one, so what they install
    # there (~/.local) goes with it. npm keeps the caller's download cache.
    if ! (cd "$where" && HOME=$tmp/home npm_config_cache=$npm_cache "${run[@]}") >"$tmp/log" 2>&1; then
        cat "$tmp/log" >&2
        echo "README.md:$line: this block failed in a fresh clone:" >&2
        cat "$block" >&2
        exit 1
    fi
    ran=$((ran + 1))
done
[ "$ran" -gt 0 ] || { echo "README.md has no block to run" >&2; exit 1; }
# The README's build keeps the test programs, whatever a block before it configured.
if ! compgen -G "$tmp/clone/build/release/tests/*_test" >/dev/null; then
    echo "README.md: after its blocks build/release holds no test programs (configured without tests?)" >&2
    exit 1
fi
left=$(git -C "$tmp/clone" status --porcelain)
if [ -n "$left" ]; then
    echo "README.md: its blocks left these in the clone (git status):" >&2
    echo "$left" >&2
    exit 1
fi
echo "README blocks: $ran ran, $skipped skipped" >&2
