#!/usr/bin/env bash
# kwndx-lsp in a real client: Neovim, headless, with no configuration of
# its own, on a help file with a duplicate keyword and a mention.
#   lsp_neovim_test.sh KWNDX_LSP
set -euo pipefail
server=$(realpath "$1")
command -v nvim >/dev/null || { echo "nvim is not installed (Debian's neovim)"; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
printf '@@PRINT\r\n'"'"'Printing files\r\nSee FILES.\r\n@@FILES\r\nBack to PRINT.\r\n@@FILES\r\nagain\r\n' >"$work/H.MSG"
script=$(realpath "$(dirname "${BASH_SOURCE[0]}")/lsp_clients/neovim.lua")
(cd "$work" && KWNDX_LSP=$server KWNDX_RESULT=$work/result timeout 60 \
  nvim --headless --clean -c "luafile $script" H.MSG) </dev/null >/dev/null 2>&1 || true
expected="diagnostics true
diagnostic 6:3 duplicate keyword \"FILES\": a lookup finds the one on line 4
diagnostic 1:1 $work/H.NDX does not exist: run kwndx $work/H.MSG
definition 4:0
symbol PRINT
symbol FILES
symbol FILES
line 3 See EXIT.
line 4 @@EXIT
line 6 @@EXIT"
if [ "$(cat "$work/result" 2>/dev/null)" != "$expected" ]; then
  echo "Neovim saw:"; cat "$work/result" 2>/dev/null; echo "expected:"; echo "$expected"; exit 1
fi
echo "Neovim: diagnostics, a definition, the outline and a rename as they should be"
