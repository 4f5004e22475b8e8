// What the server does beyond one document: the workspace's symbols,
// from the help files in its folders, and kwndx.index, the index of a
// saved document written by the builder.
#pragma once

#include "kwndx-lsp/lsp_protocol.h"
#include "kwndx-lsp/lsp_server.h"

// The command that writes a saved document's index.
constexpr char INDEX_COMMAND[] = "kwndx.index";

// kwndx.index: the saved file's index written by the builder, where the
// buffer has no change since it was opened or last saved.
nlohmann::json write_index(Server& server, const nlohmann::json& params);

// The keywords of the help files in the workspace's folders that answer
// the query; a folder that holds no help is passed over, and where the
// walk meets its bound the client is told, once.
nlohmann::json workspace_symbols(Server& server, const nlohmann::json& params);
