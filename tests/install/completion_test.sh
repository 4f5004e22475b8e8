#!/usr/bin/env bash
# Checks the bash completion: sources it as bash-completion would, sets
# COMP_WORDS and COMP_CWORD, calls the function that `complete -p` names
# for each program and compares COMPREPLY.
#
#   completion_test.sh COMPLETIONS_FOLDER PROGRAMS_FOLDER
#
# COMPLETIONS_FOLDER holds a file for each program (kwndx, kwndx-check,
# kwndx-show, kwndx-view where it is built); PROGRAMS_FOLDER the programs,
# kwndx-show among them, which the keywords are listed with.
set -uo pipefail
completions=$(realpath "$1")
PATH=$(realpath "$2"):$PATH
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1
failures=0

printf '@@INTRO\r\nintro\r\n@@MY TOPIC\r\ntext\r\n@@MY TOPIC\r\nagain\r\n@@\r\nempty\r\n' >HELP.MSG
cp HELP.MSG other.msg
mkdir sub.d
: >HELP.TXT
setsid -w kwndx HELP </dev/null >/dev/null || exit 1
cp HELP.NDX other.NDX

# expect PROGRAM WORD... -- REPLY...: completes the last word (the last --
# is the one that ends the words).
expect() {
    local -a all=("$@") words=() wanted=()
    local i split=0
    # The last -- ends the words: a word may be -- itself.
    for ((i = 0; i < ${#all[@]}; i++)); do [[ ${all[i]} == -- ]] && split=$i; done
    words=("${all[@]:0:split}")
    wanted=("${all[@]:split+1}")
    # shellcheck source=/dev/null
    source "$completions/${words[0]}" || { echo "cannot source $completions/${words[0]}"; failures=$((failures + 1)); return; }
    local function
    function=$(complete -p "${words[0]}" | sed -n 's/.*-F \([^ ]*\).*/\1/p')
    COMP_WORDS=("${words[@]}")
    COMP_CWORD=$((${#words[@]} - 1))
    COMP_LINE="${words[*]}"
    COMP_POINT=${#COMP_LINE}
    COMPREPLY=()
    "$function" 2>/dev/null
    if [[ "${COMPREPLY[*]}" != "${wanted[*]}" ]]; then
        printf 'FAIL: %s\n  wanted: %s\n  got:    %s\n' "${words[*]}" "${wanted[*]}" "${COMPREPLY[*]}"
        failures=$((failures + 1))
    fi
}

expect kwndx "" -- HELP.MSG HELP.TXT other.msg sub.d
expect kwndx H -- HELP.MSG HELP.TXT
expect kwndx HELP "" -- HELP.NDX other.NDX sub.d
expect kwndx-check --s -- --strict
expect kwndx-check --max -- --max-warnings=
expect kwndx-check --strict "" -- HELP.MSG HELP.TXT other.msg sub.d
expect kwndx-check HELP --strict o -- other.NDX
expect kwndx-show - -- --index --charset --html --title --search --tags --format= --help --version
expect kwndx-show --h -- --html --help
expect kwndx-show --format = j -- json
expect kwndx-show --charset CP43 -- CP437
expect kwndx-show --charset = CP43 -- CP437
expect kwndx-show --index o -- other.NDX
expect kwndx-show HELP "" -- INTRO 'MY\ TOPIC' "''"
expect kwndx-show HELP M -- 'MY\ TOPIC'
expect kwndx-show HELP 'MY\ T' -- 'MY\ TOPIC'
expect kwndx-show --index other.NDX other.msg I -- INTRO
expect kwndx-show --html HELP "" --
expect kwndx-show --search word "" -- HELP.MSG HELP.TXT other.msg sub.d
expect kwndx-show HELP INTRO "" --
# A keyword holding a bidirectional control is offered with it escaped.
printf '@@A\xe2\x80\xaeB\r\ntext\r\n@@C D\xe2\x81\xa6\r\nmore\r\n' >BIDI.MSG
setsid -w kwndx BIDI </dev/null >/dev/null || exit 1
expect kwndx-show BIDI "" -- "A\$'\\xe2\\x80\\xae'B" "C\\ D\$'\\xe2\\x81\\xa6'"
# A keyword with a tab in it is offered whole; one that begins with '-'
# after --, where kwndx-show takes it for a keyword.
printf '@@A\tB\r\ntext\r\n@@-x\r\nmore\r\n' >ODD.MSG
setsid -w kwndx ODD </dev/null >/dev/null || exit 1
expect kwndx-show ODD "" -- "\$'A\\tB'" -x
expect kwndx-show ODD -- - -- -x
expect kwndx-show ODD - -- --index --charset --html --title --search --tags --format= --help --version
# A name with a newline is one name; '*' and '[' in a name are no pattern.
touch $'new\nline.MSG' 'star*.MSG' '[x].MSG' stark.MSG
expect kwndx new -- $'new\nline.MSG'
expect kwndx 'star*' -- 'star*.MSG'
expect kwndx '[' -- '[x].MSG'
# An index that is a named pipe with no writer: nothing offered (a reader
# that waited on it would hang this check).
mkfifo pipe.NDX
expect kwndx-show --index pipe.NDX HELP "" --
# The viewer: its options, then the keywords after the help file.
if [ -e "$completions/kwndx-view" ]; then
    expect kwndx-view - -- --charset --index --help --version
    expect kwndx-view --charset CP43 -- CP437
    expect kwndx-view oth -- other.msg
    expect kwndx-view HELP M -- 'MY\ TOPIC'
    expect kwndx-view --index other.NDX other.msg I -- INTRO
    expect kwndx-view HELP INTRO "" --
fi
# A list that takes longer than the completion waits: nothing offered.
mkdir slow
printf '#!/bin/sh\nprintf "SLOW\\t1\\t\\n"\nexec sleep 3\n' >slow/kwndx-show
chmod +x slow/kwndx-show
PATH=$work/slow:$PATH expect kwndx-show HELP "" --

if ((failures)); then
    echo "$failures completion checks failed"
    exit 1
fi
echo "all completion checks passed"
