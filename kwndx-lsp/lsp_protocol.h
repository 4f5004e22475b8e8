// The protocol's pieces that every answer is made of: the messages out
// (a response, an error, a notification), the fields of the messages in,
// and positions and ranges in a document's own counting.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include <nlohmann/json.hpp>

#include <vector>

#include "kwndx-lsp/lsp_document.h"

// The messages made and not yet written, in order.
using Outbox = std::vector<std::string>;

// How the client counts a position's column: UTF-16 code units, as the
// protocol has it, or bytes where the client offers UTF-8.
enum class PositionEncoding { UTF16, UTF8 };

// The protocol's error codes.
constexpr int PARSE_ERROR = -32700;
constexpr int INVALID_REQUEST = -32600;
constexpr int METHOD_NOT_FOUND = -32601;
constexpr int INVALID_PARAMS = -32602;
constexpr int SERVER_NOT_INITIALIZED = -32002;
constexpr int REQUEST_FAILED = -32803;
constexpr int REQUEST_CANCELLED = -32800;

constexpr int SEVERITY_ERROR = 1;
constexpr int SEVERITY_WARNING = 2;
constexpr int SYMBOL_KIND_STRING = 15;

// A request that cannot be answered as asked: its params do not say what
// they must (INVALID_PARAMS), or what they ask is refused, with the reason.
struct BadParams {
    std::string why;
    int code = INVALID_PARAMS;
};

// A keyword cut at its byte limit may end inside a character: what is not
// UTF-8 goes out as U+FFFD, as JSON must be UTF-8.
void send(Outbox& out, const nlohmann::json& message);

// The result is moved into the message, not copied: an answer may hold
// thousands of places.
void answer(Outbox& out, const nlohmann::json& id, nlohmann::json result);

// The result as the JSON text that dumping it gave: an answer kept.
std::string result_text(const nlohmann::json& result);
void answer_text(Outbox& out, const nlohmann::json& id, const std::string& result);

void refuse(Outbox& out, const nlohmann::json& id, int code, const std::string& why);

void notify(Outbox& out, const std::string& method, const nlohmann::json& params);

// A message for the author, which the editor shows (window/showMessage),
// as a warning.
void warn_author(Outbox& out, const std::string& text);

const nlohmann::json& field(const nlohmann::json& object, const char* name);

std::string string_field(const nlohmann::json& object, const char* name);

std::int64_t number_field(const nlohmann::json& object, const char* name);

// A path as a file: URI, its bytes outside the unreserved ones escaped.
std::string uri_of_path(const std::string& path);

// The file a file: URI names (with no host, or localhost), its %XX
// undone; "" for another scheme or another host.
std::string path_of_uri(const std::string& uri);

nlohmann::json position_json(PositionEncoding encoding, const Document& document, std::size_t offset);

nlohmann::json range_json(PositionEncoding encoding, const Document& document, std::size_t start, std::size_t end);

std::size_t offset_field(PositionEncoding encoding, const Document& document, const nlohmann::json& position);
