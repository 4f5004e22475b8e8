#!/usr/bin/env bash
# The Python module as pip installs it: offline, from ./python, into a
# plain venv of each Python 3 given, from which setuptools and wheel have
# been taken out (the module's own backend builds its wheel); then
# imported, over the library named. And as `cmake --install` puts it:
# where Debian's python3 looks under the prefix, lib/python3.X/dist-packages.
# Usage: python_package_test.sh SOURCE_ROOT LIBRARY PREFIX [PYTHON...]
# (PYTHON: /usr/bin/python3 where none is named)
set -euo pipefail
root=$1 library=$2 prefix=$3
shift 3
pythons=("$@")
((${#pythons[@]})) || pythons=(/usr/bin/python3)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp -r "$root/python" "$work/source"
for python in "${pythons[@]}"; do
  venv="$work/venv-$(basename "$python")-$RANDOM"
  "$python" -m venv "$venv"
  "$venv/bin/python" -m pip uninstall -q -y setuptools wheel >/dev/null 2>&1 || true
  if "$venv/bin/python" -c 'import setuptools' 2>/dev/null || "$venv/bin/python" -c 'import wheel' 2>/dev/null; then
    echo "$python: setuptools or wheel is still in the venv"; exit 1
  fi
  "$venv/bin/pip" install -q --no-index "$work/source" || { echo "$python: pip could not install the module"; exit 1; }
  KWNDX_LIBRARY=$library "$venv/bin/python" -c 'import kwndx, sys; sys.exit(kwndx.version() != "1.7.0")' ||
    { echo "$python: the installed module does not load the library"; exit 1; }
  test -n "$(find "$venv" -path '*/kwndx/py.typed')" || { echo "$python: pip left out py.typed"; exit 1; }
  # Without the library, one line says what to do, and what was tried.
  said=$(KWNDX_LIBRARY=/nonexistent/libkwndx.so.1 "$venv/bin/python" -c 'import kwndx' 2>&1 | tail -1 || true)
  grep -q 'tried /nonexistent/libkwndx.so.1: .*name it in KWNDX_LIBRARY' <<<"$said" ||
    { echo "$python: the ImportError says: $said"; exit 1; }
  # The library installed where cmake --install puts it under the venv's
  # prefix, as the README installs both: found with no variable set.
  cmake --install "$(dirname "$library")" --prefix "$venv" --component library >/dev/null
  env -u KWNDX_LIBRARY -u LD_LIBRARY_PATH "$venv/bin/python" -c 'import kwndx, sys; sys.exit(kwndx.version() != "1.7.0")' ||
    { echo "$python: the module does not find the library installed beside it"; exit 1; }
done
minor=$(/usr/bin/python3 -c 'import sys; print(sys.version_info[1])')
test -f "$prefix/lib/python3.$minor/dist-packages/kwndx/__init__.py" ||
  { echo "the module is not where python3.$minor looks under $prefix"; exit 1; }
test -f "$prefix/lib/python3.$minor/dist-packages/kwndx/py.typed" || { echo "the module's py.typed is missing"; exit 1; }
echo "the module installs with pip (${pythons[*]}) and with cmake --install"
