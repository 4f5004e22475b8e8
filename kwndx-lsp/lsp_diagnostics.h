// What the editor is told of a document: kwndx-check's warnings on its
// buffer, and the state of the index beside the saved file.
#pragma once

#include <string>

#include "kwndx-lsp/lsp_server.h"

// The index beside the saved file: a note where it is not up to date.
std::string index_note(const std::string& uri);

void publish(Server& server, const OpenDocument& open);
