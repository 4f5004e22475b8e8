#!/usr/bin/env bash
# kwndx-lsp in a real client: Neovim, headless, with no configuration but
# the form kwndx-lsp(1) gives, on a help file with a duplicate keyword and
# a mention.
#   lsp_neovim_test.sh KWNDX_LSP
set -euo pipefail
# shellcheck source=tests/kwndx-lsp/lsp_clients/client_start.sh
source "$(dirname "${BASH_SOURCE[0]}")/lsp_clients/client_start.sh" "$1" nvim "Debian's neovim" "Neovim 0.7" init.lua
# ... and as the README gives it.
fence='```'
sed -n "/^${fence}lua\$/,/^${fence}\$/p" "$source_root/README.md" | sed '1d;$d' >"$work/readme.lua"
cmp -s "$work/init.lua" "$work/readme.lua" || { echo "the README's Neovim form is not the page's:"; diff "$work/init.lua" "$work/readme.lua"; exit 1; }
script=$(realpath "$clients/neovim.lua")
(cd "$work" && PATH=$(dirname "$server"):$PATH KWNDX_RESULT=$work/result timeout 60 \
  nvim --headless --clean -c "luafile $work/init.lua" -c "edit H.MSG" -c "luafile $script") </dev/null >/dev/null 2>&1 || true
expected="diagnostics true
diagnostic 6:1 duplicate keyword \"FILES\": a lookup finds the one on line 4
diagnostic 1:1 $work/H.NDX is missing: run kwndx $work/H.MSG $work/H.NDX
omnifunc v:lua.kwndx_complete, gd true
definition 4:0
symbol PRINT
symbol FILES
symbol FILES
highlight 3:4 LspReferenceRead
highlight 4:2 LspReferenceWrite
highlight 6:2 LspReferenceWrite
lens 1 1 mention
lens 4 1 mention
lens 6 1 mention
listed 4
listed 6
listed 3
line 3 See EXIT.
line 4 @@EXIT
line 6 @@EXIT
completed Back to PRINT. PRINT"
if [ "$(cat "$work/result" 2>/dev/null)" != "$expected" ]; then
  echo "Neovim saw:"; cat "$work/result" 2>/dev/null; echo "expected:"; echo "$expected"; exit 1
fi
echo "Neovim, with the page's form: diagnostics, a definition, the outline, highlights, code lenses, a rename and completion as they should be"

# The editor files: the filetype from the name, the keyword line, the
# title line and a mention marked.
editor=$(realpath "$source_root/editor/vim")
cat >"$work/syntax.lua" <<'LUA'
local out = io.open(os.getenv("KWNDX_RESULT"), "w")
local function at(line, col) return vim.fn.synIDattr(vim.fn.synID(line, col, 1), "name") end
out:write(vim.bo.filetype, " ", at(1, 3), " ", at(2, 2), " ", at(3, 6), " [", at(3, 1), "]\n")
out:close()
vim.cmd("qa!")
LUA
(cd "$work" && KWNDX_RESULT=$work/syntax timeout 60 nvim --headless --clean --cmd "set rtp^=$editor" -c "filetype on" \
  -c "syntax on" -c "edit H.MSG" -c "luafile $work/syntax.lua") </dev/null >/dev/null 2>&1 || true
marked="kwndx kwndxKeywordLine kwndxTitle kwndxMention []"
[ "$(cat "$work/syntax" 2>/dev/null)" = "$marked" ] ||
  { echo "the editor files marked: $(cat "$work/syntax" 2>/dev/null), not $marked"; exit 1; }
echo "Neovim: the editor files mark the keyword line, the title and a mention"
