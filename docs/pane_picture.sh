# Sourced by the scripts that make the README's pictures of a program in
# a tmux pane: `root`, `build` (the script's first argument, build/ by
# default), a scratch folder `work` that holds the sample help, and a tmux
# server of the script's own, gone with the folder when the script ends.
# `pane COMMAND` starts COMMAND in `work` in an 80x24 window, `keys` types
# in it, and `shoot NAME` shoots the pane as docs/NAME (docs/shoot_pane.sh).
#
#   source pane_picture.sh "$@"
# shellcheck shell=bash
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
# shellcheck disable=SC2034 # for the script that sources this
build=$(realpath "${1:-$root/build}")
work=$(mktemp -d)
socket="kwndx-picture-$$"
trap 'tmux -L "$socket" kill-server 2>/dev/null; rm -rf "$work"' EXIT
cp "$root/examples/HELP.MSG" "$work/"
pane() {
  tmux -L "$socket" -f /dev/null new-session -d -s picture -x 80 -y 24 \
    "cd '$work' && env TERM=screen LANG=C.UTF-8 $1; sleep 30"
  tmux -L "$socket" set-option -t picture status off >/dev/null
}
keys() { tmux -L "$socket" send-keys -t picture "$@"; }
shoot() {
  tmux -L "$socket" capture-pane -p -e -t picture >"$work/screen.txt"
  bash "$root/docs/shoot_pane.sh" "$work/screen.txt" "$root/docs/$1" "$work"
}
