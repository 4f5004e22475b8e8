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
# shellcheck source=docs/pane_picture.sh
source "$(dirname "$0")/pane_picture.sh" "$@"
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
pane "nvim --clean -u '$work/init.lua' HELP.MSG"
sleep 1.5
# The author types a second FILES, with a blank, at the end: its warnings
# come as the buffer changes.
keys G o '@@FILES ' Escape
sleep 1.5
shoot lsp.png
echo "docs/lsp.png made from $build/kwndx-lsp in Neovim in tmux"
