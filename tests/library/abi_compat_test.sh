#!/usr/bin/env bash
# A program built against libkwndx 1.0 (its header and its library, as
# they stood at the release) runs unchanged against this library: the
# example viewer of 1.0, linked against 1.0, gives the same bytes and the
# same statuses with this library loaded in 1.0's place, and what
# kwndx-show prints. Without 1.0 in the clone's history, the viewer is
# built from 1.0's header and source kept in tests/library/abi_1_0/ against this
# library, and prints what kwndx-show prints.
# Usage: abi_compat_test.sh SOURCE_ROOT BUILD_FOLDER SCRATCH_FOLDER
set -euo pipefail
root=$1 build=$2 scratch=$3
release=7992fe0 # libkwndx 1.0
kept="$root/tests/library/abi_1_0" # 1.0's header and example viewer, as released
mkdir -p "$scratch"
old="$scratch/libkwndx-1.0"
rm -rf "$old" && mkdir -p "$old"
# 1.0's library is built from the release where the clone has it; a clone
# without that history (git clone --depth 1, a source package) builds the
# 1.0 viewer from the copies kept in the tree, against this library alone.
with_release=false
if git -C "$root" cat-file -e "$release^{commit}" 2>/dev/null; then
  with_release=true
  git -C "$root" archive "$release" | tar -x -C "$old"
  if ! cmp "$old/libkwndx/kwndx.h" "$kept/kwndx.h" || ! cmp "$old/examples/viewer.c" "$kept/viewer.c"; then
    echo "tests/library/abi_1_0/ is not 1.0's header and viewer"; exit 1
  fi
  cmake -S "$old" -B "$old/build" -DKWNDX_BUILD_TESTS=OFF >/dev/null
  cmake --build "$old/build" -j "$(nproc)" --target kwndx_shared >/dev/null
  link_folder="$old/build"
else
  echo "libkwndx 1.0 ($release) is not in this clone's history: the 1.0 viewer from tests/library/abi_1_0/, against this library"
  link_folder=$(dirname "$(find "$build" -maxdepth 1 -name 'libkwndx.so' | head -1)")
fi
cc -std=c99 -Wall -Werror "$kept/viewer.c" -I "$kept" -L "$link_folder" -lkwndx -o "$scratch/viewer-1.0"
# It asks for 1.0's names alone.
if objdump -T "$scratch/viewer-1.0" | grep kwndx_ | grep -v 'KWNDX_1\.0'; then
  echo "the 1.0 viewer binds names of another version"; exit 1
fi
new_library=$(dirname "$(find "$build" -maxdepth 1 -name 'libkwndx.so.1' | head -1)")
work="$scratch/work"
rm -rf "$work" && mkdir -p "$work"
cp "$root/examples/HELP.MSG" "$work/HELP.MSG"
(cd "$work" && TERM=dumb "$build/kwndx" --quiet HELP </dev/null)
{ printf 'A new first line\r\n'; cat "$root/examples/HELP.MSG"; } >"$work/STALE.MSG"
cp "$work/HELP.NDX" "$work/STALE.NDX"
failures=0
run() { # LIBRARY_FOLDER ARGUMENTS...: "status", then the bytes out and err
  local library=$1
  shift
  local status=0
  (cd "$work" && LD_LIBRARY_PATH=$library "$scratch/viewer-1.0" "$@" >"$work/out" 2>"$work/err") || status=$?
  printf '%s\n' "$status"
  cat "$work/out" "$work/err"
}
if $with_release; then
  for arguments in "HELP INTRO" "HELP FILES" "HELP EXIT" "HELP NOSUCH" "STALE FILES" "MISSING INTRO" "HELP"; do
    # shellcheck disable=SC2086
    with_old=$(run "$old/build" $arguments | od -c)
    # shellcheck disable=SC2086
    with_new=$(run "$new_library" $arguments | od -c)
    if [ "$with_old" != "$with_new" ]; then
      echo "FAIL: viewer $arguments: 1.1 gives other bytes than 1.0"
      diff <(echo "$with_old") <(echo "$with_new") | head -20
      failures=$((failures + 1))
    fi
  done
fi
# And with 1.1 loaded, it prints what kwndx-show prints.
LD_LIBRARY_PATH=$new_library bash "$root/tests/library/viewer_test.sh" "$scratch/viewer-1.0" "$build" "$root/examples/HELP.MSG" ||
  failures=$((failures + 1))
test "$failures" = 0 && echo "the 1.0 viewer runs unchanged against this library"
exit $((failures > 0))
