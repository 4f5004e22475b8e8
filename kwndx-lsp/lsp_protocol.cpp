/*
 * Builds the JSON-RPC messages the server sends and reads the fields, URIs and positions of those
 * it gets. Outgoing messages become text at once and are put at the end of an Outbox; nothing here
 * writes to a descriptor, so they keep the order of the calls. Incoming fields go through field,
 * and the stricter readers built on it throw BadParams where a value is missing or of the wrong
 * type. Positions pass through the document's line table in the encoding given, which must be the
 * same in both directions.
 */
#include "kwndx-lsp/lsp_protocol.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <strings.h>

using json = nlohmann::json;

// Compact, on one line. Bytes that are not UTF-8 come out as the replacement character; with the
// library's default handler dump would throw on them.
std::string result_text(const json& result) { return result.dump(-1, ' ', false, json::error_handler_t::replace); }

void send(Outbox& out, const json& message) { out.push_back(result_text(message)); }

void answer(Outbox& out, const json& id, json result) {
    json message{{"jsonrpc", "2.0"}, {"id", id}};
    message["result"] = std::move(result);
    send(out, message);
}

// `result` must already be JSON text, as result_text gives it: it is spliced in unparsed, which
// spares building and dumping a large value again. Id 7 and "[]" give
// {"id":7,"jsonrpc":"2.0","result":[]}.
void answer_text(Outbox& out, const json& id, const std::string& result) {
    std::string message = R"({"id":)" + result_text(id) + R"(,"jsonrpc":"2.0","result":)";
    message.reserve(message.size() + result.size() + 1);
    message += result;
    message += '}';
    out.push_back(std::move(message));
}

void refuse(Outbox& out, const json& id, int code, const std::string& why) {
    send(out, json{{"jsonrpc", "2.0"}, {"id", id}, {"error", {{"code", code}, {"message", why}}}});
}

void notify(Outbox& out, const std::string& method, const json& params) {
    send(out, json{{"jsonrpc", "2.0"}, {"method", method}, {"params", params}});
}

void warn_author(Outbox& out, const std::string& text) {
    constexpr int MESSAGE_WARNING = 2;
    notify(out, "window/showMessage", json{{"type", MESSAGE_WARNING}, {"message", text}});
}

// A missing member, or an `object` that is no object, gives a shared null, so lookups can be
// chained without tests between. Otherwise the reference points into `object` and lasts no longer
// than it does.
const json& field(const json& object, const char* name) {
    static const json none;
    if (!object.is_object()) return none;
    auto found = object.find(name);
    return found == object.end() ? none : *found;
}

std::string string_field(const json& object, const char* name) {
    const json& value = field(object, name);
    if (!value.is_string()) throw BadParams{std::string("no ") + name};
    return value.get<std::string>();
}

// A number written with a fraction, such as 3.0, is refused too, as the library holds it as
// floating point.
std::int64_t number_field(const json& object, const char* name) {
    const json& value = field(object, name);
    if (!value.is_number_integer()) throw BadParams{std::string("no ") + name};
    return value.get<std::int64_t>();
}

std::string path_of_uri(const std::string& uri) {
    static constexpr char SCHEME[] = "file://";
    if (uri.rfind(SCHEME, 0) != 0) return "";
    // The host: none, or this machine's name for itself (RFC 8089).
    std::size_t path_start = uri.find('/', sizeof SCHEME - 1);
    if (path_start == std::string::npos) return "";
    std::string host = uri.substr(sizeof SCHEME - 1, path_start - (sizeof SCHEME - 1));
    if (!host.empty() && strcasecmp(host.c_str(), "localhost") != 0) return "";
    std::string path;
    for (std::size_t i = path_start; i < uri.size(); ++i) {
        // A percent sign without two hex digits after it is kept as it is. This test also keeps
        // stoi from throwing.
        if (uri[i] == '%' && i + 2 < uri.size() && std::isxdigit(static_cast<unsigned char>(uri[i + 1])) != 0 &&
            std::isxdigit(static_cast<unsigned char>(uri[i + 2])) != 0) {
            path += static_cast<char>(std::stoi(uri.substr(i + 1, 2), nullptr, 16));
            i += 2;
        } else {
            path += uri[i];
        }
    }
    return path;
}

// Works on bytes, so a character of several bytes becomes several escapes: é is written %C3%A9. A
// colon is escaped too, so a client's own URI for the same path may be spelt differently.
std::string uri_of_path(const std::string& path) {
    std::string uri = "file://";
    for (unsigned char c : path) {
        if (std::isalnum(c) != 0 || std::strchr("/-._~", c) != nullptr) {
            uri += static_cast<char>(c);
        } else {
            char escaped[4];
            std::snprintf(escaped, sizeof escaped, "%%%02X", c);
            uri += escaped;
        }
    }
    return uri;
}

// An offset past the text is taken as its end. After a leading é, byte 2 is character 1 in UTF-16
// units and 2 in UTF-8.
json position_json(PositionEncoding encoding, const Document& document, std::size_t offset) {
    TextPosition position = position_of(document, offset, encoding == PositionEncoding::UTF8);
    return json{{"line", position.line}, {"character", position.character}};
}

json range_json(PositionEncoding encoding, const Document& document, std::size_t start, std::size_t end) {
    return json{{"start", position_json(encoding, document, start)}, {"end", position_json(encoding, document, end)}};
}

// Only a negative number or a line past the end is refused; a column past its line's end becomes
// that end.
std::size_t offset_field(PositionEncoding encoding, const Document& document, const json& position) {
    TextPosition place{number_field(position, "line"), number_field(position, "character")};
    std::size_t offset = 0;
    if (!offset_of(document, place, encoding == PositionEncoding::UTF8, offset))
        throw BadParams{"a position past the document's end"};
    return offset;
}
