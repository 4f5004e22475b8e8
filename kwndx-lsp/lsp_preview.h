// The live preview as the editor asks for it: the command kwndx.preview
// (and a code action on any line that runs it), the buffer given to the
// preview at each change, and the cursor's topic as requests name it.
#pragma once

#include <nlohmann/json.hpp>

#include "kwndx-lsp/lsp_server.h"

constexpr char PREVIEW_COMMAND[] = "kwndx.preview";

// kwndx.preview with the document's URI: its preview started (or the one
// running), opened in the browser where the client can (window/showDocument,
// external), and its address answered in any case: {"uri": ADDRESS}.
nlohmann::json preview_command(Server& server, const nlohmann::json& arguments);

// The code action that runs it, offered on any line.
nlohmann::json preview_action(const OpenDocument& open);

// The document's text changed: its preview, if any, follows.
void preview_changed(Server& server, const OpenDocument& open);

// A request named a position in the document: the cursor is there, and the
// preview keeps its place at the cursor's topic.
void preview_cursor(Server& server, OpenDocument& open, const nlohmann::json& params);

// The document is closed: its preview ends.
void end_preview(Server& server, const std::string& uri);
