// The judge of every edit the server offers (a rename, a quick fix): the
// edit is made on a copy of the buffer, the copy is judged by the library
// in the help's set, as the saved file will hold it, and compared with the
// buffer as it is. An edit that adds a warning, makes a keyword find
// another topic, or makes a mention stop being a link is refused.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "kwndx-lsp/help_analysis.h"
#include "kwndx-lsp/lsp_document.h"

// Bytes [start, end) of the buffer replaced by `text`.
struct ProposedEdit {
    std::size_t start = 0;
    std::size_t end = 0;
    std::string text;
};

// A keyword the edit renames: a lookup of `to` must then find the topic
// that a lookup of `from` found, and its warnings are compared under the
// new name.
struct Renaming {
    std::string from;
    std::string to;
};

// "" where the edits keep the help as it was, else why not, in
// kwndx-check's words where the reason is a warning. `before` is the
// analysis of `document` as it is; `renaming` may be null.
std::string judge_edits(const Document& document, const Analysis& before, const std::vector<ProposedEdit>& edits,
                        const Renaming* renaming);
