#!/usr/bin/env bash
# What a user of the library builds, against an installed tree: a C
# program with pkg-config, a CMake project with find_package(kwndx) and
# kwndx_add_index (made, then left alone, then made again after the
# message file changes; with CHECK, failing on a warning), and the Python
# module's tests.
# Usage: consumers_test.sh PREFIX SOURCE_DIR
#   PREFIX the installed tree (a prefix, or usr/ of an unpacked package)
set -euo pipefail
prefix=$(cd "$1" && pwd)
source_dir=$(cd "$2" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
libdir=$(dirname "$(find "$prefix" -name libkwndx.so.1 | head -1)")
export PATH="$prefix/bin:$PATH" LD_LIBRARY_PATH="$libdir" TERM=dumb
step() { printf -- '-- %s\n' "$*"; }

step "pkg-config, from $prefix"
export PKG_CONFIG_PATH="$libdir/pkgconfig"
pkg-config --modversion kwndx
# shellcheck disable=SC2046 # the flags are words
cc -std=c99 -Wall -Wextra -Wpedantic -Werror "$source_dir/examples/viewer.c" $(pkg-config --cflags --libs kwndx) \
  -o "$work/viewer"
cp "$source_dir/examples/HELP.MSG" "$work/HELP.MSG"
(cd "$work" && kwndx --quiet HELP </dev/null && ./viewer HELP FILES >viewer.out && kwndx-show HELP FILES >show.out &&
  cmp viewer.out show.out)

step "CMake: find_package(kwndx) and kwndx_add_index"
project=$work/project
mkdir "$project"
cp "$source_dir/tests/install/consumer/CMakeLists.txt" "$source_dir/examples/viewer.c" "$source_dir/examples/HELP.MSG" \
  "$project/"
cmake -S "$project" -B "$project/build" -DCMAKE_PREFIX_PATH="$prefix" -DKWNDX_CHECK=CHECK >/dev/null
cmake --build "$project/build" >"$work/first.log" 2>&1 || { cat "$work/first.log"; exit 1; }
index=$project/build/HELP.NDX
cmp "$index" "$work/HELP.NDX"
(cd "$work" && "$project/build/viewer_static" HELP FILES | cmp - show.out)
if grep -q $'\x1b' "$work/first.log"; then echo "the build wrote an escape sequence"; exit 1; fi
# A check that passes says nothing.
if grep -q "up to date" "$work/first.log"; then echo "a passing CHECK spoke"; cat "$work/first.log"; exit 1; fi
# Installed, the help and its index lie side by side, where kwndx_open()
# finds the index from the message file's name alone.
cmake --install "$project/build" --prefix "$work/installed" >/dev/null
cmp "$work/installed/share/consumer/HELP.MSG" "$project/HELP.MSG"
cmp "$work/installed/share/consumer/HELP.NDX" "$index"
cmp "$work/installed/share/consumer/GUIDE.NDX" "$project/build/GUIDE.NDX"
test ! -e "$work/installed/share/consumer/GUIDE.EN.NDX" || { echo "kwndx_install_help cut GUIDE.EN.MSG at its last '.'"; exit 1; }
# A ';' in a message file's name: configuring stops, and says why.
if cmake -S "$project" -B "$work/semicolon" -DCMAKE_PREFIX_PATH="$prefix" -DKWNDX_SEMICOLON=ON >"$work/semicolon.log" 2>&1; then
  echo "a ';' in a name configured"; exit 1
fi
grep -qF "A\\;B.MSG: a name with ';' cannot be a file of a CMake" "$work/semicolon.log" ||
  { cat "$work/semicolon.log"; exit 1; }
(cd "$work" && "$project/build/viewer" installed/share/consumer/HELP FILES | cmp - show.out)
before=$(stat -c %Y.%i "$index")
sleep 1.1
cmake --build "$project/build" >"$work/second.log" 2>&1
if grep -q "Indexing" "$work/second.log" || [ "$(stat -c %Y.%i "$index")" != "$before" ]; then
  echo "the second build made the index again"; cat "$work/second.log"; exit 1
fi
printf '@@MORE\r\nmore text\r\n' >>"$project/HELP.MSG"
cmake --build "$project/build" >"$work/third.log" 2>&1
grep -q "Indexing" "$work/third.log"
grep -q "MORE" "$index"
# A warning (a duplicate keyword) fails the build, as kwndx-check --strict does.
printf '@@MORE\r\nagain\r\n' >>"$project/HELP.MSG"
if cmake --build "$project/build" >"$work/fourth.log" 2>&1; then echo "CHECK let a warning pass"; exit 1; fi
grep -q "duplicate keyword" "$work/fourth.log"
# The warning's line as kwndx-check wrote it, whole: FILE:LINE:COL: first.
grep -qE '^/[^ ]*/HELP\.MSG:[0-9]+:1: warning: duplicate keyword "MORE": a lookup finds the one on line [0-9]+ \[duplicate-keyword\]$' \
  "$work/fourth.log" || { echo "the check's warning is not on a line of its own"; cat "$work/fourth.log"; exit 1; }
if cmake --build "$project/build" >/dev/null 2>&1; then echo "a second build let the warning pass"; exit 1; fi
# CHECK_OPTIONS go to kwndx-check: a legacy help's duplicates ignored.
cmake -S "$project" -B "$project/build" -DKWNDX_CHECK_OPTIONS="CHECK_OPTIONS;--ignore;duplicate-keyword" >/dev/null
cmake --build "$project/build" >"$work/fifth.log" 2>&1 || { echo "CHECK_OPTIONS were not given"; cat "$work/fifth.log"; exit 1; }
# ... and --against: the help beside another language's, the same keywords
# passing, one less failing.
cp "$project/HELP.MSG" "$work/OTHER.MSG"
cmake -S "$project" -B "$project/build" -DKWNDX_CHECK_OPTIONS="CHECK_OPTIONS;--against;$work/OTHER.MSG" >/dev/null
touch "$project/HELP.MSG"
cmake --build "$project/build" >"$work/sixth.log" 2>&1 || { echo "CHECK_OPTIONS --against failed"; cat "$work/sixth.log"; exit 1; }
printf '@@ONLYHERE\r\nx\r\n' >>"$project/HELP.MSG"
if cmake --build "$project/build" >"$work/seventh.log" 2>&1; then echo "--against let a difference pass"; exit 1; fi
grep -q "ONLYHERE" "$work/seventh.log" || { cat "$work/seventh.log"; exit 1; }

step "the Python module"
PYTHONPATH=$(dirname "$(find "$prefix" -path '*/kwndx/__init__.py' | head -1)")/.. \
  KWNDX_LIBRARY="$libdir/libkwndx.so.1" KWNDX_BINARY="$prefix/bin/kwndx" \
  python3 -B "$source_dir/tests/python/python_test.py" 2>&1 | tail -3

echo "consumers: all passed"
