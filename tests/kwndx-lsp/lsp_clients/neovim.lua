-- kwndx-lsp in Neovim 0.7, headless, started by the page's own form on
-- the message file opened: its warnings as diagnostics, a jump to a
-- definition, the topics as the outline, the highlights of a keyword, the
-- code lenses (one run), a rename, and completion that
-- ignores case through the form's omnifunc with Ctrl-X Ctrl-O. Writes one
-- line per finding to the file that KWNDX_RESULT names, then quits.
local out = io.open(os.getenv("KWNDX_RESULT"), "w")
local function say(line) out:write(line, "\n") end

local arrived = vim.wait(10000, function() return #vim.diagnostic.get(0) > 0 end, 50)
say("diagnostics " .. tostring(arrived))
for _, d in ipairs(vim.diagnostic.get(0)) do
  say(string.format("diagnostic %d:%d %s", d.lnum + 1, d.col + 1, d.message))
end
say("omnifunc " .. vim.bo.omnifunc .. ", gd " .. tostring(vim.fn.maparg("gd", "n") ~= ""))

-- From the mention of FILES on line 3 to the FILES line.
vim.api.nvim_win_set_cursor(0, { 3, 5 })
local answers = vim.lsp.buf_request_sync(0, "textDocument/definition", vim.lsp.util.make_position_params(), 5000)
for _, answer in pairs(answers or {}) do
  local result = answer.result
  if result and result.range == nil then result = result[1] end
  if result then
    vim.lsp.util.jump_to_location(result, "utf-16")
    say("definition " .. table.concat(vim.api.nvim_win_get_cursor(0), ":"))
  end
end

local symbols = vim.lsp.buf_request_sync(0, "textDocument/documentSymbol",
  { textDocument = vim.lsp.util.make_text_document_params() }, 5000)
for _, answer in pairs(symbols or {}) do
  for _, symbol in ipairs(answer.result or {}) do say("symbol " .. symbol.name) end
end
-- The highlights of FILES from its mention: its keyword lines, written,
-- and the mention, read, as Neovim draws them.
vim.api.nvim_win_set_cursor(0, { 3, 5 })
vim.lsp.buf.document_highlight()
local drawn = vim.api.nvim_create_namespace("vim_lsp_references")
vim.wait(5000, function() return #vim.api.nvim_buf_get_extmarks(0, drawn, 0, -1, {}) > 0 end, 50)
for _, mark in ipairs(vim.api.nvim_buf_get_extmarks(0, drawn, 0, -1, { details = true })) do
  say(string.format("highlight %d:%d %s", mark[2] + 1, mark[3], mark[4].hl_group))
end
vim.lsp.buf.clear_references()
-- The code lenses, and the one on the first FILES line run: the server
-- lists the keyword's places.
vim.lsp.codelens.refresh()
vim.wait(5000, function() return #vim.lsp.codelens.get(0) > 0 end, 50)
for _, lens in ipairs(vim.lsp.codelens.get(0)) do
  say("lens " .. (lens.range.start.line + 1) .. " " .. lens.command.title)
end
local listed = nil
vim.lsp.handlers["workspace/executeCommand"] = function(_, result) listed = result or {} end
vim.api.nvim_win_set_cursor(0, { 4, 0 })
vim.lsp.codelens.run()
vim.wait(5000, function() return listed ~= nil end, 50)
for _, place in ipairs(listed or {}) do say("listed " .. (place.range.start.line + 1)) end
-- A rename from the mention: the keyword lines and the mention change.
vim.api.nvim_win_set_cursor(0, { 3, 5 })
local params = vim.lsp.util.make_position_params()
params.newName = "EXIT"
local renamed = vim.lsp.buf_request_sync(0, "textDocument/rename", params, 5000)
for _, answer in pairs(renamed or {}) do
  if answer.result then vim.lsp.util.apply_workspace_edit(answer.result, "utf-16") end
end
for _, line in ipairs({ 3, 4, 6 }) do
  say("line " .. line .. " " .. vim.api.nvim_buf_get_lines(0, line - 1, line, false)[1]:gsub("\r$", ""))
end
-- "pri" typed at the end of line 5, then Ctrl-X Ctrl-O: PRINT, in its case.
vim.api.nvim_win_set_cursor(0, { 5, 0 })
local keys = vim.api.nvim_replace_termcodes("A pri<C-x><C-o><Esc>", true, false, true)
vim.api.nvim_feedkeys(keys, "xt", false)
say("completed " .. vim.api.nvim_buf_get_lines(0, 4, 5, false)[1]:gsub("\r$", ""))
out:close()
vim.cmd("qa!")
