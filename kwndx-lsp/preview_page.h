// The page a preview shows: what kwndx-show --html publishes of the
// buffer as it is now, made by kwndx-show itself from the buffer's bytes
// (in the help's set) written to a private folder with their index.
#pragma once

#include <string>

// A private folder (mode 0700) for a preview's files, "" where none can be
// made; and its removal, with what is in it.
std::string make_preview_folder();
void remove_preview_folder(const std::string& folder);

// The page of the help whose bytes are `bytes`, titled `title`, in
// `charset` where one is given (else ""): the page of the kwndx-show that
// `show` names (a path, or a name looked for on PATH), or, where it cannot
// be made, a page that says why.
std::string make_preview_page(const std::string& show, const std::string& folder, const std::string& bytes,
                              const std::string& title, const std::string& charset);
