// The document's semantic tokens, which any editor colours without a
// syntax file of its own: each keyword line's marker and keyword, each
// title, each mention of a keyword, and the preface.
#pragma once

#include <cstdint>
#include <vector>

#include <nlohmann/json.hpp>

#include "kwndx-lsp/help_analysis.h"
#include "kwndx-lsp/lsp_protocol.h"

// The tokens as the protocol sends them: five numbers each (the line and
// the start from the token before, the length, the type, the modifiers),
// columns in the client's units. Their types and modifier are, by their
// place in the legend that the table of methods advertises: operator (the
// marker), namespace (a keyword: declaration on its keyword line), string
// (a title), comment (the preface).
std::vector<std::uint32_t> semantic_tokens(PositionEncoding encoding, const Document& document,
                                           const Analysis& analysis);

// The one edit that makes `before` into `after`: what lies between their
// common start and their common end, as semanticTokens/full/delta sends it.
nlohmann::json semantic_tokens_edits(const std::vector<std::uint32_t>& before, const std::vector<std::uint32_t>& after);
