#!/usr/bin/env bash
# The tests that drive tmux leave nothing behind: no tmux server and no
# scratch folder outlives viewer_terminal_test.sh, whether it passes, is
# stopped by SIGTERM, or is killed (SIGKILL, as ctest kills a test at its
# timeout) in the middle of its sessions.
#
#   tmux_scratch_test.sh PROGRAMS_FOLDER
set -uo pipefail
programs=$(realpath "$1")
here=$(dirname "$(realpath "${BASH_SOURCE[0]}")")
command -v tmux >/dev/null || { echo "tmux is not installed"; exit 1; }
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# Runs the viewer's test with its scratch folder and tmux's sockets in a
# folder of this test's; `how` is "pass", or a signal sent after `after`
# seconds. Then waits up to 5 s for both to be gone.
left_behind() {
  local how=$1 after=${2:-0} place
  place=$(mktemp -d)
  mkdir "$place/sockets"
  TMPDIR=$place TMUX_TMPDIR=$place/sockets bash "$here/viewer_terminal_test.sh" "$programs" >"$place.log" 2>&1 &
  local test=$!
  if [ "$how" = pass ]; then
    wait "$test" || { fail "pass: the viewer's test failed"; cat "$place.log"; }
  else
    # The first session is up once a tmux socket is there.
    local tries=0
    until compgen -G "$place/sockets/*/*" >/dev/null || [ $tries -gt 100 ]; do sleep 0.1; tries=$((tries + 1)); done
    sleep "$after"
    kill -"$how" "$test"
    wait "$test" 2>/dev/null
  fi
  local tries=0 servers scratch
  while :; do
    servers=0
    for sock in "$place"/sockets/*/*; do
      [ -S "$sock" ] && tmux -S "$sock" list-sessions >/dev/null 2>&1 && servers=$((servers + 1))
    done
    scratch=$(find "$place" -mindepth 1 -maxdepth 1 ! -name sockets | wc -l)
    [ "$servers" = 0 ] && [ "$scratch" = 0 ] && break
    tries=$((tries + 1))
    if [ $tries -gt 50 ]; then
      [ "$servers" = 0 ] || fail "$how: a tmux server outlived the test"
      [ "$scratch" = 0 ] || fail "$how: the scratch folder outlived the test: $(ls "$place")"
      break
    fi
    sleep 0.1
  done
  for sock in "$place"/sockets/*/*; do [ -S "$sock" ] && tmux -S "$sock" kill-server 2>/dev/null; done
  rm -rf "$place" "$place.log"
}

left_behind KILL 2
left_behind TERM 2
left_behind pass
[ $failures = 0 ] && echo "nothing outlived the test"
exit $((failures > 0))
