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

// The workspace's index renewed for one file the editor says changed (as
// saved, created, changed or deleted on disk): scanned again, or let go
// where it is no longer a help file.
void renew_workspace_file(Server& server, const std::string& uri);

// workspace/didChangeWatchedFiles: each file it names renewed.
nlohmann::json watched_files_changed(Server& server, const nlohmann::json& params);

// The watchers asked of a client that registers them: every help file
// named as one (*.MSG) in the workspace.
void watch_help_files(Server& server);
