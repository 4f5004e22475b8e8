#!/usr/bin/env bash
# The example viewer beside kwndx-show into a pipe: the same bytes for
# every topic of the sample, and the library's words where it fails.
# Usage: viewer_test.sh VIEWER PROGRAMS_FOLDER SAMPLE
set -u
viewer=$1 programs=$2 sample=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

cp "$sample" "$work/HELP.MSG"
cd "$work" || exit 2
TERM=dumb "$programs/kwndx" --quiet HELP </dev/null || fail "kwndx"
for keyword in INTRO FILES EXIT; do
  "$viewer" HELP "$keyword" >viewer.out 2>viewer.err || fail "$keyword: status $?"
  "$programs/kwndx-show" HELP "$keyword" >show.out 2>/dev/null
  cmp -s viewer.out show.out || fail "$keyword: not what kwndx-show prints"
  test -s viewer.err && fail "$keyword: said $(cat viewer.err)"
done

# One line added at the top: the index is out of date.
{ printf 'A new first line\r\n'; cat "$sample"; } >HELP.MSG
"$viewer" HELP FILES >viewer.out 2>viewer.err
status=$?
test "$status" = 1 || fail "stale: status $status"
test -s viewer.out && fail "stale: printed $(cat viewer.out)"
grep -q "out of date" viewer.err || fail "stale: said $(cat viewer.err)"

# Status 1 and these words on standard error.
says() {
  local words=$1
  shift
  "$viewer" "$@" >/dev/null 2>viewer.err
  local status=$?
  if [ "$status" != 1 ] || ! grep -qxF "$words" viewer.err; then fail "$*: status $status, $(cat viewer.err)"; fi
}
says "viewer: NOSUCH: no entry has this keyword" HELP NOSUCH
says "viewer: MISSING.MSG: No such file or directory" MISSING INTRO

test "$failures" = 0 && echo "viewer: all passed"
exit $((failures > 0))
