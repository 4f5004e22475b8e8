#!/usr/bin/env bash
# kwndx-lsp in a real client: Emacs with eglot, in batch mode, with the
# form kwndx-lsp(1) gives, on a help file with a duplicate keyword and a
# mention.
#   lsp_emacs_test.sh KWNDX_LSP
set -euo pipefail
# shellcheck source=tests/kwndx-lsp/lsp_clients/client_start.sh
source "$(dirname "${BASH_SOURCE[0]}")/lsp_clients/client_start.sh" "$1" emacs "Debian's emacs-nox and elpa-eglot" "Emacs 28" form.el
script=$(realpath "$clients/emacs.el")
(cd "$work" && HOME=$work PATH=$(dirname "$server"):$PATH KWNDX_FORM=$work/form.el KWNDX_RESULT=$work/result \
  timeout 120 emacs --batch -l "$script") </dev/null >"$work/emacs.log" 2>&1 || true
# eglot shows each diagnostic's source and code before its words.
expected="mode kwndx-help-mode, eglot on
diagnostic 1 kwndx [index]: $work/H.NDX is missing: run kwndx $work/H.MSG $work/H.NDX
diagnostic 6 kwndx [duplicate-keyword]: duplicate keyword \"FILES\": a lookup finds the one on line 4
definition 4
completed Back to PRINT. PRINT
index written"
if [ "$(cat "$work/result" 2>/dev/null)" != "$expected" ]; then
  echo "Emacs saw:"; cat "$work/result" 2>/dev/null; echo "expected:"; echo "$expected"
  tail -20 "$work/emacs.log"; exit 1
fi
echo "Emacs, with the page's form: the diagnostics, a definition, completion and the index's quick fix as they should be"
