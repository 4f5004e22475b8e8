// The client's settings for the help (section "kwndx": charset, ignore,
// against, maxDocument), from initialize's options, a configuration's
// change, or the answer to the server's own question.
#pragma once

#include <nlohmann/json.hpp>

#include "kwndx-lsp/lsp_server.h"

// Takes the settings: every open document judged again in a new set, or
// told again without the kinds now ignored or with the translations now
// named. Settings that name none of these leave those in use.
void take_settings(Server& server, const nlohmann::json& settings);
