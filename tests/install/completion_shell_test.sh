#!/usr/bin/env bash
# Checks the bash completion as a person uses it: an interactive bash in
# tmux, a command line typed, TAB pressed, and the line read back off the
# screen.
#
#   completion_shell_test.sh COMPLETIONS_FOLDER PROGRAMS_FOLDER
set -uo pipefail
completions=$(realpath "$1")
programs=$(realpath "$2")
command -v tmux >/dev/null || { echo "tmux is not installed"; exit 1; }
# shellcheck source=tests/support/tmux_scratch.sh
source "$(dirname "${BASH_SOURCE[0]}")/../support/tmux_scratch.sh" kwndx-completion
cd "$work" || exit 1
failures=0

index() { (cd "$(dirname "$1")" && "$programs/kwndx" --quiet "$(basename "$1")") || exit 1; }
printf '@@INTRO\r\nintro\r\n' >HELP.MSG
printf '@@SPACED\r\ntext\r\n' >'my help.MSG'
printf '@@QUOTED\r\ntext\r\n' >"it's.MSG"
printf '@@DOS\r\ntext\r\n' >DOS.TXT
mkdir sub.d home
printf '@@INSIDE\r\ntext\r\n' >sub.d/IN.MSG
printf '@@HOMELY\r\ntext\r\n' >home/HOME.MSG
for message in HELP.MSG 'my help.MSG' "it's.MSG" DOS.TXT sub.d/IN.MSG home/HOME.MSG; do index "$message"; done

cat >"$work/bashrc" <<EOF
PS1='$ '
PATH=$programs:\$PATH
HOME=$work/home
set -u
source $completions/kwndx-show
source $completions/kwndx
source $completions/kwndx-check
cd $work
EOF
tmux -L "$socket" -f /dev/null new-session -d -x 200 -y 20 "bash --noprofile --rcfile $work/bashrc -i"

# The command line on the screen: the last line that begins with the prompt
# (the screen keeps no spaces at a line's end).
screen_line() { tmux -L "$socket" capture-pane -p | grep '^\$' | tail -n 1; }

# Until the line reads `wanted`, five seconds at most.
wait_for_line() {
    local tries
    for ((tries = 0; tries < 50; tries++)); do
        [[ $(screen_line) == "$1" ]] && return 0
        sleep 0.1
    done
    return 1
}

# expect TYPED SHOWN: types TYPED, presses TAB, then types '#', which shows
# where the completion left the cursor (after a space, or after a folder's
# '/'), and checks that the line reads SHOWN#; then clears the line.
expect() {
    local typed=$1 shown=$2
    tmux -L "$socket" send-keys -l "$typed"
    tmux -L "$socket" send-keys Tab
    tmux -L "$socket" send-keys -l '#'
    if ! wait_for_line "\$ $shown#"; then
        printf 'FAIL: %s<TAB>\n  wanted: $ %s#\n  got:    %s\n' "$typed" "$shown" "$(screen_line)"
        failures=$((failures + 1))
    fi
    tmux -L "$socket" send-keys C-e C-u
    wait_for_line '$'
}

wait_for_line '$' || { echo "the shell did not start"; exit 1; }

expect 'kwndx-show my' 'kwndx-show my\ help.MSG '
expect 'kwndx-check it' "kwndx-check it\\'s.MSG "
expect 'kwndx sub' 'kwndx sub.d/'
expect 'kwndx sub.d/' 'kwndx sub.d/IN.MSG '
expect 'kwndx D' 'kwndx DOS.TXT '
expect 'kwndx-show --charset cp43' 'kwndx-show --charset CP437 '
expect 'kwndx-show HELP ' 'kwndx-show HELP INTRO '
expect "kwndx-show 'my help' " "kwndx-show 'my help' SPACED "
expect 'kwndx-show my\ help.MSG ' 'kwndx-show my\ help.MSG SPACED '
expect "kwndx-show \"it's\" " "kwndx-show \"it's\" QUOTED "
expect 'kwndx-show ~/HOME ' 'kwndx-show ~/HOME HOMELY '
expect 'kwndx-show sub.d/IN ' 'kwndx-show sub.d/IN INSIDE '
expect 'kwndx-show DOS.TXT ' 'kwndx-show DOS.TXT DOS '
expect 'kwndx-show --search x HELP ' 'kwndx-show --search x HELP '

if ((failures)); then
    echo "$failures completion checks in a shell failed"
    exit 1
fi
echo "all completion checks in a shell passed"
