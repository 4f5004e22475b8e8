-- kwndx-lsp in Neovim 0.7, headless, started by the page's own form on
-- the message file opened: its warnings as diagnostics, a jump to a
-- definition, the topics as the outline, a rename, and completion that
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
