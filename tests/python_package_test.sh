#!/usr/bin/env bash
# The Python module as pip installs it: into a venv made with
# --system-site-packages (Debian's setuptools and wheel serve the build),
# from ./python, with no network; then imported, over the library named.
# And as `cmake --install` puts it: where Debian's python3 looks under the
# prefix, lib/python3.X/dist-packages.
# Usage: python_package_test.sh SOURCE_ROOT LIBRARY PREFIX
set -euo pipefail
root=$1 library=$2 prefix=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
python=/usr/bin/python3
"$python" -m venv --system-site-packages "$work/venv"
cp -r "$root/python" "$work/source"
"$work/venv/bin/pip" install -q --no-index --no-build-isolation "$work/source"
KWNDX_LIBRARY=$library "$work/venv/bin/python" -c 'import kwndx, sys; sys.exit(kwndx.version() != "1.2.0")'
minor=$("$python" -c 'import sys; print(sys.version_info[1])')
test -f "$prefix/lib/python3.$minor/dist-packages/kwndx/__init__.py" ||
  { echo "the module is not where python3.$minor looks under $prefix"; exit 1; }
test -f "$prefix/lib/python3.$minor/dist-packages/kwndx/py.typed" || { echo "the module's py.typed is missing"; exit 1; }
test -n "$(find "$work/venv" -path '*/kwndx/py.typed')" || { echo "pip left out py.typed"; exit 1; }
# Without the library, one line says what to do.
said=$(KWNDX_LIBRARY=/nonexistent/libkwndx.so.1 "$work/venv/bin/python" -c 'import kwndx' 2>&1 | tail -1 || true)
grep -q 'install the package libkwndx1, or name the library in KWNDX_LIBRARY' <<<"$said" ||
  { echo "the ImportError says: $said"; exit 1; }
echo "the module installs with pip and with cmake --install"
