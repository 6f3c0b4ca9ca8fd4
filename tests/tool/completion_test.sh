#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The tool's bash completion, loaded as bash-completion loads it, completes commands and options.
# Usage: completion_test.sh COMPLETION_FILE
set -euo pipefail
# shellcheck source=/dev/null
source /usr/share/bash-completion/bash_completion
# shellcheck source=/dev/null
source "$1"

expect() {  # expect WANTED WORD...: completing the last WORD offers exactly WANTED
    local wanted=$1
    shift
    COMP_WORDS=("$@")
    COMP_CWORD=$(($# - 1))
    COMP_LINE="$*"
    COMP_POINT=${#COMP_LINE}
    COMPREPLY=()
    _quorvane
    if [ "${COMPREPLY[*]}" != "$wanted" ]; then
        echo "completing '$*' offered '${COMPREPLY[*]}', expected '$wanted'" >&2
        exit 1
    fi
}

expect "deal" quorvane de
expect "--threshold" quorvane deal 42 --th
expect "--verify --version" quorvane recover --v
expect "--wait" quorvane recover --w
expect "" quorvane recover --wait ""
expect "" quorvane deal --shares ""
expect "check" quorvane ch
expect "recover reshare" quorvane re
expect "-h" quorvane -h
expect "--shares --stdout --seed" quorvane deal --s
expect "-n --shares -t --threshold -p --prefix -f --force --unverified --wait -q --quiet -h --help --version" quorvane reshare -
expect "--unverified" quorvane reshare --u
expect "-q --quiet -h --help --version" quorvane check -
expect "" quorvane reshare -n ""
expect "words" quorvane wo
expect "recover reshare" quorvane words re
expect "extend" quorvane words ex
expect "--group --group-threshold" quorvane words deal --gr
expect "--passphrase-file --passphrase-prompt" quorvane words recover --pa
expect "-n --count --members -p --prefix --stdout --wait -q --quiet -h --help --version" quorvane words extend -
expect "" quorvane words deal -G ""
expect "-q --quiet -h --help --version" quorvane words check -
