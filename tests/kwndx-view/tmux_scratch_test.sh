#!/usr/bin/env bash
# The tests that drive tmux leave nothing behind: no tmux server and no
# scratch folder outlives a test that passes, fails, is stopped by SIGTERM
# or is killed (SIGKILL, as ctest kills a test at its timeout). A small
# test of support/tmux_scratch.sh's own ends each way; viewer_terminal_test.sh is
# killed in the middle of its sessions.
#
#   tmux_scratch_test.sh PROGRAMS_FOLDER
set -uo pipefail
programs=$(realpath "$1")
here=$(dirname "$(realpath "${BASH_SOURCE[0]}")")
command -v tmux >/dev/null || { echo "tmux is not installed"; exit 1; }
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# A test as small as can be: a server and a session, a file in the
# scratch folder, then the end asked for: "pass", "fail", or a wait to be
# stopped.
small_test=$(mktemp)
trap 'rm -f "$small_test"' EXIT
cat >"$small_test" <<EOF
source "$here/../support/tmux_scratch.sh" kwndx-small
tmux -L "\$socket" -f /dev/null new-session -d -s small "sleep 600"
touch "\$work/scratch"
case \$1 in pass) exit 0 ;; fail) exit 1 ;; *) while :; do sleep 0.1; done ;; esac
EOF

# Runs TEST (the small one with its end, or the viewer's) with its scratch
# folder and tmux's sockets in a folder of this test's; `how` is "pass",
# "fail", or a signal sent `after` seconds after its first session is up.
# Then waits up to 5 s for both to be gone.
left_behind() {
  local how=$1 after=$2 place
  shift 2
  place=$(mktemp -d)
  mkdir "$place/sockets"
  TMPDIR=$place TMUX_TMPDIR=$place/sockets bash "$@" >"$place.log" 2>&1 &
  local test=$!
  if [ "$how" = pass ] || [ "$how" = fail ]; then
    wait "$test"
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
    sockets=$(find "$place/sockets" -type s | wc -l)
    scratch=$(find "$place" -mindepth 1 -maxdepth 1 ! -name sockets | wc -l)
    [ "$servers" = 0 ] && [ "$scratch" = 0 ] && [ "$sockets" = 0 ] && break
    tries=$((tries + 1))
    if [ $tries -gt 50 ]; then
      [ "$servers" = 0 ] || fail "$how: a tmux server outlived the test"
      [ "$scratch" = 0 ] || fail "$how: the scratch folder outlived the test: $(ls "$place")"
      [ "$sockets" = 0 ] || [ "$servers" != 0 ] || fail "$how: the server's socket file outlived the test"
      break
    fi
    sleep 0.1
  done
  for sock in "$place"/sockets/*/*; do [ -S "$sock" ] && tmux -S "$sock" kill-server 2>/dev/null; done
  rm -rf "$place" "$place.log"
}

left_behind pass 0 "$small_test" pass
left_behind fail 0 "$small_test" fail
left_behind TERM 0.5 "$small_test" wait
left_behind KILL 0.5 "$small_test" wait
left_behind KILL 2 "$here/viewer_terminal_test.sh" "$programs"
[ $failures = 0 ] && echo "nothing outlived the test"
exit $((failures > 0))
