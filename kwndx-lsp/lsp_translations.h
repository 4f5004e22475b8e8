// The other languages of a help, as the setting kwndx.against names them
// (paths or globs, relative to the workspace's folders): the keywords a
// translation lacks or has beyond the buffer, told as kwndx-check
// --against tells them, and the same topic in each, for a definition.
#pragma once

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "kwndx-lsp/lsp_server.h"

// The setting's patterns; false where the settings name none, or the ones
// in use.
bool take_against(Server& server, const nlohmann::json& settings);

// The differences between the document and each translation, as
// diagnostics: at the keyword line they are about in the buffer, or on the
// first line for a keyword the buffer lacks.
void add_translation_diagnostics(Server& server, const OpenDocument& open, nlohmann::json& diagnostics);

// The keyword line of topic `topic`'s keyword in each translation that has
// it, as locations.
nlohmann::json translated_topics(Server& server, const OpenDocument& open, int topic);
