// A didChange's content changes made on a document: the whole text, or
// ranges, each in the document as the changes before it left it. A run of
// ranges that go one way through the text (an editor's replace-all, from
// the top or from the bottom) is made in one pass over the text, not one
// pass each.
#pragma once

#include "kwndx-lsp/lsp_document.h"
#include "kwndx-lsp/lsp_protocol.h"

// Makes each change of `changes` (the protocol's contentChanges) on the
// document; BadParams for one that is not as the protocol says, the
// changes before it made.
void apply_changes(Document& document, PositionEncoding encoding, const nlohmann::json& changes);
