# Sourced by the tests that drive tmux: a scratch folder in `work` and a
# tmux server of their own named by `socket`, both gone (the server's
# socket file too) when the test ends,
# however it ends. A trap covers a pass, a failure and a signal that can be
# caught; a watcher outside the test's process tree covers SIGKILL, which
# ctest sends at its timeout: once the test is gone, it ends the server and
# removes the folder. (The server leaves the tree too: tmux runs it as a
# daemon, so ctest's kill never reaches it.)
#
#   source tmux_scratch.sh NAME    (the server is NAME-PID)
# shellcheck shell=bash
work=$(mktemp -d)
socket="$1-$$"
# Where tmux puts the socket: a server that is ended leaves the file.
socket_file="${TMUX_TMPDIR:-/tmp}/tmux-$(id -u)/$socket"
tmux_scratch_end() {
  tmux -L "$socket" kill-server 2>/dev/null
  rm -rf "$work" "$socket_file"
}
trap tmux_scratch_end EXIT
trap 'exit 130' INT
trap 'exit 143' TERM
trap 'exit 129' HUP
# Started from a subshell that ends at once, the watcher is nobody's child
# in the test's tree; it outlives the test by at most a second.
# shellcheck disable=SC2016 # expanded by the watcher's own shell
(setsid bash -c '
  test=$1 socket=$2 work=$3 socket_file=$4
  while kill -0 "$test" 2>/dev/null; do sleep 1; done
  tmux -L "$socket" kill-server 2>/dev/null
  rm -rf "$work" "$socket_file"' tmux-scratch-watcher "$$" "$socket" "$work" "$socket_file" </dev/null >/dev/null 2>&1 &)
