#!/usr/bin/env bash
# Each bench run once, as small as it goes, so that a change that breaks
# one is seen: CI runs this. Their figures mean nothing at this size.
#
#   smoke.sh BUILD_FOLDER SCRATCH_FOLDER
set -euo pipefail
build=$(realpath "$1")
mkdir -p "$2"
scratch=$(realpath "$2")
here=$(dirname "$(realpath "${BASH_SOURCE[0]}")")
"$build/bench_kwndx" "$build/kwndx" "$scratch/kwndx" 1 1
mkdir -p "$scratch/library"
"$build/bench_library" "$scratch/library" 3
KWNDX_LIBRARY=$build/libkwndx.so.1 PYTHONPATH=$here/../python python3 "$here/bench_python.py" "$scratch/library" 3
python3 "$here/bench_view.py" "$build" "$scratch/view" 1
# Nothing is fetched: the comparison with VS Code's Markdown server, whose
# npm packages the bench installs where they are missing, is left out.
KWNDX_BENCH_NO_INSTALL=1 python3 "$here/bench_lsp.py" "$build" "$scratch/lsp" 1
rm -rf "$scratch"
