// A message's JSON as the server holds it. A message that carries a long
// string (a document's text, in a didOpen or a whole-text change) is held
// once: the string is decoded in place in the message's own bytes, which
// become its value, and the rest is parsed by the JSON library. Any other
// message, or one whose long string does not decode cleanly, is the JSON
// library's alone, which holds a string three times while it reads it.
#pragma once

#include <string>

#include <nlohmann/json.hpp>

// The message (taking `body`'s bytes where it holds a long text), or a
// discarded value where it is not JSON.
nlohmann::json parse_message(std::string& body);
