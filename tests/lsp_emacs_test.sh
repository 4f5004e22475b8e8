#!/usr/bin/env bash
# kwndx-lsp in a real client: Emacs with eglot, in batch mode, on a help
# file with a duplicate keyword and a mention.
#   lsp_emacs_test.sh KWNDX_LSP
set -euo pipefail
server=$(realpath "$1")
command -v emacs >/dev/null || { echo "emacs is not installed (Debian's emacs-nox and elpa-eglot)"; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp "$(dirname "${BASH_SOURCE[0]}")/lsp_clients/H.MSG" "$work/H.MSG"
script=$(realpath "$(dirname "${BASH_SOURCE[0]}")/lsp_clients/emacs.el")
(cd "$work" && HOME=$work KWNDX_LSP=$server KWNDX_RESULT=$work/result timeout 120 emacs --batch -l "$script") \
  </dev/null >"$work/emacs.log" 2>&1 || true
# eglot shows each diagnostic's source and code before its words.
expected="diagnostic 1 kwndx [index]: $work/H.NDX does not exist: run kwndx $work/H.MSG
diagnostic 6 kwndx [duplicate-keyword]: duplicate keyword \"FILES\": a lookup finds the one on line 4
definition 4"
if [ "$(cat "$work/result" 2>/dev/null)" != "$expected" ]; then
  echo "Emacs saw:"; cat "$work/result" 2>/dev/null; echo "expected:"; echo "$expected"
  tail -20 "$work/emacs.log"; exit 1
fi
echo "Emacs: the diagnostics and a definition as they should be"
