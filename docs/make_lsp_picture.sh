#!/usr/bin/env bash
# Makes the README's picture of kwndx-lsp, docs/lsp.png: Neovim in an
# 80x24 tmux window on the sample help, the author typing a keyword line
# with a blank at its end, and the server's warnings shown as the buffer
# changes; the pane shot as docs/shoot_pane.sh shoots one.
#
#   docs/make_lsp_picture.sh [BUILD_FOLDER]
#
# BUILD_FOLDER holds kwndx-lsp (build/ by default); CHROMIUM, if set,
# names the browser.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(realpath "${1:-$root/build}")
work=$(mktemp -d)
socket="kwndx-picture-$$"
trap 'tmux -L "$socket" kill-server 2>/dev/null; rm -rf "$work"' EXIT
cp "$root/examples/HELP.MSG" "$work/"
cat >"$work/init.lua" <<LUA
vim.cmd("set runtimepath^=$root/editor/vim")
vim.cmd("filetype on")
vim.cmd("syntax on")
vim.o.termguicolors = false
vim.api.nvim_create_autocmd("FileType", { pattern = "kwndx", callback = function(event)
  local id = vim.lsp.start_client({ name = "kwndx-lsp", cmd = { "$build/kwndx-lsp" }, root_dir = "$work" })
  vim.lsp.buf_attach_client(event.buf, id)
end })
LUA
tmux -L "$socket" -f /dev/null new-session -d -s picture -x 80 -y 24 \
  "cd '$work' && env TERM=screen LANG=C.UTF-8 nvim --clean -u '$work/init.lua' HELP.MSG; sleep 30"
tmux -L "$socket" set-option -t picture status off >/dev/null
sleep 1.5
# The author types a second FILES, with a blank, at the end: its warnings
# come as the buffer changes.
tmux -L "$socket" send-keys -t picture G o '@@FILES ' Escape
sleep 1.5
tmux -L "$socket" capture-pane -p -e -t picture >"$work/screen.txt"
bash "$root/docs/shoot_pane.sh" "$work/screen.txt" "$root/docs/lsp.png" "$work"
echo "docs/lsp.png made from $build/kwndx-lsp in Neovim in tmux"
